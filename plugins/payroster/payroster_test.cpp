// The Payroster plug-in as the program calls it: the built library loaded from the program
// folder, its IsValidFile given generated tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/testing/fuzz_edits.h"
#include "platform/base/testing/run_program.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_file.h"
#include "plugins/common/plugin_test_host.h"
#include "plugins/salarylist/salary_list_check.h"

namespace lv::plugins {
namespace {

struct SalaryColumn {
    const char* name;
    char type;
    int length;
    int decimals;
};

struct SalaryRow {
    std::vector<std::string> values;  // UTF-8, written as the field's text
    bool deleted = false;
};

SalaryColumn textColumn(const char* name) {
    return {name, 'C', 20, 0};
}
SalaryColumn numberColumn(const char* name) {
    return {name, 'N', 19, 5};
}

const std::vector<SalaryColumn> kOnDemandColumns = {textColumn("f"), textColumn("i"),
                                                    textColumn("o"), numberColumn("schet"),
                                                    numberColumn("summa")};
const std::vector<SalaryColumn> kCardColumns = {
    textColumn("kassa"), textColumn("litera"),  textColumn("fam"),    textColumn("im"),
    textColumn("ot"),    numberColumn("schet"), numberColumn("summa")};

// A dBASE IV table written with the project's own table writer; the records' bytes are made
// here, so that a field holds any text (a number too wide, a negative account).
void writeSalaryTable(const std::filesystem::path& path, const std::vector<SalaryColumn>& columns,
                      const std::vector<SalaryRow>& rows) {
    xbase::DbfStructure s;
    for (const SalaryColumn& c : columns) s.add({c.name, c.type, c.length, c.decimals, 0});
    xbase::DbfFile::create(path, s, xbase::TableFlavor::DBase4);
    xbase::DbfFile file;
    file.open(path, true);
    for (const SalaryRow& row : rows) {
        std::string record(static_cast<std::size_t>(s.recordLength), ' ');
        if (row.deleted) record[0] = '*';
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            const xbase::DbfField& f = s.fields[i];
            const std::string bytes = fromUtf8(row.values[i], CodePage::Cp866);
            const auto width = static_cast<std::size_t>(f.length);
            ASSERT_LE(bytes.size(), width) << row.values[i];
            const std::size_t at = f.type == 'C' ? 0 : width - bytes.size();
            record.replace(static_cast<std::size_t>(f.offset) + at, bytes.size(), bytes);
        }
        file.append(record.data(), xbase::DbfFile::AppendMode::Exclusive);
    }
}

std::string summaryOf(SalaryListLayout layout, std::int64_t count, std::int64_t total) {
    SalaryListCheck check;
    check.layout = layout;
    check.count = count;
    check.total = total;
    return salaryListSummary(check);
}

class PayrosterPlugin : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        host_ = new test::PluginTestHost(lv::test::payrosterPluginPath());
    }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
    }
    test::PluginAnswer check(const std::vector<SalaryColumn>& columns,
                             const std::vector<SalaryRow>& rows) {
        const auto path = dir_ / "list.dbf";
        writeSalaryTable(path, columns, rows);
        return host_->isValidFile(path.string());
    }

    static test::PluginTestHost* host_;
    TempDir dir_;
};

test::PluginTestHost* PayrosterPlugin::host_ = nullptr;

TEST_F(PayrosterPlugin, ListOfThreeOnDemandRecordsGivesTheWrappedSummary) {
    const auto answer = check(kOnDemandColumns, {{{"Иванов", "Иван", "Иванович", "1234567", "100"}},
                                                 {{"Петрова", "Анна", "", "7654321", "200.5"}},
                                                 {{"Сидоров", "Сидор", "", "1", "0"}}});
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.message,
              "Список зачислений   \r\n\r\nна счета   \r\n\"ДО ВОСТРЕБОВАНИЯ\":  \r\n"
              "\r\nCчетов для   \r\nзачисления: 2\r\nCумма   \r\nдля зачисления: 300.  \r\n50");
}

TEST_F(PayrosterPlugin, TablesOfEachLayoutAndTheirFaults) {
    const std::string missingCardNames =
        "- поле \"kassa\" отсутствует\r\n- поле \"litera\" отсутствует\r\n"
        "- поле \"fam\" отсутствует\r\n- поле \"im\" отсутствует\r\n- поле \"ot\" отсутствует\r\n";
    const std::string valid;  // the expected message is the summary
    struct Case {
        const char* title;
        std::vector<SalaryColumn> columns;
        std::vector<SalaryRow> rows;
        std::string error;  // empty: valid with the summary below
        SalaryListLayout layout = SalaryListLayout::Card;
        std::int64_t count = 0;
        std::int64_t total = 0;
    };
    const auto od = SalaryListLayout::OnDemand;
    const auto card = SalaryListLayout::Card;
    const Case cases[] = {
        {"field names in capitals",
         {textColumn("F"), textColumn("I"), textColumn("O"), numberColumn("SCHET"),
          numberColumn("SUMMA")},
         {{{"Иванов", "Иван", "", "5", "1.5"}}},
         valid,
         od,
         1,
         15000},
        {"card layout, account at its top, amount's fifth decimal a half to even",
         kCardColumns,
         {{{"1", "А", "Иванов", "Иван", "", "9999999", "10.00"}},
          {{"", "", "Петров", "Пётр", "", "12", "10.00005"}},
          {{"", "", "Сидоров", "Сидор", "", "13", "0"}}},
         valid,
         card,
         2,
         200000},
        {"empty table", kOnDemandColumns, {}, valid, od, 0, 0},
        {"empty lines and deleted records are not visited",
         kOnDemandColumns,
         {{{"", "", "", "0", "0"}},
          {{"", "", "", "", ""}},
          {{"Иванов", "", "", "-5", "-1"}, true},
          {{"Иванов", "Иван", "", "3", "7.25"}}},
         valid,
         od,
         1,
         72500},
        {"f and i without o make a card table",
         {textColumn("f"), textColumn("i"), numberColumn("schet"), numberColumn("summa")},
         {},
         missingCardNames},
        {"float account",
         {textColumn("f"),
          textColumn("i"),
          textColumn("o"),
          {"schet", 'F', 19, 5},
          numberColumn("summa")},
         {},
         "- тип поля \"schet\" д.б. \"numeric\"\r\n"},
        {"numeric surname and no amount",
         {textColumn("kassa"), textColumn("litera"), numberColumn("fam"), textColumn("im"),
          textColumn("ot"), numberColumn("schet")},
         {},
         "- тип поля \"fam\" д.б. \"character\"\r\n- поле \"summa\" отсутствует\r\n"},
        {"account above seven digits",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "10000000", "1"}}},
         std::string(kWrongSchet)},
        {"fractional account",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "123.5", "1"}}},
         std::string(kWrongSchet)},
        {"negative account",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "-5", "1"}}},
         std::string(kWrongSchet)},
        {"account 0 with a name",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "0", "1"}}},
         std::string(kWrongSchet)},
        {"account that is no number",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "**********", "1"}}},
         std::string(kWrongSchet)},
        {"amount with three decimals",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "1", "10.005"}}},
         std::string(kWrongSumma)},
        {"amount whose fifth decimal rounds up to a third",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "1", "10.00015"}}},
         std::string(kWrongSumma)},
        {"negative amount",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "1", "-1"}}},
         std::string(kWrongSumma)},
        {"total beyond 64 bits",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "1", "900000000000000"}},
          {{"Петров", "Пётр", "", "2", "900000000000000"}}},
         std::string(kWrongSumma)},
        {"blank first name",
         kOnDemandColumns,
         {{{"Иванов", "", "Иванович", "1", "1"}}},
         std::string(kBlankFi)},
        {"blank names with an account",
         kOnDemandColumns,
         {{{"", "", "", "12345", "1"}}},
         std::string(kBlankFi)},
        {"blank card surname",
         kCardColumns,
         {{{"1", "А", "", "Иван", "", "1", "1"}}},
         std::string(kBlankFamIm)},
        {"an amount in an empty line",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "1", "1"}}, {{"", "", "", "0", "5"}}},
         std::string(kAmountWithoutRecipient)},
        {"the first bad record ends the check",
         kOnDemandColumns,
         {{{"Иванов", "Иван", "", "0.5", "1"}}, {{"Петров", "Пётр", "", "1", "-1"}}},
         std::string(kWrongSchet)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto answer = check(c.columns, c.rows);
        if (c.error.empty()) {
            EXPECT_EQ(answer.result, 1);
            EXPECT_EQ(answer.message, summaryOf(c.layout, c.count, c.total));
        } else {
            EXPECT_EQ(answer.result, 0);
            EXPECT_EQ(answer.message, c.error);
        }
    }
}

// A list as another program writes it (python3-dbf, dBASE III with a code page mark): field names
// in capitals, numbers with their declared decimals, a deleted record.
TEST_F(PayrosterPlugin, ReadsACardListAnotherProgramWrote) {
    const std::string path = (dir_ / "card.dbf").string();
    const std::string script =
        "import sys, dbf\n"
        "t = dbf.Table(sys.argv[1], 'kassa C(5); litera C(2); fam C(30); im C(20); ot C(20); "
        "schet N(10,0); summa N(12,2)', codepage='cp866')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append(('1', 'А', 'Иванов', 'Иван', 'Иванович', 1234567, 1500.25))\n"
        "t.append(('', '', 'Стёпин', 'Пётр', '', 7654321, 0.75))\n"
        "t.append(('', '', 'Удалён', 'Некто', '', -5, -1))\n"
        "dbf.delete(t[-1])\n"
        "t.close()\n";
    if (lv::test::runQuietly({"/usr/bin/python3", "-c", "import dbf"}) != 0) {
        GTEST_SKIP() << "python3-dbf missing";
    }
    ASSERT_EQ(lv::test::runQuietly({"/usr/bin/python3", "-c", script, path}), 0);
    const auto answer = host_->isValidFile(path);
    EXPECT_EQ(answer.result, 1) << answer.message;
    EXPECT_EQ(answer.message, summaryOf(SalaryListLayout::Card, 2, 15010000));
}

TEST_F(PayrosterPlugin, FilesThatAreNoTableGiveTheTableEnginesText) {
    const auto path = dir_ / "список.dbf";
    const std::string shown = path.string();
    EXPECT_EQ(host_->isValidFile(shown).message, "Таблица " + shown + " не найдена");
    // A folder, and a pipe that nobody writes to (opening it would wait for a writer).
    const std::string fifo = (dir_ / "pipe.dbf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& notAFile : {dir_.path().string(), fifo}) {
        EXPECT_EQ(host_->isValidFile(notAFile).message,
                  "Таблица " + notAFile + " не является файлом");
    }

    writeSalaryTable(path, kOnDemandColumns, {{{"Иванов", "Иван", "", "1", "1"}}});
    ASSERT_EQ(host_->isValidFile(shown).result, 1) << "a Cyrillic name reaches the file";
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Damage {
        const char* title;
        std::size_t at;
        std::string bytes;
        const char* why;
    };
    const Damage damages[] = {
        {"header longer than the file", 8, std::string("\xFF\xFF", 2), "файл короче заголовка"},
        {"record count beyond the file", 4, std::string("\x00\x00\x01\x00", 4),
         "в заголовке 65536 записей"},
        {"fields wider than the record", 10, std::string("\x05\x00", 2),
         "поля не помещаются в запись"},
        {"unknown version", 0, std::string("\x42", 1), "неизвестный формат файла"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.title);
        std::string damaged = bytes;
        damaged.replace(d.at, d.bytes.size(), d.bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        const auto answer = host_->isValidFile(shown);
        EXPECT_EQ(answer.result, 0);
        EXPECT_TRUE(answer.message.starts_with("Таблица список.dbf повреждена: "))
            << answer.message;
        EXPECT_NE(answer.message.find(d.why), std::string::npos) << answer.message;
    }
}

TEST_F(PayrosterPlugin, LongMessagesAreCutTo255CharactersOfCp1251) {
    // A name of 255 characters, Cyrillic where the message is cut, under a file that is no
    // folder: the table engine's text of about 300 characters.
    const auto notAFolder = dir_ / "file";
    std::ofstream(notAFolder) << "x";
    std::string path = notAFolder.string() + "/" + std::string(100, 'x') + '/';
    while (utf8Length(path) < 255) path += "ж";
    ASSERT_EQ(utf8Length(path), 255u);
    const auto answer = host_->isValidFile(path);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.messageBytes, 255u);
    EXPECT_EQ(answer.message, utf8Prefix("Не удалось открыть таблицу " + path, 255));
}

// Damaged headers and field descriptors of a valid table: the check refuses or accepts, never
// reads outside what it was given nor allocates what a header asks for (the sanitizers watch).
TEST_F(PayrosterPlugin, FuzzedHeadersNeverCrash) {
    const auto path = dir_ / "fuzz.dbf";
    writeSalaryTable(path, kOnDemandColumns,
                     {{{"Иванов", "Иван", "", "1", "1"}}, {{"Петров", "Пётр", "", "2", "2"}}});
    std::string valid;
    {
        std::ifstream in(path, std::ios::binary);
        valid.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t headerLength = 32 + 32 * kOnDemandColumns.size() + 1;
    // Pieces of the header's own syntax: lengths at their extremes, the terminator, type letters.
    const char* const pieces[] = {"\xFF\xFF",         "\x01", "\x0D", "N", "C", "F",
                                  "\xFF\xFF\xFF\x7F", "SCHET"};
    std::mt19937 rng(20240542);
    const int rounds = lv::test::fuzzRounds(3000);
    int accepted = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string header = valid.substr(0, headerLength);
        lv::test::damage(header, rng, pieces);
        std::string damaged = header + valid.substr(headerLength);
        if (rng() % 8 == 0) damaged.resize(rng() % damaged.size());
        // A new file each round: truncating one just written makes ext4 write it out first.
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << damaged;
        const auto answer = host_->isValidFile(path.string());
        ASSERT_TRUE(answer.result == 0 || answer.result == 1) << round;
        accepted += answer.result;
    }
    // Some edits leave a readable table (a changed date, a changed name byte): both paths ran.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, rounds);
}

}  // namespace
}  // namespace lv::plugins
