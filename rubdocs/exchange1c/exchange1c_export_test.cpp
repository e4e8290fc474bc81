// The export to the accounting program's exchange file: the golden file byte for byte, which
// documents are written and how often, the totals, the widest values, the file name rules, and
// what a failure leaves on disk.
#include "rubdocs/exchange1c/exchange1c_export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/documents/dataset_test_util.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/testing/faulty_file_ops.h"
#include "platform/base/text.h"
#include "platform/data/testing/forwarding_dataset.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/exchange1c/exchange1c_test_util.h"

namespace lv::rubdocs::ex1c {
namespace {

namespace fs = std::filesystem;
using testing::addExchangeDebit;
using testing::addExchangeRow;
using testing::DocWorkspace;
using testing::exchangeAmount;
using testing::exchangeDate;
using testing::exchangeText;
using testing::kClientAccount;

struct Ex1cExportFixture {
    DocWorkspace w;
    TempDir dir;
    ExportTables tables{w.dm.DArxBDok, w.dm.DBankDok, w.dm.DDok, w.dm.DArxDok};

    ExportRequest request(const fs::path& file) {
        return testing::exchangeGoldenRequest(file, dir / "prog");
    }
    ExportResult run(const ExportRequest& r) { return ExportExchangeFile(r, tables); }

    // Every row gone, for the next case of a table of cases (a new workspace costs more).
    void emptyTables() {
        for (xbase::DbfTable* t : {&w.dm.DArxBDok, &w.dm.DBankDok, &w.dm.DDok, &w.dm.DArxDok}) {
            t->setExclusive(true);
            t->open();
            t->zap();
            t->close();
            t->setExclusive(false);
        }
    }
};

std::string exportGoldenBytes() {
    return readFile(fs::path(lv::test::sourceDir()) /
                    "rubdocs/exchange1c/testdata/exchange1c_export_golden.txt");
}

// The lines of an export file, in UTF-8; every line must end in CR LF.
std::vector<std::string> exportFileLines(const fs::path& file) {
    const std::string bytes = readFile(file);
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
         from = at + 2, at = bytes.find("\r\n", from)) {
        lines.push_back(toUtf8(std::string_view(bytes).substr(from, at - from), CodePage::Cp1251));
    }
    EXPECT_EQ(from, bytes.size()) << "text after the last CR LF";
    return lines;
}

// The value of the first line with the key ("Сумма=" finds "Сумма=12"); "<none>" when missing.
std::string exportLineValue(const std::vector<std::string>& lines, std::string_view key) {
    for (const std::string& l : lines) {
        if (l.starts_with(key)) return l.substr(key.size());
    }
    return "<none>";
}

int exportLinesWith(const std::vector<std::string>& lines, std::string_view key) {
    int n = 0;
    for (const std::string& l : lines) n += l.starts_with(key) ? 1 : 0;
    return n;
}

TEST(Exchange1CExport, WritesTheGoldenFileByteForByte) {
    Ex1cExportFixture f;
    testing::fillExchangeTables(f.tables);
    const fs::path file = f.dir / "out" / "месяц" / "Выписка 1С.txt";
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const ExportResult r = ExportExchangeFile(
        f.request('"' + file.string() + '"'), f.tables,
        [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });

    EXPECT_EQ(r.file, file);
    EXPECT_EQ(r.count, 6);
    EXPECT_EQ(ExportResultText(r.count), "Выгружено  6  платёжных документов");
    EXPECT_EQ(readFile(file), exportGoldenBytes());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{12}, std::int64_t{12}));
    for (data::Dataset* t : {&f.tables.abdok, &f.tables.bankdok, &f.tables.dok, &f.tables.adok}) {
        EXPECT_FALSE(t->isOpen()) << t->name();
    }
}

TEST(Exchange1CExport, PaymentTermIsLeftEmptyWhileTheSettingIsOff) {
    Ex1cExportFixture f;
    testing::fillExchangeTables(f.tables);
    ExportRequest r = f.request(f.dir / "e.txt");
    r.needSrokPlt = false;
    f.run(r);

    std::string expected = exportGoldenBytes();
    const std::string term = fromUtf8("СрокПлатежа=15.03.2026", CodePage::Cp1251);
    const std::size_t at = expected.find(term);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, term.size(), fromUtf8("СрокПлатежа=", CodePage::Cp1251));
    EXPECT_EQ(readFile(f.dir / "e.txt"), expected);
}

TEST(Exchange1CExport, DirectionsChooseTheDocumentsAndTheTotals) {
    struct Case {
        bool credit;
        bool debit;
        int count;
        const char* credited;
        const char* debited;
    };
    const Case cases[] = {
        {true, true, 6, "1750.5", "3723.35"},
        {true, false, 2, "1750.5", "0.00"},
        {false, true, 4, "0.00", "3723.35"},
    };
    Ex1cExportFixture f;
    testing::fillExchangeTables(f.tables);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.credit) + std::to_string(c.debit));
        ExportRequest r = f.request(f.dir / "e.txt");
        r.credit = c.credit;
        r.debit = c.debit;
        EXPECT_EQ(f.run(r).count, c.count);
        const auto lines = exportFileLines(f.dir / "e.txt");
        EXPECT_EQ(exportLineValue(lines, "ВсегоПоступило="), c.credited);
        EXPECT_EQ(exportLineValue(lines, "ВсегоСписано="), c.debited);
        EXPECT_EQ(exportLinesWith(lines, "СекцияДокумент="), c.count);
        EXPECT_EQ(exportLinesWith(lines, "КонецДокумента"), c.count);
        EXPECT_EQ(lines.back(), "КонецФайла");
    }
}

TEST(Exchange1CExport, BothDirectionsClearedWriteNothingAndKeepTheOldFile) {
    Ex1cExportFixture f;
    testing::fillExchangeTables(f.tables);
    createFolders(f.dir / "out");
    writeFileAtomic(f.dir / "out/old.txt", "old");
    ExportRequest r = f.request(f.dir / "out/old.txt");
    r.credit = false;
    r.debit = false;
    EXPECT_EQ(f.run(r).count, 0);
    EXPECT_EQ(readFile(f.dir / "out/old.txt"), "old");
    r.file = f.dir / "out/new.txt";
    EXPECT_EQ(f.run(r).count, 0);
    EXPECT_FALSE(fs::exists(f.dir / "out/new.txt"));
}

// Amounts keep their kopecks from the table to the file; a total that is not above zero stays
// "0.00", any other is written in its shortest form like the amounts of the documents.
TEST(Exchange1CExport, AmountsAndTotalsInTheirShortestForm) {
    struct Case {
        std::vector<std::int64_t> kopecks;  // credit documents
        const char* firstAmount;
        const char* total;
    };
    const Case cases[] = {
        {{}, "<none>", "0.00"},
        {{150000}, "1500", "1500"},
        {{150050}, "1500.5", "1500.5"},
        {{0}, "0", "0.00"},
        {{5, 10}, "0.05", "0.15"},
        {{-5000}, "-50", "0.00"},
        {{1, 99}, "0.01", "1"},
        // 0.1 + 0.2 in doubles is 0.30000000000000004
        {{10, 20}, "0.1", "0.3"},
    };
    Ex1cExportFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        f.emptyTables();
        std::int64_t npp = 1;
        for (std::int64_t k : c.kopecks) {
            addExchangeRow(f.tables.bankdok, {{"NPP", data::Value::integer(npp++)},
                                              {"DATOT", exchangeDate(5, 3)},
                                              {"SUMDOK", exchangeAmount(k)},
                                              {"NSCHPOL", exchangeText(kClientAccount)}});
        }
        f.run(f.request(f.dir / "e.txt"));
        const auto lines = exportFileLines(f.dir / "e.txt");
        EXPECT_EQ(exportLineValue(lines, "Сумма="), c.firstAmount);
        EXPECT_EQ(exportLineValue(lines, "ВсегоПоступило="), c.total);
        EXPECT_EQ(exportLineValue(lines, "ВсегоСписано="), "0.00");
    }
}

// A store that keeps the trailing blanks of a text field (an account typed in a shorter field of
// another program, or a register that pads).
class PaddedNschpolDataset : public data::testing::ForwardingDataset {
  public:
    using ForwardingDataset::ForwardingDataset;
    using ForwardingDataset::value;
    data::Value value(int field) const override {
        data::Value v = ForwardingDataset::value(field);
        if (equalNoCase(fieldDefs()[static_cast<std::size_t>(field)].name, "NSCHPOL")) {
            return data::Value::text(v.asText() + "   ");
        }
        return v;
    }
};

TEST(Exchange1CExport, CreditAccountMatchesWithoutTheBlanksAroundIt) {
    Ex1cExportFixture f;
    addExchangeRow(f.w.dm.DBankDok, {{"NPP", data::Value::integer(1)},
                                     {"DATOT", exchangeDate(5, 3)},
                                     {"DATUS", exchangeDate(6, 3)},
                                     {"SUMDOK", exchangeAmount(100)},
                                     {"NSCHPOL", exchangeText(kClientAccount)}});
    PaddedNschpolDataset padded(f.w.dm.DBankDok);
    ExportTables tables{f.w.dm.DArxBDok, padded, f.w.dm.DDok, f.w.dm.DArxDok};
    ExportRequest r = f.request(f.dir / "e.txt");
    r.account = std::string(" ") + kClientAccount + "  ";  // as typed in the service view
    EXPECT_EQ(ExportExchangeFile(r, tables).count, 1);
    const auto lines = exportFileLines(f.dir / "e.txt");
    EXPECT_EQ(exportLineValue(lines, "ДатаПоступило="), "06.03.2026");
    EXPECT_EQ(exportLineValue(lines, "ВсегоПоступило="), "1");
}

// A DOK row refused or found bad is not written, and neither is its archive twin; in any other
// state both are one document written once.
TEST(Exchange1CExport, RefusedOrBadDocumentKeepsItsArchiveTwinOut) {
    const std::pair<const char*, int> cases[] = {{"4", 0}, {"6", 0}, {"5", 1}, {"0", 1}};
    Ex1cExportFixture f;
    for (const auto& [state, count] : cases) {
        SCOPED_TRACE(state);
        f.emptyTables();
        for (data::Dataset* t : {&f.tables.dok, &f.tables.adok}) {
            addExchangeDebit(*t, {{"NPP", data::Value::integer(9)},
                                  {"DATFOR", exchangeDate(5, 3)},
                                  {"SUMDOK", exchangeAmount(700)},
                                  {"SOOB1", exchangeText(state)}});
        }
        EXPECT_EQ(f.run(f.request(f.dir / "e.txt")).count, count);
        EXPECT_EQ(exportLineValue(exportFileLines(f.dir / "e.txt"), "ВсегоСписано="),
                  count == 0 ? "0.00" : "7");
    }
}

// Two documents are one only when every field of the key is equal; texts run together would
// take NPP 1 with payer account 2345 for NPP 12 with account 345.
TEST(Exchange1CExport, DocumentsDifferingInOneKeyFieldAreBothWritten) {
    using Row = std::vector<std::pair<const char*, data::Value>>;
    struct Case {
        const char* what;
        Row other;  // the second row's fields over the first's
        int count;
    };
    const Case cases[] = {
        {"the same key", {}, 1},
        {"texts that join alike",
         {{"NPP", data::Value::integer(12)}, {"NSCHPL", exchangeText("345")}},
         2},
        {"DATOT", {{"DATOT", exchangeDate(4, 3)}}, 2},
        {"NSCHPOL", {{"NSCHPOL", exchangeText("40702810000000000002")}}, 2},
        {"MFOPL", {{"MFOPL", exchangeText("044525226")}}, 2},
        {"MFOPOL", {{"MFOPOL", exchangeText("044525226")}}, 2},
        {"SUMDOK", {{"SUMDOK", exchangeAmount(701)}}, 2},
        {"an empty NPP", {{"NPP", data::Value()}}, 2},
        {"a zero after the same digits", {{"NSCHPL", exchangeText("23450")}}, 2},
        {"a letter among the digits", {{"NSCHPL", exchangeText("234A")}}, 2},
        {"a field outside the key", {{"POL1", exchangeText("Другой")}}, 1},
    };
    Ex1cExportFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.emptyTables();
        const Row first = {
            {"NPP", data::Value::integer(1)},     {"DATFOR", exchangeDate(5, 3)},
            {"DATOT", exchangeDate(6, 3)},        {"SUMDOK", exchangeAmount(700)},
            {"NSCHPL", exchangeText("2345")},     {"NSCHPOL", exchangeText("40702810000000000001")},
            {"MFOPL", exchangeText("044525225")}, {"MFOPOL", exchangeText("044525225")},
            {"POL1", exchangeText("Получатель")}};
        for (const Row* fields : {&first, &c.other}) {
            DocWorkspace::appendRow(f.tables.dok, [&](data::Dataset& d) {
                for (const auto& [name, value] : first) d.setValue(name, value);
                for (const auto& [name, value] : *fields) d.setValue(name, value);
            });
        }
        EXPECT_EQ(f.run(f.request(f.dir / "e.txt")).count, c.count);
    }
}

// Every field at its full width, Cyrillic throughout, and the largest amount: written whole.
TEST(Exchange1CExport, WidestValuesAreWrittenWhole) {
    Ex1cExportFixture f;
    const auto full = [](std::size_t n) { return testing::repeated(n, "Ж"); };
    for (std::int64_t npp : {999999, 999998}) {
        DocWorkspace::appendRow(f.tables.dok, [&](data::Dataset& d) {
            for (const data::FieldDef& def : d.fieldDefs()) {
                if (def.type == data::FieldType::Text && def.name != "SOOB1") {
                    d.setText(def.name, full(static_cast<std::size_t>(def.length)));
                }
            }
            d.setInteger("NPP", npp);
            d.setDate("DATFOR", *Date::fromYmd(2026, 3, 31));
            d.setDate("DATUS", *Date::fromYmd(2026, 3, 31));
            d.setDate("SROKPL", *Date::fromYmd(2026, 12, 31));
            d.setMoney("SUMDOK", Money::fromKopecks(99999999999999));
            d.setText("KODPL", "003");
            d.setText("SOOB1", "1");
        });
    }
    EXPECT_EQ(f.run(f.request(f.dir / "e.txt")).count, 2);
    const auto lines = exportFileLines(f.dir / "e.txt");
    EXPECT_EQ(exportLineValue(lines, "Номер="), "999999");
    EXPECT_EQ(exportLineValue(lines, "Сумма="), "999999999999.99");
    EXPECT_EQ(exportLineValue(lines, "ВсегоСписано="), "1999999999999.98");
    const std::pair<const char*, std::string> widest[] = {
        {"Плательщик1=", full(160)},
        {"Получатель1=", full(160)},
        {"ПлательщикБанк1=", full(70)},
        {"ПолучательБанк2=", full(35) + ", " + full(35)},
        {"ПлательщикСчет=", full(20)},
        {"ПлательщикИНН=", full(12)},
        {"ПоказательКБК=", full(20)},
        {"ПоказательНомера=", full(15)},
        {"НазначениеПлатежа=", full(189) + ' ' + full(63)},
        {"НазначениеПлатежа1=", full(189)},
        {"СрокПлатежа=", "31.12.2026"},
        {"ВидПлатежа=", "Электронно"},
    };
    for (const auto& [key, value] : widest) EXPECT_EQ(exportLineValue(lines, key), value) << key;
}

// An export larger than what is held in memory at a time (a megabyte of sections) comes out
// whole and in order.
TEST(Exchange1CExport, LargeExportKeepsEveryDocumentInOrder) {
    Ex1cExportFixture f;
    constexpr int kDocs = 1500;
    {
        data::OpenForScope open(f.tables.dok);
        for (int i = 1; i <= kDocs; ++i) {
            f.tables.dok.append();
            f.tables.dok.setInteger("NPP", i);
            f.tables.dok.setDate("DATFOR", *Date::fromYmd(2026, 3, 1 + i % 31));
            f.tables.dok.setMoney("SUMDOK", Money::fromKopecks(i));
            f.tables.dok.setText("POL1", "Получатель №" + std::to_string(i));
            f.tables.dok.setText("INFO1", testing::repeated(60, "ё"));
            f.tables.dok.post();
        }
    }
    EXPECT_EQ(f.run(f.request(f.dir / "e.txt")).count, kDocs);
    EXPECT_GT(fs::file_size(f.dir / "e.txt"), std::uintmax_t{1} << 20);
    const auto lines = exportFileLines(f.dir / "e.txt");
    std::vector<std::string> numbers;
    for (const std::string& l : lines) {
        if (l.starts_with("Номер=")) numbers.push_back(l.substr(std::string_view("Номер=").size()));
    }
    ASSERT_EQ(numbers.size(), std::size_t{kDocs});
    for (int i = 1; i <= kDocs; ++i) EXPECT_EQ(numbers[i - 1], std::to_string(i));
    EXPECT_EQ(exportLineValue(lines, "ВсегоСписано="), "11257.5");  // 1 + ... + 1500 kopecks
    EXPECT_EQ(exportLinesWith(lines, "Получатель1=Получатель №1500"), 1);
    EXPECT_EQ(lines.back(), "КонецФайла");
}

TEST(Exchange1CExport, FileNameRules) {
    TempDir dir;
    const fs::path prog = dir / "prog";
    const fs::path exchange = prog / "Exchange1C";
    const std::pair<std::string, fs::path> cases[] = {
        {"", exchange / "Export.txt"},
        {"\"\"", exchange / "Export.txt"},
        {"выгрузка.txt", exchange / "выгрузка.txt"},
        {"\"a b.txt\"", exchange / "a b.txt"},
        {(dir / "x" / "y.txt").string(), dir / "x" / "y.txt"},
        {'"' + (dir / "x").string() + "/\"", dir / "x" / "Export.txt"},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(ExportFilePath(typed, prog), expected) << typed;
    }
    createFolders(prog / "EXCHANGE1c");
    EXPECT_EQ(ExportFilePath("e.txt", prog), prog / "EXCHANGE1c" / "e.txt");
}

TEST(Exchange1CExport, NameWithoutFolderGoesToExchange1CBesideTheProgram) {
    Ex1cExportFixture f;
    testing::fillExchangeTables(f.tables);
    const ExportResult r = f.run(f.request(""));
    EXPECT_EQ(r.file, f.dir / "prog" / "Exchange1C" / "Export.txt");
    EXPECT_EQ(readFile(r.file), exportGoldenBytes());
}

// A table that fails to give a row (a damaged record), or to open.
class DamagedInfoDataset : public data::testing::ForwardingDataset {
  public:
    using ForwardingDataset::ForwardingDataset;
    using ForwardingDataset::value;
    data::Value value(int field) const override {
        if (equalNoCase(fieldDefs()[static_cast<std::size_t>(field)].name, "INFO1")) {
            throw Error("Поле INFO1 повреждено");
        }
        return ForwardingDataset::value(field);
    }
};

TEST(Exchange1CExport, TableFailureNamesTheTableAndKeepsThePreviousFile) {
    struct Case {
        int table;  // in the order abdok, bankdok, dok, adok
        bool atOpen;
        const char* message;
    };
    const Case cases[] = {
        {0, false, "Ошибка выгрузки данных: Не могу выгрузить ABDOK"},
        {1, false, "Ошибка выгрузки данных: Не могу выгрузить BANKDOK"},
        {2, false, "Ошибка выгрузки данных: Не могу выгрузить DOK.DBF"},
        {3, false, "Ошибка выгрузки данных: Не могу выгрузить ADOK.DBF"},
        {3, true, "Ошибка выгрузки данных: Таблица занята"},
    };
    Ex1cExportFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        f.emptyTables();
        testing::fillExchangeTables(f.tables);
        writeFileAtomic(f.dir / "e.txt", "old");
        data::Dataset* plain[] = {&f.tables.abdok, &f.tables.bankdok, &f.tables.dok,
                                  &f.tables.adok};
        DamagedInfoDataset damaged(*plain[c.table]);
        core::testing::FaultyReadDataset closed(*plain[c.table]);
        closed.onOpen = [] { throw Error("Таблица занята"); };
        data::Dataset* used[4] = {plain[0], plain[1], plain[2], plain[3]};
        used[c.table] = c.atOpen ? static_cast<data::Dataset*>(&closed) : &damaged;
        ExportTables tables{*used[0], *used[1], *used[2], *used[3]};
        try {
            ExportExchangeFile(f.request(f.dir / "e.txt"), tables);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(readFile(f.dir / "e.txt"), "old");
        for (data::Dataset* t : plain) EXPECT_FALSE(t->isOpen()) << t->name();
    }
}

// A DBF table's texts go from the DOS code page to Windows-1251 byte by byte; every byte must come
// out as the conversion through Unicode makes it.
TEST(Exchange1CExport, EveryDosByteRecodesAsThroughUnicode) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string out = "x";
    appendCp866AsCp1251(out, all);
    EXPECT_EQ(out, "x" + fromUtf8(toUtf8(all, CodePage::Cp866), CodePage::Cp1251));
}

// The tables read as values, not as DBF records: the export then takes every row as a whole
// order.
class ValueTables {
  public:
    explicit ValueTables(ExportTables& t)
        : abdok_(t.abdok), bankdok_(t.bankdok), dok_(t.dok), adok_(t.adok) {}
    data::testing::ForwardingDataset abdok_, bankdok_, dok_, adok_;
};

// Rows with every text field at its full width in the characters of the upper half of the DOS
// code page, with pieces of a text cut at a blank or left empty, the widest and the empty
// amounts, in credit and debit tables, each row also in the archive twin table: the file is the
// same whether the rows are read from the DBF records, as values, or each table its own way
// (an archive twin is still known across the two ways).
TEST(Exchange1CExport, RecordBytesAndRowValuesWriteTheSameFile) {
    Ex1cExportFixture f;
    std::string high;
    for (int b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
    const auto dos = [&high](std::size_t from, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += high[(from + i) % high.size()];
        return toUtf8(s, CodePage::Cp866);
    };
    const auto fillRow = [&](data::Dataset& d, int variant, bool credit) {
        std::size_t from = static_cast<std::size_t>(variant) * 37;
        for (const data::FieldDef& def : d.fieldDefs()) {
            if (def.type != data::FieldType::Text || def.name == "SOOB1") continue;
            d.setText(def.name, dos(from, static_cast<std::size_t>(def.length)));
            from += 11;
        }
        d.setText(credit ? "NSCHPOL" : "NSCHPL", kClientAccount);
        d.setDate("DATFOR", *Date::fromYmd(2026, 3, 10 + variant));
        d.setDate("DATOT", *Date::fromYmd(2026, 3, 11 + variant));
        d.setText("SOOB1", "3");
        switch (variant) {
            case 0:
                d.setInteger("NPP", 999999);
                d.setMoney("SUMDOK", Money::fromKopecks(99999999999999));
                d.setDate("DATUS", *Date::fromYmd(2026, 3, 20));
                d.setDate("SROKPL", *Date::fromYmd(2026, 12, 31));
                d.setText("KODPL", "003");
                break;
            case 1:  // pieces cut at a blank, an empty first or middle piece, blank padding kept
                d.setText("PLAT1", dos(3, 34) + " ");
                d.setText("POL1", "");
                d.setText("BANKPL", "Банк ");
                d.setText("BANKPL1", " " + dos(9, 20));
                d.setText("INFO2", "");
                d.setText("INFO3", "хвост");
                d.setText("GORPL", "");
                d.setText("REGIONPL", "");
                d.setText("KODPL", "001");
                d.setText("KODDOK", "09");
                d.setMoney("SUMDOK", Money::fromKopecks(1));
                break;
            default:  // no NPP, no amount, only the first pieces
                d.setText("PLAT2", "");
                d.setText("POL2", "");
                d.setText("BANKPOL1", "");
                d.setText("INFO2", "");
                d.setText("INFO3", "");
                d.setText("KODPL", "002");
                break;
        }
    };
    for (int variant = 0; variant < 3; ++variant) {
        for (data::Dataset* t : {&f.tables.abdok, &f.tables.bankdok}) {
            DocWorkspace::appendRow(*t, [&](data::Dataset& d) { fillRow(d, variant, true); });
        }
        for (data::Dataset* t : {&f.tables.dok, &f.tables.adok}) {
            DocWorkspace::appendRow(*t, [&](data::Dataset& d) { fillRow(d, variant, false); });
        }
    }
    ExportRequest r = f.request(f.dir / "records.txt");
    r.needSrokPlt = true;
    EXPECT_EQ(f.run(r).count, 6);
    const std::string records = readFile(f.dir / "records.txt");

    ValueTables values(f.tables);
    ExportTables asValues{values.abdok_, values.bankdok_, values.dok_, values.adok_};
    r.file = f.dir / "values.txt";
    EXPECT_EQ(ExportExchangeFile(r, asValues).count, 6);
    EXPECT_EQ(readFile(f.dir / "values.txt"), records);

    ExportTables mixed{f.tables.abdok, values.bankdok_, values.dok_, f.tables.adok};
    r.file = f.dir / "mixed.txt";
    EXPECT_EQ(ExportExchangeFile(r, mixed).count, 6);
    EXPECT_EQ(readFile(f.dir / "mixed.txt"), records);

    // The rows do hold what they are meant to: a blank kept at a cut, an empty first piece.
    const auto lines = exportFileLines(f.dir / "records.txt");
    EXPECT_EQ(exportLinesWith(lines, "Плательщик1=" + dos(3, 34) + ' '), 2);
    EXPECT_EQ(exportLinesWith(lines, "Получатель1=" + std::string(35, ' ')), 2);
    EXPECT_EQ(exportLinesWith(lines, "ВидПлатежа=Почтой"), 2);
}

// A table whose rows change from one walk over it to the next (another operator at work), as
// `change` says for the walk (1, 2, ...).
class ChangingDataset : public data::testing::ForwardingDataset {
  public:
    ChangingDataset(
        data::Dataset& inner,
        std::function<data::Value(int walk, std::string_view field, const data::Value& v)> change)
        : ForwardingDataset(inner), change_(std::move(change)) {}
    using ForwardingDataset::value;
    void first() override {
        ++walks_;
        ForwardingDataset::first();
    }
    data::Value value(int field) const override {
        return change_(walks_, fieldDefs()[static_cast<std::size_t>(field)].name,
                       ForwardingDataset::value(field));
    }

  private:
    std::function<data::Value(int, std::string_view, const data::Value&)> change_;
    int walks_ = 0;
};

// The header's totals are counted before the documents are written: when the documents change
// meanwhile, the file is written again, so that its totals are always those of its documents;
// tables that never hold still, or a row that cannot be read the second time, fail the export
// and keep the previous file.
TEST(Exchange1CExport, DocumentsChangingDuringTheExportNeverGiveWrongTotals) {
    using Change = std::function<data::Value(int, std::string_view, const data::Value&)>;
    const auto amount = [](auto kopecksOfWalk) -> Change {
        return [kopecksOfWalk](int walk, std::string_view field, const data::Value& v) {
            return field == "SUMDOK" ? exchangeAmount(kopecksOfWalk(walk)) : v;
        };
    };
    struct Case {
        const char* what;
        Change change;
        const char* failure;  // null: written, with the total below
        const char* total;
    };
    const Case cases[] = {
        {"no change", amount([](int) { return 100; }), nullptr, "1"},
        {"changed once", amount([](int walk) { return walk == 1 ? 100 : 250; }), nullptr, "2.5"},
        {"a total of other digits", amount([](int walk) { return walk == 1 ? 100 : 123456789; }),
         nullptr, "1234567.89"},
        {"changing on every walk", amount([](int walk) { return walk * 1000; }),
         "Ошибка выгрузки данных: Документы изменились во время выгрузки", nullptr},
        {"unreadable the second time",
         [](int walk, std::string_view field, const data::Value& v) {
             if (walk > 1 && field == "INFO1") throw Error("Поле INFO1 повреждено");
             return v;
         },
         "Ошибка выгрузки данных: Не могу выгрузить DOK.DBF", nullptr},
    };
    Ex1cExportFixture f;
    addExchangeDebit(f.tables.dok, {{"NPP", data::Value::integer(5)},
                                    {"DATFOR", exchangeDate(5, 3)},
                                    {"SUMDOK", exchangeAmount(1)}});
    const fs::path folder = f.dir / "out";
    createFolders(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileAtomic(folder / "e.txt", "old");
        ChangingDataset dok(f.tables.dok, c.change);
        ExportTables tables{f.tables.abdok, f.tables.bankdok, dok, f.tables.adok};
        try {
            EXPECT_EQ(ExportExchangeFile(f.request(folder / "e.txt"), tables).count, 1);
            EXPECT_EQ(c.failure, nullptr);
            const auto lines = exportFileLines(folder / "e.txt");
            EXPECT_EQ(exportLineValue(lines, "ВсегоСписано="), c.total);
            EXPECT_EQ(exportLineValue(lines, "Сумма="), c.total);
        } catch (const Error& e) {
            ASSERT_NE(c.failure, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), c.failure);
            EXPECT_EQ(readFile(folder / "e.txt"), "old");
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"e.txt"});
    }
}

// A write, flush or rename of the export failing at any point: the folder holds the previous
// export or the whole new one, never a piece of it, and no temporary file.
TEST(Exchange1CExport, WriteFailureAtAnyPointKeepsAWholeFile) {
    Ex1cExportFixture f;
    testing::fillExchangeTables(f.tables);
    const fs::path folder = f.dir / "out";
    const fs::path file = folder / "e.txt";
    createFolders(folder);
    const std::string old = "previous export\r\n";
    writeFileAtomic(file, old);
    const ExportRequest r = f.request(file);

    test::FaultyFileOps ops;
    FileOpsOverride use(ops);
    ops.count();
    f.run(r);
    const std::string fresh = readFile(file);
    ASSERT_EQ(fresh, exportGoldenBytes());
    const auto points = test::everyPoint(ops);
    ASSERT_FALSE(points.empty());
    for (const auto& p : points) {
        SCOPED_TRACE(test::FaultyFileOps::describe(p));
        writeFileAtomic(file, old);
        ops.arm(p);
        bool threw = false;
        try {
            f.run(r);
        } catch (const Error& e) {
            threw = true;
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with("Ошибка выгрузки данных: ")) << message;
        }
        const bool fired = ops.fired();
        ops.count();
        EXPECT_EQ(threw, fired);
        const std::string left = readFile(file);
        EXPECT_TRUE(left == old || left == fresh);
        if (!threw) {
            EXPECT_EQ(left, fresh);
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"e.txt"});
    }
}

}  // namespace
}  // namespace lv::rubdocs::ex1c
