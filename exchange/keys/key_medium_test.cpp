/*
 * Exercises the key-medium check against real folders built per test. medium() copies files from
 * the shared generated medium, writes placeholder text for any other name, and writes their
 * Key.Sec manifest. services() scripts the folder dialog from the dialog queue and records every
 * preset folder and every saved PathKluch. check() runs CheckKeyDiskette on the fixture's globals
 * and scripted prompt. Several checks run in sequence on the same globals and prompt, so message
 * counts and kept values depend on the order of the calls.
 */
#include "exchange/keys/key_medium.h"

#include <gtest/gtest.h>

#include <deque>

#include "exchange/keys/checksum_trailer.h"
#include "exchange/keys/crypto_test_util.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Folders with chosen contents, a scripted dialog, and the globals under test.
class KeyMediumTest : public ::testing::Test {
  protected:
    // A medium holding the named files (empty files; the GOST keys as generated).
    fs::path medium(const std::string& name, const std::vector<std::string>& files,
                    bool manifest = true) {
        // Each medium gets its own subfolder of the temporary directory, so several can sit side
        // by side in one test.
        const fs::path d = dir / name;
        fs::create_directories(d);
        std::vector<std::string> listed;
        const fs::path generated = sharedMedium().request.mediumDir;
        for (const std::string& f : files) {
            // A file the generated medium holds is copied so that its content is real key
            // material; any other name only has to exist, so it gets placeholder text.
            if (fs::exists(generated / f))
                copyFile(generated / f, d / f);
            else
                writeFileAtomic(d / f, "table " + f);
            listed.push_back(f);
        }
        // With manifest=false the folder has no Key.Sec, which the usability cases expect to be
        // refused.
        if (manifest) writeKeyManifest(d, listed);
        return d;
    }
    KeyMediumServices services() {
        KeyMediumServices s;
        s.showDialog = [this](std::string& folder) {
            shownWith.push_back(folder);
            // An exhausted script acts like the operator pressing Cancel, so a check that asks
            // more often than the test queued ends instead of looping.
            if (dialog.empty()) return KluchResult::Cancel;
            auto [result, chosen] = dialog.front();
            dialog.pop_front();
            // Normalising here keeps the dialog's contract that the folder returned on Ok ends in
            // '/'.
            if (result == KluchResult::Ok) folder = normaliseKeyPath(chosen.string());
            return result;
        };
        s.savePathKluch = [this](const std::string& keyDir) { saved.push_back(keyDir); };
        return s;
    }
    bool check() { return CheckKeyDiskette(g, services(), prompt); }

    TempDir dir;
    KeyGlobals g;
    ScriptedPrompt prompt;
    std::deque<std::pair<KluchResult, fs::path>> dialog;
    std::vector<std::string> shownWith, saved;
};

const std::vector<std::string> kGost = {"BWriteP.key", "CCryptoP.key", "CWriteS.key",
                                        "keyinfo.dbf"};

TEST_F(KeyMediumTest, ContentsAndMailboxCodeDecideWhetherOkMayBePressed) {
    const fs::path gost = medium("gost", {"BWriteP.key", "CCryptoP.key", "kod0042.dbf"});
    // The upper-case KEY00011.DBF checks that names match regardless of case, and key00012.dbf
    // adds the card table.
    const fs::path tables =
        medium("tables", {"key00001.dbf", "key00002.dbf", "key00003.dbf", "key00004.dbf",
                          "key00005.dbf", "key00006.dbf", "key00007.dbf", "key00008.dbf",
                          "key00009.dbf", "key00010.dbf", "KEY00011.DBF", "key00012.dbf"});
    const fs::path partial = medium("partial", {"BWriteP.key", "kod0042.dbf"});
    const fs::path noManifest = medium("nomanifest", {"BWriteP.key", "CCryptoP.key"}, false);
    // Code 0043 fails because only kod0042.dbf exists, while the unregistered 1111 needs no
    // mailbox file. partial lacks CCryptoP.key and nomanifest lacks Key.Sec. An empty path stays
    // empty after normalisation.
    const struct {
        fs::path folder;
        const char* kodb;
        bool ok;
    } cases[] = {
        {gost, "0042", true},        {gost, "1111", true},
        {gost, "0043", false},       {tables, "1111", true},
        {tables, "0042", false},     {partial, "0042", false},
        {noManifest, "1111", false}, {dir / "missing", "1111", false},
        {"", "1111", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mediumUsable(normaliseKeyPath(c.folder.string()), c.kodb), c.ok)
            << c.folder << " " << c.kodb;
    const MediumContents t = inspectMedium(tables, "0042");
    EXPECT_TRUE(t.tableSet);
    EXPECT_TRUE(t.cardKeyTable);
    EXPECT_FALSE(t.gostSet);
    EXPECT_EQ(normaliseKeyPath("/media/keys"), "/media/keys/");
    EXPECT_EQ(normaliseKeyPath("/media/keys/"), "/media/keys/");
    // Old settings naming "A:\" yield no folder, so the dialog opens empty.
    EXPECT_EQ(keyDirFromSetting("A:\\"), "");
    EXPECT_EQ(keyDirFromSetting("/media/keys"), "/media/keys/");
}

TEST_F(KeyMediumTest, TheModeAndTheGlobalsFollowTheMedium) {
    const auto& keys = sharedMedium().keys;
    const fs::path gost = medium("gost", kGost);
    const fs::path both = medium(
        "both", {"BWriteP.key", "CCryptoP.key", "key00001.dbf", "key00002.dbf", "key00003.dbf",
                 "key00004.dbf", "key00005.dbf", "key00006.dbf", "key00007.dbf", "key00008.dbf",
                 "key00009.dbf", "key00010.dbf", "key00011.dbf"});
    const fs::path tables =
        medium("tables", {"key00001.dbf", "key00002.dbf", "key00003.dbf", "key00004.dbf",
                          "key00005.dbf", "key00006.dbf", "key00007.dbf", "key00008.dbf",
                          "key00009.dbf", "key00010.dbf", "key00011.dbf", "keyinfo.dbf"});

    // Ok on the full GOST medium takes the mode, the folder, the saved PathKluch and every key
    // global from the generated files; their keyinfo.dbf holds type 2, number 7 and bounds 0 to
    // 999999999.
    dialog.push_back({KluchResult::Ok, gost});
    ASSERT_TRUE(check()) << prompt.problems();
    EXPECT_EQ(g.CryptoMode, core::CryptoMode::Gost);
    EXPECT_EQ(g.KeyDir, gost.string() + "/");
    EXPECT_EQ(saved, std::vector<std::string>{gost.string() + "/"});
    EXPECT_EQ(g.CryptKeyHex, keys.cryptKeyHex);
    EXPECT_EQ(g.SignKeyHex, keys.clientSecretHex);
    EXPECT_EQ(g.BankKeyHex, keys.bankPublicHex);
    EXPECT_EQ(g.KeyType, 2);
    EXPECT_EQ(g.KeyNumber, 7);
    EXPECT_EQ(g.KeyOwner, "Иванов Иван Иванович");
    EXPECT_EQ(g.KeyMinSum, 0);
    EXPECT_EQ(g.KeyMaxSum, 999999999);
    // Sending signs with the operator's secret key and carries the key number and type as text;
    // receiving checks with the bank's public key.
    const TCryptoRec send = g.sendingCryptoRec();
    EXPECT_EQ(send.SignKey, keys.clientSecretHex);
    EXPECT_EQ(send.SignKeyNumber, "7");
    EXPECT_EQ(send.SignKeyType, "2");
    EXPECT_EQ(g.receivingCryptoRec().SignKey, keys.bankPublicHex);

    // Both sets: the GOST keys win. No keyinfo.dbf: the bounds stay as they were.
    KeyGlobals fresh;
    // Resetting first makes the later -1 and empty values show what this medium leaves unset, not
    // what the previous check filled in.
    g = fresh;
    dialog.push_back({KluchResult::Ok, both});
    ASSERT_TRUE(check());
    EXPECT_EQ(g.CryptoMode, core::CryptoMode::Gost);
    EXPECT_EQ(g.KeyMaxSum, -1);
    EXPECT_EQ(g.SignKeyHex, "");  // no CWriteS.key: the session then sends nothing of its own

    dialog.push_back({KluchResult::Ok, tables});
    g = fresh;
    ASSERT_TRUE(check());
    EXPECT_EQ(g.CryptoMode, core::CryptoMode::KeyTables);
    // There is no key00012.dbf here, so the card flag stays false; the key number still comes from
    // keyinfo.dbf.
    EXPECT_FALSE(g.HasCardKeyTable);
    EXPECT_EQ(g.CryptKeyHex, "");
    EXPECT_EQ(g.KeyNumber, 7);

    // "Не использовать ключи" always goes on, in mode 0, even after a mode was set.
    dialog.push_back({KluchResult::Ignore, {}});
    ASSERT_TRUE(check());
    EXPECT_EQ(g.CryptoMode, core::CryptoMode::NoKeys);
    // Exactly one message: the successful checks above showed none, and only the Ignore choice
    // warns.
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Внимание");
    EXPECT_EQ(prompt.messages()[0].text,
              "Некоторые функции программы (\"Связь с банком\",\"САНТ-КАРТ\" ) будут недоступны!");

    dialog.push_back({KluchResult::Cancel, {}});
    EXPECT_FALSE(check());
}

TEST_F(KeyMediumTest, AFolderWithoutKeysIsAskedForAgainAndItsKeysAreDetected) {
    const fs::path empty = dir / "empty";
    fs::create_directories(empty);
    const fs::path gost = medium("gost", kGost);
    dialog.push_back({KluchResult::Ok, empty});
    dialog.push_back({KluchResult::Ok, gost});
    ASSERT_TRUE(check()) << prompt.problems();
    // The second dialog opened preset with the folder just refused, not with an empty one.
    EXPECT_EQ(shownWith.size(), 2u);
    EXPECT_EQ(shownWith[1], empty.string() + "/");
    EXPECT_EQ(g.CryptoMode,
              core::CryptoMode::Gost);  // detected again: never without keys and no warning
    EXPECT_EQ(g.KeyDir, gost.string() + "/");
    EXPECT_EQ(g.CryptKeyHex, sharedMedium().keys.cryptKeyHex);

    KeyGlobals fresh;
    g = fresh;
    // With fresh globals, an empty folder followed by Cancel ends the check with false.
    dialog.push_back({KluchResult::Ok, empty});
    dialog.push_back({KluchResult::Cancel, {}});
    EXPECT_FALSE(check());
}

TEST_F(KeyMediumTest, ABrokenManifestOrAWrongKeyTypeStopsTheProgram) {
    const fs::path gost = medium("gost", kGost);
    // Prepending "00" changes CCryptoP.key after its manifest was written, so the Key.Sec check
    // fails.
    writeFileAtomic(gost / "CCryptoP.key", "00" + readFile(gost / "CCryptoP.key"));
    dialog.push_back({KluchResult::Ok, gost});
    // The marker shows that a failed manifest check leaves the key texts unwritten.
    g.CryptKeyHex = "kept";
    EXPECT_FALSE(check());
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].text, "Ключи ИСКАЖЕНЫ!!!\nДальнейшее выполнение НЕ ВОЗМОЖНО!!!");
    EXPECT_EQ(g.CryptKeyHex, "kept");

    // A mode set by an earlier check and a folder with neither set: no second dialog, and the
    // missing manifest stops it.
    const fs::path empty = dir / "empty";
    fs::create_directories(empty);
    // The globals are not reset, so this check starts from the mode the failed check above left
    // behind.
    dialog.push_back({KluchResult::Ok, empty});
    EXPECT_FALSE(check());
    EXPECT_EQ(shownWith.size(), 2u);

    // With no files, medium() writes an empty manifest; the folder is filled by hand and its
    // manifest written again once the files are in place.
    const fs::path wrongType = medium("wrongtype", {});
    xbase::DbfTable::create(
        (wrongType / "keyinfo.dbf").string(),
        {"KEYTYPE;N;2;0", "IDKLUCH;N;6;0", "OWNER;C;40", "MINSUM;N;12;0", "MAXSUM;N;12;0"});
    {
        xbase::DbfTable t((wrongType / "keyinfo.dbf").string());
        t.open();
        t.append();
        // KEYTYPE 1 is neither 0 nor 2.
        t.setInteger("KEYTYPE", 1);
        t.post();
        t.close();
    }
    copyFile(gost / "BWriteP.key", wrongType / "BWriteP.key");
    // The GOST medium's CCryptoP.key was altered above, so the intact copy comes from the
    // generated medium.
    copyFile(sharedMedium().request.mediumDir / "CCryptoP.key", wrongType / "CCryptoP.key");
    writeKeyManifest(wrongType, {"BWriteP.key", "CCryptoP.key", "keyinfo.dbf"});
    dialog.push_back({KluchResult::Ok, wrongType});
    EXPECT_FALSE(check());
    EXPECT_EQ(prompt.messages().back().text,
              "Носитель не содержит ключей оператора!!!\nДальнейшее выполнение НЕ ВОЗМОЖНО!!!");
    // Unlike the manifest failure, this refusal leaves the crypt key text empty.
    EXPECT_EQ(g.CryptKeyHex, "");
}

TEST_F(KeyMediumTest, TheGeneratedMediumIsComplete) {
    const fs::path m = sharedMedium().request.mediumDir;
    // The generated medium passes its own manifest check and is usable for the test client code
    // 0042.
    EXPECT_EQ(CheckManifestFile(m / "Key.Sec"), 1);
    EXPECT_TRUE(mediumUsable(normaliseKeyPath(m.string()), "0042"));
    const fs::path bank = sharedMedium().request.bankDir;
    // The bank side holds the counterpart keys, and the encryption key file is identical on both
    // sides.
    for (const char* f : {"BWriteS.key", "CWriteP.key", "CCryptoP.key"})
        EXPECT_TRUE(fs::exists(bank / f)) << f;
    EXPECT_EQ(readFile(bank / "CCryptoP.key"), readFile(m / "CCryptoP.key"));
}

}  // namespace
}  // namespace lv::exchange
