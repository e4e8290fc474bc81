/*
 * Drives the key-folder dialog through the real folder dialog. OK starts disabled, picking a
 * usable medium enables it, a cancelled picker keeps the folder, and an empty folder or a medium
 * without the client's mailbox file disables it again. The last step takes a screenshot of the
 * dialog.
 */
#include "exchange/forms/kluch_form.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "exchange/keys/crypto_test_util.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::exchange {
namespace {

TEST(KluchForm, OkOnlyForAUsableFolderAndTheFolderIsPickedNotTyped) {
    // The shared test medium holds the files for mailbox 0042.
    const std::string medium = testing::sharedMedium().request.mediumDir.string();
    TempDir empty;
    TKluchForm form("0042");
    EXPECT_EQ(form.windowTitle().toStdString(), kKluchFormCaption);
    EXPECT_TRUE(form.DirectoryEdit()->isReadOnly());
    EXPECT_FALSE(form.OkBtn()->isEnabled());
    EXPECT_EQ(form.BitBtn1()->text().toStdString(), "Не использовать ключи");
    EXPECT_EQ(form.findChild<QLabel*>("RxLabel1")->text().toStdString(), "Укажите путь к ключам");

    // The folder is typed into the real folder dialog, which starts where the last check was.
    QString title;
    QString shownAt;
    lv::ui::testing::onNextFileDialog("FD", [&](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        lv::ui::testing::typeFileName(dialog, QString::fromStdString(medium));
    });
    // The form's only QToolButton is the "…" browse button.
    form.findChild<QToolButton*>()->click();
    EXPECT_EQ(title.toStdString(), "Папка ключей");
    // The checked path is normalised with a trailing "/".
    EXPECT_EQ(form.KeyPath(), medium + "/");
    EXPECT_TRUE(form.OkBtn()->isEnabled());

    // Cancelled: the folder stays.
    lv::ui::testing::onNextFileDialog("FD", [&](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        shownAt = dialog->directory().absolutePath();
        dialog->reject();
    });
    form.findChild<QToolButton*>()->click();
    // The picker opened at the previously chosen folder, without the trailing "/".
    EXPECT_EQ(shownAt.toStdString(), medium);
    EXPECT_EQ(form.KeyPath(), medium + "/");
    EXPECT_TRUE(form.OkBtn()->isEnabled());

    form.setFolder(empty.path().string());
    EXPECT_FALSE(form.OkBtn()->isEnabled());

    // A registered client needs its mailbox file on the medium.
    TKluchForm other("0043");
    other.setFolder(medium);
    EXPECT_FALSE(other.OkBtn()->isEnabled());

    form.setFolder(medium);
    form.show();
    const QString shots = QString::fromUtf8(lv::test::screenshotDir());
    QDir().mkpath(shots);
    EXPECT_TRUE(form.grab().save(shots + QStringLiteral("/kluch_form.png")));
}

}  // namespace
}  // namespace lv::exchange
