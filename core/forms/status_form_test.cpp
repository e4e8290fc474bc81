#include "core/forms/status_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QTest>

#include "platform/ui/gauge.h"
#include "platform/ui/hover_label.h"
#include "platform/ui/qt_prompt.h"
#include "platform/ui/search_animation.h"

namespace lv::core {
namespace {

TEST(StatusForm, DefaultsAndLook) {
    TStatusForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "Архивирование данных");
    EXPECT_EQ(form.StatusRxLbl()->text(), "Создание списка файлов");
    EXPECT_TRUE(form.StatusRxLbl()->font().bold());
    EXPECT_EQ(form.StatusRxLbl()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(form.StatusGauge()->value(), 0);
    EXPECT_TRUE(form.StatusGauge()->font().bold());
    EXPECT_EQ(form.StatusGauge()->font().pixelSize(), 16);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.isModal());
    // Neither Escape nor a close request takes it away from its user.
    QTest::keyClick(&form, Qt::Key_Escape);
    form.close();
    EXPECT_TRUE(form.isVisible());
}

TEST(StatusForm, AnimationRunsAndLabelHighlightsUnderTheMouse) {
    TStatusForm form;
    form.show();
    lv::ui::SearchAnimation* animation = form.StatusAnimate();
    EXPECT_TRUE(animation->isRunning());
    const int first = animation->frame();
    QTest::qWait(3 * lv::ui::SearchAnimation::kFrameMs);
    EXPECT_NE(animation->frame(), first);

    lv::ui::HoverLabel* label = form.StatusRxLbl();
    const QPointF at(2, 2);
    QEnterEvent enter(at, at, label->mapToGlobal(at));
    QApplication::sendEvent(label, &enter);
    EXPECT_TRUE(label->highlighted());
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::Highlight));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_FALSE(label->highlighted());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST(StatusForm, IsTheProgressWindowOfQtPrompt) {
    QWidget owner;
    lv::ui::QtPrompt prompt(statusFormFactory(), &owner);
    prompt.progressBegin("Инициализация программы", "Проверка данных");
    lv::ui::ProgressWindow* window = prompt.progressWindow();
    ASSERT_NE(window, nullptr);
    auto* form = qobject_cast<TStatusForm*>(window->progressWidget());
    ASSERT_NE(form, nullptr);
    QPointer<QWidget> guard(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Инициализация программы");
    EXPECT_EQ(form->StatusRxLbl()->text(), "Проверка данных");
    prompt.progressLabel("Создание индексов");
    prompt.progressPercent(45);
    EXPECT_EQ(form->StatusRxLbl()->text(), "Создание индексов");
    EXPECT_EQ(form->StatusGauge()->value(), 45);
    EXPECT_EQ(form->StatusGauge()->text(), "45%");
    prompt.progressPercent(250);
    EXPECT_EQ(form->StatusGauge()->value(), 100);
    prompt.progressEnd();
    EXPECT_TRUE(guard.isNull());
}

}  // namespace
}  // namespace lv::core
