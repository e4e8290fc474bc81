// Registration of the client against requisites files written by the bank simulator with
// generated test keys, and DBF forms passed through a plain-copy coder.
#include "exchange/reception/registration.h"

#include <gtest/gtest.h>

#include "core/storage/table_schemas.h"
#include "exchange/keys/checksum_trailer.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/reception/reception_log.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The account numbers differ only in characters 6 to 8 (810, 840, 978), and the decision table
// below shows CURMAIN.CUR taking exactly those three digits from the account SPRMAIN holds after a
// run.
const char* const kRubAccount = "40702810900000000042";
const char* const kUsdAccount = "40702840900000000042";
const char* const kEurAccount = "40702978900000000042";
// Stored in SPRMAIN.FTPPSW by an applied file; the history tests search the log for this exact
// text to show it never gets there.
const char* const kRegistrationPassword = "SECRETPSW77";

// The bank's side of the shared medium's keys: the simulator encrypts with the crypt key and signs
// with the bank's secret, so a file written with these verifies against the bank public key that
// keys() passes.
BankKeys registrationBankKeys() {
    const auto& k = sharedMedium().keys;
    BankKeys keys;
    keys.CryptKeyHex = k.cryptKeyHex;
    keys.BankSecretHex = k.bankSecretHex;
    return keys;
}

// A record that passes every check, for the given account and mailbox code. NameRayerBank is 40
// characters, so a row that takes it shows how the name is split over BANKPL and BANKPL1.
TK90Rec requisites(const std::string& account, const std::string& code = "0042") {
    TK90Rec r;
    r.PayerCode = code;
    r.PayerINN = "7707083893";
    r.PayerKPP = "770701001";
    r.PayerName = "ООО \"Вега\"";
    r.PayerAcc = account;
    r.SerNom = "123456";
    r.SetAdr = "BINK-7";
    // 40 characters: 35 in BANKPL, 5 in BANKPL1.
    r.NameRayerBank = "ПАО Тестбанк, Московский филиал №1 (ОАО)";
    r.BICPayerBank = "044525225";
    r.CorAccPayerBank = "30101810400000000225";
    r.CityPayerBank = "г. Москва";
    r.RegionPayerBank = "Центральный";
    r.PayerOkato = "45286555000";
    r.FtpPsw = kRegistrationPassword;
    r.FtpAdr = "ftp.testbank.ru";
    r.FtpPort = "2121";
    return r;
}

// The single SPRMAIN row (account, KODB) and CURMAIN currency a test starts from; the defaults are
// a client already registered on a real ruble account with mailbox 0042.
struct Sprmain {
    std::string account = kRubAccount;
    std::string kodb = "0042";
    std::string cur = "643";
};

class Registration : public ::testing::Test {
  protected:
    void SetUp() override { makeTables({}); }

    // Builds the folder layout under the temporary root and one-row SPRMAIN and CURMAIN tables.
    // INNPL, REGIONPL, FTPPSW and CURLAT get sentinel values so each test can tell a field the run
    // overwrote from one it left alone. The log and ErrorFiles folders are not created here, so
    // the log and kept-aside files the tests find there are made by the code under test.
    void makeTables(const Sprmain& s) {
        layout.dataRoot = root.path();
        layout.basesDir = root / "Bases";
        layout.priemDir = root / "Priem";
        layout.logDir = root / "Log";
        layout.errorFilesDir = root / "ErrorFiles";
        fs::create_directories(layout.basesDir);
        fs::create_directories(layout.priemDir);
        const std::string spr = (layout.basesDir / "SPRMAIN.DBF").string();
        xbase::DbfTable::create(spr, core::fieldDefinitions(core::TableId::SprMain));
        {
            xbase::DbfTable t(spr);
            t.open();
            t.append();
            t.setText("NSCHPL", s.account);
            t.setText("KODB", s.kodb);
            t.setText("INNPL", "111111111111");
            t.setText("REGIONPL", "Старый регион");
            t.setText("FTPPSW", "OLDPSW");
            t.post();
            t.close();
        }
        sprMain.setPath(spr);
        const std::string cur = (layout.basesDir / "CURMAIN.DBF").string();
        xbase::DbfTable::create(cur, core::fieldDefinitions(core::TableId::CurMain));
        {
            xbase::DbfTable t(cur);
            t.open();
            t.append();
            t.setText("CUR", s.cur);
            t.setText("CURLAT", "XXX");
            t.post();
            t.close();
        }
        curMain.setPath(cur);
    }

    // The decoder only copies, so a DBF form reaches the reader unchanged. The clock is fixed,
    // which makes every stamped line in RegHistory.log and Priem.log predictable, as the golden
    // history relies on.
    RegistrationContext context() {
        return {.layout = layout,
                .tables = {sprMain, curMain},
                .decode = [](const fs::path& s, const fs::path& t) { copyFile(s, t); },
                .prompt = prompt,
                .now = [] { return DateTime(*Date::fromYmd(2026, 12, 13), 10, 20, 30); }};
    }
    // Gost by default. The bank public key here is the partner of the secret in
    // registrationBankKeys, so files from writeXml verify unless they are spoiled through
    // AnswerOptions.
    RequisitesKeys keys(core::CryptoMode mode = core::CryptoMode::Gost) const {
        const auto& k = sharedMedium().keys;
        return {mode, k.cryptKeyHex, k.bankPublicHex};
    }
    // Writes the record as the bank's signed and encrypted transport file at the target path;
    // 'options' can spoil it, as WrongSignature does below.
    fs::path writeXml(const TK90Rec& r, const fs::path& target, AnswerOptions options = {}) {
        WriteRequisites(r, registrationBankKeys(), {r.PayerCode, ""}, target, options);
        return target;
    }
    // Opens SPRMAIN just for this read and reads its first row, so the value is what the code
    // under test left on disk. spr and cur can be called between runs without the tests keeping
    // the tables open.
    std::string spr(const char* field) {
        data::OpenForScope open(sprMain);
        sprMain.first();
        return sprMain.text(field);
    }
    std::string cur(const char* field) {
        data::OpenForScope open(curMain);
        curMain.first();
        return curMain.text(field);
    }
    // An empty string when the run never wrote the log, as when no file of the mailbox was found.
    std::string history() {
        const fs::path p = layout.logDir / kRegHistoryLogName;
        return fs::exists(p) ? toUtf8(readFile(p), CodePage::Cp1251) : std::string();
    }

    ProgramFolder program;
    TempDir root;
    core::DirectoryLayout layout;
    // Both tables are constructed without a path; makeTables sets it. Because the context holds
    // references to them, a context made earlier still sees the new files after makeTables runs
    // again.
    xbase::DbfTable sprMain{{}, "DSprMain"};
    xbase::DbfTable curMain{{}, "dCurMain"};
    ScriptedPrompt prompt;
};

// ---- ProcessRegistrationFiles

struct DecisionCase {
    const char* name;
    Sprmain before;
    std::string fileAccount;
    // Whether the file's requisites replace the SPRMAIN row; when false, the sentinel values must
    // survive.
    bool written;
    std::string kodbAfter;
    std::string curAfter;  // "" : CURMAIN left as it was
    std::string curLatAfter;
};

// Read together, the cases show three rules. The file's KODB replaces SPRMAIN's only when SPRMAIN
// held 1111 and the row was written. A different real account leaves the row as it was, yet the
// run still returns a result. CURMAIN follows the account SPRMAIN holds afterwards: in the fourth
// case the default 643 becomes 810 from the unchanged ruble account.
TEST_F(Registration, DecisionTableOfAnAppliedRequisitesFile) {
    const DecisionCase cases[] = {
        {"placeholder, 1111",
         {"10000000000000000000", "1111"},
         kRubAccount,
         true,
         "0042",
         "810",
         "RUB"},
        {"second placeholder",
         {"00000810000000000000", "0077"},
         kUsdAccount,
         true,
         "0077",
         "840",
         "USD"},
        {"same real account", {kEurAccount, "0077"}, kEurAccount, true, "0077", "978", "EUR"},
        {"other real account", {kRubAccount, "1111"}, kUsdAccount, false, "1111", "810", "RUB"},
        {"currency not known",
         {"40702643900000000042", "0077"},
         "40702643900000000042",
         true,
         "0077",
         "643",
         "XXX"},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from fresh tables and an empty incoming folder, so one case's deleted
        // file or history cannot affect the next.
        fs::remove_all(root.path());
        makeTables(c.before);
        // The file is named after the current KODB, because only a name starting with SPRMAIN's
        // mailbox code is picked up.
        const fs::path file =
            writeXml(requisites(c.fileAccount), layout.priemDir / (c.before.kodb + "ABCD.k90"));
        auto ctx = context();
        const auto applied = ProcessRegistrationFiles(ctx, keys());
        ASSERT_TRUE(applied);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(layout.priemDir / "tmp.tmp"));
        EXPECT_EQ(applied->clientCode, c.kodbAfter);
        EXPECT_EQ(spr("KODB"), c.kodbAfter);
        if (c.written) {
            EXPECT_EQ(spr("NSCHPL"), c.fileAccount);
            EXPECT_EQ(spr("INNPL"), "7707083893");
            EXPECT_EQ(spr("PLAT1"), "ООО \"Вега\"");
            // The 35-character BANKPL slice ends in a blank, which the table trims away; the
            // remaining five characters "(ОАО)" go to BANKPL1.
            EXPECT_EQ(spr("BANKPL"), "ПАО Тестбанк, Московский филиал №1");  // the table trims
            EXPECT_EQ(spr("BANKPL1"), "(ОАО)");
            // The file carries a region, but the written row has REGIONPL empty: the sentinel is
            // cleared, not replaced.
            EXPECT_EQ(spr("REGIONPL"), "");
            EXPECT_EQ(spr("BINK"), "BINK-7");
            EXPECT_EQ(spr("FTPPSW"), kRegistrationPassword);
            EXPECT_EQ(spr("FTPADR"), "ftp.testbank.ru");
            EXPECT_EQ(spr("FTPPORT"), "2121");
            EXPECT_EQ(spr("SERNOM"), "123456");
            EXPECT_EQ(applied->caption, "Ларвит • Сантрекс • Велигорск (ООО \"Вега\")");
        } else {
            EXPECT_EQ(spr("NSCHPL"), c.before.account);
            EXPECT_EQ(spr("INNPL"), "111111111111");
            EXPECT_EQ(spr("REGIONPL"), "Старый регион");
            EXPECT_EQ(spr("FTPPSW"), "OLDPSW");
        }
        EXPECT_EQ(cur("CUR"), c.curAfter);
        EXPECT_EQ(cur("CURLAT"), c.curLatAfter);
    }
}

// A 135-character name fills BANKPL with the first 35 characters and BANKPL1 with the next 35. The
// remaining 65 are stored nowhere.
TEST_F(Registration, LongBankNameFillsBothFieldsToTheirWidth) {
    TK90Rec r = requisites(kRubAccount);
    r.NameRayerBank = std::string(35, 'A') + std::string(100, 'B');
    writeXml(r, layout.priemDir / "0042ABCD.k90");
    auto ctx = context();
    ASSERT_TRUE(ProcessRegistrationFiles(ctx, keys()));
    EXPECT_EQ(spr("BANKPL"), std::string(35, 'A'));
    EXPECT_EQ(spr("BANKPL1"), std::string(35, 'B'));
}

// SPRMAIN's code is 0042, so the file named for mailbox 0077 is ignored and left in place. The
// empty history shows that not even the run separator is written when no file is found.
TEST_F(Registration, NothingHappensWithoutAFileOfTheMailbox) {
    writeXml(requisites(kRubAccount), layout.priemDir / "0077ABCD.k90");
    auto ctx = context();
    EXPECT_FALSE(ProcessRegistrationFiles(ctx, keys()));
    EXPECT_TRUE(fs::exists(layout.priemDir / "0077ABCD.k90"));
    EXPECT_EQ(history(), "");
}

// One run, logged whole; the password of the file and of SPRMAIN never appears.
TEST_F(Registration, GoldenHistoryOfOneRun) {
    const fs::path file = writeXml(requisites(kRubAccount), layout.priemDir / "0042ABCD.k90");
    auto ctx = context();
    ASSERT_TRUE(ProcessRegistrationFiles(ctx, keys()));
    // Every stamped line starts with this time and a blank. Lines added with line() carry no
    // stamp, such as the file's fields and "Полная замена локального справочника".
    const std::string t = "13.12.2026 10:20:30 ";
    const std::string p = file.string();
    // The file's own block ends at "Хеш" with no closing line, while each SPRMAIN block ends with
    // one. After the change the bank line reads "…№1(ОАО)": the trimmed BANKPL and BANKPL1 are
    // joined with nothing between them.
    const std::string expected =
        "----------------------------------------------\r\n" + t +
        "Начало процедуры автоматической регистрации\r\n"
        "Обработка XML файла " +
        p + "\r\n" + t + "Расшифровка файла регистрации - " + p +
        "\r\n"
        "П/я = 0042\r\nНаименование = ООО \"Вега\"\r\nИНН = 7707083893\r\nКПП = 770701001\r\n"
        "Счет = 40702810900000000042\r\nБанк = ПАО Тестбанк, Московский филиал №1 (ОАО)\r\n"
        "БИК = 044525225\r\nК/счет = 30101810400000000225\r\nГород = г. Москва\r\n"
        "Регион = Центральный\r\nFTP IP = ftp.testbank.ru\r\nПорт = 2121\r\nBINK = BINK-7\r\n"
        "Хеш = ***\r\n" +
        t +
        "Детализация SPRMAIN до изменений\r\n"
        "П/я = 0042\r\nНаименование = \r\nИНН = 111111111111\r\nКПП = \r\n"
        "Счет = 40702810900000000042\r\nБанк = \r\nБИК = \r\nК/счет = \r\nГород = \r\n"
        "Регион = Старый регион\r\nFTP IP = \r\nПорт = \r\nBINK = \r\nХеш = ***\r\n"
        "----------- завершение детализации ---------------------\r\n"
        "Полная замена локального справочника\r\n" +
        t +
        "Детализация SPRMAIN ПОСЛЕ изменений\r\n"
        "П/я = 0042\r\nНаименование = ООО \"Вега\"\r\nИНН = 7707083893\r\nКПП = 770701001\r\n"
        "Счет = 40702810900000000042\r\nБанк = ПАО Тестбанк, Московский филиал №1(ОАО)\r\n"
        "БИК = 044525225\r\nК/счет = 30101810400000000225\r\nГород = г. Москва\r\n"
        "Регион = \r\nFTP IP = ftp.testbank.ru\r\nПорт = 2121\r\nBINK = BINK-7\r\nХеш = ***\r\n"
        "----------- завершение детализации ---------------------\r\n" +
        t + "Завершение процедуры автоматической регистрации\r\n";
    EXPECT_EQ(history(), expected);
    // The checks cover both the password brought by the file and the one SPRMAIN held before, and
    // each is hidden behind "***".
    EXPECT_EQ(history().find(kRegistrationPassword), std::string::npos);
    EXPECT_EQ(history().find("OLDPSW"), std::string::npos);
}

// Left in the incoming folder, a bad file would fail every later reception the same way.
TEST_F(Registration, AFileNotFromTheBankIsKeptAsideAndItsErrorIsRaised) {
    // The record is valid, but its signature does not verify with the bank's key, so it must be
    // refused before parsing reaches SPRMAIN.
    AnswerOptions wrong;
    wrong.WrongSignature = true;
    const fs::path file =
        writeXml(requisites(kUsdAccount), layout.priemDir / "0042ABCD.k90", wrong);
    const std::string bytes = readFile(file);
    auto ctx = context();
    EXPECT_THROW(ProcessRegistrationFiles(ctx, keys()), ReceivedFileKeptAside);
    EXPECT_FALSE(fs::exists(file));
    // The file is moved byte for byte under its own name, not rewritten or decoded.
    EXPECT_EQ(readFile(layout.errorFilesDir / "0042ABCD.k90"), bytes);
    EXPECT_EQ(spr("NSCHPL"), kRubAccount);
    EXPECT_NE(history().find("Ошибка разбора XML файла " + file.string() + ": "),
              std::string::npos);
    const std::string log = toUtf8(readFile(layout.logDir / "Priem.log"), CodePage::Cp1251);
    // Priem.log gets a single stamped line of the form "Файл <name> не обработан (<cause>),
    // перенесен в ErrorFiles/<name>", checked here by its start and its end.
    EXPECT_TRUE(log.starts_with("13.12.2026 10:20:30 Файл 0042ABCD.k90 не обработан (")) << log;
    EXPECT_TRUE(log.ends_with("), перенесен в ErrorFiles/0042ABCD.k90\r\n")) << log;

    // Nothing is left to fail the next run.
    EXPECT_FALSE(ProcessRegistrationFiles(ctx, keys()));
}

// What a file may set is checked before anything is written (in every crypto mode).
TEST_F(Registration, RequisitesOutsideTheirFormsAreRefused) {
    struct Case {
        const char* field;
        std::string value;
        const char* message;
    };
    // Each bad value breaks exactly one rule: a '/' or a fifth character in the code; a port of 0,
    // of 65536 or not a number; a ';', a leading '-' or a blank in the address. The '-' is refused
    // only at the start.
    const Case cases[] = {
        {"code", "00/1", "Неверный код почтового ящика"},
        {"code", "00421", "Неверный код почтового ящика"},
        {"port", "0", "Неверный порт FTP"},
        {"port", "65536", "Неверный порт FTP"},
        {"port", "21; rm", "Неверный порт FTP"},
        {"address", "ftp.bank.ru;reboot", "Неверный адрес FTP"},
        {"address", "-ftp.bank.ru", "Неверный адрес FTP"},
        {"address", "ftp bank", "Неверный адрес FTP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TK90Rec r = requisites(kRubAccount);
        if (std::string(c.field) == "code") r.PayerCode = c.value;
        if (std::string(c.field) == "port") r.FtpPort = c.value;
        if (std::string(c.field) == "address") r.FtpAdr = c.value;
        // All cases reuse the same name and the tables are not rebuilt. That works because each
        // refused file leaves the incoming folder and SPRMAIN keeps OLDPSW throughout.
        const fs::path file = writeXml(r, layout.priemDir / "0042ABCD.k90");
        auto ctx = context();
        try {
            ProcessRegistrationFiles(ctx, keys());
            ADD_FAILURE() << "accepted";
        } catch (const lv::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(spr("FTPPSW"), "OLDPSW");
    }
    // The accepted edges: ports 1 and 65535, an empty port (not given), a dotted numeric address
    // and a code mixing letters and digits.
    EXPECT_TRUE(validFtpPort("1"));
    EXPECT_TRUE(validFtpPort("65535"));
    EXPECT_TRUE(validFtpPort(""));
    EXPECT_TRUE(validFtpHost("192.168.0.1"));
    EXPECT_TRUE(validMailboxCode("AB12"));
}

// ---- the DBF form

fs::path writeDbfForm(const fs::path& path, const std::vector<std::string>& definitions,
                      const std::vector<std::pair<std::string, std::string>>& values) {
    // Each definition reads "NAME;TYPE;LENGTH;DECIMALS". The table gets one row holding the given
    // texts, the shape of a requisites table once it has been decoded.
    xbase::DbfTable::create(path.string(), definitions);
    xbase::DbfTable t(path.string());
    t.open();
    t.append();
    for (const auto& [f, v] : values) t.setText(f, v);
    t.post();
    t.close();
    return path;
}

// A DBF form carries only some fields. Those it has are applied, with SETADR going to BINK and
// PLAT1 followed by PLAT2 to PLAT1. Those it lacks keep SPRMAIN's values, as INNPL and FTPPSW
// show, except REGIONPL, which is cleared even though the file gives one.
TEST_F(Registration, DbfFormWritesOnlyTheFieldsItHas) {
    const fs::path file =
        writeDbfForm(layout.priemDir / "0042ABCD.k90",
                     {"KODB;C;4;0", "NSCHPL;C;20;0", "PLAT1;C;10;0", "PLAT2;C;20;0",
                      "SETADR;C;16;0", "FTPPORT;N;5;0", "REGIONPL;C;20;0"},
                     {{"KODB", "0042"},
                      {"NSCHPL", kUsdAccount},
                      {"PLAT1", "ООО Ромаш"},
                      {"PLAT2", "ка и партнеры"},
                      {"SETADR", "BINK-9"},
                      {"FTPPORT", "21"},
                      {"REGIONPL", "Регион"}});
    auto ctx = context();
    // KeyTables mode, since in Gost mode the unsigned DBF form is refused, as the next test shows.
    ASSERT_TRUE(ProcessRegistrationFiles(ctx, keys(core::CryptoMode::KeyTables)));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(layout.priemDir / "tmp.tmp"));
    // The account is the registered one and the file's differs: nothing is written...
    EXPECT_EQ(spr("NSCHPL"), kRubAccount);
    // ...so register a placeholder client and apply it again.
    makeTables({"10000000000000000000", "1111"});
    // The same context is reused: it refers to the same table objects, which makeTables has
    // pointed at the new files. The new name starts with 1111 to match the placeholder's KODB.
    writeDbfForm(layout.priemDir / "1111ABCD.k90",
                 {"KODB;C;4;0", "NSCHPL;C;20;0", "PLAT1;C;10;0", "PLAT2;C;20;0", "SETADR;C;16;0",
                  "FTPPORT;N;5;0", "REGIONPL;C;20;0"},
                 {{"KODB", "0042"},
                  {"NSCHPL", kUsdAccount},
                  {"PLAT1", "ООО Ромаш"},
                  {"PLAT2", "ка и партнеры"},
                  {"SETADR", "BINK-9"},
                  {"FTPPORT", "21"},
                  {"REGIONPL", "Регион"}});
    ASSERT_TRUE(ProcessRegistrationFiles(ctx, keys(core::CryptoMode::KeyTables)));
    EXPECT_EQ(spr("KODB"), "0042");
    EXPECT_EQ(spr("NSCHPL"), kUsdAccount);
    // PLAT1 is 10 characters wide in the file, so the name arrives split and comes back whole:
    // "ООО Ромаш" followed by "ка и партнеры".
    EXPECT_EQ(spr("PLAT1"), "ООО Ромашка и партнеры");
    EXPECT_EQ(spr("BINK"), "BINK-9");
    EXPECT_EQ(spr("FTPPORT"), "21");
    EXPECT_EQ(spr("REGIONPL"), "");
    EXPECT_EQ(spr("INNPL"), "111111111111");  // not in the file
    EXPECT_EQ(spr("FTPPSW"), "OLDPSW");
    EXPECT_EQ(cur("CUR"), "840");
    EXPECT_NE(history().find("Обработка DBF файла "), std::string::npos);
}

// The file is valid as a table; only its unsigned form makes it a refusal in Gost mode, and it is
// kept aside like any failed file.
TEST_F(Registration, TheUnsignedDbfFormIsRefusedInTheGostMode) {
    const fs::path file =
        writeDbfForm(layout.priemDir / "0042ABCD.k90", {"KODB;C;4;0", "NSCHPL;C;20;0"},
                     {{"KODB", "0042"}, {"NSCHPL", kRubAccount}});
    auto ctx = context();
    EXPECT_THROW(ProcessRegistrationFiles(ctx, keys(core::CryptoMode::Gost)), lv::Error);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(layout.errorFilesDir / "0042ABCD.k90"));
}

// A DBF form that fails while SPRMAIN is being written leaves SPRMAIN as it was, not in edit,
// and the file kept aside with no decoded copy left behind.
TEST_F(Registration, AFailedDbfStepCancelsTheEditAndKeepsTheFile) {
    // The placeholder client makes the file one that would be written, so the failure happens
    // while the row is being changed, not at the account check.
    makeTables({"10000000000000000000", "1111"});
    const fs::path file = writeDbfForm(
        layout.priemDir / "1111ABCD.k90", {"KODB;C;4;0", "NSCHPL;C;20;0", "SERNOM;C;10;0"},
        {{"KODB", "0042"}, {"NSCHPL", kRubAccount}, {"SERNOM", "SN-1"}});
    auto ctx = context();
    // SPRMAIN is already open when the run starts. Afterwards it must be out of edit mode, with
    // its row unchanged on disk and no decoded tmp.tmp left behind.
    sprMain.open();
    EXPECT_THROW(ProcessRegistrationFiles(ctx, keys(core::CryptoMode::KeyTables)), lv::Error);
    EXPECT_FALSE(sprMain.isEditing());
    sprMain.close();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(layout.errorFilesDir / "1111ABCD.k90"));
    EXPECT_FALSE(fs::exists(layout.priemDir / "tmp.tmp"));
    EXPECT_EQ(spr("KODB"), "1111");
    EXPECT_EQ(spr("NSCHPL"), "10000000000000000000");
}

// ---- the registration dialog's run

class MediumRegistration : public Registration {
  public:
    // Each test spoils its own copy of the shared medium, never the original. The case loops
    // restore the copy from the original after each case.
    void SetUp() override {
        Registration::SetUp();
        medium = root / "medium";
        fs::copy(sharedMedium().request.mediumDir, medium, fs::copy_options::recursive);
    }
    // Gost mode. commitKeys and checkIncoming only record that they were called and with what, so
    // a test can tell whether the keys were committed and whether the incoming folder was checked.
    RegistrationServices services(bool firstStart = false) {
        RegistrationServices s;
        s.firstStart = firstStart;
        s.cryptoMode = core::CryptoMode::Gost;
        s.commitKeys = [this](const RegisteredKeys& k) { committed = k; };
        s.checkIncoming = [this] { ++checks; };
        return s;
    }
    RegResult run(bool firstStart = false) {
        auto ctx = context();
        return RegisterFromMedium(ctx, medium.string(), services(firstStart));
    }
    // 1111ABCD.k90 is the name under which a medium carries its requisites file; the copy into the
    // incoming folder takes SPRMAIN's KODB as its first four characters.
    void putRegistrationFile(const std::string& account) {
        writeXml(requisites(account), medium / "1111ABCD.k90");
    }

    fs::path medium;
    std::optional<RegisteredKeys> committed;
    int checks = 0;
};

TEST_F(MediumRegistration, FirstRegistrationCopiesTheFileAndLeavesTheMailboxFile) {
    makeTables({"10000000000000000000", "1111"});
    putRegistrationFile(kRubAccount);
    // The confirmation names the key number and the account; the number 7 is the one later
    // committed as keyNumber.
    prompt.answer(PromptButton::Yes,
                  "Вы действительно хотите зарегистрировать ключ № 7 для счета " +
                      std::string(kRubAccount) + " ?");
    EXPECT_EQ(run(true), RegResult::Ok);
    // SPRMAIN still holds 1111, so the copy keeps the 1111 prefix. The medium's kod0042.dbf is not
    // renamed, because the code of SPRMAIN is the placeholder.
    EXPECT_TRUE(fs::exists(layout.priemDir / "1111ABCD.k90"));
    EXPECT_TRUE(fs::exists(medium / "kod0042.dbf"));
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->keyDir, medium.string() + "/");
    EXPECT_EQ(committed->keyNumber, 7);
    EXPECT_EQ(committed->bankKeyHex, sharedMedium().keys.bankPublicHex);
    // On a first start checkIncoming is not called; the file is applied by the separate
    // ProcessRegistrationFiles call below, which takes KODB 0042 from the file.
    EXPECT_EQ(checks, 0);  // the start-up applies the file on a first start
    const std::string h = history();
    EXPECT_NE(h.find("Первичная установка \r\n"), std::string::npos);
    EXPECT_EQ(h.find(kRegistrationPassword), std::string::npos);
    EXPECT_NE(h.find("13.12.2026 10:20:30 Завершение процедуры ручной регистрации (из пункта "
                     "меню)\r\n"),
              std::string::npos);
    EXPECT_EQ(prompt.problems(), "");

    // The start-up then applies it: the mailbox code comes from the file.
    auto ctx = context();
    ASSERT_TRUE(ProcessRegistrationFiles(ctx, keys()));
    EXPECT_EQ(spr("KODB"), "0042");
}

TEST_F(MediumRegistration, ReRegistrationRenamesTheMailboxFileAlsoInDouble) {
    // SPRMAIN holds mailbox 0077 while the medium carries kod0042.dbf. Registration renames that
    // file to the client's code, both in the medium's folder and in DOUBLE, and copies the
    // requisites file as 0077ABCD.k90.
    makeTables({kRubAccount, "0077"});
    fs::create_directories(medium / "DOUBLE");
    copyFile(medium / "kod0042.dbf", medium / "DOUBLE" / "kod0042.dbf");
    putRegistrationFile(kRubAccount);
    prompt.answer(PromptButton::Yes);
    EXPECT_EQ(run(), RegResult::Ok);
    EXPECT_TRUE(fs::exists(medium / "kod0077.dbf"));
    EXPECT_FALSE(fs::exists(medium / "kod0042.dbf"));
    EXPECT_TRUE(fs::exists(medium / "DOUBLE" / "kod0077.dbf"));
    EXPECT_TRUE(fs::exists(layout.priemDir / "0077ABCD.k90"));
    EXPECT_EQ(checks, 1);
    EXPECT_NE(history().find("Файл переименован: " + (medium / "kod0042.dbf").string() + " в " +
                             (medium / "kod0077.dbf").string()),
              std::string::npos);
}

// Once the file is copied and the keys committed, a failure to apply it now is shown and the
// registration stands (the file waits for the next reception).
TEST_F(MediumRegistration, AFailedApplyingAfterwardsLeavesTheRegistrationStanding) {
    putRegistrationFile(kRubAccount);
    prompt.answer(PromptButton::Yes);
    RegistrationServices s = services();
    // The incoming check throws after the keys are committed. The run still returns Ok, shows the
    // error as its last message and leaves the copied file in the incoming folder.
    s.checkIncoming = [] { throw lv::Error("Ошибка разбора XML файла"); };
    auto ctx = context();
    EXPECT_EQ(RegisterFromMedium(ctx, medium.string(), s), RegResult::Ok);
    EXPECT_TRUE(committed);
    EXPECT_EQ(prompt.messages().back().text, "Ошибка разбора XML файла");
    EXPECT_TRUE(fs::exists(layout.priemDir / "0042ABCD.k90"));
}

TEST_F(MediumRegistration, EachMissingFileKeepsTheDialogOpen) {
    struct Case {
        const char* remove;
        const char* message;
    };
    // Each case removes one file from a fresh medium; the message names what is missing and the
    // dialog stays open with nothing committed or copied.
    const Case cases[] = {
        {"1111ABCD.k90", "Дискета не содержит файла регистрации"},
        {"CCryptoP.key", "Дискета не содержит ключей шифрования"},
        {"BWriteP.key", "Дискета не содержит ключей подписи банка"},
        {"keyinfo.dbf", "Дискета не содержит информацию о ключах"},
        {"kod0042.dbf", "Дискета не содержит кода почтового ящика!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remove);
        putRegistrationFile(kRubAccount);
        fs::remove(medium / c.remove);
        // A missing kod0042.dbf is reported only after the confirmation is answered Yes, so that
        // check comes after the confirmation, unlike the checks for the other four files.
        if (std::string(c.remove) == "kod0042.dbf") prompt.answer(PromptButton::Yes);
        EXPECT_EQ(run(), RegResult::Stay);
        ASSERT_FALSE(prompt.messages().empty());
        EXPECT_EQ(prompt.messages().back().text, c.message);
        EXPECT_FALSE(committed);
        EXPECT_FALSE(fs::exists(layout.priemDir / "0042ABCD.k90"));
        fs::remove_all(medium);
        fs::copy(sharedMedium().request.mediumDir, medium, fs::copy_options::recursive);
    }
    EXPECT_EQ(prompt.problems(), "");
}

TEST_F(MediumRegistration, RunsThatCloseWithNo) {
    struct Case {
        const char* name;
        std::function<void(MediumRegistration&)> spoil;
        bool asked;  // the confirmation comes up (and is refused)
        const char* message;
    };
    // Each case spoils the medium in one way, and every one ends the dialog with No. Only the
    // refused confirmation gets as far as the question. The others end on their message before it
    // is asked, and none of them commits keys, copies the file or renames kod0042.dbf.
    const Case cases[] = {
        {"bank key not in the manifest",
         [](MediumRegistration& t) {
             // The manifest is rewritten to list only the crypt key and keyinfo.dbf, so
             // BWriteP.key is not listed and the bank's key must not be used.
             writeKeyManifest(t.medium, {"CCryptoP.key", "keyinfo.dbf"});
         },
         false, "Ключи ИСКАЖЕНЫ!!!\nДальнейшее выполнение НЕ ВОЗМОЖНО!!!"},
        {"bank key changed after the manifest",
         [](MediumRegistration& t) {
             // The key file no longer matches the digest recorded in the unchanged manifest.
             writeFileAtomic(t.medium / "BWriteP.key", "0123456789ABCDEF");
         },
         false, "Ключи ИСКАЖЕНЫ!!!\nДальнейшее выполнение НЕ ВОЗМОЖНО!!!"},
        {"keys not the operator's",
         [](MediumRegistration& t) {
             xbase::DbfTable k((t.medium / "keyinfo.dbf").string());
             k.open();
             k.first();
             k.edit();
             // KEYTYPE 1 in the first key row is what this case uses to mark keys that are not the
             // operator's.
             k.setInteger("KEYTYPE", 1);
             k.post();
             k.close();
         },
         false, "Носитель не содержит ключей оператора!!!\nДальнейшее выполнение НЕ ВОЗМОЖНО!!!"},
        {"another account", [](MediumRegistration& t) { t.putRegistrationFile(kUsdAccount); },
         false,
         "Попытка зарегистрировать счет 40702840900000000042вместо 40702810900000000042.\n"
         "Операция прервана!"},
        {"confirmation refused", [](MediumRegistration&) {}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putRegistrationFile(kRubAccount);
        c.spoil(*this);
        if (c.asked) prompt.answer(PromptButton::No);
        EXPECT_EQ(run(), RegResult::No);
        if (c.message) {
            ASSERT_FALSE(prompt.messages().empty());
            EXPECT_EQ(prompt.messages().back().text, c.message);
        }
        EXPECT_FALSE(committed);
        EXPECT_FALSE(fs::exists(layout.priemDir / "0042ABCD.k90"));
        EXPECT_TRUE(fs::exists(medium / "kod0042.dbf"));
        fs::remove_all(medium);
        fs::copy(sharedMedium().request.mediumDir, medium, fs::copy_options::recursive);
    }
    // Of all the cases, only the refused confirmation writes this line to the history.
    EXPECT_NE(history().find("Отказ от регистрации ключа № 7 для счета 40702810900000000042"),
              std::string::npos);
    EXPECT_EQ(prompt.problems(), "");
}

}  // namespace
}  // namespace lv::exchange
