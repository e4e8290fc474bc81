#include "rubdocs/exchange1c/exchange1c_dok_keys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/table_schemas.h"
#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/base/tempfile.h"
#include "platform/data/value.h"
#include "platform/xbase/dbf_table.h"

namespace lv::rubdocs::ex1c {
namespace {

using data::Value;

// A row of DOK by its key fields, and the document it is: rows of one group are one document.
struct KeyRow {
    int group;
    std::vector<std::pair<const char*, Value>> fields;
};

Value day(int d) {
    return Value::date(*Date::fromYmd(2026, 3, d));
}
Value text(const char* s) {
    return Value::text(s);
}
Value kopecks(std::int64_t k) {
    return Value::money(Money::fromKopecks(k));
}

using Fields = std::vector<std::pair<const char*, Value>>;

// A row with every key field.
Fields full(std::int64_t npp, int date, std::int64_t sum, const char* payerAccount,
            const char* payeeAccount, const char* payerBic = "044525225",
            const char* payeeBic = "044525000") {
    return {{"NPP", Value::integer(npp)},    {"DATFOR", day(date)},
            {"SUMDOK", kopecks(sum)},        {"NSCHPL", text(payerAccount)},
            {"NSCHPOL", text(payeeAccount)}, {"MFOPL", text(payerBic)},
            {"MFOPOL", text(payeeBic)}};
}

// The typed tuples (for any dataset) and the compact images (for a DBF table) are two stores of
// one key: over rows that differ in one field at a time, at the cuts between texts, in letter
// forms and at the widest values, both must take exactly the same rows for one document.
TEST(Exchange1CDokKeys, TheTypedAndTheCompactStoreJudgeRowsAlike) {
    const std::vector<KeyRow> rows = {
        // A plain document, and the same again.
        {1, full(7, 2, 150050, "40702810900000001234", "40702810500000000001")},
        {1, full(7, 2, 150050, "40702810900000001234 ", "40702810500000000001")},
        // One field other each.
        {2, full(8, 2, 150050, "40702810900000001234", "40702810500000000001")},
        {3, full(7, 3, 150050, "40702810900000001234", "40702810500000000001")},
        {4, full(7, 2, 150051, "40702810900000001234", "40702810500000000001")},
        {5, full(7, 2, 150050, "40702810500000000001", "40702810900000001234")},
        {6, full(7, 2, 150050, "40702810900000001234", "40702810500000000001", "044525000")},
        // Nothing against zero: no number, no date, no amount.
        {23, {{"MFOPL", text("044525225")}}},
        {23, {{"MFOPL", text("044525225")}}},
        {7, {{"NPP", Value::integer(0)}, {"MFOPL", text("044525225")}}},
        {8, {{"SUMDOK", kopecks(0)}, {"MFOPL", text("044525225")}}},
        {9, {{"DATFOR", day(1)}, {"MFOPL", text("044525225")}}},
        // The same digits cut at another place between the two accounts and the two BICs.
        {10, {{"NSCHPL", text("1")}, {"NSCHPOL", text("23")}}},
        {11, {{"NSCHPL", text("12")}, {"NSCHPOL", text("3")}}},
        {12, {{"MFOPL", text("1")}, {"MFOPOL", text("23")}}},
        {13, {{"MFOPL", text("12")}, {"MFOPOL", text("3")}}},
        // A blank before counts, a blank after does not; letters and an odd count of digits.
        {14, {{"NSCHPL", text(" 4070")}}},
        {15, {{"NSCHPL", text("4070")}}},
        {15, {{"NSCHPL", text("4070  ")}}},
        {16, {{"NSCHPL", text("40701")}}},
        {17, {{"MFOPL", text("А44525225")}}},  // Cyrillic А
        {18, {{"MFOPL", text("A44525225")}}},  // Latin A
        {19, {{"NSCHPL", text("4O702")}}},     // a letter O among digits
        // The widest values the fields hold.
        {20, full(999999, 31, 99999999999999, "99999999999999999999", "99999999999999999999",
                  "999999999", "999999999")},
        {21, full(999999, 31, 99999999999998, "99999999999999999999", "99999999999999999999",
                  "999999999", "999999999")},
        {22, {{"SUMDOK", kopecks(-150050)}, {"MFOPL", text("044525225")}}},
    };

    TempDir tmp;
    const std::string path = (tmp / "DOK.DBF").string();
    xbase::DbfTable::create(path, core::fieldDefinitions(core::TableId::Dok));
    xbase::DbfTable dok({}, "DDok");
    dok.setPath(path);
    data::OpenForScope open(dok);
    for (const KeyRow& row : rows) {
        dok.append();
        for (const auto& [name, value] : row.fields) dok.setValue(name, value);
        dok.post();
    }
    const auto compact = CompactLoadKeys::forTable(dok);
    ASSERT_NE(compact, nullptr) << "DOK's key fields take the compact form";

    std::vector<DokKey> typed;
    std::vector<std::string> images;
    for (dok.first(); !dok.eof(); dok.next()) {
        typed.push_back(KeyOfRow(dok));
        compact->imageCurrent(images.emplace_back());
    }
    ASSERT_EQ(typed.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const bool same = rows[i].group == rows[j].group;
            EXPECT_EQ(typed[i] == typed[j], same) << "typed, rows " << i << " and " << j;
            EXPECT_EQ(images[i] == images[j], same) << "compact, rows " << i << " and " << j;
        }
    }

    // And as stores: after the keys of the table are read, a row inserted again is held by both.
    DokKeys keys = KeysOfTable(dok);
    compact->readAll();
    TypedLoadKeys typedStore(keys);
    for (std::size_t at : {std::size_t{0}, std::size_t{7}, rows.size() - 1}) {
        dok.append();
        for (const auto& [name, value] : rows[at].fields) dok.setValue(name, value);
        EXPECT_TRUE(typedStore.holdsCurrent(dok)) << "row " << at;
        EXPECT_TRUE(compact->holdsCurrent(dok)) << "row " << at;
        dok.cancel();
    }
    dok.append();
    dok.setValue("NPP", Value::integer(12345));
    EXPECT_FALSE(typedStore.holdsCurrent(dok));
    EXPECT_FALSE(compact->holdsCurrent(dok));
    dok.cancel();
}

}  // namespace
}  // namespace lv::rubdocs::ex1c
