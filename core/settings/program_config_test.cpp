/*
 * Tests the settings-dialog rules against a temporary workspace: each test loads values with
 * LoadConfig, changes some of them, saves with SaveConfig and reads the stores back through the
 * raw LVMain.ini, the first SPRMAIN row or the mail program's files. The fixture gives every test
 * a Bink folder, a SPRMAIN row with known communication fields and a CURMAIN table with one row of
 * currency 978, so joined texts and the currency page have fixed expected values. Refused saves
 * are checked by what stayed as it was: LVMain.ini still absent, NPACH unchanged, client.cfg not
 * created. The proxy, dial-up and older-installation functions are checked on the same LVMain.ini.
 */
#include "core/settings/program_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <utility>

#include "core/settings/mailer_files.h"
#include "core/settings/password_scramble.h"
#include "core/settings/settings.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

// The permission bits only (owner, group, others), without the file-type bits; a failed stat is
// reported as a test failure, and the zeroed struct then yields 0.
mode_t fileModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

class ProgramConfig : public ::testing::Test {
  protected:
    // Creates Bink under the data root and points binkDir at it, so that SaveConfig also prepares
    // client.cfg and extmail.bat; both tables are closed at the end because the operations open
    // and close the datasets themselves.
    ProgramConfig() {
        fs::create_directories(ws.layout.dataRoot / "Bink");
        ws.layout.binkDir = ws.layout.dataRoot / "Bink";
        sprMain.open();
        sprMain.first();
        sprMain.edit();
        sprMain.setText("TELBANK", "8-495-123-45-67");
        sprMain.setText("BINK", "ZMH");
        sprMain.setInteger("BAUD", 19200);
        sprMain.setInteger("PORT", 2);
        sprMain.setText("CODETYPE", "2");
        sprMain.setText("GORPL", "Москва");
        sprMain.setText("REGIONPL", "Московская обл.");
        sprMain.setText("BANKPL", "АКБ \"Ларвит\"");
        sprMain.setText("BANKPL1", " (ОАО)");
        sprMain.setText("FTPADR", "ftp.bank.example");
        sprMain.setInteger("FTPPORT", 1021);
        sprMain.setDate("DATWH", *Date::fromYmd(2026, 12, 11));
        sprMain.post();
        sprMain.close();
        // CurMain.dbf is created fresh; its CUR 978 is neither 810 nor 1, so LoadConfig shows the
        // currency page.
        xbase::DbfTable::create(curPath.string(), fieldDefinitions(TableId::CurMain));
        curMain.open();
        curMain.append();
        curMain.setInteger("CUR", 978);
        curMain.setText("CURNAME", "Евро");
        curMain.setText("FULLNAME", "Общество");
        curMain.post();
        curMain.close();
    }

    ConfigStores stores() { return {ws.layout, sprMain, curMain}; }
    // Trimmed text of the first row, with "<null>" kept apart from an empty text, so a refused
    // save can be shown to have left a field exactly as it was.
    std::string sprText(const char* field) {
        data::OpenForScope open(sprMain);
        sprMain.first();
        return sprMain.isNull(field) ? "<null>" : trimmed(sprMain.text(field));
    }
    // Writes one field of the first row; the tests use it to set up the row that LoadConfig then
    // reads.
    void setSpr(const char* field, const data::Value& value) {
        data::OpenForScope open(sprMain);
        sprMain.first();
        sprMain.edit();
        sprMain.setValue(field, value);
        sprMain.post();
    }
    // LVMain.ini as it is on disk at the moment of the call; taken again after each save to see
    // the keys written.
    IniFile mainIni() { return IniFile(ws.layout.mainIni); }

    // Declared before the tables because their paths are built from ws.layout, and members are
    // initialised in declaration order.
    testing::Workspace ws;
    xbase::DbfTable sprMain{(ws.layout.basesDir / "SprMain.dbf").string()};
    fs::path curPath = ws.layout.basesDir / "CurMain.dbf";
    xbase::DbfTable curMain{curPath.string()};
};

// The one answer to "is this the administrator" that the menus, the settings dialog, the 1C
// window, the first login and the guards of the users table all take.
TEST(AdminName, AnyLetterCaseOfAdminAndNothingElse) {
    // Blanks around the name are allowed; a Cyrillic letter in front, an extension, an inner blank
    // or an empty name are not the administrator.
    const std::pair<const char*, bool> cases[] = {
        {"Admin", true},   {"admin", true},          {"ADMIN", true},
        {"aDmIn", true},   {" Admin  ", true},       {"Admin1", false},
        {"Adm in", false}, {"Аdmin", false},  // a Cyrillic А in front
        {"", false},       {"Administrator", false}, {"Петров", false},
    };
    for (const auto& [name, admin] : cases) EXPECT_EQ(isAdminName(name), admin) << name;
}

TEST_F(ProgramConfig, LoadShowsTheStoresAsTheDialogDoes) {
    const ConfigValues v = LoadConfig(stores(), "Петров");
    EXPECT_FALSE(v.admin);
    // BANKPL and BANKPL1 are joined as they stand: "АКБ \"Ларвит\"" + " (ОАО)".
    EXPECT_EQ(v.bank, "АКБ \"Ларвит\" (ОАО)");
    // GORPL "Москва" gets the prefix "г." and REGIONPL follows after a comma; further down, a
    // GORPL already written as "г. Тверь" is shown without a second prefix.
    EXPECT_EQ(v.region, "г.Москва, Московская обл.");
    EXPECT_EQ(v.port, 2);
    EXPECT_EQ(v.baud, 19200);
    EXPECT_EQ(v.datwh, *Date::fromYmd(2026, 12, 11));
    EXPECT_EQ(v.npach, 7);
    EXPECT_EQ(v.nds, 18);
    EXPECT_EQ(v.folders[0], ws.layout.basesDir.string());
    // Dialog defaults of a missing LVMain.ini.
    EXPECT_TRUE(v.useBink);
    EXPECT_TRUE(v.startIndex);
    EXPECT_FALSE(v.oneC);
    EXPECT_TRUE(v.preview);
    // Stored inverted: the default PrevPlt of 1 shows the box unticked, and PrevBnk 0 shows it
    // ticked.
    EXPECT_FALSE(v.fastPlt);  // PrevPlt 1
    EXPECT_TRUE(v.fastBnk);   // PrevBnk 0
    EXPECT_TRUE(v.noSrokPlt);
    EXPECT_TRUE(v.currencyPage);
    EXPECT_EQ(v.curName, "Евро");
    EXPECT_TRUE(LoadConfig(stores(), "Admin").admin);
    EXPECT_TRUE(LoadConfig(stores(), "admin").admin);
    EXPECT_FALSE(LoadConfig(stores(), "Петров").admin);

    setSpr("GORPL", data::Value::text("г. Тверь"));
    EXPECT_EQ(LoadConfig(stores(), "Admin").region, "г. Тверь, Московская обл.");
    // Both 810 and 1 turn the currency page off; the table is closed before each load because
    // LoadConfig opens it itself.
    for (const int cur : {810, 1}) {
        data::OpenForScope open(curMain);
        curMain.first();
        curMain.edit();
        curMain.setInteger("CUR", cur);
        curMain.post();
        curMain.close();
        EXPECT_FALSE(LoadConfig(stores(), "Admin").currencyPage) << cur;
    }
}

TEST_F(ProgramConfig, FtpServerCodeTypeAndFlagsRoundTrip) {
    // The bank's default host under kBankFtpAddressKey is what a null or blank FTPADR loads and
    // then saves as.
    IniFile ini;
    ini.writeString("Config", kBankFtpAddressKey, "ftp.default.example");
    ini.save(ws.layout.mainIni);
    struct Case {
        data::Value ftpAdr, ftpPort;
        std::string codeType;
        std::string wantHost;
        std::string wantPort;
        std::string wantCodeType;
    };
    // Each case loads, saves unchanged and reads the row back: port 21 or a null port is saved as
    // 1021, while 2121 and 990 are kept; an empty CODETYPE is saved as "2".
    const Case cases[] = {
        {data::Value::text("srv"), data::Value::integer(21), "3", "srv", "1021", "3"},
        {data::Value::text("srv"), data::Value(), "1", "srv", "1021", "1"},
        {data::Value(), data::Value::integer(2121), "2", "ftp.default.example", "2121", "2"},
        {data::Value::text("  "), data::Value::integer(990), "", "ftp.default.example", "990", "2"},
    };
    for (const Case& c : cases) {
        setSpr("FTPADR", c.ftpAdr);
        setSpr("FTPPORT", c.ftpPort);
        setSpr("CODETYPE", data::Value::text(c.codeType));
        const ConfigValues v = LoadConfig(stores(), "Петров");
        EXPECT_EQ(v.ftpHost, c.wantHost);
        SaveConfig(stores(), v);
        EXPECT_EQ(sprText("FTPADR"), c.wantHost);
        EXPECT_EQ(sprText("FTPPORT"), c.wantPort);
        EXPECT_EQ(sprText("CODETYPE"), c.wantCodeType);
    }

    // The inverted and the "= 1" flags.
    ConfigValues v = LoadConfig(stores(), "Петров");
    v.fastPlt = true;
    v.fastBnk = false;
    v.fastTxt = false;
    v.noSrokPlt = false;
    v.useBink = false;
    v.useFtp = true;
    v.oneC = true;
    v.startIndex = false;
    // showSrokPlt is true because noSrokPlt was cleared; the ini then holds NeedSrokPlt=1.
    const ConfigSaved saved = SaveConfig(stores(), v);
    EXPECT_TRUE(saved.showSrokPlt);
    const IniFile after = mainIni();
    // fastPlt true is stored as PrevPlt 0 and fastBnk false as PrevBnk 1, the inversion of the
    // boxes.
    EXPECT_EQ(after.readString("Config", "PrevPlt"), "0");
    EXPECT_EQ(after.readString("Config", "PrevBnk"), "1");
    EXPECT_EQ(after.readString("Config", "PrevTxt"), "1");
    EXPECT_EQ(after.readString("Config", "NeedSrokPlt"), "1");
    EXPECT_EQ(after.readString("Config", "UseBink"), "0");
    EXPECT_EQ(after.readString("Config", "UseFTP"), "1");
    EXPECT_EQ(after.readString("Config", "1C"), "1");
    EXPECT_EQ(after.readString("Config", "StartIndex"), "0");
    const ConfigValues again = LoadConfig(stores(), "Петров");
    EXPECT_TRUE(again.fastPlt);
    EXPECT_FALSE(again.fastBnk);
    EXPECT_FALSE(again.noSrokPlt);
    EXPECT_TRUE(again.useFtp);
    // The start-up's transport reader agrees with the dialog's useFtp after the save.
    EXPECT_EQ(readTransport(ConfigFile(ws.layout.mainIni)), Transport::Ftp);
    // A value other than 1 is off for the dialog; the previews take any non-zero value as on.
    IniFile odd = mainIni();
    // Preview=2: the dialog reads only 1 as ticked, while ConfigFile's flag takes any non-zero
    // value as on.
    odd.writeString("Config", "Preview", "2");
    odd.save();
    EXPECT_FALSE(LoadConfig(stores(), "Петров").preview);
    EXPECT_TRUE(ConfigFile(ws.layout.mainIni).flag(cfg::Preview));
}

// Every box of the dialog keeps its own key: flipping one box and saving changes that box alone
// when the dialog is opened again. A save into a settings file without the keys writes them in
// the order other programs reading the file have always found them.
TEST_F(ProgramConfig, EachBoxKeepsItsOwnKeyAndAFreshFileKeepsItsOrder) {
    // Loaded as Admin with no LVMain.ini; the save writes every box key in one fixed order with
    // CRLF line ends, and no folder keys because no folder changed.
    const ConfigValues fresh = LoadConfig(stores(), "Admin");
    SaveConfig(stores(), fresh);
    EXPECT_EQ(readFile(ws.layout.mainIni),
              "[Config]\r\n"
              "NeedSrokPlt=0\r\n"
              "ZIP=0\r\n"
              "Import=0\r\n"
              "PlatFromBank=0\r\n"
              "SantCard=0\r\n"
              "1C=0\r\n"
              "SelfDocs=0\r\n"
              "ShowKeys=1\r\n"
              "NDSNalog=0\r\n"
              "ShowReestr=0\r\n"
              "ShowFreeDocs=0\r\n"
              "StartIndex=1\r\n"
              "SaldoQuery=0\r\n"
              "Preview=1\r\n"
              "BankAll=0\r\n"
              "KliDAll=1\r\n"
              "PrevPlt=1\r\n"
              "PrevBnk=0\r\n"
              "PrevTxt=0\r\n"
              "MultiSelect=0\r\n"
              "ShowP=0\r\n"
              "ShowV=0\r\n"
              "ShowK=0\r\n"
              "ShowPl=0\r\n"
              "ShowD=1\r\n"
              "AutoLink=1\r\n"
              "UseBink=1\r\n"
              "UseFTP=0\r\n"
              "UseProxy=0\r\n"
              "UseNat=0\r\n"
              "Passive=1\r\n"
              "FtpCaFile=\r\n"
              "FtpSystemCa=0\r\n"
              "FtpOldTls=0\r\n"
              "FtpServerKey=\r\n"
              "TypeKey=0\r\n"
              "ClearFreeDocs=0\r\n"
              "CodeCommand=\r\n"
              "DeCodeCommand=\r\n");

    using Box = bool ConfigValues::*;
    // The 32 independent boxes of ConfigValues; useBink and useFtp are left out because they form
    // one choice, and admin and currencyPage are not saved as boxes.
    const std::pair<const char*, Box> boxes[] = {
        {"noSrokPlt", &ConfigValues::noSrokPlt},
        {"zip", &ConfigValues::zip},
        {"import", &ConfigValues::import},
        {"platFromBank", &ConfigValues::platFromBank},
        {"santCard", &ConfigValues::santCard},
        {"oneC", &ConfigValues::oneC},
        {"selfDocs", &ConfigValues::selfDocs},
        {"showKeys", &ConfigValues::showKeys},
        {"ndsNalog", &ConfigValues::ndsNalog},
        {"showReestr", &ConfigValues::showReestr},
        {"showFreeDocs", &ConfigValues::showFreeDocs},
        {"startIndex", &ConfigValues::startIndex},
        {"saldoQuery", &ConfigValues::saldoQuery},
        {"preview", &ConfigValues::preview},
        {"bankAll", &ConfigValues::bankAll},
        {"kliDAll", &ConfigValues::kliDAll},
        {"fastPlt", &ConfigValues::fastPlt},
        {"fastBnk", &ConfigValues::fastBnk},
        {"fastTxt", &ConfigValues::fastTxt},
        {"multiSelect", &ConfigValues::multiSelect},
        {"showP", &ConfigValues::showP},
        {"showV", &ConfigValues::showV},
        {"showK", &ConfigValues::showK},
        {"showPl", &ConfigValues::showPl},
        {"showD", &ConfigValues::showD},
        {"autoLink", &ConfigValues::autoLink},
        {"useProxy", &ConfigValues::useProxy},
        {"useNat", &ConfigValues::useNat},
        {"passive", &ConfigValues::passive},
        {"ftpSystemCa", &ConfigValues::ftpSystemCa},
        {"ftpOldTls", &ConfigValues::ftpOldTls},
        {"clearFreeDocs", &ConfigValues::clearFreeDocs},
    };
    // Each box is flipped alone, saved and read back, and all 32 are compared so that a key shared
    // by two boxes shows up; fresh is then saved again so that the next flip starts from the
    // defaults.
    for (const auto& [name, flipped] : boxes) {
        ConfigValues v = fresh;
        v.*flipped = !(v.*flipped);
        SaveConfig(stores(), v);
        const ConfigValues back = LoadConfig(stores(), "Admin");
        for (const auto& [other, box] : boxes) {
            EXPECT_EQ(back.*box, v.*box) << "flipped " << name << ", read " << other;
        }
        SaveConfig(stores(), fresh);
    }
    // The transport is one choice stored under two keys.
    ConfigValues ftp = fresh;
    // Both fields are set together, as the dialog's one choice sets them.
    ftp.useBink = false;
    ftp.useFtp = true;
    SaveConfig(stores(), ftp);
    const ConfigValues back = LoadConfig(stores(), "Admin");
    EXPECT_FALSE(back.useBink);
    EXPECT_TRUE(back.useFtp);
}

TEST_F(ProgramConfig, CheckRefusesWhatDoesNotFit) {
    const ConfigValues base = LoadConfig(stores(), "Петров");
    struct Case {
        std::function<void(ConfigValues&)> change;
        std::string field;  // empty: accepted
    };
    // OKATO passes when empty or exactly 11 digits; 10 or 12 digits or a letter are refused. NPACH
    // 99 passes and 100 does not; NPP 1000000, NDS 121, an empty date and FTP port 0 with the FTP
    // transport are refused.
    const Case cases[] = {
        {[](ConfigValues& v) { v.okato = ""; }, ""},
        {[](ConfigValues& v) { v.okato = "1234567890"; }, "OKATO"},
        {[](ConfigValues& v) { v.okato = "12345678901"; }, ""},
        {[](ConfigValues& v) { v.okato = "123456789012"; }, "OKATO"},
        {[](ConfigValues& v) { v.okato = "1234567890a"; }, "OKATO"},
        {[](ConfigValues& v) { v.npach = 99; }, ""},
        {[](ConfigValues& v) { v.npach = 100; }, "NPACH"},
        {[](ConfigValues& v) { v.npach = 120; }, "NPACH"},
        {[](ConfigValues& v) { v.npp = 1000000; }, "NPP"},
        {[](ConfigValues& v) { v.nds = 121; }, "NDS"},
        {[](ConfigValues& v) { v.datwh = Date(); }, "DATWH"},
        {[](ConfigValues& v) {
             v.useFtp = true;
             v.ftpPort = 0;
         },
         "FTPPORT"},
    };
    for (const Case& c : cases) {
        ConfigValues v = base;
        c.change(v);
        const auto problem = CheckConfig(v);
        // An empty field stands for "accepted" on both sides.
        EXPECT_EQ(problem ? problem->field : "", c.field);
        // A refused value must make SaveConfig throw before any write: NPACH is unchanged and
        // LVMain.ini, absent until now, is still not created.
        if (!c.field.empty()) {
            const std::string before = sprText("NPACH");
            EXPECT_THROW(SaveConfig(stores(), v), Error);
            EXPECT_EQ(sprText("NPACH"), before);
            EXPECT_FALSE(fs::exists(ws.layout.mainIni));
        }
    }
    ConfigValues v = base;
    v.okato = "1234567890";
    EXPECT_EQ(CheckConfig(v)->text, "Поле \"ОКАТО\" должно быть 11 символов!");
    // The OKATO problem sends the dialog to the first page, "Реквизиты предприятия".
    EXPECT_EQ(CheckConfig(v)->page, 0);
}

TEST_F(ProgramConfig, OnlyAdminWritesCommandsAndFolders_FoldersWaitForTheNextStart) {
    // Existing values that a non-administrator's save must keep.
    IniFile ini;
    ini.writeString("Config", "CodeCommand", "old %s %s");
    ini.writeString("Config", "PathBases", "/was");
    ini.save(ws.layout.mainIni);
    // A real folder, because a folder that does not exist is refused (see the end of the test).
    const fs::path newBases = ws.tmp / "other" / "Bases";
    fs::create_directories(newBases);

    // A non-administrator's coder command and folder are ignored, yet the rest of the save goes
    // through: ShowV is written and the Bink files are prepared.
    ConfigValues v = LoadConfig(stores(), "Петров");
    v.codeCommand = "evil %s %s";
    v.folders[0] = upperUtf8(newBases.string());
    v.showV = true;
    ConfigSaved saved = SaveConfig(stores(), v);
    EXPECT_TRUE(saved.foldersForNextStart.empty());
    IniFile after = mainIni();
    EXPECT_EQ(after.readString("Config", "CodeCommand"), "old %s %s");
    EXPECT_EQ(after.readString("Config", "PathBases"), "/was");
    // A non-administrator's save does not write the coder keys at all, so a key that was not there
    // stays absent.
    EXPECT_FALSE(after.valueExists("Config", "DeCodeCommand"));
    EXPECT_EQ(after.readString("Config", "ShowV"), "1");
    EXPECT_TRUE(fs::exists(ws.layout.binkDir / "client.cfg"));
    EXPECT_TRUE(fs::exists(ws.layout.binkDir / "extmail.bat"));

    // As Admin the command is saved trimmed, and the folder typed in upper case resolves to the
    // existing newBases. It is written as PathBases, with PathRoot naming this data root, and
    // reported under the caption "Базы".
    v = LoadConfig(stores(), "Admin");
    v.codeCommand = "  coder -e %s %s  ";
    v.folders[0] = upperUtf8(newBases.string());  // typed in upper case, found in any case
    saved = SaveConfig(stores(), v);
    EXPECT_EQ(saved.foldersForNextStart, std::vector<std::string>{"Базы"});
    after = mainIni();
    EXPECT_EQ(after.readString("Config", "CodeCommand"), "coder -e %s %s");
    EXPECT_EQ(after.readString("Config", "PathBases"), newBases.string());
    EXPECT_EQ(after.readString("Config", "PathRoot"), ws.layout.dataRoot.string());

    // The next start of this workspace takes the folder; another workspace does not.
    EXPECT_EQ(InitPaths({ws.tmp / "prog", "LV", {}}).basesDir, newBases);
    DirectoryLayout other = ws.layout;
    other.dataRoot = ws.tmp / "elsewhere";
    other.basesDir = other.dataRoot / "Bases";
    applyFolderOverrides(other);
    EXPECT_EQ(other.basesDir, ws.tmp / "elsewhere" / "Bases");

    // A folder that does not exist makes the whole save throw.
    v.folders[1] = "/NO/SUCH/FOLDER";
    EXPECT_THROW(SaveConfig(stores(), v), Error);
}

TEST_F(ProgramConfig, MailerFilesByteForByteAndReadableByTheOwnerOnly) {
    ConfigValues v = LoadConfig(stores(), "Петров");
    // The blanks around the phone number are trimmed in client.cfg; port 3 and baud 9600 appear in
    // their Define lines.
    v.telBank = "  8-495-123-45-67 ";
    v.port = 3;
    v.baud = 9600;
    SaveConfig(stores(), v);
    EXPECT_EQ(readFile(ws.layout.binkDir / "client.cfg"),
              "%Port=% Define Port 3\r\n"
              "Address 738:1/1.0042@larvitnet\r\n"
              "Filebox 738:1/1.0 ..\\PERED\\ d\r\n"
              "Override 738:1/1.0 8-495-123-45-67 ZMH\r\n"
              "%baud=%  Define Baud  9600\r\n");
    EXPECT_EQ(readFile(ws.layout.binkDir / "extmail.bat"),
              "echo off\r\n"
              "if exist ..\\priem\\0042data.zip goto UNPACK\r\n"
              "goto END\r\n"
              ":UNPACK\r\n"
              "pkunzip ..\\priem\\0042data.zip ..\\priem\\\r\n"
              "del ..\\priem\\0042????.zip \r\n"
              "goto END\r\n"
              ":END\r\n");
    // The two mail program files and LVMain.ini are all readable and writable by the owner only.
    EXPECT_EQ(fileModeOf(ws.layout.binkDir / "client.cfg"), 0600u);
    EXPECT_EQ(fileModeOf(ws.layout.binkDir / "extmail.bat"), 0600u);
    EXPECT_EQ(fileModeOf(ws.layout.mainIni), 0600u);

    // Cyrillic in CP1251; the start-up's writer gives the same lines.
    sprMain.open();
    sprMain.first();
    // The start-up's path: mailer values taken from the open row and written by writeClientCfg
    // directly; the finds check whole lines, including their CRLF ends.
    MailerValues m = mailerValuesOf(sprMain, "сеть");
    sprMain.close();
    m.telBank = "тел";
    writeClientCfg(ws.layout.binkDir, m);
    const std::string cfg = readFile(ws.layout.binkDir / "client.cfg");
    EXPECT_NE(cfg.find("1.0042@\xF1\xE5\xF2\xFC\r\n"), std::string::npos);
    EXPECT_NE(cfg.find("Override 738:1/1.0 \xF2\xE5\xEB ZMH\r\n"), std::string::npos);
}

TEST_F(ProgramConfig, BadMailboxCodeOrLineBreaksRefuseTheWholeSave) {
    struct Case {
        const char* field;
        std::string value;
        bool accepted;
    };
    // KODB "0042" and "AB12" pass; two characters, an inner blank, a semicolon or Cyrillic letters
    // are refused, as is a line break in BINK or TELBANK.
    const Case cases[] = {
        {"KODB", "0042", true},  {"KODB", "AB12", true},    {"KODB", "12", false},
        {"KODB", "1 23", false}, {"KODB", "12;x", false},   {"KODB", "ЖЖЖЖ", false},
        {"BINK", "ZMH", true},   {"BINK", "A\r\nB", false}, {"TELBANK", "1\n2", false},
    };
    for (const Case& c : cases) {
        // Each case first restores all three fields to accepted values, so that only c.field
        // differs from an accepted row.
        const std::string okKodb = "0042";
        setSpr("KODB", data::Value::text(okKodb));
        setSpr("BINK", data::Value::text("ZMH"));
        setSpr("TELBANK", data::Value::text("123"));
        setSpr(c.field, data::Value::text(c.value));
        // Removed so that a refused save can be shown not to have recreated it.
        fs::remove(ws.layout.binkDir / "client.cfg");
        ConfigValues v = LoadConfig(stores(), "Петров");
        v.showK = true;
        if (c.accepted) {
            EXPECT_NO_THROW(SaveConfig(stores(), v)) << c.field << ' ' << c.value;
        } else {
            EXPECT_THROW(SaveConfig(stores(), v), Error) << c.field << ' ' << c.value;
            EXPECT_FALSE(fs::exists(ws.layout.binkDir / "client.cfg"));
            EXPECT_FALSE(fs::exists(ws.layout.mainIni));
        }
        // Removed so that the next refused case can again check that it is absent.
        fs::remove(ws.layout.mainIni);
    }
}

TEST_F(ProgramConfig, AFailedStepPutsBackEveryStore) {
    ConfigValues v = LoadConfig(stores(), "Петров");
    // A first save gives the baseline of every store to compare against after the failure.
    SaveConfig(stores(), v);
    const std::string iniBefore = readFile(ws.layout.mainIni);
    const std::string cfgBefore = readFile(ws.layout.binkDir / "client.cfg");
    const std::string docBefore = readFile(ws.layout.docIni);

    // Changes spread over the stores: NPACH in the row, the port in client.cfg, ShowP in
    // LVMain.ini.
    v.npach = 55;
    v.nds = 10;
    v.showP = true;
    v.port = 4;
    // The last step fails: extmail.bat cannot be replaced.
    fs::remove(ws.layout.binkDir / "extmail.bat");
    // A non-empty directory where extmail.bat was, so renaming the prepared file into place fails
    // at the last step, after the other stores were already written.
    fs::create_directories(ws.layout.binkDir / "extmail.bat" / "x");
    try {
        SaveConfig(stores(), v);
        ADD_FAILURE() << "saved";
    } catch (const Error& e) {
        // The error tells the user that the earlier values were put back.
        EXPECT_NE(std::string(e.what()).find("прежние значения восстановлены"), std::string::npos);
    }
    EXPECT_EQ(readFile(ws.layout.mainIni), iniBefore);
    EXPECT_EQ(readFile(ws.layout.binkDir / "client.cfg"), cfgBefore);
    EXPECT_EQ(sprText("NPACH"), "7");
    EXPECT_EQ(sprText("PORT"), "2");
    EXPECT_EQ(readFile(ws.layout.docIni), docBefore);
    // No prepared temporary file may be left beside the mail program's files.
    for (const auto& entry : fs::directory_iterator(ws.layout.binkDir)) {
        EXPECT_FALSE(isAtomicWriteTempName(entry.path().filename().string())) << entry.path();
    }

    // A workspace without the mail program's folder saves the rest and gets no such folder.
    fs::remove_all(ws.layout.binkDir);
    SaveConfig(stores(), v);
    EXPECT_EQ(sprText("NPACH"), "55");
    EXPECT_FALSE(fs::exists(ws.layout.binkDir));
    writeClientCfg(ws.layout.binkDir, MailerValues{});
    EXPECT_FALSE(fs::exists(ws.layout.binkDir));
}

TEST_F(ProgramConfig, ProxyAndDialUpDialogs) {
    // Without a file the proxy dialog starts with port "0" and type 0.
    ProxyValues p = LoadProxy(ws.layout.mainIni);
    EXPECT_EQ(p.port, "0");
    EXPECT_EQ(p.type, 0);
    p.host = "proxy.local";
    p.user = "u";
    p.password = "пароль прокси";
    // A port that is not a number is refused before any write, so LVMain.ini is still absent.
    p.port = "abc";
    p.type = 8;
    EXPECT_THROW(SaveProxy(ws.layout.mainIni, p), Error);
    EXPECT_FALSE(fs::exists(ws.layout.mainIni));
    p.port = "3128";
    SaveProxy(ws.layout.mainIni, p);
    EXPECT_EQ(fileModeOf(ws.layout.mainIni), 0600u);
    const ProxyValues back = LoadProxy(ws.layout.mainIni);
    EXPECT_EQ(back.host, "proxy.local");
    // The password, Cyrillic included, comes back as it was entered.
    EXPECT_EQ(back.password, "пароль прокси");
    EXPECT_EQ(back.port, "3128");
    EXPECT_EQ(back.type, 8);

    DialUpValues d;
    d.element = "Банк связь";
    d.user = "user 1";
    d.password = "секрет";
    d.autoConnect = true;
    d.connectCommand = "nmcli con up id %n";
    SaveDialUp(ws.layout.mainIni, d);
    const std::string stored = mainIni().readString("Config", "InterPass");
    // The scrambled form has 28 characters for this password, and the plain text does not appear
    // anywhere in the file.
    EXPECT_EQ(stored.size(), 4u * 7);
    EXPECT_EQ(UnscramblePassword(stored), "секрет");
    EXPECT_EQ(readFile(ws.layout.mainIni).find("секрет"), std::string::npos);
    const DialUpValues dBack = LoadDialUp(ws.layout.mainIni);
    EXPECT_EQ(dBack.password, "секрет");
    EXPECT_TRUE(dBack.autoConnect);
    EXPECT_FALSE(dBack.autoDisconnect);
    SaveDialUp(ws.layout.mainIni, dBack);
    // Saving the same password again gives another scrambled form that still unscrambles to it.
    EXPECT_NE(mainIni().readString("Config", "InterPass"), stored);  // a fresh form each time

    // What the FTP session reads.
    setSpr("FTPPSW", data::Value::text(ScramblePassword("ftp-пароль")));
    setSpr("FTPPORT", data::Value::integer(21));
    IniFile ini = mainIni();
    ini.writeString("Config", "UseProxy", "1");
    ini.writeString("Config", "Passive", "0");
    ini.save();
    data::OpenForScope open(sprMain);
    sprMain.first();
    const FtpSettings ftp = readFtpSettings(ws.layout, sprMain);
    EXPECT_EQ(ftp.host, "ftp.bank.example");
    EXPECT_EQ(ftp.port, 1021);
    EXPECT_EQ(ftp.user, "0042");
    EXPECT_EQ(ftp.password, "ftp-пароль");
    EXPECT_FALSE(ftp.passive);
    EXPECT_TRUE(ftp.useProxy);
    // The proxy port and type come from the proxy saved earlier in this test (port 3128, type 8).
    EXPECT_EQ(ftp.proxy.port, 3128);
    EXPECT_EQ(ftp.proxy.type, ProxySettings::HttpProxyWithFtp);
}

TEST_F(ProgramConfig, ImportFromTheOlderInstallationsStore) {
    ConfigValues v = LoadConfig(stores(), "Петров");
    const fs::path store = ws.tmp / "old.ini";
    // A store file that does not exist is refused with an error.
    EXPECT_THROW(ImportFromRegistryStore(store, v), Error);
    IniFile old;
    old.writeString("Config", "ZIP", "1");
    old.writeString("Config", "CodeCommand", "x %s %s");
    old.writeString("Config", "NDS", "10");
    old.save(store);
    ImportFromRegistryStore(store, v);
    EXPECT_TRUE(v.zip);
    EXPECT_EQ(v.nds, 10);
    // Preview keeps its default because the store has no such key; the non-administrator does not
    // get the store's coder command.
    EXPECT_TRUE(v.preview);
    EXPECT_EQ(v.codeCommand, "");  // not Admin
    // The import changes only the values in memory; LVMain.ini is not created.
    EXPECT_FALSE(fs::exists(ws.layout.mainIni));
}

}  // namespace
}  // namespace lv::core
