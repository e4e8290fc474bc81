#pragma once
// The changes of the users table (lv000x.dbf): adding a user, renaming and deleting rows, the
// own password, and the first login of Admin on the table shipped with the program. Each
// change checks first (user_rules.h) and touches the table only when the checks pass, so that a
// refused change leaves the file byte for byte as it was. Windows come in as functions, so that
// each operation runs in tests.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/users/user_rules.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

// Every name of the table (trimmed), in its order; the dataset is opened for the reading when
// closed, and stays where it stood when open (browse state).
std::vector<std::string> userNames(data::Dataset& users);

// "OK" of the new-user dialog: the checks (checkNewUser against every row), then the row
// U = name, P = Md5Hex(password), "Новый пользователь введен." and a pack of the table with its
// tags rebuilt. A refusal is shown (caption "Ошибка") and returned, so that the dialog puts the
// focus on the entry to correct. The table is closed in every case.
std::optional<UserRefusal> AddUser(xbase::DbfTable& users, Prompt& prompt,
                                   const NewUserEntries& entries);

// The users editor over its own dataset of the table (open, browse state): deletions and
// renames of the current row, each refused with a message box (caption "Ошибка") when the
// rules say so.
class UserEditing {
  public:
    UserEditing(data::Dataset& users, Prompt& prompt, std::string loggedUser)
        : users_(users), prompt_(prompt), loggedUser_(std::move(loggedUser)) {}

    // Deletes the current row after "Удалить пользователя ...?" is answered Yes. The own row
    // and the administrator's are refused with a message (the deletion does not happen).
    // True when the row was deleted.
    bool deleteCurrent();
    // Gives the current row the name (its digest stays). True when the name was stored (or
    // was the same).
    bool renameCurrent(const std::string& newName);

  private:
    std::vector<std::string> otherNames();
    void refuse(const std::string& text);

    data::Dataset& users_;
    Prompt& prompt_;
    std::string loggedUser_;
};

// Removes the deleted rows of the closed users table and rebuilds its tags. A table that
// another program holds is left as it is (the rows are removed by a later pack).
void PackUsers(xbase::DbfTable& users);

// Finds the user's row in the users table (the name compared exactly) and asks for the new
// password with the row's stored digest (nullopt: cancelled); stores the digest of the new
// password in that row and says "Пароль успешно изменен!". A user missing from the table is
// reported and nothing is asked. The users table is closed in every case.
void ChangePassword(
    data::Dataset& users, Prompt& prompt, const std::string& userName,
    const std::function<std::optional<std::string>(const std::string& storedDigest)>& askNew);

// After a successful login: when the user is Admin and the row still holds the digest of the
// shipped password (isShippedAdminDigest), says why and asks for a new password (askNew, as the
// password change asks) until one that differs from the shipped one is given, and stores it.
// False when the dialog is cancelled or the password cannot be stored: the login then fails.
// A password chosen when the workspace was made is left alone (true, nothing asked). The
// users table is closed in every case.
bool FirstAdminLogin(
    data::Dataset& users, Prompt& prompt, const std::string& userName,
    const std::function<std::optional<std::string>(const std::string& storedDigest)>& askNew);

}  // namespace lv::core
