/*
 * Tests SearchRecord, FindTextBackward and WildcardPattern against a six-row DBF table built
 * afresh for each table test, and against MemoryDataset, a small in-memory dataset that counts
 * value reads and notifies on each move. Table cases stand on a start record, search, and then
 * expect either the hit record or the start record again, so each miss also checks that the cursor
 * is put back. Error cases check the exact message and that the cursor and any pending edit are
 * untouched. Observer counts check that controls stay frozen during a scan.
 */
#include "core/documents/dataset_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/money.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

using data::Value;
using xbase::DbfTable;

Value T(const char* s) {
    return Value::text(s);
}

// Dereferences Date::fromYmd unchecked, so only valid dates may be passed; arguments go day,
// month, year, as the test texts write dates.
Date dmy(int d, int m, int y) {
    return *Date::fromYmd(y, m, d);
}

// Formats option bits for SCOPED_TRACE; kSearchPattern | kSearchFromFirst gives "0x88".
std::string hex(SearchOptions o) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", static_cast<unsigned>(o));
    return b;
}

// One row of the fixture. LONG has no member, because every row gets the same 254 letters "a".
struct SearchRow {
    const char* u;
    const char* p;
    const char* acc;
    const char* name;
    Value n;
    Value sum;
    Value f;
    Value d;
    Value l;
};

// A small users-and-accounts table; record numbers 1..6 as listed.
class SearchTable : public ::testing::Test {
  protected:
    // Row 4 is empty in every column and is the hit of every empty-value case. Rows 2, 3, 5 and 6
    // hold "ABC" in U exactly, with a leading blank, in lower case and exactly again, so case,
    // blanks and direction each change which row a search finds.
    void SetUp() override {
        const std::string path = (dir_ / "search.dbf").string();
        DbfTable::create(path, {"U;C;20;0", "P;C;32;0", "ACC;C;20;0", "NAME;C;30;0", "N;N;6;0",
                                "SUM;N;15;2", "F;F;12;3", "D;D;8;0", "L;L;1;0", "LONG;C;254;0"});
        // The empty-value cases expect fields set from this null Value to read back as null or
        // blank.
        const Value none;
        const std::vector<SearchRow> rows = {
            {"ADMIN", "hash1", "30101810400000000225", "Иванов", Value::integer(1),
             Value::money(Money::fromKopecks(1050)), Value::floating(2.5),
             Value::date(dmy(1, 2, 2007)), Value::boolean(true)},
            {"ABC", "pw2", "40702810000000000001", "ПЕТРОВ", Value::integer(2),
             Value::money(Money::fromKopecks(10)), Value::floating(0.1),
             Value::date(dmy(2, 2, 2007)), Value::boolean(false)},
            {" ABC", "pw3", "40802810000000000002", "петров", Value::integer(3),
             Value::money(Money::fromKopecks(123456)), none, Value::date(dmy(1, 2, 2007)), none},
            {"", "", "", "", none, none, none, none, none},
            {"abc", "pw2", "40712810000000000003", "Ёлкин", Value::integer(5),
             Value::money(Money::fromKopecks(10)), none, Value::date(dmy(15, 3, 2007)), none},
            {"ABC", "pw6", "4070281", "Сидоров", Value::integer(6), none, none, none, none},
        };
        table_.setPath(path);
        table_.open();
        for (const SearchRow& r : rows) {
            table_.append();
            table_.setText("U", r.u);
            table_.setText("P", r.p);
            table_.setText("ACC", r.acc);
            table_.setText("NAME", r.name);
            table_.setValue("N", r.n);
            table_.setValue("SUM", r.sum);
            table_.setValue("F", r.f);
            table_.setValue("D", r.d);
            table_.setValue("L", r.l);
            // Fills LONG to its full width in every record, so the pattern test runs over long
            // texts throughout.
            table_.setText("LONG", std::string(254, 'a'));
            table_.post();
        }
        // Leaves the cursor on record 1, where the default-option search of the overload test
        // starts.
        table_.first();
    }

    // For this table a bookmark is the record number; the second assert checks that before a case
    // relies on it.
    void standOn(std::int64_t recno) {
        ASSERT_TRUE(table_.gotoBookmark(recno));
        ASSERT_EQ(table_.recNo(), recno);
    }

    TempDir dir_;
    // "DSecurity" is the dataset name that prefixes the expected error texts.
    DbfTable table_{"", "DSecurity"};
};

struct SearchCase {
    std::int64_t start;  // the record the search starts on
    const char* fields;
    std::vector<Value> values;
    SearchOptions options;
    // 0 means the search must return false and leave the cursor on start.
    std::int64_t hit;  // 0: nothing found
};

TEST_F(SearchTable, FindsTheRecordEachOptionAndKindOfValueAsks) {
    const SearchOptions first = kSearchFromFirst;
    const SearchOptions pattern = kSearchPattern | kSearchFromFirst;
    const Value none;
    // Backward from 5 for "ABC": 5 differs in case, 4 is empty and 3 has a leading blank, so 2 is
    // the hit. With kSearchFromLast and no direction only record 6 is compared, so "ADMIN" is
    // missed. From 3 with kSearchIgnoreCase, 3 still fails on its blank and 5 upper-cases to a
    // hit. Under kSearchPattern, "*" finds record 4 by its empty text, not as an empty value.
    const std::vector<SearchCase> cases = {
        // the start record counts; several fields all have to match
        {1, "U;P", {T("ADMIN"), T("hash1")}, 0, 1},
        {1, "u ; p", {T("ABC"), T("pw6")}, 0, 6},
        {1, "U;P;", {T("ABC"), T("pw6")}, 0, 6},
        {1, "U", {T("ABC")}, 0, 2},
        // trailing blanks of the value are ignored, leading ones count
        {5, "U", {T("ABC  ")}, first, 2},
        {1, "U", {T(" ABC")}, first, 3},
        // direction and start
        {5, "U", {T("ABC")}, kSearchBackward, 2},
        {5, "U", {T("ABC")}, kSearchBackward | kSearchFromCurrent, 2},
        {3, "U", {T("ABC")}, kSearchForward | kSearchFromCurrent, 6},
        {6, "U", {T("ABC")}, kSearchFromLast | kSearchBackward, 6},
        {1, "U", {T("ABC")}, kSearchFromLast, 6},
        {1, "U", {T("ADMIN")}, kSearchFromLast, 0},
        {2, "U", {T("ADMIN")}, 0, 0},
        {6, "U", {T("ADMIN")}, kSearchBackward, 1},
        // letter case, Latin and Cyrillic
        {3, "U", {T("ABC")}, kSearchIgnoreCase, 5},
        {1, "NAME", {T("петров")}, first, 3},
        {1, "NAME", {T("петров")}, first | kSearchIgnoreCase, 2},
        {1, "NAME", {T("ёлкин")}, first | kSearchIgnoreCase, 5},
        {1, "NAME", {T("ёлкин")}, first, 0},
        // prefix
        {1, "ACC", {T("30101")}, first | kSearchPrefix, 1},
        {1, "ACC", {T("4070281")}, first | kSearchPrefix, 2},
        {1, "ACC", {T("4070281")}, first, 6},
        {1, "NAME", {T("пет")}, first | kSearchPrefix | kSearchIgnoreCase, 2},
        {1, "NAME", {T("Сидоров и")}, first | kSearchPrefix, 0},
        // with both, the field is cut to the pattern's length before matching
        {1, "ACC", {T("4?7*")}, pattern | kSearchPrefix, 2},
        {1, "ACC", {T("*25")}, pattern | kSearchPrefix, 0},
        // patterns: "?" is one character, Cyrillic included; "*" alone matches an empty field
        {1, "ACC", {T("40?02*")}, pattern, 2},
        {3, "ACC", {T("40?02*")}, kSearchPattern, 3},
        {4, "ACC", {T("40?02*")}, kSearchPattern, 6},
        {1, "ACC", {T("*")}, pattern, 1},
        {4, "ACC", {T("*")}, kSearchPattern, 4},
        {1, "ACC", {T("*0003")}, pattern, 5},
        {1, "ACC", {T("4070281")}, pattern, 6},
        {1, "NAME", {T("??????")}, pattern, 1},
        {1, "NAME", {T("*ОВ")}, pattern, 2},
        {1, "NAME", {T("*ОВ")}, pattern | kSearchIgnoreCase, 1},
        {1, "NAME", {T("п*В")}, pattern | kSearchIgnoreCase, 2},
        {1, "N", {T("5*")}, pattern, 5},
        {1, "D", {T("15.03.*")}, pattern, 5},
        // empty values: null, empty or blank text, also in a numeric or date field
        {1, "U", {none}, first, 4},
        {1, "U", {T("")}, first, 4},
        {1, "U", {T("   ")}, first, 4},
        {1, "N", {none}, first, 4},
        {1, "D", {T(" ")}, first, 4},
        // numbers: integers, decimals (either separator) and floats compare by value
        {1, "N", {Value::integer(5)}, first, 5},
        {1, "N", {T("3")}, first, 3},
        {1, "N", {Value::floating(2.0)}, first, 2},
        {1, "N", {T("2.5")}, first, 0},
        {1, "SUM", {Value::money(Money::fromKopecks(10))}, first, 2},
        {1, "SUM", {T("1234,56")}, first, 3},
        {1, "SUM", {Value::floating(0.1)}, first, 2},
        {1, "F", {T("0.1")}, first, 2},
        {1, "F", {Value::floating(2.5)}, first, 1},
        // dates: text in dd.mm.yyyy, a date, or a day number from 30.12.1899
        {1, "D", {T("01.02.2007")}, first, 1},
        {2, "D", {T("01.02.2007")}, 0, 3},
        {1, "D", {Value::date(dmy(15, 3, 2007))}, first, 5},
        {1, "D", {Value::integer(dmy(15, 3, 2007).delphiDay())}, first, 5},
        // logical fields compare as their text
        {1, "L", {Value::boolean(false)}, first, 2},
        {3, "L", {T("T")}, first, 1},
    };
    // After each case the cursor is either on the hit or back on start, which checks the restore
    // after every miss.
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " = '" + c.values.front().asText() + "' from " +
                     std::to_string(c.start) + " options " + hex(c.options));
        standOn(c.start);
        const bool found = SearchRecord(table_, c.fields, c.values, c.options);
        EXPECT_EQ(found, c.hit != 0);
        EXPECT_EQ(table_.recNo(), c.hit != 0 ? c.hit : c.start);
    }
}

TEST_F(SearchTable, OneValueOverloadAndPendingEditPostedFirst) {
    // Default options start on record 1, where SetUp left the cursor, and go forward
    // case-sensitively; only record 5 holds "abc" exactly.
    EXPECT_TRUE(SearchRecord(table_, "U", T("abc")));
    EXPECT_EQ(table_.recNo(), 5);

    standOn(6);
    // The edit is left pending. Finding the new name on record 6 and the Browse state afterwards
    // show it was posted before the scan.
    table_.edit();
    table_.setText("NAME", "Новиков");
    EXPECT_TRUE(SearchRecord(table_, "NAME", T("НОВИКОВ"), kSearchFromFirst | kSearchIgnoreCase));
    EXPECT_EQ(table_.recNo(), 6);
    EXPECT_EQ(table_.state(), data::DatasetState::Browse);
}

TEST_F(SearchTable, RefusedOptionCombinationsRaiseBeforeAnythingHappens) {
    // The last entry adds an unrelated bit to a refused pair, and the combination is still
    // refused.
    const SearchOptions refused[] = {
        kSearchFromFirst | kSearchFromLast,
        kSearchFromFirst | kSearchFromCurrent,
        kSearchFromLast | kSearchFromCurrent,
        kSearchForward | kSearchBackward,
        kSearchForward | kSearchFromLast,
        kSearchBackward | kSearchFromFirst,
        kSearchBackward | kSearchFromFirst | kSearchIgnoreCase,
    };
    // The pending edit on record 3 must survive each refused call, because the option check comes
    // before the browse-mode check that would post it.
    standOn(3);
    table_.edit();
    table_.setText("NAME", "не записано");
    for (SearchOptions o : refused) {
        SCOPED_TRACE(hex(o));
        EXPECT_FALSE(SearchOptionsValid(o));
        try {
            // the unknown field is not even looked at
            SearchRecord(table_, "NOSUCH", T("ABC"), o);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "DSecurity.SearchRecord options invalid");
        }
        // Compared after every attempt, so a move by any refused call would show.
        EXPECT_EQ(table_.recNo(), 3);
        EXPECT_TRUE(table_.isEditing());
    }
    // Drops the unposted edit so the table is left as SetUp made it.
    table_.cancel();
    // Backward from last is an allowed pair, and extra bits such as pattern and prefix do not make
    // options invalid.
    EXPECT_TRUE(SearchOptionsValid(kSearchBackward | kSearchFromLast | kSearchIgnoreCase |
                                   kSearchPattern | kSearchPrefix));
    EXPECT_TRUE(SearchOptionsValid(kSearchFromLast));
}

TEST_F(SearchTable, FieldAndValueErrorsLeaveTheCursorWhereItWas) {
    struct Bad {
        const char* fields;
        std::vector<Value> values;
        const char* text;
    };
    // Names resolve before the count check, so "U;NOSUCH" reports the field while "U;P" with three
    // values reports the count. "U;;P" fails on its empty middle name. Number and date texts fail
    // while values are prepared, before kSearchFromFirst would move to record 1.
    const std::vector<Bad> bad = {
        {"U;P",
         {T("ADMIN"), T("hash1"), T("x")},
         "DSecurity.SearchRecord: number of fields and values do not match"},
        {"U",
         {T("ADMIN"), T("hash1")},
         "DSecurity.SearchRecord: number of fields and values do not match"},
        {"U;P", {T("ADMIN")}, "DSecurity.SearchRecord: number of fields and values do not match"},
        {"U;NOSUCH", {T("ADMIN"), T("x")}, "DSecurity: Поле 'NOSUCH' не найдено"},
        {"U;;P", {T("ADMIN"), T("x"), T("y")}, "DSecurity: Поле '' не найдено"},
        {"N", {T("пять")}, "Значение 'пять' не является числом"},
        {"SUM", {T("1.2.3")}, "Значение '1.2.3' не является числом"},
        {"D", {T("31.02.2007")}, "Значение '31.02.2007' не является датой"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.fields);
        // A late error after kSearchFromFirst would leave the cursor on record 1, so record 4
        // afterwards shows that none came late.
        standOn(4);
        try {
            SearchRecord(table_, b.fields, b.values, kSearchFromFirst);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), b.text);
        }
        EXPECT_EQ(table_.recNo(), 4);
    }
}

// The first search goes forward from record 1; no record holds a "b", so all six are scanned and
// the cursor returns to 1.
TEST_F(SearchTable, PathologicalPatternOverAFullWidthFieldEndsAtOnce) {
    // A backtracking matcher tries every way of placing the five a's in 254 characters at every
    // record; this one scans each text a few times.
    EXPECT_FALSE(
        SearchRecord(table_, "LONG", T("*a*a*a*a*a*b"), kSearchPattern | kSearchFromFirst));
    EXPECT_EQ(table_.recNo(), 1);
    // kSearchFromLast with no direction compares only record 6, whose LONG matches.
    EXPECT_TRUE(SearchRecord(table_, "LONG", T("*a*a*a*a*a*a"), kSearchPattern | kSearchFromLast));
    EXPECT_EQ(table_.recNo(), 6);
}

TEST(WildcardPattern, MatchesWholeTextsByCharacters) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // "?" takes the two-byte "я" as one character. "*?*" on "" fails because the middle "?" needs
    // a character. In "*x?" on "xx", tail "x?" fills the text. "a*b*c" fails on "acb" because the
    // tail "c" must close it. The stray byte in "a?c*" counts as one character.
    const Case cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"?", "", false},
        {"?", "я", true},
        {"??", "я", false},
        {"a*b", "ab", true},
        {"a*b", "axxb", true},
        {"a*b", "axxbc", false},
        {"a*a", "a", false},
        {"a**b", "ab", true},
        {"*x?", "xx", true},
        {"*ab*ab", "abab", true},
        {"*ab*ab", "aba", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "acb", false},
        {"?б?", "абв", true},
        {"*?*", "", false},
        {"абв", "АБВ", false},
        {"40?02*", "40102", true},
        {"40?02*", "4010", false},
        {"*aab", "aaab", true},
        {"a?c*",
         "a\xff"
         "c",
         true},
        {"*.*", "file.txt", true},
        // An overlong form is damage, never the letter it would spell.
        {"A", "\xC1\x81", false},
        {"??", "\xC1\x81", true},
    };
    // MatchesWildcard builds a fresh pattern for each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        EXPECT_EQ(MatchesWildcard(c.pattern, c.text), c.match);
    }
}

TEST(WildcardPattern, ManyStarsOnALongTextStayFast) {
    // 50000 equal letters would make a backtracking matcher explode; here each middle segment is
    // placed once at its leftmost spot.
    const std::string text(50000, 'a');
    EXPECT_FALSE(MatchesWildcard("*a*a*a*a*a*a*a*a*a*b", text));
    EXPECT_TRUE(MatchesWildcard("*a*a*a*a*a*a*a*a*a*a", text));
    // Segments "", "aaaaaaaab" and "": no position holds a "b", so the middle scan runs over the
    // whole text and fails.
    EXPECT_FALSE(MatchesWildcard("*aaaaaaaab*", text));
    // Segments "a", "?a?a" and "?": head and tail take one letter each, and the middle fits right
    // after the head.
    EXPECT_TRUE(MatchesWildcard("a*?a?a*?", text));
    // One object is reused for texts of two lengths, so buffer_ must be refilled on each call.
    WildcardPattern p("*b*a");
    EXPECT_FALSE(p.matches(text));
    EXPECT_TRUE(p.matches(text + "ba"));
}

// A few rows in memory with a date-time field, as a register holds them.
class MemoryDataset : public data::Dataset {
  public:
    // WHEN is a date-time and NOTE a text field, so compareOf gives Date and Text.
    MemoryDataset() : Dataset("DReg") {
        defs_ = {{"WHEN", data::FieldType::DateTime, 0, 0}, {"NOTE", data::FieldType::Text, 0, 0}};
    }
    // Indexed by record position; each inner vector holds WHEN, then NOTE.
    std::vector<std::vector<Value>> rows;

    // Moves to the first row, so a search with default options starts on record 1.
    void open() override {
        setState(data::DatasetState::Browse);
        first();
    }
    void close() override { setState(data::DatasetState::Inactive); }
    void first() override { moveTo(0, true, false); }
    // On no rows the position -1 is turned into 0 by moveTo, which also sets bof and eof.
    void last() override { moveTo(static_cast<std::int64_t>(rows.size()) - 1, false, true); }
    // At the last row this only raises eof, without moving or notifying, which ends a forward
    // step.
    void next() override {
        if (pos_ + 1 < static_cast<std::int64_t>(rows.size())) {
            moveTo(pos_ + 1, false, false);
        } else {
            eof_ = true;
        }
    }
    void prior() override {
        if (pos_ > 0) {
            moveTo(pos_ - 1, false, false);
        } else {
            bof_ = true;
        }
    }
    bool eof() const override { return eof_; }
    bool bof() const override { return bof_; }
    bool isEmpty() const override { return rows.empty(); }
    std::int64_t recordCount() const override { return static_cast<std::int64_t>(rows.size()); }
    // recNo counts from 1, while the bookmark is the 0-based position. kNoBookmark on no rows
    // makes ReturnUnlessFound skip the restore.
    std::int64_t recNo() const override { return rows.empty() ? 0 : pos_ + 1; }
    data::Bookmark bookmark() const override { return rows.empty() ? data::kNoBookmark : pos_; }
    // Refuses any position outside the rows with false.
    bool gotoBookmark(data::Bookmark b) override {
        if (b < 0 || b >= static_cast<std::int64_t>(rows.size())) return false;
        moveTo(b, false, false);
        return true;
    }
    void refresh() override {}
    const std::vector<data::FieldDef>& fieldDefs() const override { return defs_; }
    Value value(int field) const override {
        // Counts every read, even on no rows, so tests can assert that a search read no value.
        ++reads;
        if (rows.empty()) return {};
        return rows[static_cast<std::size_t>(pos_)][static_cast<std::size_t>(field)];
    }
    void setValue(int, const Value&) override {}
    void edit() override {}
    void append() override {}
    void insert() override {}
    void post() override {}
    void cancel() override {}
    void deleteRecord() override {}
    void setFilter(data::RecordFilter) override {}
    bool isFiltered() const override { return false; }

    mutable int reads = 0;

  private:
    // Every move, including first and last on no rows, notifies Scrolled, which frozen controls
    // must keep from observers.
    void moveTo(std::int64_t p, bool bof, bool eof) {
        pos_ = rows.empty() ? 0 : p;
        bof_ = bof || rows.empty();
        eof_ = eof || rows.empty();
        notify(data::DatasetEvent::Scrolled);
    }
    std::vector<data::FieldDef> defs_;
    std::int64_t pos_ = 0;
    bool bof_ = true;
    bool eof_ = true;
};

class CountingObserver : public data::DatasetObserver {
  public:
    // Counts only Scrolled and DataChanged events.
    void datasetEvent(data::Dataset&, data::DatasetEvent ev) override {
        if (ev == data::DatasetEvent::Scrolled) ++scrolled;
        if (ev == data::DatasetEvent::DataChanged) ++changed;
    }
    int scrolled = 0;
    int changed = 0;
};

TEST(SearchRecordAnyDataset, DateTextMatchesTheDayOfADateTimeWithControlsFrozen) {
    MemoryDataset ds;
    // Record 1 is late on 31.01, record 2 mid-afternoon on 01.02, and record 3 has a null WHEN, so
    // only the day decides each match.
    ds.rows = {{Value::dateTime(DateTime(dmy(31, 1, 2007), 23, 59)), T("a")},
               {Value::dateTime(DateTime(dmy(1, 2, 2007), 15, 0)), T("b")},
               {Value(), T("c")}};
    ds.open();
    CountingObserver seen;
    data::ObserverConnection heard = ds.addObserver(&seen);

    // Starts on record 1 after open and goes forward: 31.01 is not 01.02, and record 2 is the hit.
    EXPECT_TRUE(SearchRecord(ds, "WHEN", T("01.02.2007")));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_TRUE(SearchRecord(ds, "when", Value::date(dmy(31, 1, 2007)), kSearchFromFirst));
    EXPECT_EQ(ds.recNo(), 1);
    // No record falls on 02.02, so the cursor returns to record 1, where the previous search left
    // it.
    EXPECT_FALSE(SearchRecord(ds, "WHEN", T("02.02.2007"), kSearchFromFirst));
    EXPECT_EQ(ds.recNo(), 1);
    // The null value matches record 3's null WHEN, and NOTE "c" must match too; the scan starts
    // forward from record 1.
    EXPECT_TRUE(SearchRecord(ds, "WHEN;NOTE", {Value(), T("c")}));
    EXPECT_EQ(ds.recNo(), 3);
    // Every search moved the cursor, yet no Scrolled event was heard; the four DataChanged events
    // match the four calls.
    EXPECT_EQ(seen.scrolled, 0);
    EXPECT_EQ(seen.changed, 4);
    heard.disconnect();
}

TEST(SearchRecordAnyDataset, ClosedDatasetRaises) {
    MemoryDataset ds;
    // The dataset was never opened, so requireOpen raises before any field name is looked up.
    EXPECT_THROW(SearchRecord(ds, "NOTE", T("x")), Error);
    try {
        // The message comes from requireOpen and names the dataset "DReg".
        FindTextBackward(ds, "x", "NOTE", false, false, false);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "DReg: таблица не открыта");
    }
}

TEST(SearchRecordAnyDataset, EmptyDatasetFindsNothingAndReadsNoValue) {
    MemoryDataset ds;
    ds.open();
    // Each call returns false at the isEmpty check, and with no bookmark there is nothing to
    // restore.
    EXPECT_FALSE(SearchRecord(ds, "NOTE", T("x"), kSearchFromFirst));
    EXPECT_FALSE(SearchRecord(ds, "NOTE", T("x"), kSearchFromLast | kSearchBackward));
    EXPECT_FALSE(FindTextBackward(ds, "x", "NOTE", false, false, false));
    EXPECT_FALSE(FindTextBackward(ds, "x", "NOTE", true, false, false));
    // Zero reads shows that the empty checks come before any comparison.
    EXPECT_EQ(ds.reads, 0);
}

TEST(SearchRecordAnyDataset, FindTextBackwardFromTheFirstRecordChecksNone) {
    MemoryDataset ds;
    ds.rows = {{Value(), T("abc")}, {Value(), T("abc")}};
    ds.open();
    // From record 1 the first backward step reaches bof, so no record is compared and the cursor
    // stays on 1.
    EXPECT_FALSE(FindTextBackward(ds, "abc", "NOTE", true, false, false));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.reads, 0);
}

TEST_F(SearchTable, FindTextBackwardWalksBackFromTheHit) {
    standOn(6);
    // ignoring case, at the start of the field
    EXPECT_TRUE(FindTextBackward(table_, "пет", "NAME", true, true, true));
    EXPECT_EQ(table_.recNo(), 3);
    // fromPrevious continues from the last hit, so this call starts on record 2, which matches.
    EXPECT_TRUE(FindTextBackward(table_, "пет", "NAME", true, true, true));
    EXPECT_EQ(table_.recNo(), 2);
    // Record 1 does not start with "ПЕТ" and the next step reaches bof, so the cursor goes back to
    // 2.
    EXPECT_FALSE(FindTextBackward(table_, "пет", "NAME", true, true, true));
    EXPECT_EQ(table_.recNo(), 2);

    // from the last record, the last record included
    EXPECT_TRUE(FindTextBackward(table_, "ров", "NAME", false, false, false));
    EXPECT_EQ(table_.recNo(), 6);
    // No name begins with "ров", so the scan fails and the cursor returns to 6.
    EXPECT_FALSE(FindTextBackward(table_, "ров", "NAME", false, false, true));
    EXPECT_EQ(table_.recNo(), 6);
    // Case counts: going back from 6, the first name containing "ОВ" is "ПЕТРОВ" on record 2.
    EXPECT_TRUE(FindTextBackward(table_, "ОВ", "NAME", false, false, false));
    EXPECT_EQ(table_.recNo(), 2);
    EXPECT_TRUE(FindTextBackward(table_, "Ив", "NAME", false, false, true));
    EXPECT_EQ(table_.recNo(), 1);
    // leading blanks count for "at the start"
    standOn(4);
    // The field text is not trimmed, so " AB" sits at the start of record 3's " ABC".
    EXPECT_TRUE(FindTextBackward(table_, " AB", "U", true, false, true));
    EXPECT_EQ(table_.recNo(), 3);

    // an empty text finds nothing; an unknown field raises before moving
    EXPECT_FALSE(FindTextBackward(table_, "", "NAME", false, false, false));
    EXPECT_EQ(table_.recNo(), 3);
    // The unknown name raises from the field lookup before the cursor moves.
    EXPECT_THROW(FindTextBackward(table_, "x", "NOSUCH", false, false, false), Error);
    EXPECT_EQ(table_.recNo(), 3);
}

}  // namespace
}  // namespace lv::core
