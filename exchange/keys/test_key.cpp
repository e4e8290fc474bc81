/*
 * Computes the key-table test key. keyTablesIn turns a folder of DBF key tables into a
 * KeyTableField lookup that reads each table's row for the key variant on first use and caches it.
 * digitSum adds one field per digit of a text. ComputeTestKey range-checks every lookup and adds
 * the single fields for month, day and document number, the digit sums of the amount and the eight
 * requisites, and the client code, all in wrapping 32-bit arithmetic.
 */
#include "exchange/keys/test_key.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

std::string testKeyTableName(int table) {
    char buf[16];
    // Table 4 gives "Key00004"; the same name serves both the file lookup and the error messages.
    std::snprintf(buf, sizeof buf, "Key%05d", table);
    return buf;
}

// How a table turns a field number above the width.
enum class Fold { Reduce, Keep };

// The sum over the digit positions of `text` (trimmed; empty: the zero run).
std::int64_t digitSum(const KeyTableField& field, int table, std::string_view textIn, Fold fold,
                      int zeroRun) {
    std::string text = trimmed(textIn);
    // An empty text becomes a run of zeros, each worth a full block, so 12 zeros reach fields 10,
    // 20, ..., 120.
    if (text.empty()) text.assign(static_cast<std::size_t>(zeroRun), '0');
    std::int64_t sum = 0;
    int position = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        // Any non-digit refuses the whole key, including a sign or an inner space; only outer
        // spaces were trimmed away.
        if (c < '0' || c > '9') {
            throw Error("Ключ не вычислен: \"" + text + "\" содержит не только цифры (" +
                        testKeyTableName(table) + ")");
        }
        // A 0 picks the last field of its block: at position 2, digit 7 picks field 27 and 0 picks
        // 30.
        const int digit = c == '0' ? kKeyBlockWidth : c - '0';
        int number = position * kKeyBlockWidth + digit;
        // The width is subtracted only once. Position 19 with a 0 gives 200 -> 80, while an
        // unfolded 13th digit 1 gives 121, which the lookup refuses.
        if (fold == Fold::Reduce && number > kKeyTableWidth) number -= kKeyTableWidth;
        sum += field(table, number);
        ++position;
    }
    return sum;
}

}  // namespace

KeyTableField keyTablesIn(const fs::path& keyFolder, int keyVariant) {
    // The fields of each table's row, read on first use.
    auto rows = std::make_shared<std::map<int, std::vector<std::int64_t>>>();
    return [keyFolder, keyVariant, rows](int table, int number) -> std::int64_t {
        auto it = rows->find(table);
        if (it == rows->end()) {
            const std::string name = testKeyTableName(table);
            const auto file = findExisting(keyFolder, name + ".dbf");
            if (!file)
                throw Error("Не найдена ключевая таблица " + name + " в " + keyFolder.string());
            xbase::DbfTable t(file->string());
            t.setReadOnly(true);
            data::OpenForScope open(t);
            bool found = false;
            std::vector<std::int64_t> values(kKeyTableWidth + 1, 0);
            std::vector<bool> present(kKeyTableWidth + 1, false);
            for (t.first(); !t.eof(); t.next()) {
                // Only the first row of the variant counts; later rows with the same VIDKEY are
                // never reached.
                if (t.integer("VIDKEY") != keyVariant) continue;
                for (int n = 1; n <= kKeyTableWidth; ++n) {
                    const std::string f = "Nm" + std::to_string(n);
                    if (!t.hasField(f)) continue;
                    // A null field counts as 0, while a field the table lacks is refused below.
                    values[n] = t.isNull(f) ? 0 : t.integer(f);
                    present[n] = true;
                }
                found = true;
                break;
            }
            if (!found) {
                throw Error("В ключевой таблице " + name + " нет варианта ключа " +
                            std::to_string(keyVariant));
            }
            for (int n = 1; n <= kKeyTableWidth; ++n) {
                if (!present[n]) values[n] = INT64_MIN;  // marks a field the table lacks
            }
            it = rows->emplace(table, std::move(values)).first;
        }
        // Field 0, a field beyond the width and a field the table lacks all give the same error.
        if (number < 1 || number > kKeyTableWidth || it->second[number] == INT64_MIN) {
            throw Error("В ключевой таблице " + testKeyTableName(table) + " нет поля Nm" +
                        std::to_string(number));
        }
        return it->second[number];
    };
}

std::int32_t ComputeTestKey(const TestKeyInput& in, const KeyTableField& rawField) {
    // The wrapper puts the range rule in front of any supplied KeyTableField, so that function
    // never sees a number outside 1..120.
    const KeyTableField field = [&rawField](int table, int number) {
        if (number < 1 || number > kKeyTableWidth) {
            throw Error("В ключевой таблице " + testKeyTableName(table) + " нет поля Nm" +
                        std::to_string(number));
        }
        return rawField(table, number);
    };
    if (in.workDate.isNull()) throw Error("Ключ не вычислен: не задана рабочая дата");
    const std::int64_t month = field(1, in.workDate.month());
    const std::int64_t day = field(2, in.workDate.day());
    // A document number above 120 is capped to field 120; 0 or a negative number reaches no field
    // and throws.
    const std::int64_t number =
        field(3, static_cast<int>(std::min<std::int64_t>(in.docNumber, kKeyTableWidth)));
    // Integer division drops the kopecks (100099 -> 1000) and the sign is dropped next. The digit
    // string is never empty, so the zero run of 1 goes unused.
    const std::int64_t rubles = in.amount.kopecks() / 100;
    const std::int64_t amount =
        digitSum(field, 4, std::to_string(rubles < 0 ? -rubles : rubles), Fold::Keep, 1);
    // The unsigned sum wraps modulo 2^32, and the final cast turns it into the signed result.
    std::uint32_t sum = static_cast<std::uint32_t>(month) + static_cast<std::uint32_t>(day) +
                        static_cast<std::uint32_t>(number) + static_cast<std::uint32_t>(amount);
    const bool allZero = month == 0 && day == 0 && number == 0 && amount == 0;
    const struct {
        int table;
        const std::string& text;
        Fold fold;
        int zeroRun;
    } texts[] = {
        {5, in.nschPol, Fold::Reduce, kAccountZeroRun},
        {6, in.mfoPol, Fold::Reduce, kAccountZeroRun},
        {7, in.ksrPol, Fold::Reduce, kAccountZeroRun},
        {8, in.nschPl, Fold::Reduce, kAccountZeroRun},
        {9, in.mfoPl, Fold::Keep, kAccountZeroRun},
        {10, in.ksrPl, Fold::Reduce, kAccountZeroRun},
        {11, in.innPol, Fold::Keep, kInnZeroRun},
        {12, in.innPl, Fold::Keep, kInnZeroRun},
    };
    for (const auto& t : texts) {
        sum += static_cast<std::uint32_t>(digitSum(field, t.table, t.text, t.fold, t.zeroRun));
    }
    // The eight texts were summed already, so a bad requisite throws even when the key would be 0;
    // the client code is parsed only after this return.
    if (allZero) return 0;
    const std::optional<std::int32_t> code = parseDelphiInteger(trimmed(in.clientCode));
    if (!code) throw Error("Ключ не вычислен: код абонента \"" + in.clientCode + "\" не число");
    sum += static_cast<std::uint32_t>(*code);
    return static_cast<std::int32_t>(sum);
}

std::int32_t ComputeTestKey(const TestKeyInput& in, const fs::path& keyFolder, int keyVariant) {
    return ComputeTestKey(in, keyTablesIn(keyFolder, keyVariant));
}

}  // namespace lv::exchange
