/*
 * Carries out the changes of the users table, each after the table-free checks of user_rules:
 * adding a user, deleting and renaming the editor's current row, changing a password, and
 * replacing the shipped Admin password at the first login. A refused change shows its message and
 * returns before any edit or append, so nothing is written. The password operations open the
 * table, find the user's row by its exact name before reading the digest and again before storing
 * one, and hold a ClosedAtScopeEnd over the table, which the tests expect closed after every
 * return.
 */
#include "core/users/users_table.h"

#include "core/documents/dataset_search.h"
#include "core/settings/program_config.h"
#include "core/storage/data_module.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::core {

namespace {

// Searches from the first row for a U equal to userName exactly, so "петров" does not find
// "Петров". On failure it reports the missing user and returns false, and every caller stops
// there.
bool findUserRow(data::Dataset& users, Prompt& prompt, const std::string& userName) {
    // Storing the digest on whatever row a failed search left would change another user's
    // password.
    if (SearchRecord(users, "U", data::Value::text(userName), kSearchFromFirst)) return true;
    prompt.error("Ошибка", "Пользователь " + userName + " не найден в таблице пользователей");
    return false;
}

// Writes the MD5 hex digest of the password into P of the current row; the caller must have placed
// the row with findUserRow first.
void storeDigest(data::Dataset& users, const std::string& password) {
    users.edit();
    users.setText("P", Md5Hex(password));
    users.post();
}

}  // namespace

std::vector<std::string> userNames(data::Dataset& users) {
    data::OpenForScope open(users);
    data::ReadAside aside(users);
    const int u = users.requireField("U");
    std::vector<std::string> names;
    for (users.first(); !users.eof(); users.next()) {
        const data::Value v = users.value(u);
        // A null name becomes an empty string and still takes its place in the list; trimming
        // makes a stored "ADMIN  " compare as "ADMIN".
        names.push_back(v.isNull() ? std::string() : trimmed(v.asText()));
    }
    return names;
}

std::optional<UserRefusal> AddUser(xbase::DbfTable& users, Prompt& prompt,
                                   const NewUserEntries& entries) {
    {
        data::ClosedAtScopeEnd closer{&users};
        users.open();
        // The checks see every row's name before anything is appended, so a refusal returns with
        // the file untouched.
        if (auto refusal = checkNewUser(entries, userNames(users))) {
            prompt.error("Ошибка", refusal->text);
            return refusal;
        }
        users.append();
        users.setText("U", entries.name);
        users.setText("P", Md5Hex(entries.password));
        users.post();
        // Closed before the pack, which works on the closed table; a pack that fails is swallowed
        // in PackUsers, so the user counts as added.
        users.close();
    }
    prompt.info("Сообщение", kNewUserDoneText);
    PackUsers(users);
    return std::nullopt;
}

// Collects every name but the current row's, found by comparing bookmarks, so renaming "Петров" to
// "ПЕТРОВ" is not refused as a clash with itself.
std::vector<std::string> UserEditing::otherNames() {
    const data::Bookmark here = users_.bookmark();
    std::vector<std::string> names;
    data::ReadAside aside(users_);
    const int u = users_.requireField("U");
    for (users_.first(); !users_.eof(); users_.next()) {
        if (users_.bookmark() == here) continue;
        const data::Value v = users_.value(u);
        names.push_back(v.isNull() ? std::string() : trimmed(v.asText()));
    }
    return names;
}

void UserEditing::refuse(const std::string& text) {
    prompt_.error("Ошибка", text);
}

bool UserEditing::deleteCurrent() {
    // An empty table deletes nothing and says nothing.
    if (users_.isEmpty()) return false;
    users_.checkBrowseMode();
    // Trimmed so that a padded administrator's row is still recognised by the rules.
    const std::string name = trimmed(users_.text("U"));
    if (const auto refusal = userDeletionRefusal(name, loggedUser_)) {
        refuse(*refusal);
        return false;
    }
    // No is the default button, and any answer other than Yes leaves the row.
    if (prompt_.ask(PromptIcon::Question, "Внимание", "Удалить пользователя " + name + '?',
                    PromptButton::Yes | PromptButton::No, PromptButton::No) != PromptButton::Yes) {
        return false;
    }
    users_.deleteRecord();
    return true;
}

bool UserEditing::renameCurrent(const std::string& newName) {
    if (users_.isEmpty()) return false;
    // Cancelling a pending edit makes the old name read below the posted one, not an unposted
    // entry.
    if (users_.isEditing()) users_.cancel();
    const data::Value old = users_.value("U");
    const std::string oldName = old.isNull() ? std::string() : trimmed(old.asText());
    // Only the exactly equal name skips the checks; another letter case goes through them and
    // passes because otherNames leaves the own row out.
    if (newName == oldName) return true;
    if (const auto refusal = userRenameRefusal(oldName, newName, otherNames())) {
        refuse(*refusal);
        return false;
    }
    // An Error from edit or post cancels the edit, so the dataset is back in browse state and the
    // row keeps its old name.
    try {
        users_.edit();
        users_.setText("U", newName);
        users_.post();
    } catch (const Error& e) {
        if (users_.isEditing()) users_.cancel();
        refuse(e.what());
        return false;
    }
    return true;
}

void PackUsers(xbase::DbfTable& users) {
    try {
        PackTable(users, true);
    } catch (const Error&) {
        // Held by another program: the deleted rows stay marked until a later pack.
    }
}

// The stored digest goes to askNew, which checks the old password against it; nullopt means
// cancelled and writes nothing.
void ChangePassword(
    data::Dataset& users, Prompt& prompt, const std::string& userName,
    const std::function<std::optional<std::string>(const std::string& storedDigest)>& askNew) {
    data::ClosedAtScopeEnd closer{&users};
    users.open();
    if (!findUserRow(users, prompt, userName)) return;
    const std::optional<std::string> newPassword = askNew(users.text("P"));
    // The row is searched again after the dialog, so the digest is stored on this user's row
    // wherever the position stood afterwards.
    if (!newPassword || !findUserRow(users, prompt, userName)) return;
    storeDigest(users, *newPassword);
    users.close();
    prompt.info("Сообщение", "Пароль успешно изменен!");
}

bool FirstAdminLogin(
    data::Dataset& users, Prompt& prompt, const std::string& userName,
    const std::function<std::optional<std::string>(const std::string& storedDigest)>& askNew) {
    // Any other user passes without the table being opened.
    if (!isAdminName(userName)) return true;
    data::ClosedAtScopeEnd closer{&users};
    try {
        users.open();
        if (!findUserRow(users, prompt, userName)) return false;
        const std::string stored = users.text("P");
        if (!isShippedAdminDigest(stored)) return true;
        prompt.warning("Внимание", kFirstAdminLoginText);
        for (;;) {
            const std::optional<std::string> newPassword = askNew(stored);
            if (!newPassword) return false;
            // A new password is judged by its digest, as the stored one is: answering "Admin"
            // shows kSamePasswordText and asks again, and a second answer "другой" is stored and
            // returns true.
            if (!isShippedAdminDigest(Md5Hex(*newPassword))) {
                if (!findUserRow(users, prompt, userName)) return false;
                storeDigest(users, *newPassword);
                users.close();
                prompt.info("Сообщение", "Пароль успешно изменен!");
                return true;
            }
            prompt.error("Ошибка", kSamePasswordText);
        }
    } catch (const Error& e) {
        prompt.error("Ошибка", e.what());
        return false;
    }
}

}  // namespace lv::core
