/*
 * Checks the storage module's helpers and its data module TDM: upper-case MD5 digests of code-page
 * bytes, free temporary names, display texts of coded fields, field presentations, the
 * administrator guards, the users-table check at creation, the login flow and the binding of
 * tables to folders. The creation and login tests drive TDM through a ScriptedPrompt, whose beeps
 * and messages show what a user would have seen, and through ModuleScriptedLogin, which replays
 * queued answers. Workspace supplies a prepared layout whose users table holds Admin and Петров;
 * DataModuleCreate builds its own bare layout so each test chooses which users table exists.
 */
#include "core/storage/data_module.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "core/startup/workspace_test_util.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/hash.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using testing::Workspace;

TEST(Md5Hex, DigestsTheWindowsCodePageBytesInUpperCase) {
    EXPECT_EQ(Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Md5Hex("secret"), "5EF50BDFAEBA5BE9DABDC9804099A663");
    // Cyrillic letters are one byte each in 1251, not the two of UTF-8.
    EXPECT_EQ(Md5Hex("пароль"), "749789E4982B0C563F6729AAC100A614");
    EXPECT_EQ(md5Hex("\xEF\xE0\xF0\xEE\xEB\xFC"), "749789E4982B0C563F6729AAC100A614");
    // Every letter of the code page's alphabet, Ё included (values from Python's cp1251 codec).
    EXPECT_EQ(Md5Hex("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя"),
              "0FF736C4B8ACA29FB11CFCADEA48A4D8");
    EXPECT_EQ(Md5Hex("Пароль Ёлка"), "B45F6CCE6487A16B5A17EDEF39C9B601");
}

// FindFreeFileName fills the pattern's single integer conversion with 0, 1, 2, ... and returns the
// first name not present in the folder; a folder with that name counts as taken just like a file.
TEST(FindFreeFileName, SkipsNamesThatExistInAnyLetterCase) {
    TempDir dir;
    EXPECT_EQ(FindFreeFileName(dir.path(), "lv%.6d.tmp"), "lv000000.tmp");
    fs::create_directory(dir / "lv000000.tmp");
    EXPECT_EQ(FindFreeFileName(dir.path(), "lv%.6d.tmp"), "lv000001.tmp");
    // The upper-case LV000001.TMP still blocks lv000001.tmp, so with 0, 1 and 2 taken the search
    // lands on 3.
    fs::create_directory(dir / "LV000001.TMP");
    writeFileAtomic(dir / "lv000002.tmp", "");
    EXPECT_EQ(FindFreeFileName(dir.path(), "lv%.6d.tmp"), "lv000003.tmp");

    // Eleven files take 0 through a in hex (%.4x gives four lower-case digits), so the next free
    // name is 000b.
    for (int i = 0; i <= 10; ++i)
        writeFileAtomic(dir / FindFreeFileName(dir.path(), "lv_%.4x.xml"), "");
    EXPECT_EQ(FindFreeFileName(dir.path(), "lv_%.4x.xml"), "lv_000b.xml");
    // %% stays a literal percent and %X is the counter, giving "a%0"; a zero-filled width such as
    // %03u works too.
    EXPECT_EQ(FindFreeFileName(dir.path(), "a%%%X"), "a%0");
    EXPECT_EQ(FindFreeFileName(dir.path(), "n%03u"), "n000");

    // Patterns without exactly one integer conversion are refused: a string conversion, two
    // conversions, a lone trailing percent and a float conversion all throw Error.
    for (const char* bad : {"lv%s", "lv%d%d", "lv%", "lv%.6f"}) {
        EXPECT_THROW(FindFreeFileName(dir.path(), bad), Error) << bad;
    }
}

TEST(DisplayTexts, MarkAndStateFields) {
    using data::Value;
    // The mark field shows its marker only for "1"; "0" and a null value both show nothing.
    EXPECT_EQ(DDokPOMETKAGetText(Value::text("1")), " »» ");
    EXPECT_EQ(DDokPOMETKAGetText(Value::text("0")), "");
    EXPECT_EQ(DDokPOMETKAGetText(Value()), "");

    // Each row pairs a SOOB1 value with the text DDokSOOB1GetText gives and the one
    // dCurFromBankSOOB1GetText gives. Codes 1 to 7 have their own texts, an integer 7 reads like
    // its text form, a null value shows nothing in both, and anything else, here "0", "9" and "X",
    // falls back to the imported text.
    const std::pair<Value, std::pair<const char*, const char*>> cases[] = {
        {Value(), {"", ""}},
        {Value::text("1"), {"Сформирован", "Получен"}},
        {Value::text("2"), {"Отправлен", "Обработан"}},
        {Value::text("3"), {"Проведён", "Выгружен в файл"}},
        {Value::text("4"), {"Отказ", "Отказ от обработки"}},
        {Value::text("5"), {"Из архива", "Из архива"}},
        {Value::text("6"), {"Плохой", "Плохой"}},
        {Value::integer(7), {"Плановая очистка", "Плановая очистка"}},
        {Value::text("0"), {"Импортирован", "Импортирован"}},
        {Value::text("9"), {"Импортирован", "Импортирован"}},
        {Value::text("X"), {"Импортирован", "Импортирован"}},
    };
    for (const auto& [v, texts] : cases) {
        EXPECT_EQ(DDokSOOB1GetText(v), texts.first) << v.asText();
        EXPECT_EQ(dCurFromBankSOOB1GetText(v), texts.second) << v.asText();
    }
}

TEST(DisplayTexts, PresentationOfTheDocumentFields) {
    // fieldPresentation looks a field up by name within one presentation kind and returns an empty
    // result when that kind has no such field, as CLACC under Documents and SUMDOK under
    // RegisterToBank show.
    auto acc = fieldPresentation(PresentationKind::Documents, "nschpol");
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->editMask, "!ccccc\\ ccc\\ c\\ cccc\\ ccccccc;0; ");
    EXPECT_EQ(fieldPresentation(PresentationKind::Documents, "POLE105")->editMask,
              "!99999999999;1; ");
    EXPECT_EQ(fieldPresentation(PresentationKind::Documents, "SUMDOK")->displayFormat, "0.00");
    EXPECT_FALSE(fieldPresentation(PresentationKind::Documents, "SUMDOK")->currency);
    // SUMDOK is flagged as currency only under CurrencyDocuments.
    EXPECT_TRUE(fieldPresentation(PresentationKind::CurrencyDocuments, "SUMDOK")->currency);
    EXPECT_TRUE(fieldPresentation(PresentationKind::CurrencyDocuments, "CLACC"));
    EXPECT_FALSE(fieldPresentation(PresentationKind::Documents, "CLACC"));
    // The two registers reuse the SOOB1 getters checked above; the test compares them by function
    // address.
    EXPECT_EQ(fieldPresentation(PresentationKind::RegisterFromBank, "SOOB1")->getText,
              &dCurFromBankSOOB1GetText);
    EXPECT_EQ(fieldPresentation(PresentationKind::RegisterToBank, "SOOB1")->getText,
              &DDokSOOB1GetText);
    EXPECT_FALSE(fieldPresentation(PresentationKind::RegisterToBank, "SUMDOK"));
}

TEST(DisplayTexts, QueryDocCalculatedFields) {
    TempDir dir;
    const std::string path = (dir / "QueryDoc.dbf").string();
    xbase::DbfTable::create(path, fieldDefinitions(TableId::QueryDoc));
    xbase::DbfTable t(path);
    t.open();
    t.append();
    t.setInteger("TOBNKD", 1);
    t.setInteger("FROMBNKD", 0);
    t.setInteger("SPRCLI", 2);
    t.setInteger("STATUS", 1);
    t.post();
    // dQueryDocCalcFields reads the current record: the flags 1 and 0 give Да and Нет (2 gives Нет
    // as well), and STATUS 1 gives the sent text.
    QueryDocCalcFields c = dQueryDocCalcFields(t);
    EXPECT_EQ(c.lcToBnkD, "Да");
    EXPECT_EQ(c.lcFromBnkD, "Нет");
    EXPECT_EQ(c.lcSprCli, "Нет");
    EXPECT_EQ(c.lcStatus, "Отправлен");
    // The calculated fields read the record buffer during an edit, so unposted values already
    // count: STATUS 0 gives the prepared text and 5 gives nothing; cancel drops both changes.
    t.edit();
    t.setInteger("STATUS", 0);
    EXPECT_EQ(dQueryDocCalcFields(t).lcStatus, "Подготовлен");
    t.setInteger("STATUS", 5);
    EXPECT_EQ(dQueryDocCalcFields(t).lcStatus, "");
    t.cancel();
    t.close();
}

TEST(UsersGuards, TheAdministratorCannotBeDeletedOrRenamed) {
    // The administrator name is matched with letter case ignored, yet renaming it to the identical
    // name passes.
    for (const char* admin : {"Admin", "ADMIN", "admin"}) {
        EXPECT_THROW(checkUserDeletable(admin), Error) << admin;
        EXPECT_THROW(checkUserRename(data::Value::text(admin), "Boss"), Error) << admin;
        EXPECT_NO_THROW(checkUserRename(data::Value::text(admin), admin)) << admin;
    }
    try {
        checkUserDeletable("Admin");
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Этого пользователя нельзя удалять!");
    }
    try {
        checkUserRename(data::Value::text("Admin"), "");
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Этого пользователя нельзя изменять!");
    }
    EXPECT_NO_THROW(checkUserDeletable("Петров"));
    EXPECT_NO_THROW(checkUserRename(data::Value::text("Петров"), "Сидоров"));
    // A null old value may take the administrator name.
    EXPECT_NO_THROW(checkUserRename(data::Value(), "Admin"));
}

// The same guards as hooks of DSecurity: DSecurityBeforeDelete checks the current row, and
// DSecurityUChange receives the value U had before the edit, so setting it to Root still throws.
TEST(UsersGuards, OnTheUsersTable) {
    Workspace ws;
    ScriptedPrompt prompt;
    TDM dm(prompt);
    ASSERT_TRUE(dm.DMCreate(ws.layout));
    dm.DSecurity.open();
    dm.DSecurity.first();
    ASSERT_EQ(dm.DSecurity.text("U"), "Admin");
    EXPECT_THROW(dm.DSecurityBeforeDelete(), Error);
    dm.DSecurity.edit();
    dm.DSecurity.setText("U", "Root");
    EXPECT_THROW(dm.DSecurityUChange(data::Value::text("Admin")), Error);
    dm.DSecurity.cancel();
    // The second row of the workspace users table is not the administrator, so deleting it passes.
    dm.DSecurity.next();
    EXPECT_NO_THROW(dm.DSecurityBeforeDelete());
    dm.DSecurity.close();
}

class DataModuleCreate : public ::testing::Test {
  protected:
    // Only the empty Bases folder exists, so each test writes or leaves out the users table
    // itself.
    DataModuleCreate() {
        fs::create_directories(tmp / "prog" / "Bases");
        layout = InitPaths({tmp / "prog", "LV", {}});
    }
    // Each call makes a fresh TDM, but all share one prompt, so its counts add up across calls
    // within a test.
    bool create() { return TDM(prompt).DMCreate(layout); }
    // The integrity failure shows as six beeps and exactly one error message with the Ошибка
    // caption.
    void expectIntegrityError() {
        EXPECT_EQ(prompt.beeps(), 6);
        ASSERT_EQ(prompt.messages().size(), 1u);
        EXPECT_EQ(prompt.messages()[0].icon, PromptIcon::Error);
        EXPECT_EQ(prompt.messages()[0].caption, "Ошибка");
        EXPECT_EQ(prompt.messages()[0].text,
                  "Ошибка целостности!\nНеобходимо переустановить программу. Сообщите "
                  "разработчику.");
    }
    TempDir tmp;
    DirectoryLayout layout;
    ScriptedPrompt prompt;
};

TEST_F(DataModuleCreate, AReadableUsersTablePassesSilently) {
    // The upper-case file name LV000X.DBF is still found.
    testing::writeUsers(layout.basesDir / "LV000X.DBF", {{"Admin", "x"}});
    EXPECT_TRUE(create());
    EXPECT_TRUE(prompt.events().empty());
}

// With no users table in Bases, the one under System is copied there and creation goes on without
// any prompt.
TEST_F(DataModuleCreate, TheShippedUsersTableIsCopiedWhenTheWorkspaceLacksIt) {
    fs::create_directories(tmp / "prog" / "System");
    testing::writeUsers(tmp / "prog" / "System" / "LV000x.dbf", {{"Admin", "x"}});
    EXPECT_TRUE(create());
    EXPECT_TRUE(fs::exists(layout.basesDir / "lv000x.dbf"));
    EXPECT_TRUE(prompt.events().empty());
}

TEST_F(DataModuleCreate, AMissingUsersTableGivesTheIntegrityError) {
    EXPECT_FALSE(create());
    expectIntegrityError();
}

// Without the Bases folder creation fails even though System holds the table.
TEST_F(DataModuleCreate, AMissingBasesFolderGivesTheIntegrityError) {
    fs::remove_all(layout.basesDir);
    fs::create_directories(tmp / "prog" / "System");
    testing::writeUsers(tmp / "prog" / "System" / "lv000x.dbf", {{"Admin", "x"}});
    EXPECT_FALSE(create());
    expectIntegrityError();
}

TEST_F(DataModuleCreate, ADamagedUsersTableGivesTheIntegrityError) {
    // Three contents that are not a readable table each fail creation; every round gets a fresh
    // prompt so its beep count starts at zero.
    const std::string damaged[] = {
        std::string("garbage, not a table"),
        std::string(32, '\x03'),
        std::string("\x03\x7c\x01\x01\x05\x00\x00\x00\xff\xff\x10\x00", 12) + std::string(20, '\0'),
    };
    for (const std::string& bytes : damaged) {
        writeFileAtomic(layout.basesDir / "lv000x.dbf", bytes);
        ScriptedPrompt fresh;
        EXPECT_FALSE(TDM(fresh).DMCreate(layout));
        EXPECT_EQ(fresh.beeps(), 6);
    }
}

TEST_F(DataModuleCreate, AUsersTableWithoutItsFieldsGivesTheIntegrityError) {
    // A readable table whose only field is NAME also fails the check.
    xbase::DbfTable::create((layout.basesDir / "lv000x.dbf").string(), {"NAME;C;20;0"});
    EXPECT_FALSE(create());
    expectIntegrityError();
}

// The login dialog as a script of answers; nullopt cancels.
class ModuleScriptedLogin : public LoginWindow {
  public:
    std::deque<std::optional<LoginCredentials>> answers;
    std::vector<std::string> shownNames;
    // Records the name the dialog was opened with, then hands out the next queued answer; an empty
    // queue cancels.
    std::optional<LoginCredentials> askLogin(const std::string& userName) override {
        shownNames.push_back(userName);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

class Login : public ::testing::Test {
  protected:
    // Creation must succeed here; every login test then runs against the workspace users.
    Login() : dm(prompt) { EXPECT_TRUE(dm.DMCreate(ws.layout)); }
    Workspace ws;
    ScriptedPrompt prompt;
    TDM dm;
    ModuleScriptedLogin window;
};

TEST_F(Login, AttemptsCompareNameAndDigestExactly) {
    // RxLoginDialog1CheckUser compares the name with letter case kept and the password's MD5
    // digest exactly; each failure costs one beep and one error message, and the users table is
    // left closed either way.
    EXPECT_TRUE(dm.RxLoginDialog1CheckUser("Admin", "secret"));
    EXPECT_TRUE(dm.RxLoginDialog1CheckUser("Петров", "пароль"));
    EXPECT_TRUE(prompt.events().empty());
    EXPECT_FALSE(dm.RxLoginDialog1CheckUser("Admin", "Secret"));
    EXPECT_FALSE(dm.RxLoginDialog1CheckUser("admin", "secret"));
    EXPECT_FALSE(dm.RxLoginDialog1CheckUser("Петров", "secret"));
    EXPECT_EQ(prompt.beeps(), 3);
    ASSERT_EQ(prompt.messages().size(), 3u);
    EXPECT_EQ(prompt.messages()[0].text, "Неверное имя пользователя или пароль!");
    EXPECT_EQ(prompt.messages()[0].caption, "Ошибка");
    EXPECT_FALSE(dm.DSecurity.isOpen());
}

TEST_F(Login, ASecondAttemptSucceedsAndTheNameIsRemembered) {
    // The wrong first answer gives one message; the dialog opens first with an empty name and then
    // with the name just typed, and after success that name is written to docIni under Login
    // Dialog / Last Logged User.
    window.answers = {LoginCredentials{"Admin", "wrong"}, LoginCredentials{"Admin", "secret"}};
    EXPECT_TRUE(dm.Login(window));
    EXPECT_EQ(dm.loggedUser(), "Admin");
    EXPECT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(window.shownNames, (std::vector<std::string>{"", "Admin"}));
    EXPECT_EQ(IniFile(ws.layout.docIni).readString("Login Dialog", "Last Logged User"), "Admin");

    // The next login starts with that name.
    ModuleScriptedLogin again;
    // A later Login on the same TDM reads the saved name and opens the dialog with it.
    again.answers = {LoginCredentials{"Admin", "secret"}};
    EXPECT_TRUE(dm.Login(again));
    EXPECT_EQ(again.shownNames.front(), "Admin");
}

TEST_F(Login, ThreeWrongAttemptsOrCancelFail) {
    // Three failures end the login: the fourth queued answer stays unused, and with no success
    // docIni is never written.
    window.answers = {LoginCredentials{"Admin", "1"}, LoginCredentials{"Admin", "2"},
                      LoginCredentials{"Admin", "3"}, LoginCredentials{"Admin", "secret"}};
    EXPECT_FALSE(dm.Login(window));
    EXPECT_EQ(prompt.messages().size(), 3u);
    EXPECT_EQ(window.answers.size(), 1u);  // no fourth attempt
    EXPECT_FALSE(fs::exists(ws.layout.docIni));

    ModuleScriptedLogin cancel;
    // An empty queue cancels at once, which fails without any further message.
    EXPECT_FALSE(dm.Login(cancel));
    EXPECT_EQ(prompt.messages().size(), 3u);
}

TEST_F(Login, UnlockIsSilentAndRefusesOnErrors) {
    // DBSecurityUnlockApp checks the same name and password but never beeps or shows a message,
    // even after the users table is removed.
    EXPECT_TRUE(dm.DBSecurityUnlockApp("Admin", "secret"));
    EXPECT_FALSE(dm.DBSecurityUnlockApp("Admin", "nope"));
    EXPECT_TRUE(prompt.events().empty());
    fs::remove(ws.layout.basesDir / "lv000x.dbf");
    EXPECT_FALSE(dm.DBSecurityUnlockApp("Admin", "secret"));
    EXPECT_TRUE(prompt.events().empty());
}

TEST(DataModule, RegistersMadeFromTheirTemplatesOpenEmptyWithTheirColumns) {
    Workspace ws;
    // Each register made from its template opens empty, has an NPPFOR field and accepts DATFOR as
    // its index.
    createMissingTables(ws.layout, 16);
    ScriptedPrompt prompt;
    TDM dm(prompt);
    dm.AssignTablePaths(ws.layout);
    for (data::Register* r : dm.registers()) {
        r->open();
        EXPECT_TRUE(r->isEmpty()) << r->name();
        EXPECT_GE(r->fieldIndex("NPPFOR"), 0) << r->name();
        r->setIndexName("DATFOR");
        r->close();
    }
}

TEST(DataModule, AssignTablePathsBindsEveryTableToItsFolder) {
    Workspace ws;
    ScriptedPrompt prompt;
    TDM dm(prompt);
    dm.AssignTablePaths(ws.layout);
    // Base tables go under basesDir with their exact file names, archive tables under arhivDir,
    // and the XML files under basesDir.
    EXPECT_EQ(fs::path(dm.DDok.path()), ws.layout.basesDir / "DOK.DBF");
    EXPECT_EQ(fs::path(dm.DSprMain.path()), ws.layout.basesDir / "SprMain.dbf");
    EXPECT_EQ(fs::path(dm.DArxDok.path()).parent_path(), ws.layout.arhivDir);
    EXPECT_EQ(fs::path(dm.DArxBDok.path()).parent_path(), ws.layout.arhivDir);
    EXPECT_EQ(dm.dCurFilesFileName, ws.layout.basesDir / "CURFILES.XML");
    EXPECT_EQ(dm.dFreeDocsFromBank.path(), ws.layout.basesDir / "FREEDOCSFROMBANK.XML");
    for (data::Register* r : dm.registers()) {
        // Every register gets the index names NPPFOR and DATFOR, in that order.
        EXPECT_EQ(r->indexNames(), (std::vector<std::string>{"NPPFOR", "DATFOR"})) << r->name();
    }
    for (xbase::DbfTable* t : dm.tables()) {
        // These three are left out of the check, so an empty path on them is allowed.
        if (t == &dm.Query1 || t == &dm.ImportIn || t == &dm.ImportOut) continue;
        EXPECT_FALSE(t->path().empty()) << t->name();
    }
}

}  // namespace
}  // namespace lv::core
