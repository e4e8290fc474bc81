#include "core/users/user_rules.h"

#include <gtest/gtest.h>

#include "core/storage/data_module.h"

namespace lv::core {
namespace {

TEST(UserNameKeys, TakesDigitsLatinAndCyrillicLettersAndControlKeys) {
    struct Case {
        char32_t ch;
        NameKey verdict;
    };
    const Case cases[] = {
        {U'0', NameKey::Take},
        {U'9', NameKey::Take},
        {U'A', NameKey::Take},
        {U'Z', NameKey::Take},
        {U'a', NameKey::Take},
        {U'z', NameKey::Take},
        {U'А', NameKey::Take},
        {U'Я', NameKey::Take},
        {U'а', NameKey::Take},
        {U'я', NameKey::Take},
        {U'ж', NameKey::Take},
        // Backspace, Tab, Escape and the other control keys pass to the edit.
        {U'\b', NameKey::Take},
        {U'\t', NameKey::Take},
        {U'\x1B', NameKey::Take},
        // Enter moves on, it never becomes part of the name.
        {U'\r', NameKey::Drop},
        {U'\n', NameKey::Drop},
        // Printable characters outside the letters and digits, the code page's below 192
        // included (Ё and ё are 168 and 184 there).
        {U' ', NameKey::Drop},
        {U'_', NameKey::Drop},
        {U'.', NameKey::Drop},
        {U'@', NameKey::Drop},
        {U'/', NameKey::Drop},
        {U'Ё', NameKey::Drop},
        {U'ё', NameKey::Drop},
        {U'№', NameKey::Drop},
        {U'«', NameKey::Drop},
        // Letters the code page lacks, even where it has a look-alike.
        {U'é', NameKey::Drop},
        {U'Ä', NameKey::Drop},
        {U'ß', NameKey::Drop},
        {U'Ω', NameKey::Drop},
        {U'中', NameKey::Drop},
        {U'\u00A0', NameKey::Drop},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameKeyVerdict(c.ch), c.verdict) << static_cast<unsigned>(c.ch);
    }
}

TEST(UserNameKeys, WholeNamesAsPastingCouldBringThem) {
    EXPECT_TRUE(isValidUserName("Петров1"));
    EXPECT_TRUE(isValidUserName("ivanov"));
    EXPECT_FALSE(isValidUserName("Ёжиков"));
    EXPECT_FALSE(isValidUserName(""));
    EXPECT_FALSE(isValidUserName("Иван Петров"));
    EXPECT_FALSE(isValidUserName("x\t"));
    EXPECT_FALSE(isValidUserName("\xD0"));                   // not UTF-8
    EXPECT_TRUE(isValidUserName("ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ"));    // 20 characters, 40 bytes
    EXPECT_FALSE(isValidUserName("ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ"));  // 21
}

TEST(NewUserChecks, InOrderWithTheirMessagesAndFocus) {
    const std::vector<std::string> existing = {"Admin", "Петров", "ivanov"};
    struct Case {
        NewUserEntries entries;
        const char* refusal;  // nullptr: accepted
        UserField focus;
    };
    const Case cases[] = {
        {{"Сидоров", "пароль", "пароль"}, nullptr, UserField::Name},
        // The mismatch comes first, whatever the name.
        {{"Петров", "a", "b"}, kPasswordMismatchText, UserField::Password},
        {{"Сидоров", "пароль", "Пароль"}, kPasswordMismatchText, UserField::Password},
        {{"Петров", "x", "x"}, kNameNotUniqueText, UserField::Name},
        // Another letter case is the same user: no second "Admin" by spelling.
        {{"ПЕТРОВ", "x", "x"}, kNameNotUniqueText, UserField::Name},
        {{"петров", "x", "x"}, kNameNotUniqueText, UserField::Name},
        {{"IVANOV", "x", "x"}, kNameNotUniqueText, UserField::Name},
        {{"admin", "x", "x"}, kNameNotUniqueText, UserField::Name},
        {{"ADMIN", "x", "x"}, kNameNotUniqueText, UserField::Name},
        {{"AdMiN", "x", "x"}, kNameNotUniqueText, UserField::Name},
        {{"Иван Петров", "x", "x"}, kInvalidNameText, UserField::Name},
        // Any characters of the Windows code page make a password; the digest is made of the
        // password in it, so one it lacks would become "?".
        {{"Сидоров2", " !№%;«»Ёё", " !№%;«»Ёё"}, nullptr, UserField::Name},
        {{"Сидоров3", "密码", "密码"}, "В пароле можно использовать только русские и латинские "
                                   "буквы, цифры и знаки. Нельзя: 密 码",
         UserField::Password},
        {{"Сидоров4", "pass€", "pass€"}, nullptr, UserField::Name},
        {{"Сидоров5", "ĳ✓", "ĳ✓"}, "В пароле можно использовать только русские и латинские "
                                  "буквы, цифры и знаки. Нельзя: ĳ ✓",
         UserField::Password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.name + '/' + c.entries.password);
        const auto refusal = checkNewUser(c.entries, existing);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->text, c.refusal);
            EXPECT_EQ(refusal->focus, c.focus);
        }
    }
    // A table that lost its administrator's row still never gets a new one by spelling.
    EXPECT_TRUE(checkNewUser({"admin", "x", "x"}, {}));
}

TEST(UserGuards, DeletionOfTheOwnRowAndTheAdministrators) {
    struct Case {
        const char* row;
        const char* logged;
        const char* refusal;  // nullptr: allowed
    };
    const Case cases[] = {
        {"Петров", "Admin", nullptr},
        {"Admin", "Admin", "Этого пользователя нельзя удалять!"},
        {"Петров", "Петров", kDeleteSelfText},
        {"ПЕТРОВ", "Петров", kDeleteSelfText},
        {"Admin", "Петров", "Этого пользователя нельзя удалять!"},
        {"admin", "Admin", "Этого пользователя нельзя удалять!"},
        {"ADMIN  ", "Admin", "Этого пользователя нельзя удалять!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " by " + c.logged);
        const auto refusal = userDeletionRefusal(c.row, c.logged);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(*refusal, c.refusal);
        }
    }
}

TEST(UserGuards, Renames) {
    const std::vector<std::string> others = {"Admin", "Сидоров", "ivanov"};
    struct Case {
        const char* from;
        const char* to;
        const char* refusal;  // nullptr: allowed
    };
    const Case cases[] = {
        {"Петров", "Петров2", nullptr},
        {"Петров", "Петров", nullptr},
        {"Петров", "ПЕТРОВ", nullptr},  // the own name in another case
        {"Admin", "Admin", nullptr},
        {"Admin", "Boss", "Этого пользователя нельзя изменять!"},
        {"Admin", "ADMIN", "Этого пользователя нельзя изменять!"},
        {"admin", "Boss", "Этого пользователя нельзя изменять!"},
        {"Петров", "Admin", kAdminNameTakenText},
        {"Петров", "aDMIN", kAdminNameTakenText},
        {"Петров", "Сидоров", kNameNotUniqueText},
        {"Петров", "сидоров", kNameNotUniqueText},
        {"Петров", "IVANOV", kNameNotUniqueText},
        {"Петров", "", kInvalidNameText},
        {"Петров", "Пе тров", kInvalidNameText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const auto refusal = userRenameRefusal(c.from, c.to, others);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(*refusal, c.refusal);
        }
    }
}

// A new own password with characters the Windows code page lacks is refused, never stored as the
// digest of its question marks.
TEST(OwnPassword, CharactersOutsideTheCodePageAreRefused) {
    const std::string stored = Md5Hex("старый");
    const auto refusal = checkPasswordEntries(stored, {"старый", "密码", "密码"});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->focus, PasswordField::New);
    EXPECT_EQ(refusal->text, std::string(kPasswordCharsText) + "密 码");
    EXPECT_FALSE(checkPasswordEntries(stored, {"старый", "новый№1", "новый№1"}));
}

TEST(ShippedAdminPassword, RecognisedByItsDigestOnly) {
    EXPECT_TRUE(isShippedAdminDigest(Md5Hex(kShippedAdminPassword)));
    EXPECT_TRUE(isShippedAdminDigest(Md5Hex(kShippedAdminPassword) + "  "));
    EXPECT_FALSE(isShippedAdminDigest(Md5Hex("demo")));
    EXPECT_FALSE(isShippedAdminDigest(""));
}

}  // namespace
}  // namespace lv::core
