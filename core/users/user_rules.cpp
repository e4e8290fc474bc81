/*
 * Checks user names and passwords and returns the message to show, or nothing when the entry
 * passes. The name rules rest on nameCharacter, which serves both for each typed key and for whole
 * names. Uniqueness compares names after trimming and case folding. Checks from storage code
 * report by throwing Error, and its text becomes the refusal. Checks here return a refusal
 * together with the field it concerns.
 */
#include "core/users/user_rules.h"

#include <algorithm>

#include "core/storage/data_module.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace lv::core {

namespace {

// A letter or digit of a name: the character's byte in code page 1251, when it has one.
bool nameCharacter(char32_t ch) {
    // Below 0x80 only digits and Latin letters count; blanks, punctuation and underscores do not.
    if (ch < 0x80) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    }
    const unsigned char b = byteOf(ch, CodePage::Cp1251);
    // byteOf gives a best-fit byte for characters the code page lacks: only an exact one counts.
    return b >= 192 && charOf(b, CodePage::Cp1251) == ch;
}

bool takenByAnother(std::string_view name, const std::vector<std::string>& names) {
    // Stored names are trimmed before the comparison, but the candidate is not.
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return sameUserName(trim(n), name); });
}

}  // namespace

NameKey nameKeyVerdict(char32_t ch) {
    // Line breaks are dropped before the control-code rule below, which would otherwise take them.
    if (ch == '\r' || ch == '\n') return NameKey::Drop;
    if (ch < 32 || ch == 127) return NameKey::Take;
    return nameCharacter(ch) ? NameKey::Take : NameKey::Drop;
}

bool isValidUserName(std::string_view name) {
    if (name.empty()) return false;
    int count = 0;
    // Each step decodes one UTF-8 character, so the length limit counts characters; an invalid
    // sequence refuses the name.
    for (std::size_t i = 0; i < name.size();) {
        const utf8::Decoded d = utf8::decode(name, i);
        if (!d.valid || !nameCharacter(d.ch)) return false;
        i += d.size;
        ++count;
    }
    return count <= kMaxUserNameLength;
}

bool sameUserName(std::string_view a, std::string_view b) {
    return upperUtf8(a) == upperUtf8(b);
}

std::optional<std::string> passwordCharsRefusal(std::string_view password) {
    // The refusal is the fixed text followed by the characters that code page 1251 cannot hold.
    const std::string bad = charsOutsideText(password, CodePage::Cp1251);
    if (bad.empty()) return std::nullopt;
    return std::string(kPasswordCharsText) + bad;
}

std::optional<UserRefusal> checkNewUser(const NewUserEntries& entries,
                                        const std::vector<std::string>& existingNames) {
    // The order decides which message shows: password mismatch, then password characters, then
    // name form, then uniqueness. A name that is the administrator's counts as not unique.
    if (entries.password != entries.confirmation) {
        return UserRefusal{kPasswordMismatchText, UserField::Password};
    }
    if (auto bad = passwordCharsRefusal(entries.password)) {
        return UserRefusal{std::move(*bad), UserField::Password};
    }
    if (!isValidUserName(entries.name)) return UserRefusal{kInvalidNameText, UserField::Name};
    if (isAdminName(entries.name) || takenByAnother(entries.name, existingNames)) {
        return UserRefusal{kNameNotUniqueText, UserField::Name};
    }
    return std::nullopt;
}

std::optional<std::string> userDeletionRefusal(std::string_view rowName,
                                               std::string_view loggedUser) {
    try {
        // Deletability is checked before self-deletion, so a storage refusal wins.
        checkUserDeletable(trim(rowName));
    } catch (const Error& e) {
        return std::string(e.what());
    }
    if (sameUserName(trim(rowName), loggedUser)) return std::string(kDeleteSelfText);
    return std::nullopt;
}

std::optional<std::string> userRenameRefusal(std::string_view oldName, std::string_view newName,
                                             const std::vector<std::string>& otherNames) {
    const std::string_view old = trim(oldName);
    try {
        checkUserRename(data::Value::text(std::string(old)), newName);
    } catch (const Error& e) {
        return std::string(e.what());
    }
    // An unchanged name, compared after trimming the old one, skips the form and uniqueness
    // checks, so a name that fails isValidUserName can still be kept.
    if (newName == old) return std::nullopt;
    if (!isValidUserName(newName)) return std::string(kInvalidNameText);
    if (takenByAnother(newName, otherNames)) return std::string(kNameNotUniqueText);
    return std::nullopt;
}

bool isShippedAdminDigest(std::string_view storedDigest) {
    // Blanks and tabs around the stored digest are trimmed before it is compared with the digest
    // of the shipped password.
    return trim(storedDigest, Blanks::SpaceTab) == Md5Hex(kShippedAdminPassword);
}

std::optional<PasswordRefusal> checkPasswordEntries(std::string_view storedDigest,
                                                    const PasswordEntries& entries) {
    // The old password is checked first, so a wrong one is reported even when the new entries are
    // also bad.
    if (Md5Hex(entries.oldPassword) != trim(storedDigest, Blanks::SpaceTab)) {
        return PasswordRefusal{"Неправильный старый пароль!", PasswordField::Old};
    }
    if (entries.newPassword.empty()) {
        return PasswordRefusal{"Пароль не может быть пустым!", PasswordField::New};
    }
    if (entries.newPassword != entries.confirmation) {
        return PasswordRefusal{"Несовпадение нового и подтвержденного паролей!",
                               PasswordField::New};
    }
    if (auto bad = passwordCharsRefusal(entries.newPassword)) {
        return PasswordRefusal{std::move(*bad), PasswordField::New};
    }
    return std::nullopt;
}

}  // namespace lv::core
