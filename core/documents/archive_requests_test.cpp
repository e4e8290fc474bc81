#include "core/documents/archive_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/documents/dataset_test_util.h"
#include "core/storage/table_schemas.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

Date requestDay(int d, int m = 3, int y = 2026) {
    return *Date::fromYmd(y, m, d);
}

// A request row as the table holds it; no status is a blank STATUS.
struct Row {
    Date datfor;
    std::optional<int> status;
    Date datot = {};
};

// QUERYDOC in a folder of its own, open.
struct QueryTable {
    explicit QueryTable(const std::vector<Row>& rows = {}) {
        xbase::DbfTable::create(path(), fieldDefinitions(TableId::QueryDoc));
        table.open();
        for (const Row& r : rows) {
            table.append();
            table.setDate("DATFOR", r.datfor);
            table.setDate("FROMDATE", r.datfor.addDays(-30));
            table.setDate("TODATE", r.datfor.addDays(-1));
            for (const char* flag : {"TOBNKD", "FROMBNKD", "SPRCLI"}) table.setInteger(flag, 1);
            if (r.status) table.setInteger("STATUS", *r.status);
            if (!r.datot.isNull()) table.setDate("DATOT", r.datot);
            table.post();
        }
        table.first();
    }
    std::string path() const { return (dir / "QueryDoc.dbf").string(); }
    std::int64_t rows() {
        std::int64_t n = 0;
        for (table.first(); !table.eof(); table.next()) ++n;
        return n;
    }
    // Stands on the row made on `d`.
    void go(Date d) {
        for (table.first(); !table.eof(); table.next())
            if (table.date("DATFOR") == d) return;
        ADD_FAILURE() << "no row of " << d.toDots();
    }

    TempDir dir;
    xbase::DbfTable table{(dir / "QueryDoc.dbf").string()};
};

ArchiveRequestInput input(Date from, Date to, bool toBank = true, bool fromBank = true,
                          bool partners = true) {
    return {from, to, toBank, fromBank, partners};
}

TEST(ArchiveRequests, AddRulesInTheirOrder) {
    const Date today = requestDay(15);
    struct Case {
        const char* name;
        std::vector<Row> rows;
        const char* refusal;  // null: the request is added
    };
    const Case cases[] = {
        {"EmptyTable", {}, nullptr},
        {"OlderRequestsAllSent",
         {{requestDay(1), 1, requestDay(2)}, {requestDay(10), 1, requestDay(10)}},
         nullptr},
        {"SameDayAlreadySent", {{today, 1, today}}, kOneRequestPerDayText},
        {"SameDayStillPrepared", {{today, 0}}, kOneRequestPerDayText},
        {"YesterdaysRequestWaiting", {{requestDay(14), 0}}, kPreparedRequestExistsText},
        {"WaitingOneAmongSentOnes",
         {{requestDay(1), 1, requestDay(1)},
          {requestDay(7), 0},
          {requestDay(12), 1, requestDay(12)}},
         kPreparedRequestExistsText},
        // A row without a state is not a prepared request.
        {"BlankStatusDoesNotBlock", {{requestDay(14), std::nullopt}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryTable q(c.rows);
        const std::string before = readFile(q.path());
        ScriptedPrompt prompt;
        ArchiveRequests rules(q.table, prompt);
        const bool added = rules.add(input(requestDay(1, 2), requestDay(28, 2)), today);
        EXPECT_EQ(added, c.refusal == nullptr);
        if (c.refusal != nullptr) {
            ASSERT_EQ(prompt.messages().size(), 1U);
            EXPECT_EQ(prompt.messages()[0].text, c.refusal);
            EXPECT_EQ(prompt.messages()[0].caption, "Внимание");
            EXPECT_EQ(readFile(q.path()), before);
        } else {
            EXPECT_TRUE(prompt.messages().empty());
            EXPECT_EQ(q.rows(), static_cast<std::int64_t>(c.rows.size()) + 1);
        }
        EXPECT_FALSE(q.table.isEditing());
    }
}

TEST(ArchiveRequests, TheNewRowIsPreparedAndMadeToday) {
    QueryTable q({{requestDay(1), 1, requestDay(1)}});
    ScriptedPrompt prompt;
    ArchiveRequests rules(q.table, prompt);
    ASSERT_TRUE(
        rules.add(input(requestDay(1, 1), requestDay(31, 1), true, false, true), requestDay(15)));
    // The table stands on the new row.
    EXPECT_EQ(q.table.date("DATFOR"), requestDay(15));
    EXPECT_EQ(q.table.date("FROMDATE"), requestDay(1, 1));
    EXPECT_EQ(q.table.date("TODATE"), requestDay(31, 1));
    EXPECT_EQ(q.table.integer("TOBNKD"), 1);
    EXPECT_EQ(q.table.integer("FROMBNKD"), 0);
    EXPECT_EQ(q.table.integer("SPRCLI"), 1);
    EXPECT_FALSE(q.table.isNull("STATUS"));
    EXPECT_EQ(q.table.integer("STATUS"), 0);
    EXPECT_TRUE(q.table.isNull("DATOT"));
    EXPECT_TRUE(rules.canEdit());
    // Made today, so the next one today is refused.
    EXPECT_EQ(rules.addRefusal(requestDay(15)), std::string(kOneRequestPerDayText));
    EXPECT_EQ(rules.addRefusal(requestDay(16)), std::string(kPreparedRequestExistsText));
}

TEST(ArchiveRequests, AReversedPeriodIsRefusedAndASingleDayAccepted) {
    EXPECT_EQ(ArchiveRequestPeriodError(requestDay(2), requestDay(1)),
              std::string(kReversedPeriodText));
    EXPECT_EQ(ArchiveRequestPeriodError(requestDay(1, 4), requestDay(31, 3)),
              std::string(kReversedPeriodText));
    EXPECT_EQ(ArchiveRequestPeriodError(requestDay(1), requestDay(1)), std::nullopt);
    EXPECT_EQ(ArchiveRequestPeriodError(requestDay(1), requestDay(2)), std::nullopt);
    EXPECT_EQ(ArchiveRequestPeriodError({}, requestDay(2)), std::nullopt);

    QueryTable q({{requestDay(10), 0}});
    const std::string before = readFile(q.path());
    ScriptedPrompt prompt;
    ArchiveRequests rules(q.table, prompt);
    // Refused before the day rules: the message is about the period.
    EXPECT_FALSE(rules.add(input(requestDay(20), requestDay(19)), requestDay(15)));
    EXPECT_FALSE(rules.edit(input(requestDay(20), requestDay(19))));
    ASSERT_EQ(prompt.messages().size(), 2U);
    for (const PromptMessage& m : prompt.messages()) {
        EXPECT_EQ(m.text, kReversedPeriodText);
        EXPECT_EQ(m.caption, "Внимание");
    }
    EXPECT_EQ(readFile(q.path()), before);
}

TEST(ArchiveRequests, OnlyAPreparedRequestIsEdited) {
    QueryTable q(
        {{requestDay(1), 1, requestDay(2)}, {requestDay(3), std::nullopt}, {requestDay(5), 0}});
    ScriptedPrompt prompt;
    ArchiveRequests rules(q.table, prompt);
    for (Date d : {requestDay(1), requestDay(3)}) {
        SCOPED_TRACE(d.toDots());
        q.go(d);
        const std::string before = readFile(q.path());
        EXPECT_FALSE(rules.canEdit());
        EXPECT_FALSE(rules.edit(input(requestDay(1, 1), requestDay(2, 1), false, false, false)));
        EXPECT_EQ(readFile(q.path()), before);
    }
    q.go(requestDay(5));
    ASSERT_TRUE(rules.canEdit());
    const ArchiveRequestInput shown = rules.current();
    EXPECT_EQ(shown.fromDate, requestDay(5).addDays(-30));
    EXPECT_TRUE(shown.docsToBank && shown.docsFromBank && shown.partners);
    ASSERT_TRUE(rules.edit(input(requestDay(1, 1), requestDay(2, 1), false, true, false)));
    q.table.refresh();
    q.go(requestDay(5));
    EXPECT_EQ(q.table.date("FROMDATE"), requestDay(1, 1));
    EXPECT_EQ(q.table.date("TODATE"), requestDay(2, 1));
    EXPECT_EQ(q.table.integer("TOBNKD"), 0);
    EXPECT_EQ(q.table.integer("FROMBNKD"), 1);
    EXPECT_EQ(q.table.integer("SPRCLI"), 0);
    EXPECT_EQ(q.table.integer("STATUS"), 0);
    EXPECT_EQ(q.table.date("DATFOR"), requestDay(5));
    EXPECT_TRUE(prompt.messages().empty());
}

// Sent by another program's session after the window read the row: the edit writes nothing.
TEST(ArchiveRequests, ARequestSentMeanwhileIsNotEdited) {
    QueryTable q({{requestDay(5), 0}});
    ScriptedPrompt prompt;
    ArchiveRequests rules(q.table, prompt);
    ASSERT_TRUE(rules.canEdit());
    {
        xbase::DbfTable other(q.path());
        other.open();
        other.edit();
        other.setInteger("STATUS", 1);
        other.setDate("DATOT", requestDay(6));
        other.post();
    }
    const std::string before = readFile(q.path());
    EXPECT_FALSE(rules.edit(input(requestDay(1, 1), requestDay(2, 1))));
    EXPECT_EQ(readFile(q.path()), before);
    EXPECT_FALSE(q.table.isEditing());
}

TEST(ArchiveRequests, DeleteAsksThenKeepsASentRequest) {
    QueryTable q(
        {{requestDay(1), 1, requestDay(2)}, {requestDay(3), std::nullopt}, {requestDay(5), 0}});
    ScriptedPrompt prompt;
    ArchiveRequests rules(q.table, prompt);

    q.go(requestDay(1));
    EXPECT_EQ(rules.deleteQuestion(), "Удалить запрос  от 01.03.2026");
    prompt.answer(PromptButton::Yes, "Удалить запрос  от 01.03.2026");
    const std::string before = readFile(q.path());
    EXPECT_FALSE(rules.deleteCurrent());
    ASSERT_EQ(prompt.messages().size(), 2U);
    EXPECT_EQ(prompt.messages()[0].caption, "Внимание");
    EXPECT_EQ(prompt.messages()[0].buttons, PromptButton::Yes | PromptButton::No);
    EXPECT_EQ(prompt.messages()[1].text, "Этот запрос не может быть удален !");
    EXPECT_EQ(prompt.messages()[1].caption, "Удаление запроса");
    EXPECT_EQ(readFile(q.path()), before);

    // "Нет" keeps a prepared one.
    q.go(requestDay(5));
    prompt.answer(PromptButton::No, "05.03.2026");
    EXPECT_FALSE(rules.deleteCurrent());
    EXPECT_EQ(readFile(q.path()), before);

    // A prepared request and a row without a state go.
    for (Date d : {requestDay(5), requestDay(3)}) {
        q.go(d);
        prompt.answer(PromptButton::Yes, d.toDots());
        EXPECT_TRUE(rules.deleteCurrent());
    }
    EXPECT_EQ(q.rows(), 1);
    EXPECT_EQ(prompt.problems(), "");
}

TEST(ArchiveRequests, AnEmptyListAsksNothingAndOffersNothingToEdit) {
    QueryTable q;
    ScriptedPrompt prompt;
    ArchiveRequests rules(q.table, prompt);
    EXPECT_FALSE(rules.deleteCurrent());
    EXPECT_FALSE(rules.canEdit());
    EXPECT_EQ(rules.addRefusal(requestDay(1)), std::nullopt);
    EXPECT_TRUE(prompt.messages().empty());
}

// A table that fails to write: the error is shown, nothing is written and the table is back in
// browse state, so that the window goes on.
TEST(ArchiveRequests, AFailedWriteIsShownAndLeavesNoRow) {
    QueryTable q({{requestDay(1), 1, requestDay(1)}});
    testing::FailingPostDataset failing(q.table);
    ScriptedPrompt prompt;
    ArchiveRequests rules(failing, prompt);
    const std::string before = readFile(q.path());
    failing.failNextPost(testing::FailingPostDataset::Failure::BeforeWrite);
    EXPECT_FALSE(rules.add(input(requestDay(1, 2), requestDay(2, 2)), requestDay(15)));
    ASSERT_EQ(prompt.messages().size(), 1U);
    EXPECT_EQ(prompt.messages()[0].text, "Запись не удалась");
    EXPECT_EQ(prompt.messages()[0].icon, PromptIcon::Error);
    EXPECT_FALSE(q.table.isEditing());
    EXPECT_EQ(readFile(q.path()), before);
    // The next try writes it.
    EXPECT_TRUE(rules.add(input(requestDay(1, 2), requestDay(2, 2)), requestDay(15)));
    EXPECT_EQ(q.rows(), 2);
}

}  // namespace
}  // namespace lv::core
