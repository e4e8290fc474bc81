/*
 * Implements the shared helpers. DOS detection counts bytes before and after translating from code
 * page 866 to 1251. The accessors read a dataset or an ini file and turn any Error into 0.
 * CharFrequencies::count must run before isDosText, which only sums the tables that count filled.
 */
#include "core/text/text_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"

namespace lv::core {

namespace {

// The Windows codes of the capitals О, Т and Е.
constexpr unsigned char kDecisive[] = {206, 210, 197};

}  // namespace

void CharFrequencies::count(std::string_view bytes) {
    raw_.fill(0);
    translated_.fill(0);
    // windows is indexed at the same positions as bytes, so the translation must keep one byte per
    // byte.
    const std::string windows = cp866ToCp1251(bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ++raw_[static_cast<unsigned char>(bytes[i])];
        ++translated_[static_cast<unsigned char>(windows[i])];
    }
}

bool CharFrequencies::isDosText() const {
    int raw = 0;
    int translated = 0;
    for (unsigned char b : kDecisive) {
        raw += raw_[b];
        translated += translated_[b];
    }
    return raw < translated;
}

bool IsDosText(std::string_view bytes) {
    CharFrequencies f;
    f.count(bytes);
    return f.isDosText();
}

std::string ConvertOemAnsi(std::string_view src, bool toOem) {
    // Towards Windows the bytes go straight through; towards DOS the two letters are replaced on a
    // copy first, so the 866 conversion receives Latin letters.
    if (!toOem) return cp866ToCp1251(src);
    std::string copy(src);
    for (char& c : copy) {
        if (static_cast<unsigned char>(c) == 0xB2) c = 'I';
        if (static_cast<unsigned char>(c) == 0xB3) c = 'i';
    }
    return cp1251ToCp866(copy);
}

double RoundToScale(int scale, double value) {
    double whole = 0;
    // Only the fraction is scaled. For -2.125, whole is -2 and fraction is -0.125, which scales to
    // -12.5: digits -12 with rest -0.5, so digits becomes -13 and the result is -2.13.
    const double fraction = std::modf(value, &whole);
    double digits = 0;
    const double rest = std::modf(fraction * scale, &digits);
    if (rest >= 0.5) digits += 1;
    if (rest <= -0.5) digits -= 1;
    return whole + digits / scale;
}

std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view repl) {
    if (find.empty()) return std::string(s);
    std::string out;
    std::size_t from = 0;
    // Each search starts at from, past the last match, so replacing "a" by "aa" in "aaa" gives six
    // letters instead of looping.
    for (std::size_t at = s.find(find); at != std::string_view::npos; at = s.find(find, from)) {
        out.append(s.substr(from, at - from));
        out.append(repl);
        from = at + find.size();
    }
    out.append(s.substr(from));
    return out;
}

std::string RepeatChar(char32_t ch, int count) {
    std::string out;
    std::string one;
    appendUtf8(one, ch);
    for (int i = 0; i < count; ++i) out += one;
    return out;
}

std::string PadRightWith(char32_t ch, std::string_view s, int len) {
    const auto have = static_cast<long long>(utf8Length(s));
    std::string out(s);
    if (have < len) out += RepeatChar(ch, static_cast<int>(len - have));
    return out;
}

std::string PadRight(std::string_view s, int len) {
    return PadRightWith(U' ', s, len);
}

void SetColumnVisible(GridColumns& grid, std::string_view fieldName, bool visible) {
    const std::string wanted = upperUtf8(fieldName);
    for (int i = 0; i < grid.columnCount(); ++i) {
        const std::string field = grid.columnFieldName(i);
        // Every matching column is changed, not only the first.
        if (!field.empty() && upperUtf8(field) == wanted) grid.setColumnVisible(i, visible);
    }
}

int GetLastBankUpdateNumber(data::Dataset& bank) {
    const bool wasOpen = bank.isOpen();
    std::int64_t last = 0;
    // Any Error during opening, the field lookup or the scan discards what was read and gives 0.
    try {
        if (!wasOpen) bank.open();
        const int noizm = bank.requireField("NOIZM");
        for (bank.first(); !bank.eof(); bank.next()) {
            last = std::max(last, bank.value(noizm).asInteger());
        }
    } catch (const Error&) {
        last = 0;
    }
    try {
        // Only a table this call opened is closed, and only while it is still open.
        if (!wasOpen && bank.isOpen()) bank.close();
    } catch (const Error&) {
        // Nothing was changed; the number is what matters.
    }
    // Negative values never win because last starts at 0; larger ones are clamped into int.
    return static_cast<int>(std::clamp<std::int64_t>(last, 0, INT32_MAX));
}

int GetTypeKey(const std::filesystem::path& mainIni) {
    IniFile ini;
    try {
        ini.load(mainIni);
    } catch (const Error&) {
        return 0;
    }
    return ini.readInteger("Config", "TypeKey", 0);
}

std::string FourPartVersion(std::string_view text) {
    text = trimLeft(text, Blanks::SpaceTab);
    std::string fragments[4] = {"0", "0", "0", "0"};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t end = pos;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == pos) {
            if (i == 0) return {};
            break;
        }
        fragments[i] = std::string(text.substr(pos, end - pos));
        if (end >= text.size() || text[end] != '.') break;
        pos = end + 1;
    }
    return fragments[0] + "." + fragments[1] + "." + fragments[2] + "." + fragments[3];
}

}  // namespace lv::core
