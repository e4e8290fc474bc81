#pragma once
// The rules of the users table that need no table: which keystrokes a user name takes, the
// checks of a new user, of a rename and of a deletion, and the checks of a password change.
//
// Names. The table holds a name of at most 20 characters made of digits, Latin letters and the
// Cyrillic letters А to я (the codes 192 to 255 of the Windows code page 1251). The login
// compares names exactly, but a name that differs from another only in letter case is never
// let in (by a new user or a rename): "admin" beside "Admin" would look like a second
// administrator. For the same reason the administrator's guards ignore letter case (see
// isAdminName in the program settings). Case is folded by the text helpers, Cyrillic included.
//
// Every check runs before the table is touched: a refused change leaves the file as it was.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::core {

inline constexpr int kMaxUserNameLength = 20;

// ---- the name's keystrokes

enum class NameKey {
    Take,  // a digit, a Latin or Cyrillic letter, or a control character (Backspace, Tab, ...)
    Drop,  // Enter or any other printable character: dropped with a beep
};
// The verdict for one typed character (a Unicode code point).
NameKey nameKeyVerdict(char32_t ch);

// True when every character of the name is one nameKeyVerdict takes as a letter or digit, the
// name is not empty and has at most kMaxUserNameLength characters (what pasting could bring in
// past the keystroke filter).
bool isValidUserName(std::string_view name);

// True when the names are equal without regard to letter case.
bool sameUserName(std::string_view a, std::string_view b);

// ---- refusals

enum class UserField { Name, Password };
struct UserRefusal {
    std::string text;
    UserField focus;
};

inline constexpr const char* kPasswordMismatchText = "Пароль и подтверждение не совпадают";
inline constexpr const char* kNameNotUniqueText = "Имя пользователя не уникально!";
inline constexpr const char* kInvalidNameText =
    "Имя пользователя: от 1 до 20 букв и цифр, без пробелов и знаков.";
inline constexpr const char* kNewUserDoneText = "Новый пользователь введен.";
inline constexpr const char* kDeleteSelfText =
    "Нельзя удалить пользователя, под именем которого выполнен вход в программу!";

// The digest is made of the password in the Windows code page: a character it lacks would turn
// into "?" ("密码" would be the password "??").
inline constexpr const char* kPasswordCharsText =
    "В пароле можно использовать только русские и латинские буквы, цифры и знаки. Нельзя: ";
// kPasswordCharsText with the characters of `password` the code page lacks; nullopt when none.
std::optional<std::string> passwordCharsRefusal(std::string_view password);

struct NewUserEntries {
    std::string name;
    std::string password;
    std::string confirmation;
};

// The checks of "OK" of the new-user dialog, in order: the confirmation must equal the
// password, and the password hold only characters of the Windows code page (focus on the
// password); the name must be well formed and must not equal any of
// `existingNames` in any letter case, nor the administrator's (focus on the name). nullopt when
// the user may be added.
std::optional<UserRefusal> checkNewUser(const NewUserEntries& entries,
                                        const std::vector<std::string>& existingNames);

// Why the row named `rowName` may not be deleted by `loggedUser`: the own row and the
// administrator's (both in any letter case). nullopt when it may.
std::optional<std::string> userDeletionRefusal(std::string_view rowName,
                                               std::string_view loggedUser);

// Why the row named `oldName` may not get `newName`: the administrator keeps the name (not even
// its letter case changes, "Этого пользователя нельзя изменять!"), nobody else takes it, the
// new name must be well formed and must not equal one of `otherNames` (the other rows) in any
// case. Keeping the name as it is passes. nullopt when the rename may go ahead.
std::optional<std::string> userRenameRefusal(std::string_view oldName, std::string_view newName,
                                             const std::vector<std::string>& otherNames);

// ---- the administrator's shipped password

// The password of Admin in the users table that comes with the program: a workspace whose
// Admin row still has its digest asks for a new one at the first login as Admin.
inline constexpr const char* kShippedAdminPassword = "Admin";
// True when the stored digest (blanks around it ignored) is that of the shipped password.
bool isShippedAdminDigest(std::string_view storedDigest);

inline constexpr const char* kFirstAdminLoginText =
    "Пароль администратора еще не менялся после установки программы.\n"
    "Задайте новый пароль: без этого вход в программу невозможен.";
inline constexpr const char* kSamePasswordText =
    "Новый пароль должен отличаться от пароля, установленного при поставке программы!";

// ---- the own password

struct PasswordEntries {
    std::string oldPassword;
    std::string newPassword;
    std::string confirmation;
};
enum class PasswordField { Old, New };
struct PasswordRefusal {
    std::string text;     // shown with the caption "Ошибка"
    PasswordField focus;  // the entry to correct
};
// The checks of "Запомнить": the old password must match the stored digest, the new one must not
// be empty, must equal its confirmation and hold only characters of the Windows code page. nullopt
// when the entries pass.
std::optional<PasswordRefusal> checkPasswordEntries(std::string_view storedDigest,
                                                    const PasswordEntries& entries);

}  // namespace lv::core
