#include "core/forms/exit_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QTest>

#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

TEST(ExitDlgForm, CaptionsHintsAndLook) {
    TExitDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Выход из программы");
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dlg.DoCopyBtn()->text(), "        Сделать копию            ");
    EXPECT_EQ(dlg.NoCopyBtn()->text(), "Выйти  без создания копии");
    EXPECT_EQ(dlg.CancelBtn()->text(), "             Отмена                     ");
    EXPECT_EQ(dlg.DoCopyBtn()->toolTip(), "Создание архивной копии");
    EXPECT_EQ(dlg.NoCopyBtn()->toolTip(), "Выход из программы\nбез создания копии");
    EXPECT_EQ(dlg.CancelBtn()->toolTip(), "Возврат в программу");
    for (QPushButton* b : {dlg.DoCopyBtn(), dlg.NoCopyBtn(), dlg.CancelBtn()}) {
        EXPECT_TRUE(b->font().bold());
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST(ExitDlgForm, ButtonsAndEscapeGiveTheirResults) {
    struct Case {
        QPushButton* (TExitDlg::*button)() const;
        PromptButton result;
    };
    const Case cases[] = {{&TExitDlg::DoCopyBtn, PromptButton::Yes},
                          {&TExitDlg::NoCopyBtn, PromptButton::No},
                          {&TExitDlg::CancelBtn, PromptButton::Cancel}};
    for (const auto& c : cases) {
        TExitDlg dlg;
        lv::ui::testing::onNextModal(
            [&](QWidget*) { QTest::mouseClick((dlg.*c.button)(), Qt::LeftButton); });
        EXPECT_EQ(dlg.exec(), static_cast<int>(c.result));
        EXPECT_EQ(dlg.choice(), c.result);
    }
    TExitDlg dlg;
    lv::ui::testing::onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(dlg.exec(), static_cast<int>(PromptButton::Cancel));
    EXPECT_EQ(dlg.choice(), PromptButton::Cancel);
}

TEST(ExitDlgForm, FocusFollowsTheMouseAndColoursTheCaption) {
    TExitDlg dlg;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.DoCopyBtn()->setFocus();
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const QColor normal = QApplication::palette().color(QPalette::ButtonText);
    auto colour = [](QPushButton* b) { return b->palette().color(QPalette::ButtonText); };
    EXPECT_EQ(colour(dlg.DoCopyBtn()), highlight);
    EXPECT_EQ(colour(dlg.NoCopyBtn()), normal);
    EXPECT_TRUE(dlg.mouseFollowsFocus());

    auto hover = [](QPushButton* b) {
        const QPointF at(5, 5);
        QEnterEvent enter(at, b->mapTo(b->window(), at), b->mapToGlobal(at));
        QApplication::sendEvent(b, &enter);
    };
    hover(dlg.NoCopyBtn());
    EXPECT_TRUE(dlg.NoCopyBtn()->hasFocus());
    EXPECT_EQ(colour(dlg.NoCopyBtn()), highlight);
    EXPECT_EQ(colour(dlg.DoCopyBtn()), normal);
    EXPECT_EQ(TExitDlg::lastMouseFocused(), "NoCopyBtn");

    // A key on a button stops the following until the focus moves again.
    QTest::keyClick(dlg.NoCopyBtn(), Qt::Key_Shift);
    EXPECT_FALSE(dlg.mouseFollowsFocus());
    hover(dlg.CancelBtn());
    EXPECT_TRUE(dlg.NoCopyBtn()->hasFocus());
    EXPECT_EQ(TExitDlg::lastMouseFocused(), "NoCopyBtn");
}

}  // namespace
}  // namespace lv::core
