#pragma once
// The test key of a ruble payment order in the key-table mode: a whole number computed from the
// order's requisites and the twelve key tables Key00001..Key00012 of the key medium, proving to
// the bank that the holder of the tables formed the order.
//
// Each table contributes the value of one field, or the sum of one field per digit of a text:
// the digit d at position i (counted from the right, from 1) selects field number
// (i - 1) * kKeyBlockWidth + d, a 0 counting as kKeyBlockWidth. A table's value fields are
// Nm1..Nm<kKeyTableWidth>. Key00005..Key00008 and Key00010 fold a field number above the width
// back by the width once; Key00009, Key00011 and Key00012 take it as it is (a number without a
// field is an error). The key is the mailbox code read as a number plus the twelve values, in
// 32-bit arithmetic, or 0 when the first four values (month, day, number, amount) are all 0.
//
// The width fits the longest texts: a 12-digit INN reaches field 120 unfolded, a 20-digit account
// reaches 200 and folds to at most 120. An empty account, BIC or INN counts as a run of zeros
// (kAccountZeroRun or kInnZeroRun long); the long run of an empty payer's BIC, which does not fold,
// reaches a field that does not exist, so an order without the payer's bank is refused.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/date.h"
#include "platform/base/money.h"

namespace lv::exchange {

inline constexpr int kKeyBlockWidth = 10;   // B: the fields per digit position
inline constexpr int kKeyTableWidth = 120;  // W: the fields Nm1..Nm120 of a key table
inline constexpr int kAccountZeroRun = 20;  // an empty account, BIC or correspondent account
inline constexpr int kInnZeroRun = 12;      // an empty INN
inline constexpr int kKeyTableCount = 12;

// The value of field Nm<number> of table Key000<table> (1..12) at the row of the key variant;
// throws lv::Error when the table, the row or the field is missing.
using KeyTableField = std::function<std::int64_t(int table, int number)>;

// The fields of the DBF tables in `keyFolder` (names found in any letter case), at the first row
// whose VIDKEY is `keyVariant`. Each table is read once, on first use.
KeyTableField keyTablesIn(const std::filesystem::path& keyFolder, int keyVariant);

struct TestKeyInput {
    std::string clientCode;  // KODB, four digits
    std::string innPl, innPol;
    std::string ksrPl, mfoPl, nschPl;
    std::string ksrPol, mfoPol, nschPol;
    Money amount;                // SUMDOK
    std::int64_t docNumber = 0;  // NPPFOR
    Date workDate;
};

// Throws lv::Error for a text with a character that is not a digit, a missing field, or a client
// code that is not a number.
std::int32_t ComputeTestKey(const TestKeyInput& in, const KeyTableField& field);
std::int32_t ComputeTestKey(const TestKeyInput& in, const std::filesystem::path& keyFolder,
                            int keyVariant);

}  // namespace lv::exchange
