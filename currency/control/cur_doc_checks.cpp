/*
 * Checks the currency dialogs' fields on save against a static table keyed by dialog and page, and
 * computes amounts in fixed point with four decimals. A double enters fixed point by printing it
 * with std::to_chars and parsing that text in curParseDecimal. Products and quotients are formed
 * in __int128, rounded by curDivideHalfEven, and brought back to int64 by curNarrow, which throws
 * on overflow. RunCurChecks walks a table in order through curFails and stops at the first
 * failure. The Calc functions read the current row with CurFixed::of and write results back as
 * doubles through curSetFixed.
 */
#include "currency/control/cur_doc_checks.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/documents/document_amount.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::currency {

namespace {

// __extension__ keeps pedantic builds from warning about the GCC/Clang __int128 type.
__extension__ typedef __int128 Wide;  // products of two amounts in units of 0.0001

// a / b rounded to the nearest whole number, halves to even (b > 0 or b < 0).
Wide curDivideHalfEven(Wide a, Wide b) {
    // Negating both operands keeps the quotient's sign and leaves a positive divisor for the floor
    // step.
    if (b < 0) {
        a = -a;
        b = -b;
    }
    Wide q = a / b;
    Wide r = a % b;
    // Built-in division truncates toward zero, so a negative dividend leaves r < 0. For a=-5, b=2
    // this gives q=-2, r=-1, which becomes q=-3, r=1, so that 0 <= r < b always holds afterwards.
    if (r < 0) {  // floor division
        q -= 1;
        r += b;
    }
    const Wide twice = 2 * r;
    // Rounds up above one half, and at exactly one half only when q is odd. For 5/2, q=2 stays 2;
    // for 7/2, q=3 becomes 4; for -5/2, q=-3 becomes -2.
    if (twice > b || (twice == b && (q % 2 != 0))) q += 1;
    return q;
}

// Every fixed-point result passes through here, so a value outside int64 throws instead of
// wrapping.
std::int64_t curNarrow(Wide w) {
    if (w > static_cast<Wide>(INT64_MAX) || w < static_cast<Wide>(INT64_MIN))
        throw Error("Переполнение при вычислении суммы");
    return static_cast<std::int64_t>(w);
}

// Parses the shortest decimal form of a double ("1.25", "1e-05", "-3") into units of 0.0001,
// rounding half to even at the fourth decimal.
CurFixed curParseDecimal(std::string_view s) {
    // For "1.25", the digits are 125 and the exponent is -2, so shift=2 and units=12500. For
    // "1e-05", the exponent is -5, so shift=-1 and 1/10 rounds to 0 units.
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int exponent = 0;
    if (const auto e = s.find_first_of("eE"); e != std::string_view::npos) {
        // std::atoi also accepts the '+' that to_chars writes, as in "1e+20".
        exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
        s = s.substr(0, e);
    }
    std::string digits;
    for (const char c : s)
        if (c != '.') digits += c;
    if (const auto dot = s.find('.'); dot != std::string_view::npos)
        exponent -= static_cast<int>(s.size() - dot - 1);
    // value = digits x 10^exponent; units = value x 10^4
    Wide mantissa = 0;
    for (const char c : digits) {
        // Stops adding digits once the mantissa passes 2^100, well before a further x10 could
        // overflow the 127-bit range.
        if (mantissa > static_cast<Wide>(1) << 100) throw Error("Слишком большое число");
        mantissa = mantissa * 10 + (c - '0');
    }
    int shift = exponent + 4;
    Wide units;
    if (shift >= 0) {
        if (shift > 20) throw Error("Слишком большое число");
        units = mantissa;
        while (shift-- > 0) units *= 10;
    } else {
        // The shortest form of a double has at most 17 significant digits, so a divisor above
        // 10^30 always rounds the value to zero units.
        if (shift < -30) return {};
        Wide divisor = 1;
        while (shift++ < 0) divisor *= 10;
        units = curDivideHalfEven(mantissa, divisor);
    }
    return {curNarrow(negative ? -units : units)};
}

// Returned for unlisted dialog/page pairs. It has static lifetime, so the returned reference stays
// valid.
const std::vector<CurCheck> kCurNoChecks;

const CurCheck kCurEdNo{CurCheckKind::NotAboveZero, "EDNo", "Недопустимый № документа !"};
const CurCheck kCurEdDate{CurCheckKind::Empty, "EDDate", "Недопустимая дата документа !"};
const CurCheck kCurSrok{CurCheckKind::Empty, "Srok", "Недопустимый срок действия документа !"};

// Each vector's order is the order RunCurChecks tries its checks. On tsCurSell, for example, an
// EDNo of 0 is reported before an empty EDDate or Srok.
const std::map<std::pair<std::string, std::string>, std::vector<CurCheck>, std::less<>>&
curCheckTables() {
    static const std::map<std::pair<std::string, std::string>, std::vector<CurCheck>, std::less<>>
        tables = {
            {{"TfrmCurDemand", "tsCurControl"}, {kCurEdNo, kCurEdDate}},
            {{"TfrmCurDemand", "tsCurClose"},
             {kCurEdNo,
              kCurEdDate,
              {CurCheckKind::Empty, "Reason", "Недопустимая причина закрытия!"}}},
            {{"TfrmCurDemand", "tsCurPerevod"},
             {kCurEdNo,
              kCurEdDate,
              {CurCheckKind::Empty, "BankName", "Недопустимое название банка!"}}},
            {{"TfrmCurZajav", "tsCurSell"},
             {kCurEdNo,
              kCurEdDate,
              kCurSrok,
              {CurCheckKind::NotAboveZero, "SumSell", "Недопустимая сумма продажи!"},
              {CurCheckKind::NotLength, "AccBuy", "Недопустимый счет для зачисления!", 20},
              {CurCheckKind::NotLength, "BikBankBuy", "Недопустимый БИК банка для зачисления!", 9},
              {CurCheckKind::NotLength, "CorAccBankBuy",
               "Недопустимый корсчет банка для зачисления!", 20}}},
            {{"TfrmCurZajav", "tsCurBuy"},
             {kCurEdNo,
              kCurEdDate,
              kCurSrok,
              {CurCheckKind::NotAboveZero, "SumBuy", "Недопустимая сумма покупки!"},
              {CurCheckKind::NotAboveZero, "Kurs", "Недопустимый курс покупки !"},
              {CurCheckKind::NotAboveZero, "SumSell", "Недопустимая сумма рублевого покрытия!"}}},
            {{"TfrmCurZajav", "tsCurConvert"},
             {kCurEdNo,
              kCurEdDate,
              kCurSrok,
              {CurCheckKind::NotAboveZeroReal, "Kurs", "Недопустимый курс конвертации!"},
              {CurCheckKind::NotLength, "AccSell", "Недопустимый счет продажи!", 20},
              {CurCheckKind::NotAboveZero, "SumSell", "Недопустимая сумма продажи!"},
              {CurCheckKind::NotLength, "AccBuy", "Недопустимый счет для зачисления!", 20},
              {CurCheckKind::NotAboveZero, "SumBuy", "Недопустимая сумма для зачисления!"}}},
            {{"TfrmCurOper", ""}, {kCurEdDate}},
            {{"TfrmCurCheckDoc", ""}, {kCurEdDate}},
            {{"TfrmCurRFPost", ""}, {kCurEdDate}},
            {{"TfrmCurInterOper", ""},
             {{CurCheckKind::Empty, "DateFrom", "Недопустимая дата документа !"}}},
            {{"TfrmCurRasp", ""},
             {kCurEdNo, kCurEdDate, {CurCheckKind::SaleOrderSum, "SumAll", "Ошибка суммы!"}}},
        };
    return tables;
}

bool curIsEmpty(const data::Value& v) {
    // Text made only of blanks is not empty here; only the null value and "" count.
    return v.isNull() || (v.kind() == data::Value::Kind::Text && v.asText().empty());
}

bool curFails(const data::Dataset& packet, const CurCheck& c) {
    switch (c.kind) {
        case CurCheckKind::NotAboveZero:
            // 0.5 rounds to 0 (halves to even) and fails, while 1.5 rounds to 2 and passes.
            return CurFixed::of(packet, c.field).rounded() <= 0;
        case CurCheckKind::NotAboveZeroReal:
            // Compares the unrounded units, so a rate of 0.0001 passes where NotAboveZero would
            // fail.
            return CurFixed::of(packet, c.field).units <= 0;
        case CurCheckKind::Empty:
            return curIsEmpty(packet.value(c.field));
        case CurCheckKind::NotLength:
            // Counts UTF-8 characters, not bytes, so each Cyrillic letter counts as one.
            return utf8Length(trimmed(packet.text(c.field))) != static_cast<std::size_t>(c.length);
        case CurCheckKind::SaleOrderSum:
            // The comparison is exact in units of 0.0001; there is no tolerance.
            return CurFixed::of(packet, "SumAll") - CurFixed::of(packet, "SumInside") !=
                   CurFixed::of(packet, "SumOst");
    }
    // Reached only for a CurCheckKind value that no case of the switch names.
    return false;
}

void curSetFixed(data::Dataset& packet, std::string_view field, CurFixed v) {
    // Stores units / 10000 as a double, so 12500 units are written as 1.25.
    packet.setValue(field, data::Value::floating(v.toDouble()));
}

}  // namespace

CurFixed CurFixed::fromDouble(double d) {
    // NaN and infinities are refused before to_chars. 64 bytes is enough for any shortest double
    // form.
    if (!std::isfinite(d)) throw Error("Недопустимое число");
    char buf[64];
    // With no format argument, to_chars writes the shortest text that reads back as the same
    // double, so 0.1 prints as "0.1" and becomes 1000 units.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return curParseDecimal(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

CurFixed CurFixed::of(const data::Dataset& ds, std::string_view field) {
    const data::Value v = ds.value(field);
    if (v.isNull()) return {};
    switch (v.kind()) {
        case data::Value::Kind::Integer:
            // An integer is scaled to units through the wide type; curNarrow throws if the result
            // leaves int64.
            return {curNarrow(static_cast<Wide>(v.asInteger()) * 10000)};
        case data::Value::Kind::Text: {
            const std::string t = trimmed(v.asText());
            if (t.empty()) return {};
            double d = 0;
            // The whole trimmed text must parse as a number. Text then goes through fromDouble, so
            // "0.1" and a double field holding 0.1 give the same units.
            const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
            if (r.ec != std::errc() || r.ptr != t.data() + t.size())
                throw Error("'" + t + "' is not a valid floating point value");
            return fromDouble(d);
        }
        default:
            return fromDouble(v.asDouble());
    }
}

std::int64_t CurFixed::rounded() const {
    // Divides by 10000 with halves to even: 25000 units (2.5) give 2, and 35000 units give 4.
    return curNarrow(curDivideHalfEven(units, 10000));
}

CurFixed operator-(CurFixed a, CurFixed b) {
    return {curNarrow(static_cast<Wide>(a.units) - b.units)};
}

CurFixed curMultiply(CurFixed a, CurFixed b) {
    // The raw product is in units of 10^-8 and is rescaled by 10000. For 1.5 x 2.0001: 15000 x
    // 20001 = 300015000, and 300015000 / 10000 = 30001.5, which rounds to 30002 (3.0002).
    return {curNarrow(curDivideHalfEven(static_cast<Wide>(a.units) * b.units, 10000))};
}

CurFixed curDivide(CurFixed a, CurFixed b) {
    if (b.units == 0) throw Error("Деление на ноль");
    // The dividend is scaled up first so the quotient lands in units. For 1 / 3: 10000 x 10000 /
    // 30000 = 3333.33, which rounds to 3333 (0.3333).
    return {curNarrow(curDivideHalfEven(static_cast<Wide>(a.units) * 10000, b.units))};
}

const std::vector<CurCheck>& curDocChecks(std::string_view dialog, std::string_view page) {
    const auto& tables = curCheckTables();
    // Builds a pair of owning strings for the lookup, so the string_view arguments need to live
    // only for this call.
    const auto it = tables.find(std::pair<std::string, std::string>(dialog, page));
    return it == tables.end() ? kCurNoChecks : it->second;
}

std::optional<CurCheckFailure> RunCurChecks(const data::Dataset& packet,
                                            const std::vector<CurCheck>& checks) {
    // Exceptions from CurFixed::of, such as field text that is not a number, propagate out of here
    // instead of counting as a failure.
    for (const CurCheck& c : checks)
        if (curFails(packet, c)) return CurCheckFailure{c.message, c.field};
    return std::nullopt;
}

void CalcCurPurchaseCover(data::Dataset& packet) {
    curSetFixed(packet, "SumSell",
                curMultiply(CurFixed::of(packet, "SumBuy"), CurFixed::of(packet, "Kurs")));
}

void CalcCurConversion(data::Dataset& packet, std::string_view currencySold) {
    const CurFixed rate = CurFixed::of(packet, "Kurs");
    // Returns before reading SumSell, so curDivide is never called with a zero rate. Any currency
    // other than EUR or USD also leaves SumBuy untouched.
    if (rate.units == 0) return;
    const CurFixed sold = CurFixed::of(packet, "SumSell");
    if (currencySold == "EUR")
        curSetFixed(packet, "SumBuy", curMultiply(sold, rate));
    else if (currencySold == "USD")
        curSetFixed(packet, "SumBuy", curDivide(sold, rate));
}

void CalcCurSaleOrderAll(data::Dataset& packet) {
    // Copies the value as it is, null included, with no fixed-point rounding.
    packet.setValue("SumInside", packet.value("SumAll"));
}

void CalcCurSaleOrderInside(data::Dataset& packet) {
    curSetFixed(packet, "SumOst",
                CurFixed::of(packet, "SumAll") - CurFixed::of(packet, "SumInside"));
}

const std::vector<CurCurrency>& curCurrencies() {
    // Kept in order of numeric code. curCurrencyByCode scans it linearly and returns a pointer
    // into this static vector, or nullptr for an unknown code.
    static const std::vector<CurCurrency> table = {
        {124, "CAD", "Канадский доллар"},
        {810, "RUB", "Российский рубль"},
        {826, "GBR", "Английский фунт стерлингов"},
        {840, "USD", "Доллар США"},
        {978, "EUR", "Евро"},
    };
    return table;
}

const CurCurrency* curCurrencyByCode(int code) {
    for (const CurCurrency& c : curCurrencies())
        if (c.code == code) return &c;
    return nullptr;
}

std::string PadCurPeriod(std::string_view text) {
    const std::string t = trimmed(text);
    // When nothing is padded, the original untrimmed text is returned. " 7 " becomes "0007", while
    // "2026", "12a" and "-1" stay as given.
    if (t.empty() || t.size() >= 4) return std::string(text);
    for (const char c : t)
        if (c < '0' || c > '9') return std::string(text);
    return std::string(4 - t.size(), '0') + t;
}

bool CurAccountLengthOk(std::string_view account) {
    return utf8Length(trimmed(account)) == 20;
}

bool IsCurAmountField(std::string_view field) {
    // Matched case-insensitively by equalNoCase, so "summa" counts as an amount field too.
    static constexpr const char* kAmounts[] = {
        "SumSell",    "SumBuy", "SumAll",   "SumInside",  "SumOblig",    "SumOst",    "Summa",
        "ContrSumma", "SummaR", "SummaCur", "SummaObesp", "TranshSumma", "SummaDolg", "SummaProc"};
    for (const char* a : kAmounts)
        if (equalNoCase(a, field)) return true;
    return false;
}

bool CurAmountTextTooWide(std::string_view text) {
    const core::TypedAmount t = core::JudgeTypedAmount(text);
    if (t.verdict == core::AmountVerdict::TooLarge) return true;
    // A negative amount is judged again without its first character after trimming, so
    // "-1000000000000" counts as too wide just as its positive form would.
    if (t.verdict != core::AmountVerdict::Negative) return false;
    // A negative amount: judged by its width alone.
    const std::string_view s = trim(text, Blanks::Whitespace);
    return core::JudgeTypedAmount(s.substr(1)).verdict == core::AmountVerdict::TooLarge;
}

bool CurAmountTooWide(const data::Dataset& ds, std::string_view field) {
    // The null check comes before asDouble, and fields outside the amount list are never judged.
    return IsCurAmountField(field) && !ds.isNull(field) &&
           core::AmountTooWide(Money::fromDouble(ds.value(field).asDouble()));
}

std::optional<std::string> CurTooWideAmount(const data::Dataset& ds) {
    // Fields are tried in fieldDefs order, so the first too-wide field in that order is the one
    // named.
    for (const data::FieldDef& f : ds.fieldDefs())
        if (CurAmountTooWide(ds, f.name)) return f.name;
    return std::nullopt;
}

std::optional<std::string> CurTooWideAmountInRows(data::Dataset& ds) {
    // A closed or empty dataset is reported as having no too-wide amount, without moving the
    // cursor.
    if (!ds.isOpen() || ds.isEmpty()) return std::nullopt;
    // The early return from inside the loop still leaves the cursor where ReadAside found it.
    data::ReadAside aside(ds);
    for (ds.first(); !ds.eof(); ds.next())
        if (std::optional<std::string> field = CurTooWideAmount(ds)) return field;
    return std::nullopt;
}

}  // namespace lv::currency
