/*
 * Exercises the users-table operations on a real workspace file made by the data module. Tests
 * read the file's bytes before and after a refused change to show nothing was written, answer the
 * password dialog with lambdas or dialogAnswering, read the messages ScriptedPrompt recorded
 * (mostly the last one), and prove stored digests by a login check with RxLoginDialog1CheckUser.
 */
#include "core/users/users_table.h"

#include <gtest/gtest.h>

#include "core/startup/workspace_test_util.h"
#include "core/storage/data_module.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/fileio.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using testing::Workspace;

// A workspace whose users are Admin ("secret") and Петров ("пароль"), with its data module.
struct UsersDmFixture {
    UsersDmFixture() {
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        dm.AssignTablePaths(ws.layout);
    }
    // The file behind DSecurity, read whole by usersBytes for byte-for-byte comparisons.
    fs::path usersFile() const { return dm.DSecurity.path(); }
    std::string usersBytes() const { return readFile(usersFile()); }
    Workspace ws;
    ScriptedPrompt prompt;
    // Members are built in declaration order, so the prompt exists before dm takes it and the
    // workspace before DMCreate uses its layout.
    TDM dm{prompt};
};

// The password check as the password dialog makes it, answering with `password`.
std::function<std::optional<std::string>(const std::string&)> dialogAnswering(
    std::string old, std::string password, std::string confirmation) {
    // Behaves as the dialog: entries the checks refuse give nullopt, which ChangePassword treats
    // as a cancel, so a failed check writes nothing.
    return [=](const std::string& digest) -> std::optional<std::string> {
        if (checkPasswordEntries(digest, {old, password, confirmation})) return std::nullopt;
        return password;
    };
}

TEST(ChangePassword, StoresTheDigestOfTheRightUser) {
    UsersDmFixture f;
    std::string shownDigest;
    ChangePassword(f.dm.DSecurity, f.prompt, "Петров", [&](const std::string& digest) {
        shownDigest = digest;
        return std::optional<std::string>("новый");
    });
    // The digest handed to the dialog is Петров's, not Admin's, showing the row was found before
    // asking.
    EXPECT_EQ(shownDigest, Md5Hex("пароль"));  // the dialog checks the old password against it
    EXPECT_EQ(f.prompt.messages().back().caption, "Сообщение");
    EXPECT_EQ(f.prompt.messages().back().text, "Пароль успешно изменен!");
    EXPECT_FALSE(f.dm.DSecurity.isOpen());
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Петров", "новый"));
    // Admin's password still working shows only Петров's row received the new digest.
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Admin", "secret"));

    // Cancelled: nothing changes, nothing is said.
    const std::size_t shown = f.prompt.events().size();
    ChangePassword(f.dm.DSecurity, f.prompt, "Петров",
                   [](const std::string&) { return std::optional<std::string>(); });
    // A cancel adds no event at all, neither error nor success message.
    EXPECT_EQ(f.prompt.events().size(), shown);
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Петров", "новый"));

    // A user the table does not hold (the name differs in letter case) is not asked and changes
    // no row.
    bool asked = false;
    // The search compares exactly, so the lowercase name finds no row and the dialog is never
    // called.
    ChangePassword(f.dm.DSecurity, f.prompt, "петров", [&](const std::string&) {
        asked = true;
        return std::optional<std::string>("x");
    });
    EXPECT_FALSE(asked);
    EXPECT_NE(f.prompt.messages().back().text.find("не найден"), std::string::npos);
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Петров", "новый"));
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Admin", "secret"));
    EXPECT_FALSE(f.dm.DSecurity.isOpen());
}

TEST(ChangePassword, TheDialogsChecks) {
    const std::string stored = Md5Hex("старый");
    struct Case {
        PasswordEntries entries;
        const char* refusal;  // nullptr: accepted
        PasswordField focus;
    };
    const Case cases[] = {
        {{"старый", "новый", "новый"}, nullptr, PasswordField::New},
        {{"Старый", "новый", "новый"}, "Неправильный старый пароль!", PasswordField::Old},
        {{"", "новый", "новый"}, "Неправильный старый пароль!", PasswordField::Old},
        {{"старый", "", ""}, "Пароль не может быть пустым!", PasswordField::New},
        {{"старый", "новый", "новыи"},
         "Несовпадение нового и подтвержденного паролей!",
         PasswordField::New},
        // Any characters are a password, blanks included.
        {{"старый", " !№%;", " !№%;"}, nullptr, PasswordField::New},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.oldPassword + "/" + c.entries.newPassword);
        // Trailing blanks after the stored digest are ignored, as a padded field would give them.
        const auto refusal = checkPasswordEntries(stored + "  ", c.entries);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->text, c.refusal);
            EXPECT_EQ(refusal->focus, c.focus);
        }
    }
}

TEST(AddUser, AppendsTheRowWithTheDigestAndPacks) {
    UsersDmFixture f;
    // A deleted row the pack takes out.
    f.dm.DSecurity.open();
    f.dm.DSecurity.append();
    f.dm.DSecurity.setText("U", "Старый");
    f.dm.DSecurity.post();
    f.dm.DSecurity.deleteRecord();
    f.dm.DSecurity.close();

    EXPECT_FALSE(AddUser(f.dm.DSecurity, f.prompt, {"Сидоров", "ключ", "ключ"}));
    EXPECT_EQ(f.prompt.messages().back().text, kNewUserDoneText);
    EXPECT_FALSE(f.dm.DSecurity.isOpen());
    // No deleted rows left shows the pack ran; the list below shows "Старый" gone and the new row
    // last.
    EXPECT_FALSE(HasDeletedRecords(f.dm.DSecurity));
    EXPECT_EQ(userNames(f.dm.DSecurity), (std::vector<std::string>{"Admin", "Петров", "Сидоров"}));
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Сидоров", "ключ"));
}

TEST(AddUser, RefusalsLeaveTheTableByteIdentical) {
    UsersDmFixture f;
    const std::string before = f.usersBytes();
    struct Case {
        NewUserEntries entries;
        const char* text;
        UserField focus;
    };
    const Case cases[] = {
        {{"Сидоров", "a", "b"}, kPasswordMismatchText, UserField::Password},
        {{"Петров", "x", "x"}, kNameNotUniqueText, UserField::Name},
        {{"пЕТРОВ", "x", "x"}, kNameNotUniqueText, UserField::Name},
        {{"admin", "x", "x"}, kNameNotUniqueText, UserField::Name},
        {{"Иван Петров", "x", "x"}, kInvalidNameText, UserField::Name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.name);
        const auto refusal = AddUser(f.dm.DSecurity, f.prompt, c.entries);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->focus, c.focus);
        EXPECT_EQ(f.prompt.messages().back().caption, "Ошибка");
        EXPECT_EQ(f.prompt.messages().back().text, c.text);
        // Each refusal closes the table and leaves the file as it was, message and focus included.
        EXPECT_FALSE(f.dm.DSecurity.isOpen());
        EXPECT_EQ(f.usersBytes(), before);
    }
    // No refused attempt slipped an "admin" row in.
    EXPECT_FALSE(f.dm.RxLoginDialog1CheckUser("admin", "x"));
}

// The users editor over its own dataset, as its window opens it.
struct EditorFixture : UsersDmFixture {
    // A separate DbfTable over the same file, open in browse state, as the editor window uses it;
    // editing is declared after table, so it binds to a built table.
    explicit EditorFixture(std::string logged = "Admin")
        : table(dm.DSecurity.path()), editing(table, prompt, std::move(logged)) {
        table.open();
    }
    // Closed only when a test left it open, since tests close and reopen it.
    ~EditorFixture() {
        if (table.isOpen()) table.close();
    }
    // Moves to the first row whose trimmed name equals `name` exactly; a missing row fails the
    // test and leaves the table at its end.
    void go(const std::string& name) {
        for (table.first(); !table.eof(); table.next()) {
            if (trimmed(table.text("U")) == name) return;
        }
        ADD_FAILURE() << "no row " << name;
    }
    xbase::DbfTable table;
    UserEditing editing;
};

TEST(UserEditing, RefusedDeletionsAndRenamesLeaveTheTableByteIdentical) {
    EditorFixture f;
    f.table.append();
    // A lowercase "admin" beside "Admin", which checkNewUser would refuse, to show the guards
    // ignore letter case on existing rows too.
    f.table.setText("U", "admin");  // a row an older program let in
    f.table.post();
    // Closed to take the byte baseline, then reopened for the editor.
    f.table.close();
    const std::string before = f.usersBytes();
    f.table.open();

    struct Deletion {
        const char* row;
        const char* text;
    };
    for (const Deletion& d : {Deletion{"Admin", "Этого пользователя нельзя удалять!"},
                              Deletion{"admin", "Этого пользователя нельзя удалять!"}}) {
        SCOPED_TRACE(d.row);
        f.go(d.row);
        EXPECT_FALSE(f.editing.deleteCurrent());
        EXPECT_EQ(f.prompt.messages().back().text, d.text);
    }
    struct Rename {
        const char* row;
        const char* to;
        const char* text;
    };
    const Rename renames[] = {
        {"Admin", "Boss", "Этого пользователя нельзя изменять!"},
        {"Admin", "ADMIN", "Этого пользователя нельзя изменять!"},
        {"admin", "Boss", "Этого пользователя нельзя изменять!"},
        {"Петров", "Admin", kAdminNameTakenText},
        {"Петров", "ADMIN", kAdminNameTakenText},
        {"Петров", "", kInvalidNameText},
    };
    for (const Rename& r : renames) {
        SCOPED_TRACE(std::string(r.row) + " -> " + r.to);
        f.go(r.row);
        EXPECT_FALSE(f.editing.renameCurrent(r.to));
        EXPECT_EQ(f.prompt.messages().back().caption, "Ошибка");
        EXPECT_EQ(f.prompt.messages().back().text, r.text);
        // A refused rename leaves no edit pending.
        EXPECT_EQ(f.table.state(), data::DatasetState::Browse);
    }
    f.table.close();
    EXPECT_EQ(f.usersBytes(), before);
    // A rename to another row's name in any case.
    testing::writeUsers(f.usersFile(), {{"Admin", "secret"}, {"Петров", "1"}, {"Сидоров", "2"}});
    const std::string three = f.usersBytes();
    f.table.open();
    for (const char* to : {"Сидоров", "СИДОРОВ", "сидоров"}) {
        f.go("Петров");
        EXPECT_FALSE(f.editing.renameCurrent(to)) << to;
        EXPECT_EQ(f.prompt.messages().back().text, kNameNotUniqueText);
    }
    f.table.close();
    EXPECT_EQ(f.usersBytes(), three);
}

TEST(UserEditing, DeletesAndRenamesOtherRows) {
    EditorFixture f;
    f.go("Петров");
    // The own name in another case is a rename of the row, not a clash with itself.
    EXPECT_TRUE(f.editing.renameCurrent("ПЕТРОВ"));
    EXPECT_TRUE(f.editing.renameCurrent("Сидоров"));
    EXPECT_EQ(trimmed(f.table.text("U")), "Сидоров");
    f.table.close();
    // The rename kept the row's digest, so the old password still logs in under the new name.
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Сидоров", "пароль"));  // the digest stays
    f.table.open();
    f.go("Сидоров");
    // The first answer No keeps the row; only the second, Yes, deletes it.
    f.prompt.answer(PromptButton::No, "Удалить пользователя Сидоров?");
    EXPECT_FALSE(f.editing.deleteCurrent());
    f.prompt.answer(PromptButton::Yes, "Удалить пользователя Сидоров?");
    EXPECT_TRUE(f.editing.deleteCurrent());
    f.table.close();
    PackUsers(f.table);
    // Петров was renamed to Сидоров and deleted, so after the pack only Admin remains.
    EXPECT_EQ(userNames(f.table), std::vector<std::string>{"Admin"});
    // No error or warning was shown along the way.
    EXPECT_EQ(f.prompt.problems(), "");
}

TEST(UserEditing, AnOrdinaryUserCannotDeleteTheOwnRow) {
    EditorFixture f("Петров");
    f.go("Петров");
    EXPECT_FALSE(f.editing.deleteCurrent());
    EXPECT_EQ(f.prompt.messages().back().text, kDeleteSelfText);
}

TEST(ChangePassword, FailedChecksLeaveTheTableByteIdentical) {
    UsersDmFixture f;
    const std::string before = f.usersBytes();
    for (const PasswordEntries& e :
         {PasswordEntries{"неверный", "новый", "новый"}, PasswordEntries{"пароль", "", ""},
          PasswordEntries{"пароль", "новый", "Новый"}}) {
        SCOPED_TRACE(e.oldPassword + '/' + e.newPassword + '/' + e.confirmation);
        ChangePassword(f.dm.DSecurity, f.prompt, "Петров",
                       dialogAnswering(e.oldPassword, e.newPassword, e.confirmation));
        EXPECT_EQ(f.usersBytes(), before);
    }
    // Admin changes the own password too.
    ChangePassword(f.dm.DSecurity, f.prompt, "Admin",
                   dialogAnswering("secret", "другой", "другой"));
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Admin", "другой"));
}

TEST(FirstAdminLogin, TheShippedPasswordIsReplacedAChosenOneIsLeftAlone) {
    struct Case {
        const char* name;
        const char* user;
        const char* storedPassword;
        std::vector<std::optional<std::string>> answers;  // what the dialog gives, in turn
        bool loginStands;
        int asked;
        const char* passwordAfter;
    };
    const std::string shipped = kShippedAdminPassword;
    const Case cases[] = {
        {"chosen when the workspace was made", "Admin", "demo", {}, true, 0, "demo"},
        {"shipped, new one given", "Admin", kShippedAdminPassword, {"новый"}, true, 1, "новый"},
        {"shipped, refused",
         "Admin",
         kShippedAdminPassword,
         {std::nullopt},
         false,
         1,
         kShippedAdminPassword},
        {"shipped, the same given again, then another",
         "Admin",
         kShippedAdminPassword,
         {shipped, "другой"},
         true,
         2,
         "другой"},
        // Only the administrator's row is looked at; another user with that password is not
        // asked.
        {"another user", "Петров", kShippedAdminPassword, {}, true, 0, kShippedAdminPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsersDmFixture f;
        // Admin gets storedPassword only in Admin's cases; Петров always gets it, so the last case
        // has Петров holding the shipped password while not being asked.
        testing::writeUsers(
            f.usersFile(), {{"Admin", c.user == std::string("Admin") ? c.storedPassword : "secret"},
                            {"Петров", c.storedPassword}});
        const std::string before = f.usersBytes();
        int asked = 0;
        const bool stands =
            FirstAdminLogin(f.dm.DSecurity, f.prompt, c.user, [&](const std::string& digest) {
                // Every ask sees the shipped digest, since nothing is stored until an accepted
                // answer.
                EXPECT_EQ(digest, Md5Hex(kShippedAdminPassword));
                // at throws when the function asks more often than the case has answers, turning
                // an extra ask into a test failure.
                return c.answers.at(static_cast<std::size_t>(asked++));
            });
        EXPECT_EQ(stands, c.loginStands);
        EXPECT_EQ(asked, c.asked);
        EXPECT_FALSE(f.dm.DSecurity.isOpen());
        EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser(c.user, c.passwordAfter));
        // A cancel or a chosen password leaves the file byte for byte as written.
        if (!c.loginStands || c.asked == 0) {
            EXPECT_EQ(f.usersBytes(), before);
        }
    }
}

}  // namespace
}  // namespace lv::core
