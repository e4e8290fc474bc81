#include "rubdocs/directories/inn_check.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"

namespace lv::rubdocs {
namespace {

// Published INNs (organisations' requisites and the examples of other validators) with their
// expected verdict and message.
TEST(CheckInn, PublishedNumbers) {
    struct Case {
        const char* inn;
        const char* error;  // "" when valid
    };
    const Case cases[] = {
        {"7707083893", ""},  // Sberbank
        {"7830002293", ""},
        {"1234567894", ""},
        {"500100732259", ""},
        {"123456789047", ""},
        {"366220664163", ""},
        {" 7830002293 ", ""},  // blanks around are not a piece of the number
        {"7830002294", "Неверное значение ИНН ЮЛ"},
        {"1234567895", "Неверное значение ИНН ЮЛ"},
        {"500100332251", "Неверное значение ИНН ИП"},
        {"123456789037", "Неверное значение ИНН ИП"},
        {"123456789048", "Неверное значение ИНН ИП"},  // 11th right, 12th wrong
        {"78300022942", "Недопустимая длина ИНН"},
        {"783000229", "Недопустимая длина ИНН"},
        {"", "Недопустимая длина ИНН"},
        {"783000229A", "Ошибка при обработке ИНН ЮЛ"},
        {"50010073225Б", "Ошибка при обработке ИНН ИП"},  // one letter, twelve characters
        {"-500100732259", "Недопустимая длина ИНН"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inn);
        std::string error = "stale";
        EXPECT_EQ(CheckInn(c.inn, error), std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
    }
}

TEST(CheckInn, TheTwoLengthsRaiseTheirOwnLengthMessages) {
    auto message = [](void (*check)(std::string_view), const char* inn) {
        try {
            check(inn);
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(&CheckInnLegal, "500100732259"), "Неверная длина ИНН ЮЛ");
    EXPECT_EQ(message(&CheckInnPersonal, "7830002293"), "Неверная длина ИНН ИП");
    EXPECT_EQ(message(&CheckInnLegal, "7830002293"), "");
    EXPECT_EQ(message(&CheckInnPersonal, "500100732259"), "");
}

}  // namespace
}  // namespace lv::rubdocs
