#include "rubdocs/exchange1c/exchange1c_write.h"

#include <array>

#include "platform/base/codepage.h"

namespace lv::rubdocs::ex1c {

// UTF-8 text in Windows-1251 as fromUtf8 converts it; the Cyrillic letters, nearly all of a
// section that is not ASCII, through a table of their two-byte forms. A character never takes
// more bytes in Windows-1251 than in UTF-8: utf8.size() bytes of room are enough.
void writeInCp1251(char*& to, std::string_view utf8) {
    static const std::array<char, 128> kCyrillic = [] {
        std::array<char, 128> t{};
        for (char32_t i = 0; i < 128; ++i) {
            t[i] = static_cast<char>(byteOf(0x400 + i, CodePage::Cp1251));
        }
        return t;
    }();
    const char* from = utf8.data();
    const char* const stop = from + utf8.size();
    while (from < stop) {
        const auto lead = static_cast<unsigned char>(*from);
        if (lead < 0x80) {
            *to++ = *from++;
            continue;
        }
        if ((lead == 0xD0 || lead == 0xD1) && from + 1 < stop &&
            (static_cast<unsigned char>(from[1]) & 0xC0) == 0x80) {
            *to++ = kCyrillic[static_cast<std::size_t>(
                (lead - 0xD0) * 64 + (static_cast<unsigned char>(from[1]) & 0x3F))];
            from += 2;
            continue;
        }
        const char* next = from + 1;
        while (next < stop && (static_cast<unsigned char>(*next) & 0xC0) == 0x80) ++next;
        const std::string other = fromUtf8(
            std::string_view(from, static_cast<std::size_t>(next - from)), CodePage::Cp1251);
        for (char c : other) *to++ = c;
        from = next;
    }
}

// A total's text: "0.00" while it is not above zero.
std::string exchangeTotalText(WideKopecks total) {
    if (total <= 0) return "0.00";
    char text[kAmountRoom];
    char* end = text;
    writeExchangeAmount(end, total);
    return std::string(text, end);
}

}  // namespace lv::rubdocs::ex1c
