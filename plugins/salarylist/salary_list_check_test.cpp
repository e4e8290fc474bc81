#include "plugins/salarylist/salary_list_check.h"

#include <gtest/gtest.h>

#include "plugins/salarylist/wrap_text.h"

namespace lv::plugins {
namespace {

constexpr std::string_view kTestBreakChars = "\t ,-.:";

TEST(WrapText, SummaryOfTwoAccountsBreaksAtTheRulesPositions) {
    const std::string summary =
        "Список зачислений \r\nна счета \"ДО ВОСТРЕБОВАНИЯ\":\r\n"
        "Cчетов для зачисления: 2\r\nCумма для зачисления: 300.50";
    // Each line is cut after the last break position once 22 characters (CR and LF counted)
    // have passed: the first after the blank that follows "зачислений", the quoted name whole
    // on a line of its own, the amount after its point.
    const std::string expected =
        "Список зачислений   \r\n"
        "\r\nна счета   \r\n"
        "\"ДО ВОСТРЕБОВАНИЯ\":  \r\n"
        "\r\nCчетов для   \r\n"
        "зачисления: 2\r\nCумма   \r\n"
        "для зачисления: 300.  \r\n"
        "50";
    EXPECT_EQ(wrapText(summary, "  \r\n", kTestBreakChars, 22), expected);
}

TEST(WrapText, BreakTextOnlyWhereSomethingButBreaksFollows) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // Short texts stay as they are.
        {"", ""},
        {"короткая строка", "короткая строка"},
        // No break position on the line: nothing to cut at.
        {"12345678901234567890123456", "12345678901234567890123456"},
        // Only break characters and CR LF pairs after the cut: no break text.
        {"1234567890123456789012, \r\n", "1234567890123456789012, \r\n"},
        {"1234567890123456789012-", "1234567890123456789012-"},
        // Anything else after it, even a lone CR, gets one.
        {"1234567890123456789012, \r\nx", "1234567890123456789012,  \r\n \r\nx"},
        {"1234567890123456789012,\r", "1234567890123456789012,  \r\n\r"},
        // A quoted stretch holds no break position and moves whole to the next line; a single
        // quote is closed only by a single one.
        {"поле 'a, b, c, d, e, f, g' пусто", "поле   \r\n'a, b, c, d, e, f, g'   \r\nпусто"},
        {"x \"it's: a, b, c, d, e, f\" y", "x   \r\n\"it's: a, b, c, d, e, f\"   \r\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapText(c.text, "  \r\n", kTestBreakChars, 22), c.expected);
    }
}

TEST(FixedPoint4, ReadsFieldTextExactlyWithHalvesToEven) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> units;
    };
    const Case cases[] = {
        {"", 0},
        {"   ", 0},
        {"100", 1000000},
        {"  200.5", 2005000},
        {"-5", -50000},
        {"+7", 70000},
        {"1,5", 15000},
        {"10.00005", 100000},   // half: to the even 10.0000
        {"10.00015", 100002},   // half: to the even 10.0002
        {"10.000051", 100001},  // above half
        {"10.00004999", 100000},
        {"-0.00015", -2},
        {"922337203685477.5807", INT64_MAX},
        {"922337203685477.5808", std::nullopt},
        {"9999999999999999999", std::nullopt},
        {"**********", std::nullopt},  // a number too wide for its field
        {"1.2.3", std::nullopt},
        {"12a", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixedPoint4(c.text), c.units);
    }
}

TEST(SalaryListSummary, TotalsWithAPointAndTwoDecimals) {
    SalaryListCheck check;
    check.layout = SalaryListLayout::Card;
    check.count = 1;
    check.total = 12345678900;  // 1 234 567.89
    const std::string summary = salaryListSummary(check);
    EXPECT_NE(summary.find("\"САНТ-КАРТ\":"), std::string::npos) << summary;
    EXPECT_NE(summary.find("1234567.  \r\n89"), std::string::npos) << summary;
    check.total = 500;  // 0.05
    EXPECT_NE(salaryListSummary(check).find("0.05"), std::string::npos);
}

}  // namespace
}  // namespace lv::plugins
