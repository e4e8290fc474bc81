/*
 * Drives TfrmReg with a run function that records each folder it receives and returns whatever
 * result the test has set. The test checks the title and prompt, the read-only folder field, and
 * how the browse dialog keeps or replaces the folder. It then checks how each RegResult and the
 * Выход button set the dialog's result.
 */
#include "exchange/forms/reg_form.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::exchange {
namespace {

TEST(RegForm, ContinueRunsTheRegistrationForTheFolderAndClosesByItsResult) {
    TempDir start;
    // A second folder with a Cyrillic name, to check that a non-ASCII path reaches run unchanged.
    const std::filesystem::path other = start.path() / "другая дискета";
    std::filesystem::create_directory(other);
    std::vector<std::string> folders;
    RegResult next = RegResult::Stay;
    TfrmReg form(
        [&](const std::string& folder) {
            folders.push_back(folder);
            return next;
        },
        start.path().string());
    EXPECT_EQ(form.windowTitle().toStdString(), "Регистрация");
    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text().toStdString(),
              "Для регистрации и установки реквизитов \nпользователя в программе установите\nв "
              "дисковод ключевую дискету.");
    EXPECT_TRUE(form.DirectoryEdit()->isReadOnly());
    EXPECT_EQ(form.DirectoryEdit()->text().toStdString(), start.path().string());

    // The folder dialog starts at the folder shown; a cancelled one keeps it, a folder typed
    // into it replaces it.
    QString shownAt;
    // The first browse records where the dialog starts, then cancels it.
    lv::ui::testing::onNextFileDialog("FD", [&](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Ключевая дискета");
        shownAt = dialog->directory().absolutePath();
        dialog->reject();
    });
    form.findChild<QToolButton*>()->click();
    EXPECT_EQ(shownAt.toStdString(), start.path().string());
    EXPECT_EQ(form.DirectoryEdit()->text().toStdString(), start.path().string());
    // The second browse types the other folder's path; the folders recorded later show that it
    // replaced the text.
    lv::ui::testing::onNextFileDialog("FD", [&](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        lv::ui::testing::typeFileName(dialog, QString::fromStdString(other.string()));
    });
    form.findChild<QToolButton*>()->click();

    form.show();
    const QString shots = QString::fromUtf8(lv::test::screenshotDir());
    QDir().mkpath(shots);
    EXPECT_TRUE(form.grab().save(shots + QStringLiteral("/reg_form.png")));

    form.btnOK()->click();  // a file missing: the dialog stays
    EXPECT_TRUE(form.isVisible());
    // With No, the same press closes the dialog; both presses passed the other folder to run.
    next = RegResult::No;
    form.btnOK()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), kRegNoResult);
    EXPECT_EQ(folders, (std::vector<std::string>{other.string(), other.string()}));

    // The same dialog is shown again for the Ok case and the Выход case.
    form.show();
    next = RegResult::Ok;
    form.btnOK()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    form.show();
    form.btnExit()->click();
    EXPECT_EQ(form.result(), kRegNoResult);
    // Three runs: the two presses above and the Ok press; Выход does not call run.
    EXPECT_EQ(folders.size(), 3u);
}

}  // namespace
}  // namespace lv::exchange
