// The list of payment orders on a demo workspace, the way a user goes: Ins opens the editor, the
// saved order shows in state "1", F2 marks it, F10 counts it, F5 prints it (here into a PDF
// through the report layer, whose text holds the amount in words). Then the archive period
// dialog, and an archive list whose marked documents go back to the list of documents to the bank.
#include "rubdocs/lists/forms/plateg_form.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "core/documents/document_state.h"
#include "core/forms/arx_date_select_form.h"
#include "core/settings/init_paths.h"
#include "core/startup/demo_workspace.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "core/text/amount_words.h"
#include "platform/base/tempfile.h"
#include "platform/report/report.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/qt_prompt.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/directories/directory_defaults.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;
using lv::ui::testing::typeText;

// The BIC that the fixture adds to the bank directory with full details, so the editor can fill in
// the payee's bank from it.
constexpr const char* kPlategBic = "044525225";

// The fixture's working date; the date is valid, so the result is dereferenced directly.
Date plategMarch5() {
    return *Date::fromYmd(2026, 3, 5);
}

// Each test gets a demo workspace in a temporary directory; its tables are closed as members are
// destroyed in reverse order.
class PlategListWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing::openDemoWorkspace(tmp.path(), "data", dm, layout));
        // The shipped report templates are copied so that printing and the list report find them
        // in the program directory.
        testing::copyShippedReports(layout.programDir);
        // Index tags are built on the directories and the to-bank and archive tables so that
        // lookups and ordering work in the list and editor.
        for (xbase::DbfTable* t : {&dm.dSprKlid, &dm.DBank, &dm.DSprNazPlt, &dm.DSprKlass,
                                   &dm.DSprStat, &dm.DSprTip, &dm.DSprOsnov, &dm.DDok, &dm.DArxDok})
            core::CreateIndexTags(*t, true);
        for (const char* name : {"SPRSTAT.DBF", "SPROSNOV.DBF", "SPRTIP.DBF"})
            FillDefaultDirectoryRows(BudgetDirectories::of(dm), name);
        // One bank row carries all the details of kPlategBic; the second holds only the demo
        // workspace's BIK.
        testing::DocWorkspace::appendRow(dm.DBank, [](data::Dataset& b) {
            b.setText("MFOPL", kPlategBic);
            b.setText("BANKPL", "ПАО Сбербанк");
            b.setText("KSRPL", "30101810400000000225");
            b.setText("GORPL", "Москва");
        });
        testing::DocWorkspace::appendRow(
            dm.DBank, [](data::Dataset& b) { b.setText("MFOPL", core::kDemoBankBik); });
    }
    // Every test must end without unexpected prompts or unanswered questions.
    void TearDown() override { EXPECT_EQ(prompt.problems(), ""); }

    // Only the working date is set; the other settings keep their defaults, e.g. no term printing
    // and an NDS rate of 18.
    PlategConfig config() const {
        PlategConfig c;
        c.workDate = plategMarch5();
        return c;
    }
    // Presses Enter on the focused widget, which moves the editor's focus to its next field.
    static QWidget* enter() { return lv::ui::testing::pressEnter(); }

    TempDir tmp;
    core::DirectoryLayout layout;
    // The prompt is declared before the data module so it exists when the module is constructed
    // with it and outlives it on destruction.
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
};

// Drives one order through the to-bank list: insert, save, mark, count, print, list report,
// cancelled copy and refused deletion.
TEST_F(PlategListWindow, ANewOrderIsSavedMarkedCountedAndPrinted) {
    TfrmPlateg list(dm, prompt, nullptr, DocListMode::ToBank, config());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.windowTitle(), "Документы в банк");
    EXPECT_EQ(list.statusText(), "Клавиша <F10> - Подсчет суммы помеченных документов");

    // Runs inside the modal editor; if saving fails and the editor stays open, it is rejected so
    // the test cannot hang.
    list.editorShown = [&](TFrmPlt& f) {
        QApplication::setActiveWindow(&f);
        f.dbeSumma()->setFocus();
        QTest::keyClicks(f.dbeSumma(), "1500.50");
        enter();  // the payee's BIC
        QTest::keyClicks(f.DBEdit7(), kPlategBic);
        enter();  // the payee's account
        QTest::keyClicks(f.dbeSchetPol(),
                         testing::withAccountKey(kPlategBic, "40702810500000000002").c_str());
        enter();  // INN
        QTest::keyClicks(f.dbeInnPol(), "7707083893");
        enter();  // KPP
        enter();  // name
        typeText(f.edPol(), QStringLiteral("АО \"Лютик\""));
        f.edNazn()->setFocus();
        typeText(f.edNazn(), QStringLiteral("Оплата по счету № 15 за канцелярские товары"));
        QTest::mouseClick(f.btSave(), Qt::LeftButton);
        if (f.isVisible()) {
            ADD_FAILURE() << "the editor stayed open\n" << prompt.problems();
            f.reject();
        }
    };
    // Insert opens the editor through the hook and returns after it closes, leaving the table on
    // the saved row.
    QTest::keyClick(list.grdPlateg(), Qt::Key_Insert);
    xbase::DbfTable& dok = list.table();
    ASSERT_FALSE(dok.isEmpty());
    EXPECT_EQ(dok.text("SOOB1"), "1");
    // 150050 kopecks are 1500.50 roubles, the amount typed into the editor.
    EXPECT_EQ(dok.money("SUMDOK"), Money::fromKopecks(150050));
    QTest::qWait(20);
    const auto cell = [&](int column) {
        return list.model()->data(list.model()->index(0, column)).toString();
    };
    // The grid refreshes asynchronously, so the wait's result is discarded and the EXPECT that
    // follows reports a failure.
    static_cast<void>(QTest::qWaitFor([&] { return cell(7) == "Сформирован"; }, 5000));
    EXPECT_EQ(cell(7), "Сформирован");
    EXPECT_EQ(cell(4), "1500.50");

    // F2 marks the current row; column 0 then shows the mark.
    QTest::keyClick(list.grdPlateg(), Qt::Key_F2);
    EXPECT_TRUE(core::IsMarked(dok.text("POMETKA")));
    static_cast<void>(QTest::qWaitFor([&] { return cell(0) == " »» "; }, 5000));
    EXPECT_EQ(cell(0), " »» ");
    QTest::keyClick(list.grdPlateg(), Qt::Key_F10);
    // F10 counts the marked rows and totals their amounts in the status bar.
    EXPECT_EQ(list.statusText(), "Помечен 1 документ на общую сумму 1500.50 руб.");
    saveScreenshot(&list, QStringLiteral("plateg_to_bank"));

    const fs::path pdf = tmp.path() / "order.pdf";
    // The hook replaces the report viewer, so F5 writes a PDF instead of previewing; it must not
    // be asked to print.
    list.showReport = [&](report::Report& r, bool print) {
        EXPECT_FALSE(print);
        EXPECT_EQ(r.title(), "Платежное поручение");
        r.printToPdf(pdf);
    };
    QTest::keyClick(list.grdPlateg(), Qt::Key_F5);
    ASSERT_TRUE(fs::exists(pdf));
    // The printed order holds the amount 1500.50 in words.
    EXPECT_NE(report::testing::pdfText(pdf).find("Одна тысяча пятьсот рублей 50 копеек"),
              std::string::npos);

    // F11 lists the marked documents.
    const fs::path listPdf = tmp.path() / "list.pdf";
    list.showReport = [&](report::Report& r, bool) { r.printToPdf(listPdf); };
    QTest::keyClick(list.grdPlateg(), Qt::Key_F11);
    const std::string listText = report::testing::pdfText(listPdf);
    // The list report shows the amount with a thousands separator next to the payee name.
    EXPECT_NE(listText.find("1 500.50 АО \"Лютик\""), std::string::npos) << listText;

    // The list behind the editor of a copy still shows its rows; the copy cancelled goes.
    list.editorShown = [&](TFrmPlt& f) {
        static_cast<void>(QTest::qWaitFor([&] { return cell(4) == "1500.50"; }, 5000));
        EXPECT_EQ(cell(4), "1500.50");
        EXPECT_EQ(cell(7), "Сформирован");
        f.reject();
    };
    QTest::keyClick(list.grdPlateg(), Qt::Key_F4, Qt::ControlModifier);
    static_cast<void>(QTest::qWaitFor([&] { return list.model()->rowCount() == 1; }, 5000));
    EXPECT_EQ(cell(4), "1500.50");
    EXPECT_EQ(list.model()->rowCount(), 1);

    // A sent document is neither marked off nor deleted.
    dok.edit();
    dok.setText("SOOB1", "2");
    dok.post();
    prompt.answer(PromptButton::Yes, "Удалить платежку N");
    QTest::keyClick(list.grdPlateg(), Qt::Key_Delete);
    EXPECT_EQ(prompt.messages().back().text, "Этот документ не может быть удален !");
    EXPECT_FALSE(dok.isEmpty());
}

// The editor's title says what it was opened for; a check that another program keeps from the
// row leaves it imported and says so, for one document and for all.
// The largest amount a document holds is shown whole in its column.
TEST_F(PlategListWindow, TheLargestAmountFitsItsColumn) {
    // 99999999999999 kopecks are 999999999999.99 roubles, the widest amount the test expects the
    // field to hold.
    testing::DocWorkspace::appendRow(dm.DDok, [](data::Dataset& d) {
        d.setInteger("NPP", 999);
        d.setMoney("SUMDOK", Money::fromKopecks(99999999999999));
        d.setText("SOOB1", "1");
    });
    TfrmPlateg list(dm, prompt, nullptr, DocListMode::ToBank, config());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    auto* grid = list.findChild<ui::DatasetGrid*>();
    ASSERT_NE(grid, nullptr);
    int amount = -1;
    // The amount column is found by its header text rather than by a fixed index.
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == "Сумма") amount = c;
    }
    ASSERT_GE(amount, 0);
    const QString text = QStringLiteral("999999999999.99");
    bool shown = false;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        shown = shown || grid->model()->index(r, amount).data().toString() == text;
    }
    EXPECT_TRUE(shown);
    // The column must be at least the text's width plus 8 pixels, so the amount is not cut off.
    EXPECT_GE(grid->columnWidth(amount), grid->fontMetrics().horizontalAdvance(text) + 8);
    saveScreenshot(&list, QStringLiteral("plateg_largest_amount"));
}

TEST_F(PlategListWindow, EditorTitlesAndChecksOfRowsAnotherProgramHolds) {
    // Two complete orders numbered 31 and 32, in the state the test starts from.
    for (int npp : {31, 32})
        testing::DocWorkspace::appendRow(dm.DDok, [&](data::Dataset& dok) {
            dok.setInteger("NPP", npp);
            dok.setDate("DATFOR", *Date::fromYmd(2026, 3, 4));
            dok.setMoney("SUMDOK", Money::fromKopecks(150000));
            dok.setText("INNPOL", "7707083893");
            dok.setText("POL1", "АО \"Лютик\"");
            dok.setText("NSCHPOL", testing::withAccountKey(kPlategBic, "40702810500000000002"));
            dok.setText("MFOPOL", kPlategBic);
            dok.setText("INFO1", "Оплата по счету 15");
            dok.setText("KODPL", "003");
            dok.setText("OCHPL", "5");
            dok.setText("KODDOK", "01");
            dok.setText("SOOB1", "0");
        });
    TfrmPlateg list(dm, prompt, nullptr, DocListMode::ToBank, config());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    xbase::DbfTable& dok = list.table();

    QString title;
    list.editorShown = [&](TFrmPlt& f) {
        title = f.windowTitle();
        f.reject();
    };
    // Each key opens the editor through the hook, which records its title and rejects it.
    QTest::keyClick(list.grdPlateg(), Qt::Key_Insert);
    EXPECT_EQ(title, "Платежное поручение (новый документ)");
    dok.first();
    QTest::keyClick(list.grdPlateg(), Qt::Key_F4);  // an imported document is only viewed
    EXPECT_EQ(title, "Платежное поручение (просмотр)");
    // After the state field is changed to "6", F4 opens the same row for editing.
    dok.edit();
    dok.setText("SOOB1", "6");
    dok.post();
    QTest::keyClick(list.grdPlateg(), Qt::Key_F4);
    EXPECT_EQ(title, "Платежное поручение (редактирование)");
    core::SetDocumentState(dok, core::DocStatus::Imported);

    // F2 on the first document, held by another program: checked, not written, not edited.
    xbase::DbfTable holder(dok.path());
    holder.open();
    holder.first();
    holder.edit();
    dok.first();
    list.editorShown = [&](TFrmPlt& f) {
        ADD_FAILURE() << "the editor opened on a row it cannot write";
        f.reject();
    };
    // The question is answered Yes so F2 asks for a check; the check's result cannot be written,
    // so the editor hook must not run.
    prompt.answer(PromptButton::Yes, "Произвести проверку?");
    QTest::keyClick(list.grdPlateg(), Qt::Key_F2);
    ASSERT_FALSE(prompt.messages().empty());
    EXPECT_EQ(prompt.messages().back().caption, "Проверка документов");
    EXPECT_EQ(prompt.messages().back().text,
              "Результат проверки документа № 31 не записан: документ занят другой программой. "
              "Повторите проверку, когда программа его освободит.");
    // Re-reading the row shows its state field unchanged by the check.
    dok.refresh();
    dok.first();
    EXPECT_EQ(dok.text("SOOB1"), "0");

    // Checking all writes the free one and names the held one.
    list.CheckImportBtnClick();
    EXPECT_EQ(prompt.messages().back().text,
              "Результат проверки документа № 31 не записан: документ занят другой программой. "
              "Повторите проверку, когда программа его освободит.");
    const auto cell = [&](int row, int column) {
        return list.model()->data(list.model()->index(row, column)).toString();
    };
    static_cast<void>(QTest::qWaitFor([&] { return cell(1, 7) == "Сформирован"; }, 5000));
    // The held row keeps its earlier state while the free row shows the state the check wrote.
    EXPECT_EQ(cell(0, 7), "Импортирован");
    EXPECT_EQ(cell(1, 7), "Сформирован");
    saveScreenshot(&list, QStringLiteral("plateg_check_held_row"));
    // The last message is shown as a real message box only to capture a screenshot.
    const auto box = ui::makeMessageBox(prompt.messages().back(), &list);
    box->show();
    static_cast<void>(QTest::qWaitForWindowExposed(box.get()));
    saveScreenshot(box.get(), QStringLiteral("plateg_check_held_row_message"));
    // Releasing the held row at the end, so the handle does not keep the file locked.
    holder.cancel();
    holder.close();
}

// With a December working date the dialog starts with December ticked; ticking item 1 adds
// February to the caption.
TEST_F(PlategListWindow, ThePeriodDialogGivesTheFilterOfTheTickedMonthsOfTheWorkingYear) {
    const Date work = *Date::fromYmd(2026, 12, 15);
    core::TArxDateSelectForm period(work);
    EXPECT_EQ(period.windowTitle(), "Архив за декабрь");
    period.MounthRxCheckListBox()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(period.windowTitle(), "Архив за февраль,декабрь");
    onNextModal([](QWidget* w) {
        auto* d = static_cast<core::TArxDateSelectForm*>(w);
        saveScreenshot(d, QStringLiteral("arx_date_select_months"));
        // BitBtn1 confirms the dialog that ask runs modally.
        QTest::mouseClick(d->BitBtn1(), Qt::LeftButton);
    });
    const auto f = period.ask();
    ASSERT_TRUE(f);
    // Each ticked month becomes a range ending before the next month's first day, while the last
    // range ends on 31.12 inclusive.
    EXPECT_EQ(f->filter,
              "((DatFor>=CTOD(\"01.02.2026\")).AND.(DatFor<CTOD(\"01.03.2026\"))).OR."
              "((DatFor>=CTOD(\"01.12.2026\")).AND.(DatFor<=CTOD(\"31.12.2026\")))");
    // The last range still ends exclusively at the first day of the next year.
    EXPECT_EQ(f->ranges.back().end, *Date::fromYmd(2027, 1, 1));

    // A period; then a cancel keeps the results of the last OK.
    period.rbPeriod()->setChecked(true);
    EXPECT_TRUE(period.MounthRxCheckListBox()->isHidden());
    EXPECT_FALSE(period.DateEdit1()->isHidden());
    period.DateEdit1()->setDate(QDate(2026, 2, 1));
    period.DateEdit2()->setDate(QDate(2026, 2, 28));
    EXPECT_EQ(period.windowTitle(), "Архив с 01.02.2026 по 28.02.2026");
    onNextModal([](QWidget* w) {
        auto* d = static_cast<core::TArxDateSelectForm*>(w);
        saveScreenshot(d, QStringLiteral("arx_date_select_period"));
        QTest::mouseClick(d->BitBtn2(), Qt::LeftButton);
    });
    // BitBtn2 cancels: ask returns nothing, and Filter still gives the filter from the previous
    // OK.
    EXPECT_FALSE(period.ask());
    EXPECT_EQ(period.Filter(), f->filter);
}

TEST_F(PlategListWindow, MarkedArchiveDocumentsGoBackToTheDocumentsToTheBank) {
    // Four archived orders numbered 500–503 with amounts of 10, 20, 30 and 40 roubles; only the
    // first carries a leftover mark.
    for (int i = 0; i < 4; ++i)
        testing::DocWorkspace::appendRow(dm.DArxDok, [&](data::Dataset& a) {
            a.setInteger("NPP", 500 + i);
            a.setDate("DATFOR", *Date::fromYmd(2026, 3, 1 + i));
            a.setMoney("SUMDOK", Money::fromKopecks(1000 * (i + 1)));
            a.setText("POL1", "ООО \"Получатель\"");
            a.setText("SOOB1", "3");
            a.setText("POMETKA", i == 0 ? "1" : " ");  // left over: taken off at the opening
        });
    // The period comes from the default choice for the working date and spans all four rows, as
    // the caption count of 4 shows.
    core::ArchivePeriodChoice c = core::InitialArchivePeriodChoice(plategMarch5());
    const auto period = core::BuildArchivePeriodFilter(c, "DatFor", false, plategMarch5());
    const std::int64_t rows = OpenArchiveList(dm.DArxDok, period);
    TfrmPlateg list(dm, prompt, nullptr, DocListMode::Archive, config());
    list.setArchiveRows(rows);
    EXPECT_EQ(list.windowTitle(), "Архив документов ( 4 шт.)");
    // The archive list hides the insert button and shows the send button.
    EXPECT_TRUE(list.button("btIns")->isHidden());
    EXPECT_FALSE(list.findChild<QPushButton*>(QStringLiteral("SendBtn"))->isHidden());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Opening the list has cleared the leftover mark on the first row.
    EXPECT_FALSE(core::IsMarked(list.table().text("POMETKA")));
    // F2 marks the current row and next moves on, so the first three rows are marked: 10 + 20 + 30
    // = 60.00.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(list.grdPlateg(), Qt::Key_F2);
        list.table().next();
        QTest::qWait(0);
    }
    QTest::keyClick(list.grdPlateg(), Qt::Key_F10);
    EXPECT_EQ(list.statusText(), "Помечено 3 документа на общую сумму 60.00 руб.");
    saveScreenshot(&list, QStringLiteral("plateg_archive"));
    QTest::mouseClick(list.findChild<QPushButton*>(QStringLiteral("SendBtn")), Qt::LeftButton);
    // Sending closes the list with kTransferred because rows were moved.
    EXPECT_EQ(list.result(), TfrmPlateg::kTransferred);

    data::OpenForScope open(dm.DDok);
    std::vector<std::int64_t> numbers;
    // Each transferred row has state "5" and the working date as its form date.
    for (dm.DDok.first(); !dm.DDok.eof(); dm.DDok.next()) {
        numbers.push_back(dm.DDok.integer("NPP"));
        EXPECT_EQ(dm.DDok.text("SOOB1"), "5");
        EXPECT_EQ(dm.DDok.date("DATFOR"), plategMarch5());
    }
    // Numbering is checked relative to the first row: the to-bank table holds exactly three rows
    // with consecutive numbers.
    const auto demoLast = numbers.empty() ? 0 : numbers.front() - 1;
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{demoLast + 1, demoLast + 2, demoLast + 3}));
}

}  // namespace
}  // namespace lv::rubdocs
