// The backup commands of the main window as the program wires them: a copy from the menu, the
// restore through its wizard ending the program, and the purge through its dialog after a copy
// of its own.
#include "app/backup_wiring.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <set>
#include <thread>

#include "core/archive/backup.h"
#include "core/archive/restore.h"
#include "core/forms/arx_dlg.h"
#include "core/forms/clear_arh_form.h"
#include "core/forms/status_form.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "platform/base/fileio.h"
#include "platform/ui/gauge.h"
#include "platform/ui/hover_label.h"
#include "platform/ui/qt_prompt.h"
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

// The copy on the window's own prompt: the work goes on a thread of its own while the window
// thread keeps answering (a timer of it looks at the progress window every 50 ms), and the window
// shows its label and a gauge that moves. Reading a piece of the archive's files waits a little,
// so that the copy lasts a couple of seconds on any machine.
TEST(BackupWiring, TheCopysWindowShowsItsLabelAndAMovingGaugeWhileTheWindowsAnswer) {
    core::testing::Workspace ws;
    core::createMissingTables(ws.layout, 0);
    std::string settings;
    for (int i = 0; settings.size() < (std::size_t{6} << 20); ++i) {
        settings += "[Line" + std::to_string(i) + "]\r\nValue=" + std::to_string(i * 7919) + "\r\n";
    }
    writeFileAtomic(ws.layout.basesDir / "BIG.INI", settings);

    ui::QtPrompt prompt(core::statusFormFactory());
    core::TDM dm{prompt};
    dm.AssignTablePaths(ws.layout);
    core::TStartForm form(dm, prompt);
    prompt.setParentWidget(&form);
    BackupWiringSeams seams;
    seams.endProgram = [] {};
    seams.pause = [](std::chrono::milliseconds) {};
    seams.pieceRead = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    wireBackup(form, dm, prompt, seams);
    core::RunState state;
    state.FilesToSend.emplace();
    state.WorkDate = *Date::fromYmd(2026, 3, 5);
    form.setRunState(state);
    form.show();

    struct Look {
        qint64 ms;
        QString caption;
        QString label;
        int gauge;
    };
    std::vector<Look> looks;
    QString shot;
    QString finished;
    bool clickReachedTheWindow = false;
    auto* probe = new QPushButton(QStringLiteral("probe"), &form);
    probe->show();
    QObject::connect(probe, &QPushButton::clicked, [&] { clickReachedTheWindow = true; });
    QElapsedTimer clock;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            finished = box->text();
            box->defaultButton()->click();
            return;
        }
        auto* status = form.findChild<core::TStatusForm*>();
        if (status == nullptr || !status->isVisible()) return;
        looks.push_back({clock.elapsed(), status->windowTitle(), status->StatusRxLbl()->text(),
                         status->StatusGauge()->value()});
        if (shot.isEmpty() && status->StatusGauge()->value() >= 30) {
            shot = ui::testing::saveScreenshot(status, QStringLiteral("backup_progress"));
            // A click on the main window meanwhile starts nothing there.
            QTest::mouseClick(probe, Qt::LeftButton);
        }
    });
    clock.start();
    watch.start();
    form.runCommand("CreateCopySItem");
    QTest::qWait(200);
    watch.stop();

    ASSERT_FALSE(looks.empty());
    EXPECT_EQ(looks.front().caption, "Архивирование данных");
    EXPECT_FALSE(looks.front().label.isEmpty());
    std::set<int> gauges;
    bool namedTheFile = false;
    for (const Look& l : looks) {
        if (l.label.startsWith(QStringLiteral("Создание архива"))) gauges.insert(l.gauge);
        namedTheFile = namedTheFile || l.label == QStringLiteral("Создание архива: BIG.INI");
    }
    EXPECT_TRUE(namedTheFile);
    EXPECT_GE(gauges.size(), 4u) << "the gauge did not move while the archive was written";
    // The window thread answered while the archive was written: its timer saw the gauge at many
    // places, which a thread busy with the work would not. How fast it answers depends on the
    // machine's load and is measured under Xvfb, not asserted here.
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_FALSE(clickReachedTheWindow);
    EXPECT_TRUE(finished.startsWith(QStringLiteral("Резервная копия создана.")));
    EXPECT_TRUE(fs::exists(ws.layout.dataRoot / "05032026.z#z"));
    EXPECT_EQ(prompt.progressWindow(), nullptr);
}

}  // namespace
}  // namespace lv::app
