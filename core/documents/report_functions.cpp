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

// The currency codes CURPROPIS and KURSRUBPROPIS frame, by number and by letters: the text after
// the amount, the currency's name after the words, and the unit a rate is given for.
struct CurrencyFrame {
    const char* number;
    const char* letters;
    const char* after;
    const char* name;
    const char* rateUnit;  // null: KURSRUBPROPIS gives the words alone
};
constexpr CurrencyFrame kFrames[] = {
    {"124", "CAD", " CAD (", "канадских долларов)", "рублей за 1 канадский доллар)"},
    {"810", "RUB", " руб (", "руб)", nullptr},
    {"826", "GBR", " GBR (", "английских фунтов стерлингов)",
     "рублей за 1 английский фунт стерлингов)"},
    {"840", "USD", " USD (", "долларов США)", "рублей за 1 доллар США)"},
    {"978", "EUR", " EUR (", "евро)", "рублей за 1 евро)"},
};

const CurrencyFrame* currencyFrame(std::string_view currencyCode) {
    const std::string code = upperUtf8(trim(currencyCode, Blanks::Whitespace));
    for (const auto& f : kFrames)
        if (code == f.number || code == f.letters) return &f;
    return nullptr;
}

// Ten-thousandths to hundredths, half away from zero.
std::int64_t rateToKopecks(std::int64_t rate) {
    return rate >= 0 ? (rate + 50) / 100 : -((-rate + 50) / 100);
}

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

std::string FormatFixed(std::int64_t units, int scale, char decimalSeparator) {
    std::int64_t divisor = 1;
    for (int i = 0; i < scale; ++i) divisor *= 10;
    const bool negative = units < 0;
    // Magnitude without overflow for the most negative value.
    const auto magnitude =
        negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    const auto d = static_cast<std::uint64_t>(divisor);
    std::string s = (negative ? "-" : "") + std::to_string(magnitude / d);
    if (scale > 0) {
        std::string frac = std::to_string(magnitude % d);
        s += decimalSeparator;
        s += std::string(static_cast<std::size_t>(scale) - frac.size(), '0') + frac;
    }
    return s;
}

std::string CurPropis(Money amount, std::string_view currencyCode, char decimalSeparator) {
    if (amount.kopecks() == 0) return {};
    std::string result = CurrencyInWord(amount);
    if (const CurrencyFrame* f = currencyFrame(currencyCode))
        result =
            FormatFixed(amount.kopecks(), 2, decimalSeparator) + f->after + result + ' ' + f->name;
    return replaceDots(std::move(result));
}

std::string KursConvertPropis(std::int64_t rate, char decimalSeparator) {
    if (rate == 0) return {};
    return "1 EUR равен " + FormatFixed(rate, 4, decimalSeparator) + " USD";
}

std::string KursRubPropis(std::int64_t rate, std::string_view currencyCode, char decimalSeparator) {
    if (rate == 0) return {};
    const std::int64_t kopecks = rateToKopecks(rate);
    const std::string words = CurrencyInWord(Money::fromKopecks(kopecks));
    const CurrencyFrame* f = currencyFrame(currencyCode);
    if (f == nullptr || f->rateUnit == nullptr) return words;
    return FormatFixed(kopecks, 2, decimalSeparator) + " руб (" + words + ' ' + f->rateUnit;
}

std::string UmoFloat(Money amount) {
    return FormatFixed(amount.kopecks(), 2, '-');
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

void registerReportFunctions(report::FunctionTable& table, BankLookup& banks,
                             char decimalSeparator) {
    using Args = std::span<const Value>;
    const auto amount = [](const Value& v) { return v.asMoney(); };
    const auto rate = [](const Value& v) { return v.asDecimal(4).units; };
    const char sep = decimalSeparator;
    table.add("RUBTOSTR", 1, 1, [amount](Args a) { return Value::text(RubToStr(amount(a[0]))); });
    table.add("NUMBERTOSTR", 1, 1,
              [](Args a) { return Value::text(ReportNumberToStr(a[0].asDouble())); });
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
    table.add("CURPROPIS", 2, 2, [amount, sep](Args a) {
        const std::string text = CurPropis(amount(a[0]), a[1].asText(), sep);
        return text.empty() ? Value() : Value::text(text);
    });
    table.add("KURSCONVERTPROPIS", 2, 2,
              [rate, sep](Args a) { return Value::text(KursConvertPropis(rate(a[0]), sep)); });
    table.add("KURSRUBPROPIS", 2, 2, [rate, sep](Args a) {
        return Value::text(KursRubPropis(rate(a[0]), a[1].asText(), sep));
    });
    table.add("UMOFLOAT", 1, 1, [amount](Args a) { return Value::text(UmoFloat(amount(a[0]))); });
}

}  // namespace lv::core
