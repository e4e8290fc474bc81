#include "core/forms/login_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

using lv::ui::testing::onNextModal;

TEST(LoginDialogForm, OkGivesTheTypedNameAndPasswordCancelGivesNothing) {
    onNextModal([](QWidget* w) {
        auto* dlg = static_cast<TLoginDialog*>(w);
        EXPECT_EQ(dlg->windowTitle(), "Вход в программу");
        EXPECT_EQ(dlg->UserNameEdit()->text(), "Admin");
        EXPECT_TRUE(dlg->PasswordEdit()->hasFocus());
        EXPECT_EQ(dlg->PasswordEdit()->echoMode(), QLineEdit::Password);
        dlg->UserNameEdit()->setText(QStringLiteral("  Бухгалтер "));
        dlg->PasswordEdit()->insert(QStringLiteral("пароль 1"));
        QTest::keyClick(dlg->PasswordEdit(), Qt::Key_Return);
    });
    auto got = showLoginDialog(nullptr, "Admin");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->userName, "Бухгалтер");  // blanks around the name are not a piece of it
    EXPECT_EQ(got->password, "пароль 1");   // the password is taken as typed

    onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(showLoginDialog(nullptr, "").has_value());
}

TEST(LoginDialogForm, UnlockShowsTheUserReadOnly) {
    onNextModal([](QWidget* w) {
        auto* dlg = static_cast<TLoginDialog*>(w);
        EXPECT_EQ(dlg->windowTitle(), "Разблокировка программы");
        EXPECT_TRUE(dlg->UserNameEdit()->isReadOnly());
        QTest::keyClicks(dlg->PasswordEdit(), QStringLiteral("secret"));
        dlg->findChild<QPushButton*>("OkBtn")->click();
    });
    auto got = showUnlockDialog(nullptr, "Кассир");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->userName, "Кассир");
    EXPECT_EQ(got->password, "secret");
}

TEST(LoginDialogForm, Screenshot) {
    TLoginDialog dlg(TLoginDialog::Mode::Login, "Admin");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&dlg, QStringLiteral("login_dialog")).isEmpty());
}

}  // namespace
}  // namespace lv::core
