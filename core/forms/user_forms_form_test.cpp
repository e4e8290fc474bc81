#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/forms/new_user_form.h"
#include "core/forms/ue_form.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/data_module.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/fileio.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/hover_label.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;
using lv::ui::testing::typeText;

// A workspace with the users Admin ("secret") and Петров ("пароль").
struct UsersFixture {
    UsersFixture() {
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        dm.AssignTablePaths(ws.layout);
    }
    std::string bytes() const { return readFile(dm.DSecurity.path()); }
    testing::Workspace ws;
    ScriptedPrompt prompt;
    TDM dm{prompt};
};

void showActive(QWidget& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

QColor base(QLineEdit* e) {
    return e->palette().color(QPalette::Base);
}

TEST(NewUserForm, CaptionsLookAndTheOkButton) {
    UsersFixture f;
    TNewUserForm dlg(f.dm.DSecurity, f.prompt);
    EXPECT_EQ(dlg.windowTitle(), "Введите имя и пароль");
    // Not kept on top of everything: it would hide its own message boxes.
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dlg.label(0)->text(), "Новый пользователь");
    EXPECT_EQ(dlg.label(1)->text(), "Пароль");
    EXPECT_EQ(dlg.label(2)->text(), "Подтверждение");
    EXPECT_EQ(dlg.Edit1()->toolTip(), "Только буквы и цифры");
    EXPECT_EQ(dlg.Edit1()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dlg.Edit2()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.Edit3()->echoMode(), QLineEdit::Password);
    for (QLineEdit* e : {dlg.Edit1(), dlg.Edit2(), dlg.Edit3()}) EXPECT_EQ(e->maxLength(), 20);
    EXPECT_EQ(dlg.OkBtn()->text(), "OK");
    EXPECT_EQ(dlg.CancelBtn()->text(), "Отмена");

    showActive(dlg);
    EXPECT_FALSE(dlg.OkBtn()->isEnabled());
    // The edit with the focus is yellow, the others keep the window colour.
    EXPECT_EQ(base(dlg.Edit1()), QColor(Qt::yellow));
    EXPECT_NE(base(dlg.Edit2()), QColor(Qt::yellow));
    dlg.Edit2()->setFocus();
    EXPECT_EQ(base(dlg.Edit2()), QColor(Qt::yellow));
    EXPECT_NE(base(dlg.Edit1()), QColor(Qt::yellow));

    // OK only while all three are filled in.
    struct Step {
        QLineEdit* edit;
        const char* text;
        bool ok;
    };
    for (const Step& s : {Step{dlg.Edit1(), "Сидоров", false}, Step{dlg.Edit2(), "a", false},
                          Step{dlg.Edit3(), "b", true}, Step{dlg.Edit1(), "", false},
                          Step{dlg.Edit1(), "x", true}, Step{dlg.Edit2(), "", false}}) {
        s.edit->setText(QString::fromUtf8(s.text));
        EXPECT_EQ(dlg.OkBtn()->isEnabled(), s.ok) << s.text;
    }
    dlg.Edit2()->setText(QStringLiteral("a"));
    dlg.Edit1()->setFocus();
    EXPECT_FALSE(saveScreenshot(&dlg, QStringLiteral("new_user_form")).isEmpty());
}

TEST(NewUserForm, TheNameTakesLettersAndDigitsAndEnterGoesRound) {
    UsersFixture f;
    TNewUserForm dlg(f.dm.DSecurity, f.prompt);
    showActive(dlg);
    typeText(dlg.Edit1(), QStringLiteral("Пе тр_ov1Ё.я"));
    EXPECT_EQ(dlg.Edit1()->text(), "Петрov1я");
    EXPECT_EQ(f.prompt.beeps(), 4);
    QTest::keyClick(dlg.Edit1(), Qt::Key_Backspace);
    EXPECT_EQ(dlg.Edit1()->text(), "Петрov1");
    // The passwords take anything.
    typeText(dlg.Edit2(), QStringLiteral(" _.Ё"));
    EXPECT_EQ(dlg.Edit2()->text(), " _.Ё");

    dlg.Edit1()->setFocus();
    for (QLineEdit* next : {dlg.Edit2(), dlg.Edit3(), dlg.Edit1()}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    EXPECT_EQ(dlg.Edit1()->text(), "Петрov1");  // Enter never became part of the name
    EXPECT_TRUE(dlg.isVisible());
}

TEST(NewUserForm, OkChecksThenAddsTheUser) {
    UsersFixture f;
    const std::string before = f.bytes();
    TNewUserForm dlg(f.dm.DSecurity, f.prompt);
    showActive(dlg);
    struct Case {
        const char* name;
        const char* password;
        const char* confirmation;
        const char* text;
        int focus;  // 1 name, 2 password
    };
    const Case refused[] = {
        {"Сидоров", "ключ", "Ключ", "Пароль и подтверждение не совпадают", 2},
        {"ПЕТРОВ", "ключ", "ключ", "Имя пользователя не уникально!", 1},
        {"admin", "ключ", "ключ", "Имя пользователя не уникально!", 1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        dlg.Edit1()->setText(QString::fromUtf8(c.name));
        dlg.Edit2()->setText(QString::fromUtf8(c.password));
        dlg.Edit3()->setText(QString::fromUtf8(c.confirmation));
        dlg.OkBtn()->click();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(f.prompt.messages().back().text, c.text);
        EXPECT_EQ(QApplication::focusWidget(), c.focus == 1 ? dlg.Edit1() : dlg.Edit2());
        EXPECT_EQ(f.bytes(), before);
        EXPECT_FALSE(f.dm.DSecurity.isOpen());
    }
    dlg.Edit1()->setText(QStringLiteral("Сидоров"));
    dlg.Edit3()->setText(QStringLiteral("ключ"));
    dlg.OkBtn()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(f.prompt.messages().back().text, "Новый пользователь введен.");
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Сидоров", "ключ"));
    EXPECT_EQ(f.prompt.problems(), "");
}

TEST(UEForm, GridNavigatorAndTheGuards) {
    UsersFixture f;
    const std::string before = f.bytes();
    {
        TUEForm w(f.dm.DSecurity.path(), "Admin", f.prompt);
        EXPECT_EQ(w.windowTitle(), "Редактирование пользователей");
        EXPECT_TRUE(w.UTBl().isOpen());
        ASSERT_EQ(w.grid()->model()->columnCount(), 1);
        EXPECT_EQ(w.grid()->model()->headerData(0, Qt::Horizontal).toString(), "Пользователь");
        EXPECT_EQ(w.grid()->model()->rowCount(), 2);
        EXPECT_EQ(w.findChild<QToolButton*>(QStringLiteral("nbInsert")), nullptr);
        for (const char* name : {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbDelete", "nbEdit",
                                 "nbPost", "nbCancel", "nbRefresh"}) {
            EXPECT_NE(w.findChild<QToolButton*>(QString::fromLatin1(name)), nullptr) << name;
        }
        showActive(w);
        EXPECT_FALSE(w.navButton(TUEForm::nbPost)->isEnabled());
        EXPECT_EQ(w.nameEdit()->text(), "Admin");
        EXPECT_TRUE(w.nameEdit()->isReadOnly());
        EXPECT_FALSE(saveScreenshot(&w, QStringLiteral("ue_form")).isEmpty());

        // The administrator's row: neither deleted nor renamed.
        w.navButton(TUEForm::nbDelete)->click();
        EXPECT_EQ(f.prompt.messages().back().text, "Этого пользователя нельзя удалять!");
        w.navButton(TUEForm::nbEdit)->click();
        EXPECT_TRUE(w.editing());
        EXPECT_TRUE(w.navButton(TUEForm::nbPost)->isEnabled());
        EXPECT_FALSE(w.navButton(TUEForm::nbDelete)->isEnabled());
        w.nameEdit()->setText(QStringLiteral("Boss"));
        w.navButton(TUEForm::nbPost)->click();
        EXPECT_EQ(f.prompt.messages().back().text, "Этого пользователя нельзя изменять!");
        EXPECT_TRUE(w.editing());
        w.navButton(TUEForm::nbCancel)->click();
        EXPECT_FALSE(w.editing());
        EXPECT_EQ(w.nameEdit()->text(), "Admin");

        // Петров cannot become a second administrator by spelling.
        w.navButton(TUEForm::nbLast)->click();
        EXPECT_EQ(w.nameEdit()->text(), "Петров");
        w.navButton(TUEForm::nbEdit)->click();
        w.nameEdit()->setText(QStringLiteral("ADMIN"));
        w.navButton(TUEForm::nbPost)->click();
        EXPECT_EQ(f.prompt.messages().back().text, kAdminNameTakenText);
        w.navButton(TUEForm::nbCancel)->click();
    }
    EXPECT_EQ(f.bytes(), before);

    // A rename and a deletion that are allowed; the close button packs.
    TUEForm w(f.dm.DSecurity.path(), "Admin", f.prompt);
    showActive(w);
    w.navButton(TUEForm::nbLast)->click();
    w.navButton(TUEForm::nbEdit)->click();
    w.nameEdit()->setText(QStringLiteral("Сидоров"));
    QTest::keyClick(w.nameEdit(), Qt::Key_Return);
    EXPECT_FALSE(w.editing());
    EXPECT_EQ(w.nameEdit()->text(), "Сидоров");
    f.prompt.answer(PromptButton::Yes, "Удалить пользователя Сидоров?");
    w.navButton(TUEForm::nbDelete)->click();
    w.RxSpeedButton1()->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.UTBl().isOpen());
    EXPECT_FALSE(HasDeletedRecords(f.dm.DSecurity));
    EXPECT_EQ(userNames(f.dm.DSecurity), std::vector<std::string>{"Admin"});
    EXPECT_EQ(f.prompt.problems(), "");
}

}  // namespace
}  // namespace lv::core
