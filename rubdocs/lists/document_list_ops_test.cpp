// The lists' operations without a window: the modes, the check with its import result lines, the
// copy, the templates, the archive's opening over a period and the refresh after another
// program's write.
#include "rubdocs/lists/document_list_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/documents/document_state.h"
#include "core/documents/report_files.h"
#include "core/storage/data_module.h"
#include "core/storage/table_schemas.h"
#include "platform/base/ini.h"
#include "rubdocs/directories/directory_defaults.h"
#include "rubdocs/lists/document_list_modes.h"
#include "rubdocs/orders/payment_order.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

using testing::DocWorkspace;
namespace fs = std::filesystem;

// The payee's BIC. SetUp registers it as a bank, and every document from addDocument names it in
// MFOPOL together with kPayeeAccount.
constexpr const char* kPayeeBic = "044514512";
constexpr const char* kPayeeAccount = "40702810900000000025";

// Dereferences the optional from Date::fromYmd without a check, so it must only be given valid
// calendar dates.
Date listDate(int y, int m, int day) {
    return *Date::fromYmd(y, m, day);
}

// Each case is one list mode. The caption is built with a count of 7, and only the archive's
// caption shows it ("( 7 шт.)").
TEST(DocListModes, EachListShowsItsOwnButtonsColumnsAndCaption) {
    using M = DocListMode;
    using C = DocListColumn;
    // `add` is checked against both the add and the edit buttons. `fourth` is the order box's item
    // at index 3. `shown` and `hidden` are columns checked with the same third argument, 1.
    struct Case {
        M mode;
        const char* caption;
        int width;
        bool add, view, mark, send, statusBar;
        const char* fourth;
        std::vector<C> shown, hidden;
    };
    const Case cases[] = {
        {M::ToBank,
         "Документы в банк",
         729,
         true,
         false,
         true,
         false,
         true,
         "Получатель",
         {C::Mark, C::Payee, C::State},
         {C::Payer, C::OperationDate}},
        {M::FromBank,
         "Документы из банка",
         592,
         false,
         true,
         false,
         false,
         false,
         "Плательщик",
         {C::Payer, C::OperationDate},
         {C::Mark, C::Payee, C::State, C::Controller}},
        {M::Archive,
         "Архив документов ( 7 шт.)",
         630,
         false,
         true,
         true,
         true,
         true,
         "Получатель",
         {C::Mark, C::Payee},
         {C::Payer, C::State, C::Controller}},
        {M::ArchiveFromBank,
         "Архив документов из банка",
         592,
         false,
         true,
         false,
         false,
         false,
         "Плательщик",
         {C::Payer},
         {C::Mark, C::Payee, C::State, C::Controller}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const DocListModeTraits& m = docListMode(c.mode);
        EXPECT_EQ(DocListCaption(c.mode, 7), c.caption);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.buttons.add, c.add);
        EXPECT_EQ(m.buttons.view, c.view);
        EXPECT_EQ(m.buttons.edit, c.add);
        EXPECT_EQ(m.buttons.mark, c.mark);
        EXPECT_EQ(m.buttons.send, c.send);
        EXPECT_EQ(m.statusBar, c.statusBar);
        EXPECT_EQ(OrderItems(c.mode)[3], c.fourth);
        for (C col : c.shown) EXPECT_TRUE(DocListColumnShown(c.mode, col, 1));
        for (C col : c.hidden) EXPECT_FALSE(DocListColumnShown(c.mode, col, 1));
        // A title sorts through the order box's item of its field.
        EXPECT_EQ(OrderItemOfField(c.mode, "datfor"), 1);
        // A round trip: the order item found for the mode's fourth order field must lead back to
        // that same field.
        EXPECT_EQ(OrderField(c.mode, OrderItemOfField(c.mode, m.fourthOrderField)),
                  m.fourthOrderField);
        // A field with no item in the order box gives -1. The field used for this is PLAT1 in the
        // to-bank list and SOOB1 in the others.
        EXPECT_EQ(OrderItemOfField(c.mode, c.mode == M::ToBank ? "PLAT1" : "SOOB1"), -1);
    }
    // The controller's column only in the to-bank list with two signatures.
    EXPECT_FALSE(DocListColumnShown(M::ToBank, C::Controller, 0));
    EXPECT_TRUE(DocListColumnShown(M::ToBank, C::Controller, 1));
}

TEST(DocListModes, TheStateColumnIsColouredByItsText) {
    using S = StateColour;
    // The colour is taken from the state's displayed text (DDokSOOB1GetText), not from the code
    // directly. "0", "5" and "9" are blue; "4" and "6" are red; "1" and "7" keep the default
    // colour.
    const std::pair<const char*, S> cases[] = {
        {"0", S::Blue}, {"1", S::Default}, {"2", S::Grey},    {"3", S::Green}, {"4", S::Red},
        {"5", S::Blue}, {"6", S::Red},     {"7", S::Default}, {"9", S::Blue},
    };
    for (const auto& [soob1, colour] : cases) {
        SCOPED_TRACE(soob1);
        EXPECT_EQ(StateColourOfText(core::DDokSOOB1GetText(data::Value::text(soob1))), colour);
    }
}

// Each test gets a fresh DocWorkspace. SetUp fills the three budget directories with their default
// rows and registers the payee's bank, so that the documents of addDocument can pass the check.
class DocListOps : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto* name : {"SPROSNOV.DBF", "SPRTIP.DBF", "SPRSTAT.DBF"})
            FillDefaultDirectoryRows(BudgetDirectories::of(w.dm), name);
        w.addBank(kPayeeBic);
    }

    // A document that passes the full check, in state `soob1`, changed by `edit`.
    void addDocument(int npp, const char* soob1,
                     const std::function<void(data::Dataset&)>& edit = {}) {
        // SUMDOK is 150000 + npp kopecks (npp 11 gives 1500.11), so each import result line can be
        // matched to its document by its amount.
        DocWorkspace::appendRow(w.dm.DDok, [&](data::Dataset& dok) {
            dok.setInteger("NPP", npp);
            dok.setDate("DATFOR", listDate(2026, 3, 4));
            dok.setMoney("SUMDOK", Money::fromKopecks(150000 + npp));
            dok.setText("INNPOL", "7830002293");
            dok.setText("POL1", "ООО \"Получатель\"");
            dok.setText("NSCHPOL", kPayeeAccount);
            dok.setText("MFOPOL", kPayeeBic);
            dok.setText("INFO1", "Оплата по счету 15 от 01.03.2026");
            dok.setText("KODPL", "003");
            dok.setText("OCHPL", "5");
            dok.setDate("SROKPL", listDate(2026, 3, 4));
            dok.setText("KODDOK", "01");
            dok.setText("SOOB1", soob1);
            // `edit` runs after the defaults, so it can override any of them, for example a payee
            // account the check rejects.
            if (edit) edit(dok);
        });
    }

    // The outside program's result table: the line's fields in order, then RezObr.
    xbase::DbfTable& importOut() {
        // The file is created only on the first call. Later calls return the same out_ without
        // recreating it, so lines written earlier stay. AppendImportResult writes by position, so
        // the fields must follow the order of ImportResultValues, with the state text and
        // character after SROKPL.
        const fs::path p = w.basesDir() / "OUT.DBF";
        if (!fs::exists(p)) {
            std::vector<std::string> definitions = {"NPP;N;6;0", "DATFOR;D;8;0", "SUMDOK;N;15;2"};
            for (const char* f :
                 {"NSCHPL", "NSCHPOL", "MFOPL",    "MFOPOL", "PLAT1",    "PLAT2",     "INNPL",
                  "BANKPL", "BANKPL1", "KSRPL",    "GORPL",  "REGIONPL", "POL1",      "POL2",
                  "INNPOL", "BANKPOL", "BANKPOL1", "KSRPOL", "GORPOL",   "REGIONPOL", "INFO1",
                  "INFO2",  "INFO3",   "INFO4",    "KODPL",  "KODDOK",   "OCHPL"})
                definitions.push_back(std::string(f) + ";C;80;0");
            definitions.push_back("SROKPL;D;8;0");
            definitions.push_back("STATE;C;20;0");
            definitions.push_back("SOOB1;C;1;0");
            definitions.push_back("REZOBR;C;40;0");
            xbase::DbfTable::create(p.string(), definitions);
            // out_ is given its path but left closed; AppendImportResult and the test open it when
            // needed.
            out_.setPath(p.string());
        }
        return out_;
    }

    DocWorkspace w;
    xbase::DbfTable out_;
};

// Document 11 is valid and turns from imported "0" into formed "1". Document 12 has the payee
// account "123" and becomes bad "6". Document 13 is in sent state "2" and leaves no line. Document
// 14 stays formed. That gives four rows checked and three lines.
TEST_F(DocListOps, CheckingAllLeavesOneLineForEachImportedFormedOrBadDocument) {
    addDocument(11, "0");
    addDocument(12, "0", [](data::Dataset& dok) { dok.setText("NSCHPOL", "123"); });
    addDocument(13, "2");
    addDocument(14, "1");
    data::Dataset& dok = w.dm.DDok;
    dok.open();
    dok.first();
    // The list is put on 12 so that the test can verify that CheckAllDocuments comes back to the
    // row it stood on.
    dok.next();  // stands on 12
    const CheckAllSummary s = CheckAllDocuments(PaymentOrderTables::of(w.dm),
                                                {listDate(2026, 3, 5), false}, &importOut());
    EXPECT_EQ(s.checked, 4);
    // Only 11 and 14 are sure to pass; 12 fails. So the count is bounded from below, leaving 13's
    // outcome open.
    EXPECT_GE(s.passed, 2);
    EXPECT_EQ(s.lines, 3);
    EXPECT_EQ(dok.integer("NPP"), 12);
    dok.close();

    // The file already exists, so this is the same table object holding the three lines just
    // written.
    xbase::DbfTable& out = importOut();
    out.open();
    struct Line {
        int npp;
        const char* state;
        const char* code;
    };
    // The lines come in the order of the checks. Check-all writes the state's character into SOOB1
    // next to the state text.
    const Line expected[] = {
        {11, "Сформирован", "1"}, {12, "Плохой", "6"}, {14, "Сформирован", "1"}};
    out.first();
    for (const Line& l : expected) {
        SCOPED_TRACE(l.npp);
        ASSERT_FALSE(out.eof());
        EXPECT_EQ(out.integer("NPP"), l.npp);
        EXPECT_EQ(out.date("DATFOR"), listDate(2026, 3, 4));
        EXPECT_EQ(out.money("SUMDOK"), Money::fromKopecks(150000 + l.npp));
        EXPECT_EQ(out.text("POL1"), "ООО \"Получатель\"");
        EXPECT_EQ(out.date("SROKPL"), listDate(2026, 3, 4));
        EXPECT_EQ(out.text("STATE"), l.state);
        EXPECT_EQ(out.text("SOOB1"), l.code);
        out.next();
    }
    EXPECT_TRUE(out.eof());
    out.close();

    // One document checked alone leaves its line without the state's character; deleting marks
    // its line.
    dok.open();
    // The list stands on 11 again. A single check appends a second line for 11, this time without
    // the state's character.
    dok.first();
    CheckOneDocument(PaymentOrderTables::of(w.dm), {listDate(2026, 3, 5), false}, &out);
    // MarkImportResult takes the first record matching NPP, DATFOR, SUMDOK and NSCHPOL. That is
    // the line from check-all, at the top, which is why REZOBR is read at the first record.
    EXPECT_TRUE(MarkImportResult(out, dok, "Удален"));
    out.open();
    out.first();
    EXPECT_EQ(out.text("REZOBR"), "Удален");
    // The last record is the line just appended by CheckOneDocument; its SOOB1 stays empty.
    out.last();
    EXPECT_EQ(out.integer("NPP"), 11);
    EXPECT_EQ(out.text("SOOB1"), "");
    out.close();
}

// Rows that other programs hold keep their state: checking all counts only the rows it wrote,
// leaves no line for the others and names them.
TEST_F(DocListOps, CheckingAllCountsOnlyTheRowsItWrote) {
    for (int npp : {21, 22, 23}) addDocument(npp, "0");
    // Two more table objects on DDok's own file put rows into edit and keep them there until the
    // test ends. holder1 moves one row ahead (22) and holder2 two rows ahead (23), so the check
    // cannot write those rows.
    xbase::DbfTable holder1(w.dm.DDok.path());
    xbase::DbfTable holder2(w.dm.DDok.path());
    for (auto [holder, rowsAhead] : {std::pair{&holder1, 1}, std::pair{&holder2, 2}}) {
        holder->open();
        holder->first();
        for (int i = 0; i < rowsAhead; ++i) holder->next();
        holder->edit();
    }
    data::Dataset& dok = w.dm.DDok;
    dok.open();
    const CheckAllSummary s = CheckAllDocuments(PaymentOrderTables::of(w.dm),
                                                {listDate(2026, 3, 5), false}, &importOut());
    // Only 21 is written: it passes, gets one line, and the two held rows are listed in the list's
    // order.
    EXPECT_EQ(s.checked, 1);
    EXPECT_EQ(s.passed, 1);
    EXPECT_EQ(s.lines, 1);
    ASSERT_EQ(s.unwritten.size(), 2u);
    EXPECT_EQ(s.unwritten[0].number, "22");
    EXPECT_EQ(s.unwritten[1].number, "23");
    EXPECT_TRUE(s.unwritten[0].heldByOther && s.unwritten[1].heldByOther);
    EXPECT_EQ(UnwrittenCheckText(s.unwritten),
              "Результаты проверки документов № 22, 23 не записаны: документы заняты другой "
              "программой. Повторите проверку, когда программа их освободит.");
    std::vector<std::string> states;
    for (dok.first(); !dok.eof(); dok.next()) states.push_back(dok.text("SOOB1"));
    // 21 became formed "1", while the held rows 22 and 23 keep their imported "0".
    EXPECT_EQ(states, (std::vector<std::string>{"1", "0", "0"}));

    // Checked alone, a held row leaves no line either.
    xbase::DbfTable& out = importOut();
    dok.first();
    // The list now stands on 22, which holder1 still holds.
    dok.next();
    const PaymentOrderCheckResult one =
        CheckOneDocument(PaymentOrderTables::of(w.dm), {listDate(2026, 3, 5), false}, &out);
    EXPECT_FALSE(one.written);
    EXPECT_EQ(UnwrittenCheckText(dok, one),
              "Результат проверки документа № 22 не записан: документ занят другой программой. "
              "Повторите проверку, когда программа его освободит.");
    out.open();
    // Still only 21's line: the unwritten single check appended nothing.
    EXPECT_EQ(out.recordCount(), 1);
    out.close();
    dok.close();
}

TEST(UnwrittenCheck, TextNamesTheDocumentsAndWhy) {
    struct Case {
        std::vector<UnwrittenCheck> rows;
        const char* text;
    };
    // An empty list gives an empty text. For several rows, the second case shows "Диск переполнен"
    // although row 7's own error is empty. Held rows get their own sentence before the write
    // failures, separated by a newline, and the held row's error text ("занята") is not shown.
    const Case cases[] = {
        {{}, ""},
        {{{"7", false, "Ошибка записи"}},
         "Не удалось записать результат проверки документа № 7: Ошибка записи"},
        {{{"7", false, ""}, {"9", false, "Диск переполнен"}},
         "Не удалось записать результаты проверки документов № 7, 9: Диск переполнен"},
        {{{"3", true, "занята"}, {"7", false, "Ошибка записи"}},
         "Результат проверки документа № 3 не записан: документ занят другой программой. "
         "Повторите проверку, когда программа его освободит.\nНе удалось записать результат "
         "проверки документа № 7: Ошибка записи"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UnwrittenCheckText(c.rows), c.text);
    }
}

TEST_F(DocListOps, ACopyIsANewBadDocumentNumberedAfterTheLastOne) {
    struct Case {
        int lastNpp;
        bool sourceKpp;
        int npp;
        int nppwh;
    };
    // Each case gives SPRMAIN's last NPP, whether the source has a payer KPP, and the expected
    // number and NPPWH. 41 gives 42, and 999998 gives 999999, both with NPPWH 2. 999999 wraps to 1
    // with NPPWH 3.
    const Case cases[] = {{41, true, 42, 2}, {999998, false, 999999, 2}, {999999, false, 1, 3}};
    {
        data::OpenForScope open(w.dm.DSprMain);
        w.dm.DSprMain.first();
        w.dm.DSprMain.edit();
        // SPRMAIN's KPP is set once. A copy whose source has a payer KPP takes this one, and a
        // copy whose source had none keeps KPPPL empty.
        w.dm.DSprMain.setText("KPP", "695001001");
        w.dm.DSprMain.post();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastNpp);
        {
            data::OpenForScope open(w.dm.DSprMain);
            w.dm.DSprMain.first();
            w.dm.DSprMain.edit();
            // AppendCopy does not advance SPRMAIN.NPP (the editor's save does), so each case sets
            // the last number itself.
            w.dm.DSprMain.setInteger("NPP", c.lastNpp);
            w.dm.DSprMain.post();
        }
        // Each case adds a source numbered 7 in processed state "3". Its mark, day's number
        // (NPPFOR) and VAT line (INFO4) must not reach the copy, while its payee KPP must.
        addDocument(7, "3", [&](data::Dataset& dok) {
            dok.setText("KPPPL", c.sourceKpp ? "111111111" : "");
            dok.setText("KPPPOL", "222222222");
            dok.setText("POMETKA", "1");
            dok.setInteger("NPPFOR", 9);
            dok.setText("INFO4", "НДС не предусмотрен.");
        });
        data::Dataset& dok = w.dm.DDok;
        dok.open();
        // The source is the last row, the one just added. After AppendCopy the dataset stands on
        // the copy, so the checks below read the copy.
        dok.last();
        AppendCopy(dok, w.dm.DSprMain, listDate(2026, 5, 6));
        EXPECT_EQ(dok.integer("NPP"), c.npp);
        EXPECT_EQ(dok.integer("NPPWH"), c.nppwh);
        EXPECT_EQ(dok.text("SOOB1"), "6");
        EXPECT_FALSE(core::IsMarked(dok.text("POMETKA")));
        EXPECT_FALSE(core::HasDaySequenceNumber(dok));
        EXPECT_TRUE(dok.isNull("SUMDOK"));
        EXPECT_EQ(dok.date("DATFOR"), listDate(2026, 5, 6));
        EXPECT_EQ(dok.date("SROKPL"), listDate(2026, 5, 6));
        EXPECT_EQ(dok.text("KODPL"), "003");
        EXPECT_EQ(dok.text("INFO4"), "");
        EXPECT_EQ(dok.text("NSCHPOL"), kPayeeAccount);
        EXPECT_EQ(dok.text("KPPPOL"), "222222222");
        // The payer's account and first name line come from SPRMAIN, not from the source.
        EXPECT_EQ(dok.text("NSCHPL"), testing::kClientAccount);
        EXPECT_EQ(dok.text("KPPPL"), c.sourceKpp ? "695001001" : "");
        EXPECT_EQ(dok.text("PLAT1"), SplitName(testing::kClientName)[0]);
        dok.close();
    }
}

TEST_F(DocListOps, TheOrdersTemplateIsTheBanksPlainFileInDocElseTheOneBesideTheProgram) {
    const core::DirectoryLayout& l = w.ws.layout;
    fs::create_directories(l.docDir);
    // bank.frf is put in Doc/ and another .frf outside it. The setting "../outside.frf" names an
    // existing file, yet it must fall back because it is not a plain file name.
    std::ofstream(l.docDir / "bank.frf") << "x";
    std::ofstream(l.dataRoot / "outside.frf") << "x";
    const fs::path beside = core::reportPath(l.programDir, core::kPaymentOrderReport);
    // A name that differs only in case finds the file and gives the name as it is on disk. A
    // missing file, a relative path and an empty setting all fall back to the report beside the
    // program.
    const std::pair<const char*, fs::path> cases[] = {
        {"bank.frf", l.docDir / "bank.frf"},
        {"BANK.FRF", l.docDir / "bank.frf"},
        {"missing.frf", beside},
        {"../outside.frf", beside},
        {"", beside},
    };
    for (const auto& [setting, expected] : cases) {
        SCOPED_TRACE(setting);
        {
            // The settings file is written and saved in its own scope for each case, so
            // PaymentOrderTemplate reads the new value.
            IniFile ini(l.docIni);
            ini.writeString("Config", "Plategka", setting);
            ini.save();
        }
        EXPECT_EQ(PaymentOrderTemplate(l), expected);
    }
}

TEST_F(DocListOps, TheListReportOfTheToBankListNeedsAMarkedDocument) {
    addDocument(1, "1");
    w.dm.DDok.open();
    const fs::path prog = w.ws.layout.programDir;
    // With no marked row, the to-bank plan carries kNothingMarkedText but still reports
    // onlyMarked.
    ListReportPlan p = PlanListReport(DocListMode::ToBank, prog, w.dm.DDok);
    EXPECT_EQ(p.error, kNothingMarkedText);
    EXPECT_TRUE(p.onlyMarked);
    // Row 1 is formed ("1"), which the to-bank list toggles, so after this one row is marked and
    // the plan has no error.
    MarkCurrentRow(DocListMode::ToBank, w.dm.DDok);
    p = PlanListReport(DocListMode::ToBank, prog, w.dm.DDok);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.templatePath.filename(), core::kDocumentListReport);
    // The archive plan ignores marks: no error and not onlyMarked, even on the same dataset.
    p = PlanListReport(DocListMode::Archive, prog, w.dm.DDok);
    EXPECT_EQ(p.error, "");
    EXPECT_FALSE(p.onlyMarked);
    EXPECT_EQ(p.templatePath.filename(), core::kArchiveListReport);
    w.dm.DDok.close();
}

// An archive over two years, every fourth row marked; the period is opened through the DATFOR
// tag and, for comparison, in a copy without tags.
TEST_F(DocListOps, TheArchiveOpensOverItsPeriodAndTakesOffOnlyThatPeriodsMarks) {
    xbase::DbfTable& arx = w.dm.DArxDok;
    const fs::path plain = w.basesDir() / "PLAIN.DBF";
    {
        data::OpenForScope open(arx);
        // 730 consecutive days from 1 January 2025 fill 2025 and 2026, one row each, with NPP
        // falling from 1000. Rows with i divisible by 4 are marked, 183 in all.
        for (int i = 0; i < 730; ++i) {
            arx.append();
            arx.setInteger("NPP", 1000 - i);
            arx.setDate("DATFOR", listDate(2025, 1, 1).addDays(i));
            arx.setText("POMETKA", i % 4 == 0 ? "1" : " ");
            arx.post();
        }
        // The copy is made before the tags are created, so PLAIN.DBF has no index tags.
        fs::copy_file(arx.filePath(), plain);
        arx.createTag("NPP", "NPP");
        arx.createTag("DATFOR", "DATFOR");
    }

    core::ArchivePeriodChoice choice = core::InitialArchivePeriodChoice(listDate(2026, 12, 15));
    choice.months[1] = true;  // February, and December ticked from the working date
    const auto period =
        core::BuildArchivePeriodFilter(choice, "DatFor", false, listDate(2026, 12, 15));
    // February 2026 has 28 rows and December 2026 has 31. The period's marks are 7 in February (i
    // 396 to 420) and 8 in December (i 700 to 728), which gives the 15 in the count of marks left.
    const std::int64_t expected = 28 + 31;  // 2026 only

    xbase::DbfTable noTags(plain.string(), "plain");
    for (xbase::DbfTable* t : {&arx, &noTags}) {
        SCOPED_TRACE(t->name());
        EXPECT_EQ(OpenArchiveList(*t, period), expected);
        std::int64_t shown = 0;
        for (t->first(); !t->eof(); t->next()) {
            ++shown;
            EXPECT_FALSE(core::IsMarked(t->text("POMETKA")));
            EXPECT_EQ(t->date("DATFOR").year(), 2026);
        }
        EXPECT_EQ(shown, expected);
        // With the filter cleared, the whole file is walked to count the marks outside the period.
        t->setFilterText("");
        std::int64_t markedLeft = 0;
        for (t->first(); !t->eof(); t->next()) markedLeft += core::IsMarked(t->text("POMETKA"));
        EXPECT_EQ(markedLeft, 183 - 15);  // the marks outside the period stay
        t->close();
    }
    arx.open();
    // Everything: no filter, the whole archive counted.
    EXPECT_EQ(OpenArchiveList(arx, {}), 730);
    EXPECT_EQ(arx.indexName(), "NPP");
    arx.close();
}

// The rows a period shows and their order (NPP), the count of the caption and the marks left,
// held against what the file holds read directly: an archive whose dates run in no order, with
// deleted rows in the period, several documents of one day, the last day of December and the
// first of the next year, for months and for a period; with the tags and without.
TEST_F(DocListOps, ThePeriodShowsExactlyItsRowsInNumberOrder) {
    xbase::DbfTable& arx = w.dm.DArxDok;
    const fs::path plain = w.basesDir() / "PLAIN.DBF";
    {
        data::OpenForScope open(arx);
        for (int i = 0; i < 400; ++i) {
            arx.append();
            // 37 and 400 share no factor, so NPP takes each value 1 to 400 exactly once, in
            // scrambled order.
            arx.setInteger("NPP", (i * 37) % 400 + 1);
            // Most dates are scattered over 420 days from 1 January 2026, out of file order. Every
            // fiftieth row lands on 31 December 2026 or 1 January 2027, testing the year's
            // boundary.
            const Date day = i % 50 == 7   ? listDate(2026, 12, 31)
                             : i % 50 == 8 ? listDate(2027, 1, 1)
                                           : listDate(2026, 1, 1).addDays((i * 113) % 420);
            arx.setDate("DATFOR", day);
            arx.setText("POMETKA", i % 3 == 0 ? "1" : " ");
            arx.post();
            // Rows with i % 11 == 5 are deleted after posting; neither the period nor the marks
            // count may include them.
            if (i % 11 == 5) arx.deleteRecord();
        }
        fs::copy_file(arx.filePath(), plain);
        arx.createTag("NPP", "NPP");
        arx.createTag("DATFOR", "DATFOR");
    }
    // The tagged archive is saved under ARX2.DBF before any pass, because OpenArchiveList takes
    // marks off the file itself.
    const fs::path arxFile = xbase::findFileNoCase(arx.path());
    const fs::path saved = w.basesDir() / "ARX2.DBF";
    fs::copy_file(arxFile, saved);

    const Date work = listDate(2026, 12, 15);
    core::ArchivePeriodChoice months = core::InitialArchivePeriodChoice(work);
    // The months choice is January, October and November plus December. The span is 30 December
    // 2026 to 1 January 2027.
    months.months[0] = months.months[9] = months.months[10] = true;  // and December
    core::ArchivePeriodChoice span = months;
    span.mode = core::ArchivePeriodMode::Period;
    span.from = listDate(2026, 12, 30);
    span.to = listDate(2027, 1, 1);

    struct Shown {
        std::int64_t count = 0;
        std::vector<std::int64_t> rows;    // NPP of each row, in the list's order
        std::vector<std::int64_t> marked;  // NPP of the rows still marked, sorted
    };
    for (const core::ArchivePeriodChoice& c : {months, span}) {
        const auto period = core::BuildArchivePeriodFilter(c, "DatFor", false, work);
        SCOPED_TRACE(period.filter);
        // The filter's ranges are half-open: start is included, end is not.
        const auto inPeriod = [&](Date day) {
            for (const core::DateRange& r : period.ranges)
                if (day >= r.start && day < r.end) return true;
            return false;
        };
        Shown expected;
        {
            // The expectation is read straight from the untagged copy with deleted rows skipped.
            // Marks are expected only outside the period, since the period's marks are taken off.
            xbase::DbfTable raw(plain.string(), "raw");
            raw.setShowDeleted(true);
            data::OpenForScope open(raw);
            for (raw.first(); !raw.eof(); raw.next()) {
                if (raw.isDeleted()) continue;
                const bool shown = inPeriod(raw.date("DATFOR"));
                if (shown) expected.rows.push_back(raw.integer("NPP"));
                if (!shown && core::IsMarked(raw.text("POMETKA")))
                    expected.marked.push_back(raw.integer("NPP"));
            }
        }
        expected.count = static_cast<std::int64_t>(expected.rows.size());
        std::sort(expected.rows.begin(), expected.rows.end());
        std::sort(expected.marked.begin(), expected.marked.end());
        // Guards against a choice that selects too few rows to test anything.
        ASSERT_GT(expected.count, 10);

        const fs::path copy = w.basesDir() / "PLAIN2.DBF";
        // Both files are restored before each choice, since the previous pass removed the period's
        // marks.
        fs::copy_file(plain, copy, fs::copy_options::overwrite_existing);
        fs::copy_file(saved, arxFile, fs::copy_options::overwrite_existing);
        xbase::DbfTable noTags(copy.string(), "plain");
        for (xbase::DbfTable* t : {&arx, &noTags}) {
            SCOPED_TRACE(t->name());
            Shown s;
            s.count = OpenArchiveList(*t, period);
            for (t->first(); !t->eof(); t->next()) s.rows.push_back(t->integer("NPP"));
            t->setFilterText("");
            for (t->first(); !t->eof(); t->next())
                if (core::IsMarked(t->text("POMETKA"))) s.marked.push_back(t->integer("NPP"));
            t->close();
            std::sort(s.marked.begin(), s.marked.end());
            // The untagged table has no NPP order, so its rows are sorted; the tagged archive must
            // give NPP order on its own.
            if (t == &noTags) std::sort(s.rows.begin(), s.rows.end());  // no NPP order there
            EXPECT_EQ(s.count, expected.count);
            EXPECT_EQ(s.rows, expected.rows);
            EXPECT_EQ(s.marked, expected.marked);
        }
    }
}

TEST_F(DocListOps, AWriteByAnotherProgramIsSeenOnce) {
    addDocument(1, "1");
    xbase::DbfTable& dok = w.dm.DDok;
    dok.open();
    // The stamp is taken after opening; with nothing written since, there is no refresh.
    FileStamp stamp = StampOf(dok.filePath());
    EXPECT_FALSE(RefreshWhenChanged(dok, stamp));
    xbase::DbfTable other(dok.path(), "other");
    // A second table object on the same file appends NPP 2, standing in for the other program's
    // write.
    DocWorkspace::appendRow(other, [](data::Dataset& r) { r.setInteger("NPP", 2); });
    EXPECT_TRUE(RefreshWhenChanged(dok, stamp));
    // The refresh keeps the current row (NPP 1). The second call returns false because the stamp
    // was renewed.
    EXPECT_EQ(dok.integer("NPP"), 1);
    EXPECT_FALSE(RefreshWhenChanged(dok, stamp));
    std::int64_t rows = 0;
    for (dok.first(); !dok.eof(); dok.next()) ++rows;
    EXPECT_EQ(rows, 2);
    dok.close();
}

}  // namespace
}  // namespace lv::rubdocs
