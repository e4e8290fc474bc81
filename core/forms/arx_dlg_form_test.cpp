// The restore wizard: the backups of the folder, the two pages with their buttons, and the choice
// it hands over.
#include "core/forms/arx_dlg.h"

#include <gtest/gtest.h>

#include <zip.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "core/archive/backup.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "platform/base/fileio.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

// Does nothing and returns at once, whatever length it is asked to wait, so writing the two
// backups below does not hold the test up.
void dialogNoPause(std::chrono::milliseconds) {}

// Sets up a workspace with its tables and two backups a day apart, plus one stray file that the
// wizard's list has to leave out. Each test builds its own, so a test cannot see another's files.
struct WizardWorkspace {
    WizardWorkspace() {
        // Creates the tables, so each backup has components for page two to list. The first test
        // expects 20 of them.
        createMissingTables(ws.layout, 0);
        // The backups are written oldest first. The first page lists them newest first, so
        // 05.03.2026 lands in row 0 and 04.03.2026 in row 1.
        for (const Date d : {*Date::fromYmd(2026, 3, 4), *Date::fromYmd(2026, 3, 5)}) {
            WriteBackup(ws.layout, backupPath(ws.layout, d), BackupTarget::SameDate, prompt,
                        {&dialogNoPause});
        }
        // An empty file with the backup extension but no date as its name. The listing must skip
        // it: the first test still counts exactly 2 rows.
        writeFileAtomic(ws.layout.dataRoot / "archive.z#z", "");
    }
    testing::Workspace ws;
    ScriptedPrompt prompt;
};

// Returns an empty string for a cell that has no item, instead of dereferencing a null pointer.
QString cellText(QTableWidget* grid, int row, int col) {
    return grid->item(row, col) ? grid->item(row, col)->text() : QString();
}

// Walks page one to page two and back. At each step it checks the buttons: Next only on the
// archive list, Prev and OK only on the components.
TEST(ArxDlg, ListsTheBackupsAndWalksThePages) {
    WizardWorkspace w;
    TArxDlg dlg(w.ws.layout, w.prompt);
    EXPECT_EQ(dlg.windowTitle(), "Восстановление информации");
    EXPECT_EQ(dlg.DirectoryEdit()->text().toStdString(), w.ws.layout.dataRoot.string());
    ASSERT_EQ(dlg.ArxRxDBGrid()->rowCount(), 2);
    EXPECT_EQ(cellText(dlg.ArxRxDBGrid(), 0, 0), "05.03.2026");
    EXPECT_TRUE(cellText(dlg.ArxRxDBGrid(), 0, 1).endsWith("/05032026.z#z"));
    EXPECT_EQ(cellText(dlg.ArxRxDBGrid(), 1, 0), "04.03.2026");
    EXPECT_EQ(dlg.PageLabel()->text(), "Выберите архивный файл");
    EXPECT_TRUE(dlg.btnNext()->isEnabled());
    EXPECT_FALSE(dlg.btnPrev()->isEnabled());
    EXPECT_FALSE(dlg.OKBtn()->isEnabled());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&dlg, "arx_dlg_archives").isEmpty());

    // Row 1 is the older backup, 04.03.2026. The archive handed over later must be that file.
    dlg.ArxRxDBGrid()->selectRow(1);
    dlg.btnNext()->click();
    EXPECT_TRUE(dlg.onComponentsPage());
    EXPECT_EQ(dlg.PageLabel()->text(), "Укажите необходимые компоненты для восстановления");
    EXPECT_FALSE(dlg.btnNext()->isEnabled());
    EXPECT_TRUE(dlg.btnPrev()->isEnabled());
    EXPECT_TRUE(dlg.OKBtn()->isEnabled());
    QTableWidget* comps = dlg.DBCtrlGrid1();
    ASSERT_EQ(comps->rowCount(), 20);
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&dlg, "arx_dlg_components").isEmpty());
    // Only DOK stays checked.
    for (int r = 0; r < comps->rowCount(); ++r) {
        EXPECT_EQ(comps->item(r, 0)->checkState(), Qt::Checked);
        if (cellText(comps, r, 2) != "DOK.DBF") comps->item(r, 0)->setCheckState(Qt::Unchecked);
    }
    const RestoreChoice choice = dlg.chosen();
    EXPECT_EQ(choice.archive.filename(), "04032026.z#z");
    int checked = 0;
    for (const RestoreComponent& c : choice.components) {
        if (c.Checked) {
            ++checked;
            EXPECT_EQ(c.FileName, "DOK.DBF");
            EXPECT_EQ(c.NOTE, "Документы в банк");
        }
    }
    EXPECT_EQ(checked, 1);

    dlg.btnPrev()->click();
    EXPECT_FALSE(dlg.onComponentsPage());
    EXPECT_TRUE(dlg.btnNext()->isEnabled());
    EXPECT_FALSE(dlg.btnPrev()->isEnabled());
    EXPECT_FALSE(dlg.OKBtn()->isEnabled());
    // The same archive again keeps what was unchecked.
    dlg.btnNext()->click();
    EXPECT_EQ(comps->item(0, 0)->checkState(),
              cellText(comps, 0, 2) == "DOK.DBF" ? Qt::Checked : Qt::Unchecked);
    // Nothing along the way may have gone to the prompt as a problem.
    EXPECT_EQ(w.prompt.problems(), "");
}

// The first page without the mouse: Down picks the older backup, Enter goes on as "Вперед",
// and Tab leaves the list for the buttons.
TEST(ArxDlg, TheFirstPageGoesOnWithEnterAndTabLeavesTheList) {
    // Key presses need a shown, active window. Otherwise the focus checks below would not see the
    // keyboard handling.
    WizardWorkspace w;
    TArxDlg dlg(w.ws.layout, w.prompt);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QApplication::setActiveWindow(&dlg);
    QTableWidget* list = dlg.ArxRxDBGrid();
    list->setFocus();
    list->setCurrentCell(0, 0);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list) << "Tab is not caught in the list";
    list->setFocus();
    // Down moves from row 0 (05.03) to row 1 (04.03). Return then acts as Next, so page two opens
    // for 04032026.z#z.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(dlg.onComponentsPage());
    EXPECT_EQ(dlg.chosen().archive.filename(), "04032026.z#z");
}

// The folder comes from the folder dialog (started at the folder shown) or is typed in the box.
TEST(ArxDlg, AFolderWithoutBackupsCannotGoOn) {
    WizardWorkspace w;
    TArxDlg dlg(w.ws.layout, w.prompt);
    QString shownAt;
    // The hook catches the next folder dialog. It records where the dialog opened, then types the
    // bases folder as the answer.
    lv::ui::testing::onNextFileDialog("FD", [&](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Выберите папку");
        shownAt = dialog->directory().absolutePath();
        lv::ui::testing::typeFileName(dialog,
                                      QString::fromStdString(w.ws.layout.basesDir.string()));
    });
    dlg.findChild<QToolButton*>()->click();
    // The folder dialog opens at the folder shown in the edit box, which starts as the data root.
    EXPECT_EQ(shownAt.toStdString(), w.ws.layout.dataRoot.string());
    EXPECT_EQ(dlg.DirectoryEdit()->text().toStdString(), w.ws.layout.basesDir.string());
    // A cancelled folder dialog must leave the typed folder as it was.
    lv::ui::testing::onNextFileDialog("FD", [](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    dlg.findChild<QToolButton*>()->click();
    EXPECT_EQ(dlg.DirectoryEdit()->text().toStdString(), w.ws.layout.basesDir.string());
    // The bases folder holds no backups. The grid then shows a single row with the message in
    // column 1, and Next stays disabled.
    ASSERT_EQ(dlg.ArxRxDBGrid()->rowCount(), 1);
    EXPECT_EQ(cellText(dlg.ArxRxDBGrid(), 0, 1), "Архивные копии не найдены!");
    EXPECT_FALSE(dlg.btnNext()->isEnabled());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&dlg, "arx_dlg_none").isEmpty());
    // Typing the data root back in lists its backups again and enables Next, with no button
    // pressed.
    dlg.DirectoryEdit()->selectAll();
    lv::ui::testing::typeText(dlg.DirectoryEdit(),
                              QString::fromStdString(w.ws.layout.dataRoot.string()));
    EXPECT_TRUE(dlg.btnNext()->isEnabled());
}

TEST(ArxDlg, EntriesThatCannotBeRestoredAreShownGreyAndCannotBeChecked) {
    WizardWorkspace w;
    // A hand-made backup dated 01.01.2026. As the oldest of three it is listed in row 2, which is
    // why row 2 is selected below.
    const fs::path zip = w.ws.layout.dataRoot / "01012026.z#z";
    int code = 0;
    zip_t* za = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    // Three entries. The first uses backslashes and names a database file. The second climbs out
    // of the folder with "..". The third is an ini file.
    for (const char* name : {"LV\\Bases\\DOK.DBF", "../../etc/passwd.DBF", "LV/Doc/LV.ini"}) {
        zip_file_add(za, name, zip_source_buffer(za, "x", 1, 0), ZIP_FL_ENC_RAW);
    }
    ASSERT_EQ(zip_close(za), 0);
    TArxDlg dlg(w.ws.layout, w.prompt);
    dlg.ArxRxDBGrid()->selectRow(2);
    dlg.btnNext()->click();
    QTableWidget* comps = dlg.DBCtrlGrid1();
    // Each entry gets one row. Only row 0 can be checked. Rows 1 and 2 lose the check flag and
    // give a reason starting "не восстанавливается".
    ASSERT_EQ(comps->rowCount(), 3);
    EXPECT_TRUE(comps->item(0, 0)->flags() & Qt::ItemIsUserCheckable);
    for (int r : {1, 2}) {
        EXPECT_FALSE(comps->item(r, 0)->flags() & Qt::ItemIsUserCheckable);
        EXPECT_TRUE(cellText(comps, r, 1).startsWith("не восстанавливается"));
    }
    EXPECT_EQ(cellText(comps, 1, 2), "../../etc/passwd.DBF");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&dlg, "arx_dlg_skipped").isEmpty());
    // Whatever was greyed out must come back unchecked in chosen(). Only DOK.DBF is set.
    for (const RestoreComponent& c : dlg.chosen().components) {
        EXPECT_EQ(c.Checked, c.FileName == "DOK.DBF") << c.entryName;
    }
}

}  // namespace
}  // namespace lv::core
