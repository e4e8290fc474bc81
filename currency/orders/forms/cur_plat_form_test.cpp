// The currency payment order list on a demo workspace of a currency client, the way a user goes:
// Ins opens the editor (scripted here), F2 on the imported order offers its check and then marks
// it, F10 counts it, Del refuses a sent order, the forced move is the administrator's, F5 prints
// one or several orders on the currency order's template without touching the number format.
#include "currency/orders/forms/cur_plat_form.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLocale>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <clocale>
#include <set>

#include "core/documents/document_state.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/report/report.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/directories/forms/find_form.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::currency {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::saveScreenshot;

Date curPlatDay() {
    // A fixed work date, shared by config() and addRow, so the delete prompts can be matched by
    // their exact text.
    return *Date::fromYmd(2026, 12, 14);
}

// The number format the process runs with, as C and Qt see it.
std::string numberFormat() {
    // Joins the C and Qt decimal points with "|". For example, "." from C and "," from Qt give
    // ".|,"; the printing test compares this before and after.
    return std::string(std::localeconv()->decimal_point) + '|' +
           QLocale().decimalPoint().toStdString();
}

// The rows a dataset shows (a deleted row of a table stays in its file until it is packed).
std::int64_t curListRowsShown(data::Dataset& ds) {
    std::int64_t n = 0;
    // Only rows the cursor visits are counted, so a deleted row still in the file is not counted.
    data::ReadAside aside(ds);
    for (ds.first(); !ds.eof(); ds.next()) ++n;
    return n;
}

class CurPlatList : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test starts on a fresh demo workspace in its own temporary directory, with the
        // shipped report templates copied into the program directory.
        ASSERT_TRUE(rubdocs::testing::openDemoWorkspace(tmp.path(), "data", dm, layout));
        rubdocs::testing::copyShippedReports(layout.programDir);
        data::OpenForScope open(dm.dCurMain);
        dm.dCurMain.first();
        // CURMAIN's first row gets currency 840 with its names, which the editor and the printed
        // order read.
        dm.dCurMain.edit();
        dm.dCurMain.setInteger("CUR", 840);
        dm.dCurMain.setText("CURNAME", "Доллар США");
        dm.dCurMain.setText("CURLAT", "USD");
        dm.dCurMain.post();
        // The index tags on CURDOC are built before any list window opens it.
        core::CreateIndexTags(dm.dCurDoc, true);
    }
    // Every test must end with nothing reported as a problem by the scripted prompt, such as a
    // question that got no answer.
    void TearDown() override { EXPECT_EQ(prompt.problems(), ""); }

    // The default is the administrator with multiple selection on and TypeKey 0, so a controller
    // signature does not block editing.
    CurPlatConfig config(const char* user = "Admin") const {
        CurPlatConfig c;
        c.workDate = curPlatDay();
        c.userName = user;
        c.multiSelect = true;
        return c;
    }
    void addRow(int npp, const char* state, const char* sum = "100.00") {
        rubdocs::testing::DocWorkspace::appendRow(dm.dCurDoc, [&](data::Dataset& d) {
            d.setInteger("NPP", npp);
            d.setDate("DATFOR", curPlatDay());
            d.setMoney("SUMDOK", *Money::parse(sum));
            d.setText("CURLAT", "USD");
            d.setText("NAMEPOL", "Acme Trading Ltd");
            d.setText("NSCHPOL", "DE89370400440532013000");
            d.setText("SOOB1", state);
            // A formed order (state "1") gets its forming number equal to NPP, and a state "4" row
            // gets a KODOTK.
            if (std::string_view(state) == "1") d.setInteger("NPPFOR", npp);
            if (std::string_view(state) == "4") d.setText("KODOTK", "017");
        });
    }
    // The scripted editor's save: the inputs the user typed, then the row written.
    static int typeAndSave(data::Dataset& d, const CurPlatEditSetup& s, const char* sum) {
        // The editor's proposed number string becomes NPP, for example "12" becomes 12.
        d.setInteger("NPP", std::stoll(s.number));
        d.setDate("DATFOR", *s.date);
        d.setMoney("SUMDOK", *Money::parse(sum));
        d.setText("NAMEPOL", "Acme Trading Ltd");
        d.setText("SOOB1", "0");
        // Posting here leaves nothing pending, so runEditor has no insert to cancel and the row
        // stays.
        d.post();
        return QDialog::Accepted;
    }

    TempDir tmp;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    core::DirectoryLayout layout;
    rubdocs::TFindForm find{prompt};
};

TEST_F(CurPlatList, NewOrderCheckedMarkedAndCounted) {
    TfrmCurPlat list(dm, prompt, &find, config());
    std::vector<CurPlatEditSetup> shown;
    list.editor = [&](const CurPlatEditSetup& s) {
        shown.push_back(s);
        if (shown.size() == 1) return typeAndSave(dm.dCurDoc, s, "250.00");
        // Only the first call saves; the second Insert is rejected, and its appended row must
        // disappear.
        return static_cast<int>(QDialog::Rejected);  // the second new order is given up
    };
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Валютные документы в банк"));
    QTest::keyClick(list.grdPlateg(), Qt::Key_Insert);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, kCurPlatNewCaption);
    {
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        // The proposed number is one more than SPRMAIN's NPP.
        EXPECT_EQ(shown[0].number, std::to_string(dm.DSprMain.integer("NPP") + 1));
    }
    EXPECT_EQ(curListRowsShown(dm.dCurDoc), 1);

    QTest::keyClick(list.grdPlateg(), Qt::Key_Insert);
    EXPECT_EQ(curListRowsShown(dm.dCurDoc), 1);  // cancelled: no row left

    // F2 on the unchecked order offers the check; it passes and the order is formed.
    prompt.answer(PromptButton::Yes, "Произвести проверку?");
    QTest::keyClick(list.grdPlateg(), Qt::Key_F2);
    dm.dCurDoc.first();
    EXPECT_EQ(dm.dCurDoc.text("SOOB1"), "1");
    EXPECT_GT(dm.dCurDoc.integer("NPPFOR"), 0);
    // The second F2 on the now formed order marks it instead of offering the check again.
    QTest::keyClick(list.grdPlateg(), Qt::Key_F2);
    EXPECT_TRUE(core::IsMarked(dm.dCurDoc.text("POMETKA")));
    QTest::keyClick(list.grdPlateg(), Qt::Key_F10);
    // F10 sums the one marked order, 250.00, into the status text.
    EXPECT_EQ(list.statusText(), QStringLiteral("Помечен 1 документ на общую сумму 250.00"));

    // A copy given up in the editor leaves no row behind.
    QTest::keyClick(list.grdPlateg(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(shown.back().caption, kCurPlatEditCaption);
    EXPECT_EQ(shown.back().badInputs, kCurPlatBadAmount);
    EXPECT_EQ(curListRowsShown(dm.dCurDoc), 1);
}

// Only rows in state "1" (orders 1 and 2) are marked; order 3 in state "2" is not.
TEST_F(CurPlatList, CtrlF2MarksEveryFormedOrderEachTimeAndClearsTheCount) {
    addRow(1, "1");
    addRow(2, "1");
    addRow(3, "2");
    TfrmCurPlat list(dm, prompt, &find, config());
    list.show();
    const auto marked = [&] {
        std::set<std::int64_t> out;
        for (dm.dCurDoc.first(); !dm.dCurDoc.eof(); dm.dCurDoc.next())
            if (core::IsMarked(dm.dCurDoc.text("POMETKA"))) out.insert(dm.dCurDoc.integer("NPP"));
        return out;
    };
    // Pressing twice shows that Ctrl+F2 marks again rather than toggling, and that each press
    // clears the F10 sum from the status text.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        QTest::keyClick(list.grdPlateg(), Qt::Key_F10);
        EXPECT_NE(list.statusText().indexOf(QStringLiteral("Помечен")), -1);
        QTest::keyClick(list.grdPlateg(), Qt::Key_F2, Qt::ControlModifier);
        EXPECT_EQ(marked(), (std::set<std::int64_t>{1, 2}));
        EXPECT_EQ(list.statusText(),
                  QStringLiteral("Клавиша <F10> - Подсчет суммы помеченных документов"));
    }
}

TEST_F(CurPlatList, BadImportedOrderGoesToTheEditorWithItsNumberRed) {
    addRow(3000, "0");
    TfrmCurPlat list(dm, prompt, &find, config());
    std::vector<CurPlatEditSetup> shown;
    list.editor = [&](const CurPlatEditSetup& s) {
        shown.push_back(s);
        // The editor runs while CURDOC is in edit state, since the failed check opens the row for
        // correction.
        EXPECT_EQ(dm.dCurDoc.state(), data::DatasetState::Edit);
        return static_cast<int>(QDialog::Rejected);
    };
    prompt.answer(PromptButton::Yes, "Произвести проверку?");
    list.btCheckClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].statusText, "Некорректный документ");
    EXPECT_EQ(shown[0].badInputs, kCurPlatBadNumber);
    // The failed check stores state "6" and NPPWH 1, and those values persist even though the
    // editor was rejected.
    EXPECT_EQ(dm.dCurDoc.text("SOOB1"), "6");
    EXPECT_EQ(dm.dCurDoc.integer("NPPWH"), 1);
    // The rejected editor's pending edit has been cancelled, leaving the dataset in browse state.
    EXPECT_EQ(dm.dCurDoc.state(), data::DatasetState::Browse);
}

TEST_F(CurPlatList, DeleteRefusesSentAndProcessedOrders) {
    addRow(1, "2");
    addRow(2, "3");
    addRow(3, "4");
    TfrmCurPlat list(dm, prompt, &find, config());
    for (int npp : {1, 2}) {
        SCOPED_TRACE(npp);
        dm.dCurDoc.first();
        while (dm.dCurDoc.integer("NPP") != npp) dm.dCurDoc.next();
        prompt.answer(PromptButton::Yes,
                      "Удалить платежку N " + std::to_string(npp) + " от 14.12.2026");
        list.btDelClick();
        // Orders in states "2" and "3" are refused with this message, and no row is removed.
        EXPECT_EQ(prompt.messages().back().text, "Этот документ не может быть удален !");
        EXPECT_EQ(prompt.messages().back().caption, "Удаление документа");
    }
    EXPECT_EQ(curListRowsShown(dm.dCurDoc), 3);
    dm.dCurDoc.last();
    // The state "4" order is deleted after confirmation, so the count drops from 3 to 2.
    prompt.answer(PromptButton::Yes, "Удалить платежку N 3");
    list.btDelClick();
    EXPECT_EQ(curListRowsShown(dm.dCurDoc), 2);
}

TEST_F(CurPlatList, ForcedMoveOnlyForTheAdministratorInAnyState) {
    addRow(5, "1");
    addRow(6, "2");
    {
        // A non-administrator's Ctrl+Shift+Alt+F6 is refused, and both rows stay.
        TfrmCurPlat list(dm, prompt, &find, config("Петров"));
        dm.dCurDoc.first();
        QTest::keyClick(list.grdPlateg(), Qt::Key_F6,
                        Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        EXPECT_NE(prompt.messages().back().text.find("только администратор"), std::string::npos);
        EXPECT_EQ(curListRowsShown(dm.dCurDoc), 2);
    }
    TfrmCurPlat list(dm, prompt, &find, config("Admin"));
    // A sent order whose answer never came leaves the list the same way as a formed one.
    for (const int npp : {6, 5}) {
        SCOPED_TRACE(npp);
        for (dm.dCurDoc.first(); dm.dCurDoc.integer("NPP") != npp;) dm.dCurDoc.next();
        prompt.answer(PromptButton::Yes, kForceMoveQuestion);
        QTest::keyClick(list.grdPlateg(), Qt::Key_F6,
                        Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    }
    // Both rows have left CURDOC.
    EXPECT_EQ(curListRowsShown(dm.dCurDoc), 0);
    data::OpenForScope open(dm.dArxCurDoc);
    // Both rows reach the archive table with their fields kept.
    ASSERT_EQ(curListRowsShown(dm.dArxCurDoc), 2);
    std::set<std::int64_t> moved;
    for (dm.dArxCurDoc.first(); !dm.dArxCurDoc.eof(); dm.dArxCurDoc.next()) {
        moved.insert(dm.dArxCurDoc.integer("NPP"));
        EXPECT_EQ(dm.dArxCurDoc.text("NAMEPOL"), "Acme Trading Ltd");
    }
    EXPECT_EQ(moved, (std::set<std::int64_t>{5, 6}));
    // The log line records the administrator's name.
    EXPECT_NE(readFile(layout.logDir / kCurDocLogName).find("Admin"), std::string::npos);
}

TEST_F(CurPlatList, PrintsOneOrSeveralOrdersWithoutTouchingTheNumberFormat) {
    addRow(7, "1", "100.00");
    addRow(8, "1", "2345.67");
    const std::string before = numberFormat();
    TfrmCurPlat list(dm, prompt, &find, config());
    list.show();

    // One order: previewed, here written into a PDF.
    const fs::path pdf = tmp.path() / "one.pdf";
    // The preview hook receives print = false; here it writes the report into a PDF so the text
    // can be searched.
    list.showReport = [&](report::Report& r, bool print) {
        EXPECT_FALSE(print);
        EXPECT_EQ(r.title(), "Платежное поручение");
        r.printToPdf(pdf);
    };
    dm.dCurDoc.first();
    QTest::keyClick(list.grdPlateg(), Qt::Key_F5);
    ASSERT_TRUE(fs::exists(pdf));
    const std::string text = report::testing::pdfText(pdf);
    // The amount 100.00 is printed with the template's own separator as "100-00".
    EXPECT_NE(text.find("100-00"), std::string::npos) << text;
    EXPECT_NE(text.find("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ № 7"), std::string::npos) << text;
    EXPECT_EQ(numberFormat(), before);

    // Several selected orders: each printed, the dialog asked for the first only.
    std::vector<std::pair<std::string, bool>> printed;
    // The print hook records each report's text and whether the print dialog was asked for.
    list.printReport = [&](report::Report& r, bool askDialog) {
        const fs::path each = tmp.path() / ("each" + std::to_string(printed.size()) + ".pdf");
        r.printToPdf(each);
        printed.emplace_back(report::testing::pdfText(each), askDialog);
        return true;
    };
    auto* sel = list.grdPlateg()->selectionModel();
    // Selects the first two grid rows, orders 7 and 8.
    sel->select(QItemSelection(list.model()->index(0, 0), list.model()->index(1, 0)),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list.btPrintClick();
    ASSERT_EQ(printed.size(), 2u);
    // Only the first order asks for the dialog; the second prints without it.
    EXPECT_TRUE(printed[0].second);
    EXPECT_FALSE(printed[1].second);
    EXPECT_NE(printed[0].first.find("100-00"), std::string::npos);
    EXPECT_NE(printed[1].first.find("2345-67"), std::string::npos);
    EXPECT_LE(sel->selectedRows().size(), 1);  // the selection is cleared afterwards
    EXPECT_EQ(numberFormat(), before);

    // A missing template is said, and nothing is left changed either.
    fs::remove(layout.programDir / kCurPaymentOrderReport);
    list.btPrintClick();
    EXPECT_NE(prompt.messages().back().text.find("Не найден отчет"), std::string::npos);
    EXPECT_EQ(numberFormat(), before);
}

TEST_F(CurPlatList, AnotherProgramsChangesAreReadKeepingTheRow) {
    addRow(1, "1");
    addRow(2, "1");
    CurPlatConfig c = config();
    c.typeKey = 1;
    TfrmCurPlat list(dm, prompt, &find, c);
    std::vector<CurPlatEditSetup> shown;
    list.editor = [&](const CurPlatEditSetup& s) {
        shown.push_back(s);
        return static_cast<int>(QDialog::Rejected);
    };
    dm.dCurDoc.last();
    {
        // The controller's program signs order 2 and another order comes in.
        xbase::DbfTable other(dm.dCurDoc.path(), "other");
        other.open();
        other.last();
        other.edit();
        other.setText("KLUCH2", "signature");
        other.setInteger("IDKLUCH2", 5);
        other.post();
        other.append();
        other.setInteger("NPP", 3);
        other.setText("SOOB1", "0");
        other.post();
        other.close();
    }
    // With two signatures the edit reads the change first: the signed order opens for viewing.
    list.btEditClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, kCurPlatViewCaption);
    EXPECT_FALSE(shown[0].inputsEnabled);
    // The cursor stays on order 2 after the catch-up.
    EXPECT_EQ(dm.dCurDoc.integer("NPP"), 2);
    EXPECT_EQ(list.model()->rowCount(), 3);
    // An order the controller has not signed opens for editing; refreshing keeps the row.
    dm.dCurDoc.first();
    list.btEditClick();
    EXPECT_EQ(shown.back().caption, kCurPlatEditCaption);
    // Refreshing keeps the cursor on order 1.
    list.btRefreshClick();
    EXPECT_EQ(dm.dCurDoc.integer("NPP"), 1);
}

TEST_F(CurPlatList, RowsInEveryState) {
    const char* states[] = {"0", "1", "2", "3", "4", "5", "6"};
    int npp = 101;
    // Seven rows are added, one per state, with NPP 101 to 107.
    for (const char* s : states) addRow(npp++, s, "1500.25");
    {
        data::OpenForScope open(dm.dCurDoc);
        dm.dCurDoc.first();
        dm.dCurDoc.next();
        // The second row (NPP 102) is marked and signed with key 5.
        dm.dCurDoc.edit();
        dm.dCurDoc.setText("POMETKA", "1");
        dm.dCurDoc.setText("KLUCH2", "signature");
        dm.dCurDoc.setInteger("IDKLUCH2", 5);
        dm.dCurDoc.post();
    }
    CurPlatConfig c = config();
    c.typeKey = 1;
    TfrmCurPlat list(dm, prompt, &find, c);
    list.resize(900, 360);
    list.show();
    auto cell = [&](int row, rubdocs::DocListColumn col) {
        return list.model()->data(list.model()->index(row, curPlatColumn(col))).toString();
    };
    ASSERT_EQ(list.model()->rowCount(), 7);
    // The marked row shows the mark text in the Mark column.
    EXPECT_EQ(cell(1, rubdocs::DocListColumn::Mark), QStringLiteral(" »» "));
    EXPECT_EQ(cell(1, rubdocs::DocListColumn::Controller), QStringLiteral("Подписан № 5"));
    EXPECT_EQ(cell(0, rubdocs::DocListColumn::Controller), QStringLiteral("Не подписан"));
    EXPECT_EQ(cell(0, rubdocs::DocListColumn::Payee), QStringLiteral("Acme Trading Ltd"));
    EXPECT_FALSE(
        list.grdPlateg()->isColumnHidden(curPlatColumn(rubdocs::DocListColumn::Controller)));
    // The Controller column is shown, while the mode hides the Payer column.
    EXPECT_TRUE(list.grdPlateg()->isColumnHidden(curPlatColumn(rubdocs::DocListColumn::Payer)));
    EXPECT_FALSE(saveScreenshot(&list, QStringLiteral("cur_plat_states")).isEmpty());
}

TEST_F(CurPlatList, PlacementIsKeptInItsOwnSection) {
    {
        TfrmCurPlat list(dm, prompt, &find, config());
        // The size is stored in the "Valplateg" section when the window is destroyed at the end of
        // this block.
        list.resize(810, 333);
    }
    {
        const IniFile ini(layout.mainIni);
        EXPECT_EQ(ini.readInteger("Valplateg", "Width", 0), 810);
        EXPECT_EQ(ini.readInteger("Valplateg", "Height", 0), 333);
    }
    // A new window opens at the stored size of 810 by 333.
    TfrmCurPlat again(dm, prompt, &find, config());
    EXPECT_EQ(again.width(), 810);
    EXPECT_EQ(again.height(), 333);
}

}  // namespace
}  // namespace lv::currency
