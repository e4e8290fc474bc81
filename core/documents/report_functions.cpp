#include "core/documents/report_functions.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "core/documents/dataset_search.h"
#include "core/text/amount_words.h"
#include "core/text/field_pieces.h"
#include "platform/base/text.h"

namespace lv::core {

using data::Value;

std::optional<BankEntry> DatasetBankLookup::findBank(std::string_view bic) {
    data::OpenForScope open(bank_);
    data::ReadAside aside(bank_);
    bank_.first();
    if (!SearchRecord(bank_, "MFOPL", Value::text(std::string(bic)), 0)) return std::nullopt;
    return BankEntry{bank_.text("BANKPL"), bank_.text("BANKPL1"), bank_.text("GORPL"),
                     bank_.text("REGIONPL"), bank_.text("KSRPL")};
}

namespace {

std::string firstUpper(const std::string& s) {
    const auto first = utf8Prefix(s, 1);
    return upperUtf8(first) + s.substr(first.size());
}

std::string formatAmount(double amount) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", amount);
    return buf;
}

// The currency codes CURPROPIS frames, by number and by letters: the text after the amount and
// the currency's name after the words.
struct CurrencyFrame {
    const char* number;
    const char* letters;
    const char* after;
    const char* name;
};
constexpr CurrencyFrame kFrames[] = {
    {"124", "CAD", " CAD (", "канадских долларов)"},
    {"810", "RUB", " руб (", "руб)"},
    {"826", "GBR", " GBR (", "английских фунтов стерлингов)"},
    {"840", "USD", " USD (", "долларов США)"},
    {"978", "EUR", " EUR (", "евро)"},
};

std::string replaceDots(std::string s) {
    for (char& c : s)
        if (c == '.') c = '-';
    return s;
}

}  // namespace

std::string ReportNumberToStr(double value) {
    return firstUpper(lowerUtf8(NumberToStr(value)));
}

std::string KodPltToStr(const Value& code) {
    std::int64_t n = 0;
    switch (code.kind()) {
        case Value::Kind::Integer:
        case Value::Kind::Decimal:
        case Value::Kind::Float:
            n = static_cast<std::int64_t>(code.asDouble());
            break;
        case Value::Kind::Text: {
            const std::string text = code.asText();
            const auto t = trim(text, Blanks::Whitespace);
            const char* end = t.data() + t.size();
            const auto [p, ec] = std::from_chars(t.data() + (!t.empty() && t[0] == '+'), end, n);
            if (t.empty() || ec != std::errc() || p != end) return {};
            break;
        }
        default:
            return {};
    }
    switch (n) {
        case 1:
            return "почтой";
        case 2:
            return "телеграфом";
        case 3:
            return "электронно";
        default:
            return {};
    }
}

std::string CurPropis(double amount, std::string_view currencyCode) {
    if (amount == 0) return {};
    std::string result = CurrencyInWord(amount);
    const std::string code = upperUtf8(trim(currencyCode, Blanks::Whitespace));
    for (const auto& f : kFrames)
        if (code == f.number || code == f.letters) {
            result = formatAmount(amount) + f.after + result + ' ' + f.name;
            break;
        }
    return replaceDots(std::move(result));
}

std::string BankName(BankLookup& banks, std::string_view bic) {
    const auto b = banks.findBank(bic);
    if (!b) return kBankNotInDirectory;
    return std::string(trim(b->name1)) + std::string(trimRight(b->name2));
}

std::string BankAdres(BankLookup& banks, std::string_view bic) {
    const auto b = banks.findBank(bic);
    if (!b) return {};
    const std::string city(trim(b->city)), region(trim(b->region));
    return city + (!city.empty() && !region.empty() ? ", " : "") + region;
}

std::string BankKorSchet(BankLookup& banks, std::string_view bic) {
    const auto b = banks.findBank(bic);
    return b ? std::string(trim(b->correspondent)) : std::string();
}

void registerReportFunctions(report::FunctionTable& table, BankLookup& banks) {
    using Args = std::span<const Value>;
    const auto amount = [](const Value& v) { return v.asDouble(); };
    table.add("RUBTOSTR", 1, 1, [amount](Args a) { return Value::text(RubToStr(amount(a[0]))); });
    table.add("NUMBERTOSTR", 1, 1,
              [amount](Args a) { return Value::text(ReportNumberToStr(amount(a[0]))); });
    table.add("KODPLTOSTR", 1, 1, [](Args a) { return Value::text(KodPltToStr(a[0])); });
    table.add("BANKNAME", 1, 1,
              [&banks](Args a) { return Value::text(BankName(banks, a[0].asText())); });
    table.add("BANKADRES", 1, 1,
              [&banks](Args a) { return Value::text(BankAdres(banks, a[0].asText())); });
    table.add("BANKKORSCHET", 1, 1,
              [&banks](Args a) { return Value::text(BankKorSchet(banks, a[0].asText())); });
    table.add("CURRENCYINWORD", 1, 1,
              [amount](Args a) { return Value::text(CurrencyInWord(amount(a[0]))); });
    // JOINPIECES(width, piece1, piece2, ...): a text split into fields of that width, joined
    // as the program reads it.
    table.add("JOINPIECES", 2, 9, [](Args a) {
        const auto width =
            static_cast<std::size_t>(std::clamp<std::int64_t>(a[0].asInteger(), 0, 4096));
        std::vector<std::string> pieces;
        for (std::size_t i = 1; i < a.size(); ++i) pieces.push_back(a[i].asText());
        const std::vector<std::size_t> widths(pieces.size(), width);
        return Value::text(JoinPieces(pieces, widths));
    });
    table.add("CURPROPIS", 2, 2,
              [amount](Args a) { return Value::text(CurPropis(amount(a[0]), a[1].asText())); });
}

}  // namespace lv::core
