#include "rubdocs/exchange1c/exchange1c_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/text.h"

namespace lv::rubdocs::ex1c {
namespace {

// What a writer puts into a buffer of more than `room` bytes, checked to stay within `room`.
template <class Write>
std::string written(std::size_t room, Write write) {
    std::string buffer(room + 8, '\0');
    char* to = buffer.data();
    write(to);
    EXPECT_LE(static_cast<std::size_t>(to - buffer.data()), room);
    buffer.resize(static_cast<std::size_t>(to - buffer.data()));
    return buffer;
}

// Each value in its shortest form, written within the room named for its kind, up to the widest
// the writer is given: the total of a year, the largest whole number, the last day of year 9999.
TEST(Exchange1CWrite, ValuesInTheirShortestFormWithinTheirRoom) {
    const auto amount = [](WideKopecks k) {
        return written(kAmountRoom, [k](char*& to) { writeExchangeAmount(to, k); });
    };
    const WideKopecks widest = std::numeric_limits<WideKopecks>::max();
    const std::vector<std::pair<WideKopecks, std::string>> amounts = {
        {0, "0"},
        {5, "0.05"},
        {50, "0.5"},
        {150050, "1500.5"},
        {150000, "1500"},
        {150051, "1500.51"},
        {-1230, "-12.3"},
        {WideKopecks{99999999999999}, "999999999999.99"},
        {widest, "1701411834604692317316873037158841057.27"},
        {-widest, "-1701411834604692317316873037158841057.27"},
    };
    for (const auto& [kopecks, text] : amounts) EXPECT_EQ(amount(kopecks), text);
    EXPECT_EQ(exchangeTotalText(0), "0.00");
    EXPECT_EQ(exchangeTotalText(-5), "0.00");
    EXPECT_EQ(exchangeTotalText(150050), "1500.5");

    const auto integer = [](std::int64_t v) {
        return written(kIntegerRoom, [v](char*& to) { writeExchangeInteger(to, v); });
    };
    EXPECT_EQ(integer(0), "0");
    EXPECT_EQ(integer(512), "512");
    EXPECT_EQ(integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");

    const auto date = [](Date d) {
        return written(kDateRoom, [d](char*& to) { writeExchangeDate(to, d); });
    };
    EXPECT_EQ(date(Date()), "");
    EXPECT_EQ(date(*Date::fromYmd(2026, 3, 5)), "05.03.2026");
    EXPECT_EQ(date(*Date::fromYmd(1, 1, 1)), "01.01.0001");
    EXPECT_EQ(date(*Date::fromYmd(9999, 12, 31)), "31.12.9999");
}

// The table of Cyrillic letters gives what the code page's own conversion gives, for every
// character of the Cyrillic block (those Windows-1251 lacks too) and for the others around them.
TEST(Exchange1CWrite, TextInWindows1251AsTheCodePageConvertsIt) {
    std::u32string all = U"A z0~ №€«»\u00A0";
    for (char32_t c = 0x400; c < 0x480; ++c) all += c;
    std::string utf8;
    for (char32_t c : all) appendUtf8(utf8, c);
    std::string room(utf8.size(), '\0');
    char* to = room.data();
    writeInCp1251(to, utf8);
    room.resize(static_cast<std::size_t>(to - room.data()));
    EXPECT_EQ(room, fromUtf8(utf8, CodePage::Cp1251));
}

}  // namespace
}  // namespace lv::rubdocs::ex1c
