/*
 * Tests ProtectCardList and UnprotectCardList end to end. A fixture builds key tables and a
 * three-row DBF list with a Cyrillic name. The tests then protect that list, open the result by
 * hand with the keys, walk through failures at each stage, and pass the file to the bank simulator
 * program. The file layout checked here is an encrypted body, then the session key wrapped with
 * the medium's key, then a 4-byte little-endian length of that wrapped key. The body is a tag, the
 * zip size, the zip offset, the name in code page 1251, and the zip. Each test compares the
 * private temporary folder before and after the call, so no path may leave a temporary file
 * behind.
 */
#include "currency/cards/card_list_protect.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "currency/cards/card_cipher.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/keys/external_coder.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/process.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/xbase/dbf_table.h"
#include "platform/zip/zip_archive.h"

namespace lv::currency {
namespace {

namespace fs = std::filesystem;
using exchange::testing::makeTestKeyTables;
using exchange::testing::TestKeyTablesRequest;

// The names in the process's private temporary folder.
std::set<std::string> privateTempNames() {
    std::set<std::string> names;
    // Only the top level is listed and compared by name, so a file or folder left directly inside
    // shows up as a new name.
    for (const auto& e : fs::directory_iterator(privateTempDir()))
        names.insert(e.path().filename().string());
    return names;
}

// Fresh key tables, a list and an empty output folder under one temporary directory, rebuilt for
// each test or case.
struct CardListFixture {
    TempDir dir;
    fs::path medium = dir / "medium";
    fs::path list = dir / "Список_01.dbf";  // a Cyrillic name: code page 1251 in the header
    // The target sits alone in its own folder, so a test can count what a run leaves there.
    fs::path target = dir / "out" / "000100001.SantCard";
    // Every folder passed to the key folder question, in the order asked.
    std::vector<fs::path> asked;

    CardListFixture() {
        // Tables for kodb 0001 with rows of variants 1 and 2 and key values from seed 1; the "no
        // row of variant 1" case rebuilds them with variants 2 and 3.
        makeTestKeyTables({medium, "0001", {1, 2}, 1});
        xbase::DbfTable::create(list.string(), {"FAM;C;20", "SUMMA;N;12;2"});
        xbase::DbfTable t(list.string());
        t.open();
        // Three rows with SUMMA values 100, 101 and 102, so the bank simulator can report three
        // rows.
        for (int i = 0; i < 3; ++i) {
            t.append();
            t.setText("FAM", "Иванов" + std::to_string(i));
            t.setInteger("SUMMA", 100 + i);
            t.post();
        }
        t.close();
        // The output folder must exist before the run, and the failure cases expect it to be empty
        // afterwards.
        fs::create_directories(target.parent_path());
    }

    // With no answer, the question callback returns nullopt, which the code under test treats as a
    // cancelled question.
    CardListProtectInput input(std::function<std::optional<fs::path>()> answer = {}) {
        CardListProtectInput in;
        in.keyFolder = medium;
        in.kodb = "0001";
        in.listFile = list;
        in.target = target;
        // The lambda captures this, so the fixture must outlive every input it hands out.
        in.askKeyFolder = [this, answer](const fs::path& proposed) -> std::optional<fs::path> {
            asked.push_back(proposed);
            if (answer) return answer();
            return std::nullopt;
        };
        return in;
    }
};

// The parts of a protected file, read with the keys by hand.
struct OpenedCardList {
    std::string sessionKeyText;
    std::string body;
    std::uint32_t wrappedSize = 0;
};

// Reverses the layout. The last 4 bytes give the wrapped key length, so with 40 the body is the
// file minus 44 bytes. The session key is decrypted with a cipher derived from the medium's key
// text, and the body with a cipher derived from that session key text.
OpenedCardList openByHand(const std::string& file, const fs::path& keyFolder) {
    OpenedCardList o;
    o.wrappedSize = readU32Le(file, file.size() - 4);
    const std::size_t bodySize = file.size() - 4 - o.wrappedSize;
    SecretBytes session(std::string_view(file).substr(bodySize, o.wrappedSize));
    CardCipher(DeriveCardCipherKey(CardListKeyText(CardListKeyNumbers(keyFolder)).view()))
        .decrypt(session.data(), session.size());
    SecretBytes body(std::string_view(file).substr(0, bodySize));
    CardCipher(DeriveCardCipherKey(session.view())).decrypt(body.data(), body.size());
    o.sessionKeyText = session.str();
    o.body = body.str();
    return o;
}

TEST(CardListProtect, WritesTheHeaderNameZipAndWrappedSessionKey) {
    CardListFixture f;
    const auto before = privateTempNames();
    const CardListProtectResult r = ProtectCardList(f.input());
    ASSERT_TRUE(r.ok()) << r.progress;
    EXPECT_EQ(r.progress, "* Stage7 - Passed *");
    // A complete configured medium must not trigger the key folder question.
    EXPECT_TRUE(f.asked.empty());
    EXPECT_EQ(privateTempNames(), before);

    const std::string file = readFile(f.target);
    const OpenedCardList o = openByHand(file, f.medium);
    // The wrapped session key is 40 bytes, and its plain text is uppercase hexadecimal only.
    EXPECT_EQ(o.wrappedSize, 40u);
    EXPECT_EQ(o.sessionKeyText.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    const std::string name1251 = fromUtf8("Список_01.dbf", CodePage::Cp1251);
    // Each of the 13 characters of the name is one byte in code page 1251, unlike UTF-8, where the
    // Cyrillic letters take two.
    ASSERT_EQ(name1251.size(), 13u);
    // 36 bytes is the fixed part: a 15-byte tag, a 4-byte zip size, a 4-byte offset and the
    // 13-byte name.
    ASSERT_GT(o.body.size(), 36u);
    EXPECT_EQ(o.body.substr(0, 15), "SantCardDBFFile");
    const std::uint32_t zipSize = readU32Le(o.body, 15);
    const std::uint32_t offset = readU32Le(o.body, 19);
    // The zip starts right after the name: 23 fixed bytes plus 13 bytes of name gives 36.
    EXPECT_EQ(offset, 23u + 13u);
    EXPECT_EQ(o.body.substr(23, 13), name1251);
    // The zip runs to the end of the body, so its size is the body size minus the offset.
    EXPECT_EQ(zipSize, o.body.size() - offset);
    EXPECT_EQ(file.size(), o.body.size() + 40 + 4);
    EXPECT_NE(file.substr(0, 15), "SantCardDBFFile");  // the body is encrypted

    // The inner zip names its entry in windows-1251 like the header, without the UTF-8 flag
    // (bit 11 of the local header's flags; the name follows the 30-byte header).
    const std::string zipBytes = o.body.substr(offset);
    ASSERT_GT(zipBytes.size(), 30u + 13u);
    EXPECT_EQ(zipBytes.substr(0, 4), "PK\x03\x04");
    // Byte 7 is the high byte of the 16-bit flags at offset 6, so mask 0x08 there is bit 11.
    EXPECT_EQ(static_cast<unsigned char>(zipBytes[7]) & 0x08, 0) << "UTF-8 flag set";
    // Offset 26 holds the name length in the low 16 bits and the extra field length in the high
    // 16.
    EXPECT_EQ(readU32Le(zipBytes, 26) & 0xFFFF, 13u);
    EXPECT_EQ(zipBytes.substr(30, 13), name1251);
    TempDir unpack;
    writeFileAtomic(unpack / "l.zip", zipBytes);
    // Read with code page 1251, the entry name comes back as the UTF-8 original.
    ZipArchive zip(unpack / "l.zip", ZipArchive::Mode::Read, ZipTextEncoding::Cp1251);
    const auto entries = zip.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Список_01.dbf");
    EXPECT_EQ(zip.read(entries[0].index), readFile(f.list));

    // Every list gets a session key of its own.
    const fs::path second = f.target.parent_path() / "000100002.SantCard";
    // A second run with the same input yields a new session key but the same first 36 body bytes,
    // because tag, zip size, offset and name depend only on the list.
    auto in = f.input();
    in.target = second;
    ASSERT_TRUE(ProtectCardList(in).ok());
    const OpenedCardList o2 = openByHand(readFile(second), f.medium);
    EXPECT_NE(o2.sessionKeyText, o.sessionKeyText);
    EXPECT_EQ(o2.body.substr(0, 36), o.body.substr(0, 36));
}

TEST(CardListProtect, EveryFailedStageLeavesNoTargetAndNoTemporaryFile) {
    // Each case damages the fixture, runs with or without an answer to the question, and states
    // the expected result, stage count and progress prefix.
    struct Case {
        const char* name;
        std::function<void(CardListFixture&)> spoil;
        bool answerWithMedium;  // the key folder question gets a complete copy of the medium
        bool ok;
        bool cancelled;
        int stagesPassed;
        std::string progress;  // a prefix of the progress text
        bool asked;
    };
    const std::vector<Case> cases{
        {"names in another letter case",
         [](CardListFixture& f) {
             // Upper-case names on the medium still pass all seven stages without a question, so
             // finding these files ignores letter case.
             fs::rename(f.medium / "key00012.dbf", f.medium / "KEY00012.DBF");
             fs::rename(f.medium / "Key.Sec", f.medium / "KEY.SEC");
         },
         false, true, false, 7, "* Stage7 - Passed *", false},
        {"a table missing, the question cancelled",
         [](CardListFixture& f) { fs::remove(f.medium / "key00007.dbf"); }, false, false, true, 0,
         "", true},
        {"the mailbox file missing, another folder given",
         [](CardListFixture& f) {
             // The copy is made before the removal, so the other folder is a complete medium to
             // answer with.
             fs::copy(f.medium, f.dir / "other");
             fs::remove(f.medium / "kod0001.dbf");
         },
         true, true, false, 7, "* Stage7 - Passed *", true},
        {"no key folder configured", [](CardListFixture& f) { f.medium.clear(); }, false, false,
         true, 0, "", true},
        {"a table changed after the manifest",
         [](CardListFixture& f) {
             // Flipping one bit in the middle of a table breaks its match with the manifest,
             // reported as kKeyMediumDamaged with no question asked.
             std::string bytes = readFile(f.medium / "key00003.dbf");
             bytes[bytes.size() / 2] ^= 1;
             writeFileAtomic(f.medium / "key00003.dbf", bytes);
         },
         false, false, false, 0, kKeyMediumDamaged, false},
        {"the manifest damaged",
         [](CardListFixture& f) {
             std::string bytes = readFile(f.medium / "Key.Sec");
             bytes[3] ^= 1;
             writeFileAtomic(f.medium / "Key.Sec", bytes);
         },
         false, false, false, 0, kKeyMediumDamaged, false},
        {"no row of variant 1",
         [](CardListFixture& f) {
             // Rebuilt with only variants 2 and 3, the medium passes stage 1 and then fails for
             // want of a variant 1 row.
             makeTestKeyTables({f.medium, "0001", {2, 3}, 1});
         },
         false, false, false, 1, kCardListKeyMissing, false},
        {"the list cannot be read", [](CardListFixture& f) { fs::remove(f.list); }, false, false,
         false, 4, "Ошибка при упаковке списка: ", false},
        {"a name outside code page 1251",
         [](CardListFixture& f) {
             // A name with characters outside code page 1251 cannot go into the header or the zip,
             // so packing fails at stage 4.
             const fs::path renamed = f.dir / "列表.dbf";
             fs::rename(f.list, renamed);
             f.list = renamed;
         },
         false, false, false, 4, "Ошибка при упаковке списка: в имени файла ", false},
        {"the list is a folder",
         [](CardListFixture& f) {
             fs::remove(f.list);
             fs::create_directory(f.list);
         },
         false, false, false, 4, "Ошибка при упаковке списка: ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardListFixture f;
        c.spoil(f);
        // A target left from before must be gone after a failure and replaced after a success, so
        // a failed run never leaves old or partial output.
        writeFileAtomic(f.target, "left from before");
        const auto before = privateTempNames();
        const fs::path other = f.dir / "other";
        // When answerWithMedium is set, the question is answered with the complete copy in the
        // other folder.
        const CardListProtectResult r = ProtectCardList(f.input(
            c.answerWithMedium ? std::function<std::optional<fs::path>()>([other] { return other; })
                               : std::function<std::optional<fs::path>()>()));
        EXPECT_EQ(r.ok(), c.ok);
        EXPECT_EQ(r.cancelled, c.cancelled);
        EXPECT_EQ(r.stagesPassed, c.stagesPassed);
        // Only a prefix is compared, because the progress text may go on with details such as a
        // file name.
        EXPECT_EQ(r.progress.substr(0, c.progress.size()), c.progress) << r.progress;
        // An empty expected prefix would match anything, so in that case the text must be empty
        // itself.
        if (c.progress.empty()) {
            EXPECT_EQ(r.progress, "");
        }
        EXPECT_EQ(!f.asked.empty(), c.asked);
        if (!f.asked.empty()) {
            EXPECT_EQ(f.asked.front(), f.medium);  // the configured folder is proposed first
        }
        EXPECT_EQ(fs::exists(f.target), c.ok);
        EXPECT_EQ(privateTempNames(), before);
        std::set<std::string> outFolder;
        for (const auto& e : fs::directory_iterator(f.target.parent_path()))
            outFolder.insert(e.path().filename().string());
        // On success the output folder holds only the target; on failure it holds nothing at all.
        EXPECT_EQ(outFolder.size(), c.ok ? 1u : 0u);
    }
}

TEST(CardListProtect, TheBankSimulatorUnpacksTheListWithItsCopyOfTheKeys) {
    CardListFixture f;
    ASSERT_TRUE(ProtectCardList(f.input()).ok());
    const fs::path bankKeys = f.dir / "bank";
    // The bank side gets a copy of the client's medium and must unpack the list with it.
    fs::copy(f.medium, bankKeys);
    const fs::path received = f.dir / "received";
    fs::create_directories(received);

    ProcessRequest run;
    run.program = lv::test::bankSimulatorPath();
    run.arguments = {"--card-list", bankKeys.string(), f.target.string(), received.string()};
    run.logFile = f.dir / "bank.log";
    const ProcessResult ok = runProcess(run);
    EXPECT_TRUE(ok.succeeded()) << readFile(run.logFile);
    // The log line states the original name and the row count, 3, read from the unpacked table.
    EXPECT_NE(readFile(run.logFile).find("принят, Список_01.dbf, строк 3"), std::string::npos)
        << readFile(run.logFile);
    EXPECT_EQ(readFile(received / "Список_01.dbf"), readFile(f.list));

    // Another client's tables do not open it.
    const fs::path otherKeys = f.dir / "other-bank";
    // Tables from seed 2 hold other key values, so the simulator must refuse the file with exit
    // code 1.
    makeTestKeyTables({otherKeys, "0001", {1}, 2});
    run.arguments = {"--card-list", otherKeys.string(), f.target.string(), received.string()};
    const ProcessResult refused = runProcess(run);
    EXPECT_TRUE(refused.started);
    EXPECT_EQ(refused.exitCode, 1);
}

// A card-list file of the key-table mode as a session sends it (the archive of protected lists
// through the coder's byte map), read by the bank simulator with its copy of the client's tables.
TEST(CardListProtect, TheBankSimulatorReadsAKeyTableCardListFile) {
    CardListFixture f;
    ASSERT_TRUE(ProtectCardList(f.input()).ok());
    exchange::testing::ProgramFolder program;
    const fs::path bankKeys = f.dir / "bank-keys";
    // The transport medium for the session, separate from the key tables used for the lists.
    exchange::testing::makeTestKeyMedium({f.dir / "gost", bankKeys, "0001", 7});
    // The same key values (seed 1) with a keyinfo.dbf of key 5.
    const fs::path bankTables = f.dir / "bank-tables";
    makeTestKeyTables({bankTables, "0001", {1, 2}, 1, 5});
    const fs::path otherTables = f.dir / "other-tables";
    // Seed 2 gives another client's key values under the same kodb and key number.
    makeTestKeyTables({otherTables, "0001", {1, 2}, 2, 5});
    // The comments mirror what CardListComment writes: "AFD" plus the key identifier padded to 20
    // characters, then this lock text.
    const std::string lock = "<-- НЕ ИЗМЕНЯТЬ!\r\n ";

    const struct {
        const char* what;
        std::string comment;
        fs::path tables;
        bool accepted;
    } cases[] = {
        {"the client's tables", "AFD5                " + lock + "Исходный файл:", bankTables, true},
        {"another client's tables", "AFD5                " + lock, otherTables, false},
        {"another key in the comment", "AFD6                " + lock, bankTables, false},
        {"no key prefix", "Исходный файл:", bankTables, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path incoming = f.dir / "incoming";
        // Starts each case with an empty incoming folder, so only this case's file is there.
        fs::remove_all(incoming);
        fs::create_directories(incoming);
        {
            ZipArchive zip(f.dir / "lists.zip", ZipArchive::Mode::Create, ZipTextEncoding::Cp1251);
            zip.addFile(f.target, "00010001.SantCard", {.comment = c.comment, .date = {}});
            zip.commit();
        }
        const fs::path m70 = incoming / "00010003.M70";
        // The zip of lists goes through the coder's byte map into a transport file name, as a
        // session would send it.
        exchange::ApplyByteMap(f.dir / "lists.zip", m70);
        fs::remove(f.dir / "lists.zip");

        ProcessRequest run;
        run.program = lv::test::bankSimulatorPath();
        run.arguments = {bankKeys.string(), "7",
                         incoming.string(), (f.dir / "answers").string(),
                         "--program",       program.path().string(),
                         "--key-tables",    c.tables.string()};
        run.logFile = f.dir / "bank.log";
        // The log is removed first, so each case reads only its own run.
        fs::remove(run.logFile);
        const ProcessResult r = runProcess(run);
        const std::string log = readFile(run.logFile);
        EXPECT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, c.accepted ? 0 : 1) << log;
        // An accepted file is consumed from the incoming folder; a refused one stays there.
        EXPECT_EQ(fs::exists(m70), !c.accepted);
        if (c.accepted) {
            EXPECT_NE(log.find("00010003.M70: принят\n  список 00010001.SantCard: Список_01.dbf, " +
                               std::to_string(readFile(f.list).size()) + " байт"),
                      std::string::npos)
                << log;
        } else {
            // Refused once, and not read again as a transport file.
            const auto first = log.find("00010003.M70: не принят");
            EXPECT_NE(first, std::string::npos) << log;
            // The name must not appear again after the refusal, or the file was also tried as a
            // transport file.
            EXPECT_EQ(log.find("00010003.M70", first + 1), std::string::npos) << log;
        }
        // Whatever record of refused lists the simulator keeps must not remain in the incoming
        // folder.
        EXPECT_FALSE(fs::exists(incoming / ".key-table-lists-refused"));
    }
}

TEST(CardListProtect, UnpackingRefusesSpoiledFiles) {
    CardListFixture f;
    ASSERT_TRUE(ProtectCardList(f.input()).ok());
    const std::string good = readFile(f.target);
    // The good file must unpack with the original name and byte-for-byte the original table before
    // the damaged variants are tried.
    const CardListUnprotectResult read = UnprotectCardList(good, f.medium);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.originalName, "Список_01.dbf");
    EXPECT_EQ(read.listBytes, readFile(f.list));

    const fs::path otherKeys = f.dir / "other-keys";
    makeTestKeyTables({otherKeys, "0001", {1}, 2});
    struct Case {
        const char* name;
        std::string bytes;
        fs::path keys;
    };
    std::string flippedFirst = good;
    flippedFirst[0] ^= 1;
    std::string flippedZip = good;
    // 30 bytes before the wrapped key and its length field lie near the end of the zip.
    flippedZip[good.size() - 4 - 40 - 30] ^= 1;  // inside the zip's central directory
    std::string longerKey = good;
    // Overwrites the low byte of the length field, so the file claims a 41-byte wrapped key.
    longerKey[good.size() - 4] = 41;
    const std::vector<Case> cases{
        {"another client's tables", good, otherKeys},
        {"the tag spoiled", flippedFirst, f.medium},
        {"the zip spoiled", flippedZip, f.medium},
        {"a wrong key length", longerKey, f.medium},
        {"cut short", good.substr(0, 20), f.medium},
        {"the body cut", good.substr(0, 30) + good.substr(good.size() - 44), f.medium},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every refusal must return an error text, no list bytes, and no leftover temporary files.
        const auto before = privateTempNames();
        const CardListUnprotectResult r = UnprotectCardList(c.bytes, c.keys);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.listBytes.empty());
        EXPECT_EQ(privateTempNames(), before);
    }
}

}  // namespace
}  // namespace lv::currency
