#include "exchange/forms/reg_form.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace lv::exchange {
namespace {

TEST(RegForm, ContinueRunsTheRegistrationForTheFolderAndClosesByItsResult) {
    std::vector<std::string> folders;
    RegResult next = RegResult::Stay;
    TfrmReg form(
        [&](const std::string& folder) {
            folders.push_back(folder);
            return next;
        },
        "/media/key/");
    EXPECT_EQ(form.windowTitle().toStdString(), "Регистрация");
    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text().toStdString(),
              "Для регистрации и установки реквизитов \nпользователя в программе установите\nв "
              "дисковод ключевую дискету.");
    EXPECT_TRUE(form.DirectoryEdit()->isReadOnly());
    EXPECT_EQ(form.DirectoryEdit()->text().toStdString(), "/media/key/");
    form.pickFolder = [](const std::string&) { return std::string("/media/other"); };
    form.findChild<QToolButton*>()->click();

    form.show();
    const QString shots = QString::fromUtf8(lv::test::screenshotDir());
    QDir().mkpath(shots);
    EXPECT_TRUE(form.grab().save(shots + QStringLiteral("/reg_form.png")));

    form.btnOK()->click();  // a file missing: the dialog stays
    EXPECT_TRUE(form.isVisible());
    next = RegResult::No;
    form.btnOK()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), kRegNoResult);
    EXPECT_EQ(folders, (std::vector<std::string>{"/media/other", "/media/other"}));

    form.show();
    next = RegResult::Ok;
    form.btnOK()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    form.show();
    form.btnExit()->click();
    EXPECT_EQ(form.result(), kRegNoResult);
    EXPECT_EQ(folders.size(), 3u);
}

}  // namespace
}  // namespace lv::exchange
