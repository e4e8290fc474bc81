// The list rules: marking by state and list, mark-all of the formed documents, and the count and
// sum of the marked documents.
#include "rubdocs/lists/document_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/documents/document_state.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

using testing::DocWorkspace;

// A test row: NPP, state, mark and amount, the amount as text for Money::parse.
struct ListRow {
    int npp;
    const char* soob1;
    const char* pometka;
    const char* sumdok;
};

struct DocList : ::testing::Test {
    void fill(const std::vector<ListRow>& rows) {
        for (const ListRow& r : rows)
            DocWorkspace::appendRow(w.dm.DDok, [&](data::Dataset& d) {
                d.setInteger("NPP", r.npp);
                d.setText("SOOB1", r.soob1);
                d.setText("POMETKA", r.pometka);
                d.setMoney("SUMDOK", *Money::parse(r.sumdok));
            });
        // fill leaves DDok open and standing on its first row.
        w.dm.DDok.open();
        w.dm.DDok.first();
    }
    // The marks of every row, in table order ("1" or "").
    std::vector<std::string> marks() {
        std::vector<std::string> m;
        // Read through ReadAside, so the list's row is kept: after marks() the tests still check
        // the row that was marked.
        data::ReadAside aside(w.dm.DDok);
        for (w.dm.DDok.first(); !w.dm.DDok.eof(); w.dm.DDok.next())
            m.push_back(core::IsMarked(w.dm.DDok.text("POMETKA")) ? "1" : "");
        return m;
    }
    DocWorkspace w;
};

TEST(DocListRules, MarkingByStateAndList) {
    struct Case {
        DocListMode mode;
        const char* soob1;
        bool marked;
        MarkOutcome outcome;
    };
    using M = DocListMode;
    using O = MarkOutcome;
    // The to-bank list toggles only formed "1" and refuses or asks for the other states. The
    // archives toggle whatever the state is.
    const Case cases[] = {
        {M::ToBank, "1", false, O::Toggled},
        {M::ToBank, "1", true, O::Toggled},
        {M::ToBank, "2", false, O::AlreadySent},
        {M::ToBank, "3", false, O::AlreadyProcessed},
        {M::ToBank, "4", false, O::Refused},
        {M::ToBank, "5", false, O::AskEditArchived},
        {M::ToBank, "6", false, O::AskEditBad},
        {M::ToBank, "0", false, O::AskCheckImported},
        // A state no check gave: a stray mark may go, no new one comes.
        {M::ToBank, "", false, O::NotMarkable},
        {M::ToBank, "9", true, O::Toggled},
        // The archives mark rows to take back, whatever their state.
        {M::Archive, "3", false, O::Toggled},
        {M::Archive, "2", true, O::Toggled},
        {M::ArchiveFromBank, "4", false, O::Toggled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.soob1) + (c.marked ? " marked" : ""));
        EXPECT_EQ(MarkingOutcome(c.mode, c.soob1, c.marked), c.outcome);
    }
    EXPECT_EQ(MarkOutcomeMessage(O::AlreadySent).text, "Документ уже отправлен!");
    EXPECT_TRUE(MarkOutcomeMessage(O::AlreadySent).beep);
    const MarkMessage archived = MarkOutcomeMessage(O::AskEditArchived);
    EXPECT_EQ(archived.text, "Невозможно отметить документ из архива. Отредактировать?");
    EXPECT_EQ(archived.caption, "Внимание");
    EXPECT_TRUE(archived.question);
    EXPECT_EQ(MarkOutcomeMessage(O::AskCheckImported).text,
              "Невозможно отметить непроверенный импортированный документ. Произвести проверку?");
}

TEST_F(DocList, MarkingWritesOnlyWhatTheStateAllows) {
    // Row 1 is formed and gets marked. Row 2 is sent, so the to-bank list refuses it and writes
    // nothing.
    fill({{1, "1", " ", "10.00"}, {2, "2", " ", "20.00"}});
    EXPECT_EQ(MarkCurrentRow(DocListMode::ToBank, w.dm.DDok), MarkOutcome::Toggled);
    EXPECT_EQ(marks(), (std::vector<std::string>{"1", ""}));
    w.dm.DDok.next();
    EXPECT_EQ(MarkCurrentRow(DocListMode::ToBank, w.dm.DDok), MarkOutcome::AlreadySent);
    EXPECT_EQ(marks(), (std::vector<std::string>{"1", ""}));
    // The archive toggles the sent row; toggling twice gives the blank mark back.
    EXPECT_EQ(MarkCurrentRow(DocListMode::Archive, w.dm.DDok), MarkOutcome::Toggled);
    EXPECT_EQ(marks(), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(MarkCurrentRow(DocListMode::Archive, w.dm.DDok), MarkOutcome::Toggled);
    EXPECT_EQ(w.dm.DDok.text("POMETKA"), "");
    EXPECT_EQ(w.dm.DDok.integer("NPP"), 2);  // still on the row it marked
}

TEST_F(DocList, MarkAllTwiceTouchesOnlyFormedDocuments) {
    // A stray mark on a refused row stays as it is through both passes.
    fill({{1, "1", " ", "1"},
          {2, "2", " ", "1"},
          {3, "1", "1", "1"},
          {4, "4", "1", "1"},
          {5, "6", " ", "1"},
          {6, "1", " ", "1"}});
    w.dm.DDok.next();
    w.dm.DDok.next();  // on row 3
    const std::string order = w.dm.DDok.indexName();
    EXPECT_EQ(MarkAllFormed(w.dm.DDok, true), 2);
    EXPECT_EQ(w.dm.DDok.indexName(), order);
    EXPECT_EQ(marks(), (std::vector<std::string>{"1", "", "1", "1", "", "1"}));
    EXPECT_EQ(w.dm.DDok.integer("NPP"), 3);
    EXPECT_EQ(MarkAllFormed(w.dm.DDok, false), 3);
    EXPECT_EQ(marks(), (std::vector<std::string>{"", "", "", "1", "", ""}));
    EXPECT_EQ(w.dm.DDok.integer("NPP"), 3);
    EXPECT_EQ(MarkAllHint(true), "Пометить все сформированные (Ctrl-F2)");
    EXPECT_EQ(MarkAllHint(false), "Снять пометку со всех сформированных (Ctrl-F2)");
}

TEST(DocListRules, CountTextsTakeTheRussianPluralAndAFixedPoint) {
    struct Case {
        std::int64_t count;
        const char* text;
    };
    // The noun follows Russian plural rules: 1 and 21 take "документ"; 3 and 104 take "документа";
    // 0, 12, 25 and 111 take "документов". Only 1 uses "Помечен". 123456789 kopecks is shown as
    // 1234567.89, with a point.
    const Case cases[] = {
        {1, "Помечен 1 документ"},        {3, "Помечено 3 документа"},
        {12, "Помечено 12 документов"},   {21, "Помечено 21 документ"},
        {25, "Помечено 25 документов"},   {0, "Помечено 0 документов"},
        {111, "Помечено 111 документов"}, {104, "Помечено 104 документа"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountMarkedText({c.count, Money::fromKopecks(123456789)}),
                  std::string(c.text) + " на общую сумму 1234567.89 руб.");
}

TEST_F(DocList, CountAddsTheMarkedAmountsAndKeepsTheRow) {
    // Only the marked rows 1 and 3 count: 100.10 + 0.20 = 100.30, or 10030 kopecks. The list stays
    // on row 3.
    fill({{1, "1", "1", "100.10"},
          {2, "1", " ", "5.00"},
          {3, "1", "1", "0.20"},
          {4, "2", " ", "7.00"}});
    w.dm.DDok.next();
    w.dm.DDok.next();
    const MarkedTotal t = CountMarked(w.dm.DDok);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.total, Money::fromKopecks(10030));
    EXPECT_EQ(w.dm.DDok.integer("NPP"), 3);
    EXPECT_EQ(CountMarkedText(t), "Помечено 2 документа на общую сумму 100.30 руб.");
}

}  // namespace
}  // namespace lv::rubdocs

namespace lv::rubdocs {
namespace {

// The to-bank list refuses deleting sent "2" and processed "3"; the archive does not refuse "3".
// The question shows the date as dd.mm.yyyy.
TEST(DocListRules, DeletingSentOrProcessedDocumentsIsRefusedInTheToBankList) {
    for (const char* s : {"0", "1", "4", "5", "6"})
        EXPECT_FALSE(DeleteRefused(DocListMode::ToBank, s)) << s;
    EXPECT_TRUE(DeleteRefused(DocListMode::ToBank, "2"));
    EXPECT_TRUE(DeleteRefused(DocListMode::ToBank, "3"));
    EXPECT_FALSE(DeleteRefused(DocListMode::Archive, "3"));
    EXPECT_EQ(DeleteQuestion("12", *Date::fromYmd(2007, 2, 1)),
              "Удалить платежку N 12 от 01.02.2007");
}

}  // namespace
}  // namespace lv::rubdocs
