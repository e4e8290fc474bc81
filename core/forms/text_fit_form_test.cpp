// The windows of the backup, the restore, the purge, the information check and the archive
// period show every text whole at the size they open with.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/archive/backup.h"
#include "core/forms/arx_date_select_form.h"
#include "core/forms/arx_dlg.h"
#include "core/forms/clear_arh_form.h"
#include "core/forms/status_form.h"
#include "core/forms/text_fit_test_util.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

Date textFitDay() {
    return *Date::fromYmd(2026, 3, 5);
}

void opened(QWidget& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
}

TEST(TextsFit, TheProgressWindowsOfTheBackupAndTheInformationCheck) {
    const std::pair<const char*, const char*> shown[] = {
        {kBackupCaption, kBackupCollectLabel},
        {kBackupCaption, kBackupZipLabel},
        {"Проверка информации", "Проверка данных"},
        {"Проверка информации", "Создание индексов"},
        {"Восстановление данных с копии", "Распаковка архива"},
    };
    for (const auto& [caption, label] : shown) {
        SCOPED_TRACE(label);
        TStatusForm status;
        status.setProgressCaption(QString::fromUtf8(caption));
        status.setProgressLabel(QString::fromUtf8(label));
        status.setProgressPercent(50);
        opened(status);
        EXPECT_EQ(testing::clippedTexts(&status).join('\n'), "");
    }
}

TEST(TextsFit, TheArchivePeriodInEachMode) {
    TArxDateSelectForm form(textFitDay());
    opened(form);
    for (QRadioButton* mode : {form.rbMonth(), form.rbPeriod(), form.rbAll()}) {
        SCOPED_TRACE(mode->text().toStdString());
        mode->click();
        QApplication::processEvents();
        EXPECT_EQ(testing::clippedTexts(&form).join('\n'), "");
    }
    form.rbMonth()->click();
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&form, "arx_date_select").isEmpty());
}

TEST(TextsFit, TheRestoreWizardAndThePurge) {
    testing::Workspace ws;
    ScriptedPrompt prompt;
    createMissingTables(ws.layout, 0);
    WriteBackup(ws.layout, backupPath(ws.layout, textFitDay()), BackupTarget::SameDate, prompt,
                {[](std::chrono::milliseconds) {}});
    TArxDlg wizard(ws.layout, prompt);
    opened(wizard);
    EXPECT_EQ(testing::clippedTexts(&wizard).join('\n'), "");
    wizard.btnNext()->click();
    QApplication::processEvents();
    EXPECT_EQ(testing::clippedTexts(&wizard).join('\n'), "");

    TfrmClear purge(
        prompt, [](int) { return false; }, &textFitDay);
    opened(purge);
    EXPECT_EQ(testing::clippedTexts(&purge).join('\n'), "");
}

}  // namespace
}  // namespace lv::core
