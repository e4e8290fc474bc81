#include "core/text/amount_words.h"

#include <cmath>
#include <cstdio>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace lv::core {

namespace {

constexpr const char* kOnes[] = {"",      "один ",  "два ",  "три ",    "четыре ",
                                 "пять ", "шесть ", "семь ", "восемь ", "девять "};
constexpr const char* kTens[] = {
    "",           "десять ",     "двадцать ",  "тридцать ",    "сорок ",
    "пятьдесят ", "шестьдесят ", "семьдесят ", "восемьдесят ", "девяносто "};
constexpr const char* kTeens[] = {"",
                                  "одиннадцать ",
                                  "двенадцать ",
                                  "тринадцать ",
                                  "четырнадцать ",
                                  "пятнадцать ",
                                  "шестнадцать ",
                                  "семнадцать ",
                                  "восемнадцать ",
                                  "девятнадцать "};
constexpr const char* kHundreds[] = {"",           "сто ",      "двести ",   "триста ",
                                     "четыреста ", "пятьсот ",  "шестьсот ", "семьсот ",
                                     "восемьсот ", "девятьсот "};

struct Magnitude {
    std::uint64_t value;
    UnitForms forms;
    Gender gender;
};

const Magnitude& magnitude(int i) {
    static const Magnitude kMagnitudes[] = {
        {1'000'000'000'000ULL, {"триллионов ", "триллион ", "триллиона "}, Gender::Masculine},
        {1'000'000'000ULL, {"миллиардов ", "миллиард ", "миллиарда "}, Gender::Masculine},
        {1'000'000ULL, {"миллионов ", "миллион ", "миллиона "}, Gender::Masculine},
        {1'000ULL, {"тысяч ", "тысяча ", "тысячи "}, Gender::Feminine},
    };
    return kMagnitudes[i];
}

// The largest whole-number portion written in words.
constexpr double kWordsLimit = 1e18;

struct Split {
    bool negative = false;
    std::uint64_t whole = 0;
    int hundredths = 0;  // 0..99
};

// The whole-number portion (towards zero) and the fraction in hundredths, rounded to the nearest
// with halves to even; 100 hundredths carry into the whole-number portion.
Split splitValue(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= kWordsLimit) {
        throw Error("Сумма слишком велика для записи прописью");
    }
    Split s;
    s.negative = value < 0;
    const double a = std::fabs(value);
    const double whole = std::trunc(a);
    s.whole = static_cast<std::uint64_t>(whole);
    s.hundredths = static_cast<int>(std::nearbyint((a - whole) * 100.0));
    if (s.hundredths >= 100) {
        s.whole += 1;
        s.hundredths = 0;
    }
    if (s.whole == 0 && s.hundredths == 0) s.negative = false;
    return s;
}

Split splitMoney(Money amount) {
    Split s;
    const std::int64_t k = amount.kopecks();
    s.negative = k < 0;
    // Negating in unsigned arithmetic is defined for the smallest value too.
    const std::uint64_t a =
        s.negative ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
    s.whole = a / 100;
    s.hundredths = static_cast<int>(a % 100);
    return s;
}

std::string capitalized(std::string text) {
    if (text.empty()) return text;
    const std::size_t n = utf8::decode(text, 0).size;
    return upperUtf8(text.substr(0, n)) + text.substr(n);
}

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.2d", n);
    return buf;
}

const UnitForms kNoUnit{};
const UnitForms kRubles{"рублей", "рубль", "рубля"};

std::string rubText(const Split& s) {
    std::string text = NumberWords(s.whole, kRubles, Gender::Masculine);
    if (text.empty()) text = "ноль рублей";
    if (s.negative) text = "минус " + text;
    text += ' ' + twoDigits(s.hundredths) + " " + KopeckWord(s.hundredths);
    return capitalized(std::move(text));
}

std::string currencyText(const Split& s) {
    std::string text = NumberWords(s.whole, kNoUnit, Gender::Masculine) + " ";
    if (s.negative) text = "минус " + text;
    text += twoDigits(s.hundredths) + "/100";
    return capitalized(std::move(text));
}

}  // namespace

std::string NumberWords(std::uint64_t n, const UnitForms& unit, Gender gender) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const Magnitude& m = magnitude(i);
        const std::uint64_t k = n / m.value;
        if (k > 0) {
            out += NumberWords(k, m.forms, m.gender);
            n -= k * m.value;
        }
    }
    const std::uint64_t h = n / 100;
    if (h > 0) {
        out += kHundreds[h];
        n -= h * 100;
    }
    const std::uint64_t t = n / 10;
    if (t > 0) {
        n -= t * 10;
        if (t == 1 && n > 0) {
            out += kTeens[n];
            n = 0;
        } else {
            out += kTens[t];
        }
    }
    switch (n) {
        case 1:
            out += gender == Gender::Feminine ? "одна " : "один ";
            out += unit.one;
            break;
        case 2:
            out += gender == Gender::Feminine ? "две " : "два ";
            out += unit.few;
            break;
        case 3:
        case 4:
            out += kOnes[n];
            out += unit.few;
            break;
        case 0:
            if (!out.empty()) out += unit.many;
            break;
        default:
            out += kOnes[n];
            out += unit.many;
            break;
    }
    return out;
}

std::string NumberToStr(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= kWordsLimit) {
        throw Error("Число слишком велико для записи прописью");
    }
    const double whole = std::trunc(std::fabs(value));
    const std::string words =
        NumberWords(static_cast<std::uint64_t>(whole), kNoUnit, Gender::Masculine);
    return value < 0 && !words.empty() ? "минус " + words : words;
}

std::string KopeckWord(int kopecks) {
    if (kopecks / 10 % 10 == 1) return "копеек";
    switch (kopecks % 10) {
        case 1:
            return "копейка";
        case 2:
        case 3:
        case 4:
            return "копейки";
        default:
            return "копеек";
    }
}

std::string RubToStr(double value) {
    return rubText(splitValue(value));
}

std::string RubToStr(Money amount) {
    return rubText(splitMoney(amount));
}

std::string CurrencyInWord(double value) {
    return currencyText(splitValue(value));
}

std::string CurrencyInWord(Money amount) {
    return currencyText(splitMoney(amount));
}

}  // namespace lv::core
