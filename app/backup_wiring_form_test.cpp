// The backup commands of the main window as the program wires them: a copy from the menu, the
// restore through its wizard ending the program, and the purge through its dialog after a copy
// of its own.
#include "app/backup_wiring.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/archive/backup.h"
#include "core/archive/restore.h"
#include "core/forms/arx_dlg.h"
#include "core/forms/clear_arh_form.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/zip/zip_archive.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::onNextModal;

struct BackupForm {
    BackupForm() {
        core::createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        form = std::make_unique<core::TStartForm>(dm, prompt);
        wireBackup(*form, dm, prompt, {[this] { ++ended; }, [](std::chrono::milliseconds) {}});
        core::RunState state;
        state.FilesToSend.emplace();
        state.WorkDate = *Date::fromYmd(2026, 3, 5);
        form->setRunState(state);
    }
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    std::unique_ptr<core::TStartForm> form;
    int ended = 0;
};

TEST(BackupWiring, TheMenuCopyIsRestoredThroughTheWizardAndTheProgramEnds) {
    BackupForm f;
    for (int i = 1; i <= 3; ++i) core::testing::addDoc(f.dm.DDok, i, "1");
    f.form->runCommand("CreateCopySItem");
    ASSERT_FALSE(f.prompt.messages().empty());
    EXPECT_EQ(f.prompt.messages().back().caption, core::kBackupDoneCaption);
    EXPECT_NE(f.prompt.messages().back().text.find(
                  "Файл копии: " + (f.ws.layout.dataRoot / "05032026.z#z").string()),
              std::string::npos);
    const std::string dok = readFile(f.ws.layout.basesDir / "DOK.DBF");
    core::testing::addDoc(f.dm.DDok, 4, "1");
    core::testing::addDoc(f.dm.DArxDok, 1, "3");

    onNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<core::TArxDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->btnNext()->click();
        QTableWidget* comps = dlg->DBCtrlGrid1();
        for (int r = 0; r < comps->rowCount(); ++r) {
            if (comps->item(r, 2)->text() != "DOK.DBF") {
                comps->item(r, 0)->setCheckState(Qt::Unchecked);
            }
        }
        dlg->OKBtn()->click();
    });
    const std::string adok = readFile(xbase::findFileNoCase(f.dm.DArxDok.path()));
    f.form->runCommand("RestoreArxMItem");
    EXPECT_EQ(f.ended, 1);
    EXPECT_EQ(readFile(f.ws.layout.basesDir / "DOK.DBF"), dok);
    EXPECT_EQ(readFile(xbase::findFileNoCase(f.dm.DArxDok.path())), adok);
    EXPECT_EQ(f.prompt.messages().back().text, core::kRestoredText);

    // Cancelled: nothing happens.
    onNextModal([](QWidget* w) { qobject_cast<core::TArxDlg*>(w)->CancelBtn()->click(); });
    f.form->runCommand("RestoreSItem");
    EXPECT_EQ(f.ended, 1);
    EXPECT_EQ(f.prompt.problems(), "");
}

TEST(BackupWiring, ThePurgeTakesItsOwnCopyFirst) {
    BackupForm f;
    {
        xbase::DbfTable& t = f.dm.DArxDok;
        data::OpenForScope open(t);
        for (int year : {2024, 2025, 2026}) {
            t.append();
            t.setInteger("NPP", year);
            t.setDate("DATFOR", *Date::fromYmd(year, 6, 1));
            t.post();
        }
    }
    f.prompt.answer(PromptButton::Ok, "созданных ранее 2026 года ?");
    onNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<core::TfrmClear*>(w);
        ASSERT_NE(dlg, nullptr);
        QTest::keyClicks(dlg->MaskEdit1(), "2026");
        dlg->BitBtn1()->click();
    });
    f.form->runCommand("ClrArhItem");
    EXPECT_EQ(f.prompt.problems(), "");
    {
        data::OpenForScope open(f.dm.DArxDok);
        EXPECT_EQ(f.dm.DArxDok.recordCount(), 1);
    }
    const fs::path copy = f.ws.layout.dataRoot / "05032026_clear00.z#z";
    ASSERT_TRUE(fs::exists(copy));
    // The copy still holds the three documents: the day's own backup is another file.
    f.form->runCommand("CreateArxMItem");
    ZipArchive zip(copy, ZipArchive::Mode::Read);
    const auto adok = zip.find(core::backupEntryName(xbase::findFileNoCase(f.dm.DArxDok.path())));
    ASSERT_TRUE(adok);
    const TempDir tmp;
    zip.extract(adok->index, tmp / "ADOK.DBF");
    xbase::DbfTable kept((tmp / "ADOK.DBF").string());
    kept.open();
    EXPECT_EQ(kept.recordCount(), 3);
}

}  // namespace
}  // namespace lv::app
