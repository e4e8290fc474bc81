/*
 * Checks the test key with a Recorder lookup whose values encode table and field. Each test can
 * then assert which fields a requisite selects and rebuild the expected key as the client code 42
 * plus every value read. The last test runs the same order against DBF key tables written to a
 * temporary folder.
 */
#include "exchange/keys/test_key.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {
namespace {

// Field Nm<n> of table t holds t * 1000 + n; the fields read are recorded.
struct Recorder {
    std::vector<std::pair<int, int>> reads;
    KeyTableField field() {
        return [this](int table, int number) -> std::int64_t {
            reads.emplace_back(table, number);
            // Refuses numbers outside 1..120 in the same way the real tables do.
            if (number < 1 || number > kKeyTableWidth) throw Error("no field");
            return table * 1000 + number;
        };
    }
    std::vector<int> of(int table) const {
        std::vector<int> numbers;
        for (const auto& [t, n] : reads) {
            if (t == table) numbers.push_back(n);
        }
        return numbers;
    }
};

// A complete order with work-date month 3, day 5, document number 7 and 100099 kopecks; the other
// tests vary one field of it.
TestKeyInput testKeyOrder() {
    TestKeyInput in;
    in.clientCode = "0042";
    in.innPl = "7701234567";
    in.innPol = "500100732259";
    in.ksrPl = "30101810400000000225";
    in.mfoPl = "044525225";
    in.nschPl = "40702810000000000001";
    in.ksrPol = "30101810200000000593";
    in.mfoPol = "044525593";
    in.nschPol = "40817810099910004312";
    in.amount = Money::fromKopecks(100099);  // 1000.99
    in.docNumber = 7;
    in.workDate = *Date::fromYmd(2026, 3, 5);
    return in;
}

TEST(TestKey, FieldsOfTheDateNumberAndAmount) {
    Recorder r;
    const std::int32_t key = ComputeTestKey(testKeyOrder(), r.field());
    // Month 3, day 5 and document 7 each select the field of that number.
    EXPECT_EQ(r.of(1), std::vector<int>{3});
    EXPECT_EQ(r.of(2), std::vector<int>{5});
    EXPECT_EQ(r.of(3), std::vector<int>{7});
    // 1000: from the right 0, 0, 0, 1 -> 10, 20, 30, 31.
    EXPECT_EQ(r.of(4), (std::vector<int>{10, 20, 30, 31}));
    // 500100732259, unreduced.
    EXPECT_EQ(r.of(11), (std::vector<int>{9, 15, 22, 32, 43, 57, 70, 80, 81, 100, 110, 115}));
    // The client code "0042" reads as 42, and every recorded read adds table * 1000 + number.
    std::int64_t expected = 42;
    for (const auto& [t, n] : r.reads) expected += t * 1000 + n;
    EXPECT_EQ(key, static_cast<std::int32_t>(expected));
}

TEST(TestKey, DigitsZeroRunsAndReductions) {
    struct Case {
        int table;
        std::string TestKeyInput::*text;
        std::string value;
        std::vector<int> fields;  // empty: refused
    };
    // " 19 " trims to 9, then 1 at the tens position gives 11. The 13th digit of "1234567890123"
    // folds from 121 to 1. "12a4" and "-1" hold non-digits.
    const Case cases[] = {
        // An account folds numbers above 120 back once: 20 zeros reach 200 -> 80.
        {5, &TestKeyInput::nschPol, "", {10,  20,  30, 40, 50, 60, 70, 80, 90, 100,
                                         110, 120, 10, 20, 30, 40, 50, 60, 70, 80}},
        {8, &TestKeyInput::nschPl, " 19 ", {9, 11}},
        {6,
         &TestKeyInput::mfoPol,
         "1234567890123",
         {3, 12, 21, 40, 49, 58, 67, 76, 85, 94, 103, 112, 1}},
        // The payer's BIC does not fold: its 20-zero run reaches fields it does not have.
        {9, &TestKeyInput::mfoPl, "", {}},
        {9, &TestKeyInput::mfoPl, "044525225", {5, 12, 22, 35, 42, 55, 64, 74, 90}},
        {11, &TestKeyInput::innPol, "", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
        {12, &TestKeyInput::innPl, "1234567890123", {}},  // 13 digits: field 121
        {10, &TestKeyInput::ksrPl, "12a4", {}},
        {7, &TestKeyInput::ksrPol, "-1", {}},
    };
    for (const Case& c : cases) {
        TestKeyInput in = testKeyOrder();
        // The member pointer lets each case replace one requisite of the same order.
        in.*c.text = c.value;
        Recorder r;
        if (c.fields.empty()) {
            EXPECT_THROW(ComputeTestKey(in, r.field()), Error) << c.table << " " << c.value;
        } else {
            ComputeTestKey(in, r.field());
            EXPECT_EQ(r.of(c.table), c.fields) << c.table << " " << c.value;
        }
    }
    // The number is capped at the width; 0 has no field.
    TestKeyInput in = testKeyOrder();
    in.docNumber = 500;
    Recorder r;
    ComputeTestKey(in, r.field());
    // 500 is capped to the width.
    EXPECT_EQ(r.of(3), std::vector<int>{kKeyTableWidth});
    in.docNumber = 0;
    EXPECT_THROW(ComputeTestKey(in, r.field()), Error);
}

TEST(TestKey, ZeroWhenTheFirstFourAreZero_ThirtyTwoBitSum) {
    // The first four tables return 0, so the key is 0 even though every other table returns 5.
    const KeyTableField zeroFirst = [](int table, int) -> std::int64_t {
        return table <= 4 ? 0 : 5;
    };
    EXPECT_EQ(ComputeTestKey(testKeyOrder(), zeroFirst), 0);
    const KeyTableField big = [](int, int) -> std::int64_t { return 0x7FFFFFFF; };
    // 127 fields (3 single ones, 4 amount digits, the digits of the eight texts) of 2^31 - 1,
    // plus 42, modulo 2^32.
    const std::uint32_t fields = 3 + 4 + 20 + 9 + 20 + 20 + 9 + 20 + 12 + 10;
    std::uint32_t want = 42;
    for (std::uint32_t i = 0; i < fields; ++i) want += 0x7FFFFFFFu;
    EXPECT_EQ(ComputeTestKey(testKeyOrder(), big), static_cast<std::int32_t>(want));
}

TEST(TestKey, FromTheKeyTablesOfAFolder) {
    TempDir dir;
    std::vector<std::string> definitions = {"VIDKEY;N;3;0"};
    for (int n = 1; n <= kKeyTableWidth; ++n)
        definitions.push_back("NM" + std::to_string(n) + ";N;5;0");
    for (int t = 1; t <= kKeyTableCount; ++t) {
        char name[16];
        std::snprintf(name, sizeof name, "KEY%05d.DBF", t);
        const std::string path = (dir.path() / name).string();
        xbase::DbfTable::create(path, definitions);
        xbase::DbfTable table(path);
        table.open();
        // Variant 2 is written first with zeros, so the lookup for variant 1 has to pass a
        // non-matching row; the upper-case file names exercise the case-insensitive lookup.
        for (const int variant : {2, 1}) {
            table.append();
            table.setInteger("VIDKEY", variant);
            for (int n = 1; n <= kKeyTableWidth; ++n) {
                table.setInteger("NM" + std::to_string(n), variant == 1 ? t * 100 + n % 100 : 0);
            }
            table.post();
        }
        table.close();
    }
    Recorder r;
    std::int64_t expected = 42;
    // A Recorder run lists the fields the order selects, and each is mapped to the value the
    // tables hold.
    ComputeTestKey(testKeyOrder(), r.field());
    for (const auto& [t, n] : r.reads) expected += t * 100 + n % 100;
    EXPECT_EQ(ComputeTestKey(testKeyOrder(), dir.path(), 1), static_cast<std::int32_t>(expected));
    // Variant 2's zero row makes the first four values 0, so its key is 0. Variant 3 has no row
    // and the missing folder has no tables, so both throw.
    EXPECT_EQ(ComputeTestKey(testKeyOrder(), dir.path(), 2), 0);
    EXPECT_THROW(ComputeTestKey(testKeyOrder(), dir.path(), 3), Error);
    EXPECT_THROW(ComputeTestKey(testKeyOrder(), dir.path() / "none", 1), Error);
}

}  // namespace
}  // namespace lv::exchange
