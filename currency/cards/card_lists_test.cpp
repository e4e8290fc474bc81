/*
 * Tests the card-list functions: the INI-list check, list-file numbering, entry comments, grid
 * cell text, building a table from an INI list, preparing lists into SCard.z#z in the Gost and
 * key-table modes, and editing or deleting pending entries. Each fixture test gets its own
 * temporary folder with a SantCard subfolder, where the helpers write INI lists as CP1251, seed
 * either archive and set the SCard.ini counter. Some tests run python3, once to write a large zip
 * and once to read a built table back. The preparation tests record the archive's bytes and the
 * number of entries in the private temporary folder before each call, so a failure that changes
 * SCard.z#z or leaves a work file shows up.
 */
#include "currency/cards/card_lists.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "exchange/keys/crypto_test_util.h"
#include "exchange/packets/transport_file.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/xbase/xbase_test_util.h"
#include "platform/zip/zip_archive.h"

namespace lv::currency {
namespace {

namespace fs = std::filesystem;

// An INI list of the given record sections; Info's keys come first.
std::string iniList(const std::string& info, const std::vector<std::string>& records) {
    // Info's keys follow the header with nothing added between them, so each key string passed in
    // must end in CR LF itself.
    std::string text = "[Info]\r\n" + info;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // An empty record skips its section, but the numbering still advances, so later records
        // keep their numbers: {r, ""} writes only Record1.
        if (records[i].empty()) continue;  // a missing section
        text += "[Record" + std::to_string(i + 1) + "]\r\n" + records[i];
    }
    return text;
}

// Only schet, summa and fam vary between records; kassa, litera, im and ot are fixed valid values,
// and every line ends in CR LF as in a Windows INI file.
std::string record(const std::string& schet, const std::string& summa,
                   const std::string& fam = "Петров") {
    return "kassa=12\r\nlitera=А\r\nschet=" + schet + "\r\nfam=" + fam +
           "\r\nim=Пётр\r\not=Петрович\r\nsumma=" + summa + "\r\n";
}

// A name of `n` Cyrillic letters.
std::string longName(int n) {
    // Each Щ takes two bytes in UTF-8 but one in CP1251, so the length messages expected below
    // ("(41)" for 41 letters) show that the limits count letters, not UTF-8 bytes.
    std::string s;
    for (int i = 0; i < n; ++i) s += "Щ";
    return s;
}

// The preparation tests compare this count before and after each call, which is how they see that
// the private work folder is removed on both success and failure.
std::size_t privateTempEntries() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(privateTempDir())) ++n;
    return n;
}

class CardListsTest : public ::testing::Test {
  protected:
    TempDir dir;
    // The card-list folder lives inside the temporary folder; SetUp creates it so that archives
    // and SCard.ini can be written there.
    fs::path cardDir = dir / "SantCard";
    void SetUp() override { fs::create_directories(cardDir); }

    fs::path writeIni(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        // Converted from UTF-8 to CP1251 first, so the code under test reads the bytes a
        // Windows-made list would contain.
        writeFileAtomic(p, fromUtf8(text, CodePage::Cp1251));
        return p;
    }
    void addSent(const std::string& name) {
        // Update mode adds to the sent archive or creates it; names are stored as CP1251, as the
        // card-list code expects.
        ZipArchive zip(cardDir / kSentCardLists, ZipArchive::Mode::Update, ZipTextEncoding::Cp1251);
        zip.addBytes("x", name);
        zip.commit();
    }
    void addPending(const std::string& name) {
        ZipArchive zip(cardDir / kPendingCardLists, ZipArchive::Mode::Update,
                       ZipTextEncoding::Cp1251);
        // The "старый" comment is what the deletion test later reads back, before it stores a new
        // one.
        zip.addBytes("x", name, {.comment = "старый", .date = {}});
        zip.commit();
    }
    void setCounter(const std::string& value) {
        // Writes the value as a raw string, so stored values that are negative, too large or not
        // numbers at all can be tested.
        IniFile ini(cardDir / kCardListCounterFile);
        ini.writeString("Config", "CountF", value);
        ini.save();
    }
    int counter() const {
        // -100 as the default tells a missing key apart from any number the code under test
        // writes.
        return IniFile(cardDir / kCardListCounterFile).readInteger("Config", "CountF", -100);
    }
};

TEST_F(CardListsTest, CheckIniListRefusesWhatIsWrongAndSumsExactly) {
    // The Info section shared by the two-record cases: 100 + 200.5 = 300.50.
    const std::string ok2 = "TotalCount=2\r\nTotalSum=300.50\r\n";
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
        // The check wraps long lines, so fragments are searched for only after the line breaks and
        // their padding are removed.
        std::vector<std::string> fragments;  // in the wrapped text, line breaks removed
    } cases[] = {
        {"good",
         iniList(ok2, {record("1", "100"), record("9999999", "200.5")}),
         true,
         {"САНТ-КАРТ", "Cчетов для зачисления: 2", "300.50"}},
        {"comma decimals",
         iniList("TotalCount=1\r\nTotalSum=10,25\r\n", {record("5", "10,25")}),
         true,
         {"10.25"}},
        {"missing section",
         iniList(ok2, {record("1", "100"), ""}),
         false,
         {"Ошибки при разборе секции №2:", "Секция не существует!!!"}},
        {"empty fields",
         iniList("TotalCount=1\r\nTotalSum=1\r\n",
                 {"kassa=\r\nlitera= \r\nschet=1\r\nfam=\r\nim=И\r\not=\r\nsumma=1\r\n"}),
         false,
         {"\"kassa\" отсутствует или не заполнено", "\"litera\" отсутствует", "\"fam\" отсутствует",
          "\"ot\" отсутствует"}},
        {"the longest values the table holds",
         iniList("TotalCount=1\r\nTotalSum=1\r\n",
                 {"kassa=0123456789\r\nlitera=АБВГДЕЁЖЗИ\r\nschet=1\r\nfam=" + longName(40) +
                  "\r\nim=" + longName(40) + "\r\not=" + longName(40) + "\r\nsumma=1\r\n"}),
         true,
         {"Cчетов для зачисления: 1"}},
        {"one character over in each field",
         iniList("TotalCount=1\r\nTotalSum=1\r\n",
                 {"kassa=01234567890\r\nlitera=АБВГДЕЁЖЗИК\r\nschet=1\r\nfam=" + longName(41) +
                  "\r\nim=" + longName(45) + "\r\not=" + longName(41) + "\r\nsumma=1\r\n"}),
         false,
         {"\"kassa\" длиннее 10 символов (11)", "\"litera\" длиннее 10 символов (11)",
          "\"fam\" длиннее 40 символов (41)", "\"im\" длиннее 40 символов (45)",
          "\"ot\" длиннее 40 символов (41)"}},
        {"schet 0",
         iniList("TotalCount=1\r\nTotalSum=1\r\n", {record("0", "1")}),
         false,
         {"\"schet\" отсутствует или неверно заполнено"}},
        {"schet 10000000",
         iniList("TotalCount=1\r\nTotalSum=1\r\n", {record("10000000", "1")}),
         false,
         {"\"schet\" отсутствует или неверно заполнено"}},
        {"summa 0",
         iniList("TotalCount=1\r\nTotalSum=0\r\n", {record("1", "0")}),
         false,
         {"\"summa\" отсутствует или неверно заполнено"}},
        {"summa 10.005",
         iniList("TotalCount=1\r\nTotalSum=10.005\r\n", {record("1", "10.005")}),
         false,
         {"\"summa\" отсутствует или неверно заполнено"}},
        {"summa not a number",
         iniList("TotalCount=1\r\nTotalSum=1\r\n", {record("1", "1e3")}),
         false,
         {"Ошибка при чтении данных:\"1e3\" не является числом"}},
        {"sum mismatch in rubles",
         iniList("TotalCount=2\r\nTotalSum=300.4\r\n", {record("1", "100"), record("2", "200.5")}),
         false,
         {"Несовпадение общей суммы: указано 300.4 д.б. 300.5"}},
        {"no Info", "[Record1]\r\n" + record("1", "1"), false, {"секция \"Info\" не существует"}},
        {"TotalCount beyond the sections",
         iniList("TotalCount=2000000000\r\nTotalSum=1\r\n", {record("1", "1")}),
         false,
         {"Секция не существует!!!", "меньше, чем указано в TotalCount"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case is written to the same list.ini, overwriting the previous one.
        const CardListCheck check = CheckIniList(writeIni("list.ini", c.text));
        EXPECT_EQ(check.accepted, c.accepted) << check.text;
        std::string flat = check.text;
        // The padded breaks are cut before the bare "\r\n"; cutting the bare break first would
        // leave the padding spaces inside the text, e.g. "a  \r\nb" would become "a  b" instead of
        // "ab".
        for (const char* cut : {"  \r\n", "\r\n  ", "\r\n"}) {
            for (std::size_t p; (p = flat.find(cut)) != std::string::npos;)
                flat.erase(p, std::string_view(cut).size());
        }
        for (const std::string& f : c.fragments) EXPECT_NE(flat.find(f), std::string::npos) << flat;
        if (!c.accepted) {
            // Every refusal opens with the same format header, whichever rule it broke.
            EXPECT_TRUE(check.text.starts_with("Неверный формат файла:\r\n"));
        }
    }
}

// The decimal separator of a Russian locale, for the program's C++ streams (the C library's locale
// too when such a locale is installed).
struct CommaDecimals : std::numpunct<char> {
    // Makes the C++ streams' decimal point a comma, as in a Russian locale, to show that amount
    // parsing does not depend on the global locale.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return ' '; }
};

TEST_F(CardListsTest, CheckIniListReadsAmountsTheSameUnderACommaLocale) {
    // 0.1 + 0.2 are chosen because as binary doubles they add to 0.30000000000000004, so only
    // exact decimal reading matches TotalSum=0.3.
    const fs::path file = writeIni("list.ini", iniList("TotalCount=2\r\nTotalSum=0.3\r\n",
                                                       {record("1", "0.1"), record("2", "0.2")}));
    const CardListCheck plain = CheckIniList(file);
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
    // std::locale::global returns the previous global locale, which is put back once the second
    // check has run.
    const std::locale savedCpp =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    // Takes the first locale that is installed; when none is, only the C++ locale is changed and
    // the test still runs.
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.CP1251", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) break;
    }
    const CardListCheck comma = CheckIniList(file);
    // Both locales are restored before the expectations, so a failure here does not leave later
    // tests running under the comma locale.
    std::setlocale(LC_NUMERIC, savedC.c_str());
    std::locale::global(savedCpp);
    EXPECT_TRUE(plain.accepted) << plain.text;
    // The summary shows the total with two decimals, so 0.3 appears as "0.30".
    EXPECT_NE(plain.text.find("0.30"), std::string::npos) << plain.text;
    EXPECT_EQ(comma.accepted, plain.accepted);
    EXPECT_EQ(comma.text, plain.text);
}

TEST_F(CardListsTest, NextListFileNameCountsSkipsTakenNamesAndNeverOverwrites) {
    std::string error;
    // Two in a row.
    setCounter("41");
    // A stored 41 gives number 42; value_or(error) puts the reason into the failure message when
    // nullopt comes back.
    EXPECT_EQ(NextListFileName(cardDir, "0042", error).value_or(error), "00420042.SantCard");
    EXPECT_EQ(NextListFileName(cardDir, "0042", error).value_or(error), "00420043.SantCard");
    // The counter keeps the last number taken, so after two calls it is 43.
    EXPECT_EQ(counter(), 43);

    const struct {
        const char* stored;
        const char* name;
    } cases[] = {{"9999", "00420000.SantCard"},
                 {"-5", "00420001.SantCard"},
                 {"12345", "00420001.SantCard"},
                 {"abc", "00420001.SantCard"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        setCounter(c.stored);
        EXPECT_EQ(NextListFileName(cardDir, "0042", error).value_or(error), c.name);
    }

    // Names in either archive are skipped, letter case ignored.
    addSent("00420101.santcard");
    addPending("00420102.SantCard");
    setCounter("100");
    EXPECT_EQ(NextListFileName(cardDir, "0042", error).value_or(error), "00420103.SantCard");
    EXPECT_EQ(counter(), 103);
}

TEST_F(CardListsTest, NextListFileNameFailsWhenEveryNumberIsTaken) {
    // Written by another zip writer: ten thousand entries are slow to add one by one.
    const std::string script =
        "import sys,zipfile\n"
        "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
        "  for n in range(10000): z.writestr('0042%04d.SantCard' % n, '')\n";
    std::string out;
    // runProgram returns the exit status; out holds the script's output for the failure message.
    ASSERT_EQ(xbase::test::runProgram(
                  {"/usr/bin/python3", "-c", script, (cardDir / kSentCardLists).string()}, out),
              0)
        << out;
    setCounter("7");
    std::string error;
    EXPECT_FALSE(NextListFileName(cardDir, "0042", error));
    EXPECT_NE(error.find("Нет свободного имени"), std::string::npos);
    // The counter stays at the stored 7, because nothing is written when no name is free.
    EXPECT_EQ(counter(), 7);
}

TEST(CardListComment, WithAndWithoutTheKeyPrefix) {
    const std::string plain = CardListComment("0042.dbf", "Сводка", std::nullopt);
    EXPECT_EQ(plain, "Исходный файл:\r\n  0042.dbf\r\nСводка");
    EXPECT_EQ(CardListCommentLockLength(plain), 0u);

    const std::string locked = CardListComment("0042.dbf", "Сводка", "7");
    // "AFD7" padded with spaces to 20 characters, then the lock text, then the plain comment.
    EXPECT_EQ(locked,
              "AFD7                <-- НЕ ИЗМЕНЯТЬ!\r\n Исходный файл:\r\n  0042.dbf\r\nСводка");
    // Cutting the locked prefix's length from the front leaves exactly the comment without a key.
    EXPECT_EQ(locked.substr(CardListCommentLockLength(locked)), plain);
}

TEST(CardListCells, DateTextAndItsTwoLines) {
    const DateTime at(*Date::fromYmd(2026, 3, 7), 9, 5, 4);
    // 7 March 2026 09:05:04 becomes "07032026" + "090504", followed by the name from the 15th
    // character on.
    EXPECT_EQ(CardListCellText(at, "00420001.SantCard"), "0703202609050400420001.SantCard");
    EXPECT_EQ(CardListCellName("0703202609050400420001.SantCard"), "00420001.SantCard");
    const auto lines = CardListCellDateOf("0703202609050400420001.SantCard");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->date, "07.03.2026");
    EXPECT_EQ(lines->time, "09:05:04");
    // Refused: an empty cell, 10 characters, 31 February, hour 25, and the all-zero text used for
    // "no date".
    for (const char* bad : {"", "0703202609", "3102202609050400.SantCard",
                            "0703202625050400.SantCard", "00000000000000x.SantCard"}) {
        EXPECT_FALSE(CardListCellDateOf(bad)) << bad;
    }
    // A default DateTime produces the all-zero prefix, so it reads back as no date.
    EXPECT_FALSE(CardListCellDateOf(CardListCellText(DateTime(), "x")));
}

TEST_F(CardListsTest, IniListBecomesAFoxProTableThatDbfReadersRead) {
    const fs::path ini =
        writeIni("list.ini", iniList("TotalCount=2\r\nTotalSum=300.5\r\nYear=2026\r\nMonth=3\r\n",
                                     {record("1234567", "100"), record("2", "200,5", "Сидорова")}));
    ASSERT_TRUE(CheckIniList(ini).accepted);
    // Year=2026 and Month=3 from the list give 0326; the date passed in is not used.
    EXPECT_EQ(CardListTableName(ini, "0042", *Date::fromYmd(2025, 1, 1)), "00420326.dbf");
    EXPECT_EQ(
        CardListTableName(writeIni("n.ini", "[Info]\r\n"), "0042", *Date::fromYmd(2025, 1, 1)),
        "00420125.dbf");
    const fs::path table = dir / "00420326.dbf";
    WriteCardListTable(ini, cardDir, table);
    // The structure file is written into the card-list folder because it was missing.
    EXPECT_TRUE(fs::exists(cardDir / kCardListStructureFile));
    // The salary-list check accepts what was built.
    const CardListCheck check = CheckDbfList(table);
    EXPECT_TRUE(check.accepted) << check.text;
    // The DBF check of the built table yields the same summary text as the INI check of its
    // source.
    EXPECT_EQ(check.text, CheckIniList(ini).text);

    // SUMMA reads back with two decimals, and "200,5" with a comma becomes 200.50.
    xbase::test::writeBytes(dir / "expected.json",
                            R"({"fields": ["KASSA", "LITERA", "SCHET", "FAM", "IM", "OT", "SUMMA"],
 "records": [["12", "А", "1234567", "Петров", "Пётр", "Петрович", "100.00"],
             ["12", "А", "2", "Сидорова", "Пётр", "Петрович", "200.50"]]})");
    std::string out;
    // The script reads the table with an independent DBF reader and exits 0 only when its fields
    // and records equal the JSON.
    EXPECT_EQ(xbase::test::runProgram(
                  {"/usr/bin/python3",
                   std::string(lv::test::sourceDir()) + "/platform/xbase/testdata/dbf_read_back.py",
                   table.string(), (dir / "expected.json").string()},
                  out),
              0)
        << out;
}

// Mode 2: the list goes into SCard.z#z as the transport file the bank reads.
TEST_F(CardListsTest, PreparedListsAreAddedWithTheirCommentsAndFailuresAddNothing) {
    exchange::testing::ProgramFolder program;
    const fs::path ini = writeIni(
        "list.ini",
        iniList("TotalCount=1\r\nTotalSum=5\r\nYear=2026\r\nMonth=12\r\n", {record("77", "5")}));
    const CardListCheck check = CheckIniList(ini);
    ASSERT_TRUE(check.accepted);

    CardListSetup setup;
    setup.cardListDir = cardDir;
    setup.kodb = "0042";
    setup.cryptoMode = core::CryptoMode::Gost;
    setup.crypto = exchange::testing::clientSends();
    // A fixed clock so the entry's date can be checked as cell text.
    setup.now = [] { return DateTime(*Date::fromYmd(2026, 12, 14), 10, 20, 30); };
    const std::size_t tempBefore = privateTempEntries();

    ScriptedPrompt prompt;
    // Builds 00421226.dbf (Month 12, Year 2026) and prepares it; with no counter stored yet, the
    // first entry is 00420001.
    ASSERT_EQ(ImportIniList(setup, prompt, ini, check.text), 0) << prompt.problems();
    EXPECT_TRUE(prompt.messages().empty());
    EXPECT_EQ(privateTempEntries(), tempBefore);
    std::string content;
    {
        ZipArchive zip(cardDir / kPendingCardLists, ZipArchive::Mode::Read,
                       ZipTextEncoding::Cp1251);
        // Looked up in lower case; the archive's find matches the mixed-case stored name.
        const auto e = zip.find("00420001.santcard");
        ASSERT_TRUE(e);
        // In Gost mode the comment has no key prefix: it names the built table and carries the
        // summary.
        EXPECT_EQ(e->comment, "Исходный файл:\r\n  00421226.dbf\r\n" + check.text);
        // The entry's stored date is the fixed clock, 14.12.2026 10:20:30.
        EXPECT_EQ(CardListCellText(e->date, e->name), "1412202610203000420001.SantCard");
        content = zip.read(e->index);
    }
    // The bank unpacks the original table.
    const fs::path transportFile = dir / "in.xml";
    writeFileAtomic(transportFile, content);
    exchange::TTransportRec in;
    in.SourceFile = transportFile.string();
    // The bank side is given the medium's crypt key and the client's public key, enough to read
    // the transport file.
    exchange::TCryptoRec bank{exchange::testing::sharedMedium().keys.cryptKeyHex, "", "",
                              exchange::testing::sharedMedium().keys.clientPublicHex, ""};
    std::string plain;
    std::string err;
    ASSERT_TRUE(exchange::ReadTransportFileToString(in, bank, plain, err)) << err;
    EXPECT_EQ(in.BodyOriginalName, "00421226.dbf");
    writeFileAtomic(dir / "back.dbf", plain);
    // The table unpacked by the bank passes the same check with the same summary as the INI list
    // it came from.
    EXPECT_EQ(CheckDbfList(dir / "back.dbf").text, check.text);

    // Failures: a crypto record that cannot sign, a damaged archive, crypto mode 0. Each leaves
    // SCard.z#z as it was and no work file.
    const std::string before = readFile(cardDir / kPendingCardLists);
    struct Failure {
        const char* what;
        core::CryptoMode mode;
        bool brokenKey;
        bool boxShown;
    } failures[] = {
        {"transport fails", core::CryptoMode::Gost, true, true},
        {"no crypto mode", core::CryptoMode::NoKeys, false, false},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        CardListSetup s = setup;
        s.cryptoMode = f.mode;
        // A signing key of "00" makes writing the transport file fail, so the error box is shown.
        if (f.brokenKey) s.crypto.SignKey = "00";
        ScriptedPrompt p;
        EXPECT_EQ(ImportIniList(s, p, ini, check.text), -1);
        // Crypto mode 0 returns -1 without any box.
        EXPECT_EQ(p.messages().size(), f.boxShown ? 1u : 0u);
        if (f.boxShown) {
            EXPECT_EQ(p.messages()[0].caption, "Ошибка !!!");
            EXPECT_EQ(p.messages()[0].icon, PromptIcon::Error);
            EXPECT_TRUE(
                p.messages()[0].text.starts_with("Ошибки при обработке списка зачислений:\r\n"))
                << p.messages()[0].text;
        }
        EXPECT_EQ(readFile(cardDir / kPendingCardLists), before);
        EXPECT_EQ(privateTempEntries(), tempBefore);
    }
    {
        // Stage 8: an archive that cannot be read is left alone.
        const std::string damaged = "PK\x03\x04 damaged";
        writeFileAtomic(cardDir / kPendingCardLists, damaged);
        ScriptedPrompt p;
        EXPECT_EQ(PrepareList(setup, p, dir / "back.dbf", check.text), -1);
        EXPECT_EQ(p.messages().size(), 1u);
        EXPECT_EQ(readFile(cardDir / kPendingCardLists), damaged);
        EXPECT_EQ(privateTempEntries(), tempBefore);
    }
    {
        // A table that cannot be built.
        writeFileAtomic(cardDir / kCardListStructureFile, "SUMMA;Q;x;0\r\n");
        ScriptedPrompt p;
        EXPECT_EQ(ImportIniList(setup, p, ini, check.text), -1);
        ASSERT_EQ(p.messages().size(), 1u);
        EXPECT_TRUE(
            p.messages()[0].text.starts_with("Ошибки при попытке создания DBF файла:\r\nError: "))
            << p.messages()[0].text;
        EXPECT_EQ(privateTempEntries(), tempBefore);
    }
}

// Crypto mode 1: the list protected with the key tables, its comment led by the key's identifier,
// and the bank's copy of the tables giving the list back byte for byte.
TEST_F(CardListsTest, KeyTableListsCarryTheKeyIdAndTheBankReadsThem) {
    const fs::path medium = dir / "medium";
    const fs::path spare = dir / "spare";
    // Two separate key media for the same KODB; judging by the comments checked below, the last
    // values 7 and 123456 become the key identifiers.
    exchange::testing::makeTestKeyTables({medium, "0042", {1, 2}, 1, 7});
    exchange::testing::makeTestKeyTables({spare, "0042", {1}, 2, 123456});
    const fs::path ini =
        writeIni("list.ini", iniList("TotalCount=2\r\nTotalSum=15.5\r\nYear=2026\r\nMonth=1\r\n",
                                     {record("77", "5"), record("78", "10.50", "Сидоров")}));
    const CardListCheck check = CheckIniList(ini);
    ASSERT_TRUE(check.accepted) << check.text;
    const fs::path table = dir / "Список.dbf";
    WriteCardListTable(ini, cardDir, table);

    CardListSetup setup;
    setup.cardListDir = cardDir;
    setup.kodb = "0042";
    setup.cryptoMode = core::CryptoMode::KeyTables;
    setup.keyFolder = medium;
    std::vector<fs::path> asked;
    std::optional<fs::path> answer;
    // Records each folder proposed and returns the current answer; nullopt means the operator
    // cancelled.
    setup.askKeyFolder = [&](const fs::path& proposed) {
        asked.push_back(proposed);
        return answer;
    };
    setup.now = [] { return DateTime(*Date::fromYmd(2026, 12, 14), 10, 20, 30); };
    const std::size_t tempBefore = privateTempEntries();
    const std::string lock = kCardListCommentLock;

    // The list as the bank reads the entry: with its copy of the medium that made it.
    auto bankReads = [&](const std::string& entry, const fs::path& keys) {
        ZipArchive zip(cardDir / kPendingCardLists, ZipArchive::Mode::Read,
                       ZipTextEncoding::Cp1251);
        const auto e = zip.find(entry);
        EXPECT_TRUE(e) << entry;
        return e ? UnprotectCardList(zip.read(e->index), keys) : CardListUnprotectResult{};
    };

    ScriptedPrompt prompt;
    ASSERT_EQ(PrepareList(setup, prompt, table, check.text), 0) << prompt.problems();
    EXPECT_TRUE(prompt.messages().empty());
    // The configured medium is complete, so no other folder is asked for.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(PendingListComment(cardDir, "00420001.SantCard"),
              "AFD7                " + lock + "Исходный файл:\r\n  Список.dbf\r\n" + check.text);
    CardListUnprotectResult read = bankReads("00420001.SantCard", medium);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.originalName, "Список.dbf");
    // The protected entry gives back the original table byte for byte, under its original name.
    EXPECT_EQ(read.listBytes, readFile(table));
    EXPECT_EQ(privateTempEntries(), tempBefore);

    // An INI list goes the same way under the table's own name.
    ASSERT_EQ(ImportIniList(setup, prompt, ini, check.text), 0) << prompt.problems();
    read = bankReads("00420002.SantCard", medium);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.originalName, "00420126.dbf");
    writeFileAtomic(dir / "back.dbf", read.listBytes);
    EXPECT_EQ(CheckDbfList(dir / "back.dbf").text, check.text);
    EXPECT_EQ(privateTempEntries(), tempBefore);

    // The configured medium incomplete: the folder the operator names is used, and its key's
    // identifier leads the comment.
    fs::remove(medium / "key00005.dbf");
    answer = spare;
    ASSERT_EQ(PrepareList(setup, prompt, table, check.text), 0) << prompt.problems();
    EXPECT_EQ(asked, std::vector<fs::path>{medium});
    EXPECT_TRUE(PendingListComment(cardDir, "00420003.SantCard")
                    ->starts_with("AFD123456           " + lock + "Исходный файл:"));
    read = bankReads("00420003.SantCard", spare);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.listBytes, readFile(table));
    // The entry was protected with the spare medium's tables, so the original medium cannot read
    // it.
    EXPECT_FALSE(bankReads("00420003.SantCard", medium).ok);

    // The question cancelled: nothing added, nothing shown. A damaged manifest: the box with the
    // stage's message. Either way SCard.z#z stays as it was and no work file is left.
    std::string damagedManifest = readFile(spare / "Key.Sec");
    // Flipping one bit of the manifest is enough for the spare medium to be refused as damaged.
    damagedManifest[5] ^= 1;
    struct Failure {
        const char* what;
        std::optional<fs::path> answer;
        bool damage;
        const char* message;  // nullptr: no box
    } failures[] = {
        {"the key folder question cancelled", std::nullopt, false, nullptr},
        {"Key.Sec damaged", spare, true, kKeyMediumDamaged},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        if (f.damage) writeFileAtomic(spare / "Key.Sec", damagedManifest);
        answer = f.answer;
        const std::string before = readFile(cardDir / kPendingCardLists);
        ScriptedPrompt p;
        EXPECT_EQ(PrepareList(setup, p, table, check.text), -1);
        // Both entry points are tried; with a damaged manifest each one shows its own box, hence
        // two messages.
        EXPECT_EQ(ImportIniList(setup, p, ini, check.text), -1);
        if (f.message == nullptr) {
            EXPECT_TRUE(p.messages().empty()) << p.problems();
        } else {
            ASSERT_EQ(p.messages().size(), 2u);
            for (const PromptMessage& m : p.messages()) {
                EXPECT_EQ(m.caption, "Ошибка !!!");
                EXPECT_EQ(m.text,
                          std::string("Ошибки при обработке списка зачислений:\r\n") + f.message);
            }
        }
        EXPECT_EQ(readFile(cardDir / kPendingCardLists), before);
        // Three entries from the earlier successful calls; neither failing call adds one.
        EXPECT_EQ(CardListEntries(cardDir, kPendingCardLists).size(), 3u);
        EXPECT_EQ(counter(), 3);  // no list number used up
        EXPECT_EQ(privateTempEntries(), tempBefore);
    }
}

// Names are matched without letter case: deleting with "SANTCARD" or ".santcard" finds the
// mixed-case entries.
TEST_F(CardListsTest, EntriesAreDeletedAndCommentedAndTheLastDeletionRemovesTheArchive) {
    addPending("00420001.SantCard");
    addPending("00420002.SantCard");
    EXPECT_TRUE(RemovePendingList(cardDir, "00420001.SANTCARD"));
    EXPECT_TRUE(fs::exists(cardDir / kPendingCardLists));
    // A second deletion of the same entry reports that it is not there.
    EXPECT_FALSE(RemovePendingList(cardDir, "00420001.SantCard"));
    EXPECT_EQ(PendingListComment(cardDir, "00420002.santcard"), "старый");
    // A comment with CR LF is stored and read back unchanged.
    SetPendingListComment(cardDir, "00420002.santcard", "новый\r\nтекст");
    EXPECT_EQ(PendingListComment(cardDir, "00420002.SantCard"), "новый\r\nтекст");
    EXPECT_TRUE(RemovePendingList(cardDir, "00420002.santcard"));
    // Deleting the last entry removes SCard.z#z itself, and a further deletion finds nothing.
    EXPECT_FALSE(fs::exists(cardDir / kPendingCardLists));
    EXPECT_FALSE(RemovePendingList(cardDir, "00420002.santcard"));
}

}  // namespace
}  // namespace lv::currency
