/*
 * Tests for changeFileNumber, UpdateBankDirectoryChanges and UpdateBankDirectoryFull, each run
 * against a fresh temporary data root. The BankUpdateTest fixture writes DBF tables through
 * writeRows: the directory, change files and zipped full updates. It runs an update with a
 * RecordingView, which records rows, warnings and questions and answers confirmations from a
 * queue. Each test then checks BANK.DBF, Bank.old, Log/BnkIzm.log, Priem and ErrFiles.
 * Table-driven tests reset the view, the log, the backup and the error folder before each case,
 * because files left on disk carry over. Zips and a second DBF reader come from python3, started
 * through xbase::test::runProgram.
 */
#include "exchange/reception/bank_directory_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/table_schemas.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

// One reception row as the view last left it: addItem fills caption, glyph and colour, and setItem
// overwrites each part it is given. A new row has an empty hint.
struct Item {
    std::string caption;
    std::string hint;
    ItemGlyph glyph = ItemGlyph::InWork;
    ItemColor color = ItemColor::Normal;
};

// A view that keeps everything it is shown, so tests can assert on rows, warnings and questions.
// The busy, status and gauge calls keep the base class's empty defaults.
class RecordingView : public BankUpdateView {
  public:
    int addItem(const std::string& caption, ItemGlyph glyph, ItemColor color) override {
        items.push_back({caption, {}, glyph, color});
        // The handle is the row's index in items, so setItem finds it with at(), which throws for
        // a handle this view never returned.
        return static_cast<int>(items.size()) - 1;
    }
    void setItem(int item, const std::optional<std::string>& caption,
                 const std::optional<std::string>& hint, std::optional<ItemGlyph> glyph,
                 std::optional<ItemColor> color) override {
        // A copy would drop the change, so the reference writes into the stored row.
        auto& it = items.at(static_cast<std::size_t>(item));
        if (caption) it.caption = *caption;
        if (hint) it.hint = *hint;
        if (glyph) it.glyph = *glyph;
        if (color) it.color = *color;
    }
    void warning(const std::string& text) override { warnings.push_back(text); }
    // The questions asked; each takes the next answer, none left: no (as without a window).
    bool confirm(const std::string& question) override {
        questions.push_back(question);
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    std::vector<Item> items;
    std::vector<std::string> warnings;
    std::vector<std::string> questions;
    std::deque<bool> answers;
};

// A directory row for writeBank. The name fields come first, so a brace list may stop after bankpl
// and leave noizm and ksrpl at their defaults.
struct BankRow {
    std::string vkey, mfopl, bankpl;
    std::int64_t noizm = 0;  // 0: empty
    std::string ksrpl = {};
};

// A correspondent account whose control key holds for its BIC, and one whose key does not.
constexpr const char* kBic = "044525225";
constexpr const char* kCorrAccount = "30101810400000000225";
// Differs from kCorrAccount in one digit, so it has the right length and only its control key
// fails the check.
constexpr const char* kCorrAccountBadKey = "30101810500000000225";

// A new table of the given fields with rows of texts for the named fields ("" left blank).
void writeRows(const std::string& path, const std::vector<std::string>& definitions,
               const std::vector<std::string>& names,
               const std::vector<std::vector<std::string>>& rows) {
    // The table is created, then reopened to append rows. Each row is posted before the next, and
    // closing writes the file out.
    xbase::DbfTable::create(path, definitions);
    xbase::DbfTable t(path);
    t.open();
    for (const auto& r : rows) {
        t.append();
        // names and each row are matched by position, so every row needs at least names.size()
        // values. A blank value is never set, which makes NOIZM "" read back as an empty field.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!r[i].empty()) t.setText(names[i], r[i]);
        }
        t.post();
    }
    t.close();
}

// A data root with Bases/BANK.DBF, Priem/, Log/ and ErrFiles/; files decode by a plain copy.
// Updates are applied without a question (key tables) unless a test asks for it.
class BankUpdateTest : public ::testing::Test {
  protected:
    // Only Bases and Priem are created. The updates create Log and ErrFiles themselves, and the
    // tests check that.
    BankUpdateTest() {
        layout.dataRoot = root.path();
        layout.basesDir = root / "Bases";
        layout.priemDir = root / "Priem";
        layout.logDir = root / "Log";
        layout.errorFilesDir = root / "ErrFiles";
        fs::create_directories(layout.basesDir);
        fs::create_directories(layout.priemDir);
        // bank has no path when it is built (member order), so the fixture gives it BANK.DBF here.
        // It plays the data module's DBank, which the update closes and reopens.
        bank.setPath(bankPath());
        // A fixed clock, so every log line starts with the same stamp and log text can be compared
        // exactly.
        ctx.now = [] { return DateTime(*Date::fromYmd(2026, 12, 13), 10, 0, 0); };
        // Off by default, so updates run without a question. The GOST test turns it back on.
        ctx.confirmUpdates = false;
    }

    std::string bankPath() const { return (layout.basesDir / "BANK.DBF").string(); }

    // Writes the directory with the schema from core::fieldDefinitions. The value columns follow
    // the names list passed below, and a noizm of 0 is left blank.
    void writeBank(const std::vector<BankRow>& rows) {
        std::vector<std::vector<std::string>> values;
        for (const auto& r : rows) {
            values.push_back(
                {r.vkey, r.mfopl, r.bankpl, r.noizm ? std::to_string(r.noizm) : "", r.ksrpl});
        }
        writeRows(bankPath(), core::fieldDefinitions(core::TableId::Bank),
                  {"VKEY", "MFOPL", "BANKPL", "NOIZM", "KSRPL"}, values);
    }

    // noizm is text, not a number, so a test can put a value in the change file that the directory
    // cannot hold ("пять").
    struct Change {
        std::string action, vkey, mfopl, bankpl, noizm;
        std::string ksrpl = {};
    };
    // An incremental file of the incoming folder.
    void writeChanges(const std::string& name, const std::vector<Change>& rows) {
        std::vector<std::vector<std::string>> values;
        for (const auto& r : rows) {
            values.push_back({r.action, r.vkey, r.mfopl, r.bankpl, r.noizm, r.ksrpl});
        }
        writeRows((layout.priemDir / name).string(),
                  {"POMETKA;C;1;0", "VKEY;C;8;0", "MFOPL;C;9;0", "BANKPL;C;35;0", "NOIZM;C;10;0",
                   "KSRPL;C;20;0"},
                  {"POMETKA", "VKEY", "MFOPL", "BANKPL", "NOIZM", "KSRPL"}, values);
    }

    // The directory's rows as "VKEY MFOPL BANKPL NOIZM".
    std::vector<std::string> bankRows() {
        // No index tag is chosen, so rows come back in record order. That is why an added row
        // shows up last.
        xbase::DbfTable t(bankPath());
        t.open();
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) {
            out.push_back(t.value("VKEY").asText() + '|' + t.value("MFOPL").asText() + '|' +
                          t.value("BANKPL").asText() + '|' + t.value("NOIZM").asText());
        }
        return out;
    }

    // BnkIzm.log is written in Windows-1251, so it is converted to UTF-8 to match the tests'
    // literals.
    std::string logText() const {
        return toUtf8(readFile(layout.logDir / "BnkIzm.log"), CodePage::Cp1251);
    }

    TempDir root;
    core::DirectoryLayout layout;
    // An empty path and the name "DBank". The constructor sets the path once layout is ready.
    xbase::DbfTable bank{{}, "DBank"};
    RecordingView view;
    // decode copies the file unchanged, so the bytes the test writes are what the update reads.
    // keepAside stays empty, so refused files are moved into ErrFiles by the update itself.
    BankUpdateContext ctx{.layout = layout,
                          .bank = bank,
                          .decode = [](const fs::path& s, const fs::path& t) { copyFile(s, t); },
                          .view = view};
};

TEST(BankChangeFileNumber, TakesFourDigitsAfterFourCharactersAndRefusesOtherNames) {
    // Characters 5–8 are the number, so "0007" gives 7, and letters are allowed in the first four
    // ("ABCD"). An upper-case extension is accepted.
    EXPECT_EQ(changeFileNumber("00420007.k91"), 7);
    EXPECT_EQ(changeFileNumber("ABCD9999.K91"), 9999);
    // Seven or nine characters before the extension, a dash or space among the digits, and the
    // full-update extension are all refused.
    EXPECT_EQ(changeFileNumber("0042007.k91"), std::nullopt);
    EXPECT_EQ(changeFileNumber("004200007.k91"), std::nullopt);
    EXPECT_EQ(changeFileNumber("0042-007.k91"), std::nullopt);
    EXPECT_EQ(changeFileNumber("0042 7.k91"), std::nullopt);
    EXPECT_EQ(changeFileNumber("00420007.k99"), std::nullopt);
}

// (L, file numbers) -> applied, already applied or a gap, with the rows' captions.
TEST_F(BankUpdateTest, SequencingAgainstTheLastAppliedChange) {
    struct Case {
        std::int64_t last;  // 0: an empty directory
        std::vector<int> files;
        std::vector<std::string> captions;
        std::vector<std::string> added;  // keys added by the files applied
        // A file out of step: its log line, and the warning shown once.
        std::string gapLine;
    };
    // With last = 4, files 5 and 6 follow each other and are applied, and files 3 and 4 are
    // already there. File 7 needs 5, so 7 and 8 both show that gap. An empty directory takes only
    // 1 and calls 2 outdated. In {5, 7}, 5 is applied and then 7 needs 6.
    const std::vector<Case> cases = {
        {4,
         {5, 6},
         {"Обновление справочника банков № 0005", "Обновление справочника банков № 0006"},
         {"K0000005", "K0000006"},
         ""},
        {4, {3, 4}, {"Изменение №3 уже учтено", "Изменение №4 уже учтено"}, {}, ""},
        {4,
         {7, 8},
         {"Пропущено изменение с №5 в локальном справочнике банков!",
          "Пропущено изменение с №5 в локальном справочнике банков!"},
         {},
         "Обновление справочника банков № 8 не подгружено: необходимо изменение №5! ПРОПУЩЕНО."},
        {0, {1}, {"Обновление справочника банков № 0001"}, {"K0000001"}, ""},
        {0,
         {2},
         {"Версия локального справочника устарела"},
         {},
         "Обновление справочника банков № 2 не подгружено: версия локального справочника "
         "устарела! ПРОПУЩЕНО."},
        {4,
         {5, 7},
         {"Обновление справочника банков № 0005",
          "Пропущено изменение с №6 в локальном справочнике банков!"},
         {"K0000005"},
         "Обновление справочника банков № 7 не подгружено: необходимо изменение №6! ПРОПУЩЕНО."},
    };
    // Each case starts from an empty log, view and Priem, so one case's files and lines cannot
    // satisfy the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.captions.back());
        fs::remove(layout.logDir / "BnkIzm.log");
        view.items.clear();
        view.warnings.clear();
        fs::remove_all(layout.priemDir);
        fs::create_directories(layout.priemDir);
        // The one seed row's NOIZM is the last applied number. With no rows the directory counts
        // as 0.
        if (c.last) {
            writeBank({{"AB000001", "044525225", "Первый", c.last}});
        } else {
            writeBank({});
        }
        for (int n : c.files) {
            char name[16];
            // For n = 5 the name is "00420005.k91". Its single row adds key "K0000005", MFOPL
            // "044525005" and NOIZM "5".
            std::snprintf(name, sizeof name, "0042%04d.k91", n);
            writeChanges(name, {{"A", "K000000" + std::to_string(n), "04452500" + std::to_string(n),
                                 "Банк", std::to_string(n)}});
        }
        UpdateBankDirectoryChanges(ctx);

        ASSERT_EQ(view.items.size(), c.captions.size());
        for (std::size_t i = 0; i < c.captions.size(); ++i) {
            EXPECT_EQ(view.items[i].caption, c.captions[i]);
        }
        // However many files are out of step, the warning is shown once per run.
        EXPECT_EQ(view.warnings.size(), c.gapLine.empty() ? 0U : 1U);
        if (!c.gapLine.empty()) {
            EXPECT_NE(logText().find("13.12.2026 10:00:00 " + c.gapLine + "\r\n"),
                      std::string::npos);
        }
        std::vector<std::string> keys;
        for (const auto& r : bankRows()) {
            // Only rows added by the files have keys starting with 'K'; the seed row starts with
            // 'A'. The first eight characters are the VKEY.
            if (r.starts_with('K')) keys.push_back(r.substr(0, 8));
        }
        EXPECT_EQ(keys, c.added);
        // Every sequenced file is gone: applied, already there, or out of step.
        EXPECT_TRUE(fs::is_empty(layout.priemDir));
    }
}

TEST_F(BankUpdateTest, RowsAddEditDeleteWithGoldenLog) {
    // Three rows with the largest NOIZM 4, so file 0005 follows on. The padded name checks that
    // the deletion log trims the bank name.
    writeBank({{"AB000001", "044525225", "ПАО Первый", 4},
               {"AB000002", "044525226", "  Второй банк  ", 3},
               {"AB000004", "044525228", "Четвертый", 0}});
    // One row of each kind: an add, an edit by a lower-case key, edits and a delete of missing
    // keys, a delete by a lower-case key, an add with a seven-character key, and an unknown action
    // "X". Rows that fail are logged and skipped, and the rest of the file is still applied.
    writeChanges("00420005.k91", {
                                     {"A", "AB000003", "044525227", "Новый", ""},
                                     {"E", "ab000001", "", "Измененный", "5"},
                                     {"E", "ZZ000009", "000000001", "", ""},
                                     {"E", "ZZ000007", "", "", ""},
                                     {"D", "ab000002", "", "", ""},
                                     {"D", "ZZ000008", "", "", ""},
                                     {"A", "SHORT12", "044525999", "", ""},
                                     {"X", "AB000004", "", "", ""},
                                 });
    fs::create_directories(layout.logDir);
    // An earlier line shows that the run appends to the log: a blank line, then its own lines.
    writeFileAtomic(layout.logDir / "BnkIzm.log", "earlier\r\n");
    UpdateBankDirectoryChanges(ctx);

    // AB000002 is gone, AB000003 comes last, and AB000001 has the edited name and NOIZM 5.
    // AB000004, written with NOIZM 0, is still blank.
    EXPECT_EQ(bankRows(), (std::vector<std::string>{"AB000001|044525225|Измененный|5",
                                                    "AB000004|044525228|Четвертый|",
                                                    "AB000003|044525227|Новый|"}));
    const std::string s = "13.12.2026 10:00:00 ";
    // The header gives the count before (3) and the last number (4), and "записей - 8" counts
    // every row of the file. Seven rows are logged, each with its number and action; the "X" row
    // gets no line. Keys are logged as written, and MFOPL comes from the directory where the row
    // was found. The count after is 3 again: one added, one removed.
    EXPECT_EQ(logText(), "earlier\r\n\r\n" + s +
                             "Число записей до обновления в локальном справочнике  - 3\r\n" + s +
                             "№ последнего обновления в локальном справочнике  - 4\r\n" + s +
                             "Обновление справочника банков № 0005 записей - 8\r\n" + s +
                             "1 A VKEY=\"AB000003\" MFOPL=044525227\r\n" + s +
                             "2 E VKEY=\"ab000001\" MFOPL=044525225\r\n" + s +
                             "3 E VKEY=\"ZZ000009\" MFOPL=000000001 ЗАПИСЬ НЕ НАЙДЕНА!!!\r\n" + s +
                             "4 E VKEY=\"ZZ000007\" ЗАПИСЬ НЕ НАЙДЕНА!!!\r\n" + s +
                             "5 D VKEY=\"ab000002\" MFOPL=044525226 BANKPL=Второй банк "
                             "OLDVKEY=AB000002!!!\r\n" +
                             s + "6 D VKEY=\"ZZ000008\" ЗАПИСЬ НЕ НАЙДЕНА!!!\r\n" + s +
                             "7 A VKEY=\"SHORT12\" НЕДОПУСТИМАЯ ДЛИНА КЛЮЧА!!!\r\n" + s +
                             "Число записей после обновления в локальном справочнике  - 3\r\n");
    ASSERT_EQ(view.items.size(), 1U);
    EXPECT_EQ(view.items[0].glyph, ItemGlyph::Good);

    // The next run finds 5 applied; the log of an already applied file.
    writeChanges("00420005.k91", {{"D", "AB000001", "", "", ""}});
    // The same number again with a delete row: it is skipped as already applied, and the directory
    // keeps its three rows.
    UpdateBankDirectoryChanges(ctx);
    EXPECT_NE(logText().find(s + "Обновление справочника банков № 0005уже учтено в локальном "
                                 "справочнике! ПРОПУЩЕНО.\r\n"),
              std::string::npos);
    EXPECT_EQ(bankRows().size(), 3U);

    // Walked in the order of the MFOPL tag by the engine.
    xbase::DbfTable t(bankPath());
    t.open();
    // The rebuilt table has an MFOPL tag: 044525225, 044525227 and 044525228 give AB000001,
    // AB000003 and AB000004.
    t.setIndexName("MFOPL");
    std::vector<std::string> order;
    for (t.first(); !t.eof(); t.next()) order.push_back(t.value("VKEY").asText());
    EXPECT_EQ(order, (std::vector<std::string>{"AB000001", "AB000003", "AB000004"}));
    t.close();

    // And by an independent reader.
    std::string out;
    // dbfread reads the file as cp866, so the bytes written follow the format and that code page,
    // not only this engine. A blank NOIZM comes back as None.
    ASSERT_EQ(xbase::test::runProgram({"/usr/bin/python3", "-c",
                                       "import dbfread,sys\n"
                                       "for r in dbfread.DBF(sys.argv[1], encoding='cp866'):\n"
                                       "  print(r['VKEY'], r['MFOPL'], r['BANKPL'], r['NOIZM'])\n",
                                       bankPath()},
                                      out),
              0)
        << out;
    EXPECT_EQ(out,
              "AB000001 044525225 Измененный 5\nAB000004 044525228 Четвертый None\n"
              "AB000003 044525227 Новый None\n");
}

TEST_F(BankUpdateTest, AFileThatFailsMidwayIsNotAppliedAndKeptAsideWithTheLaterOnes) {
    writeBank({{"AB000001", "044525225", "Первый", 4}});
    // The exact bytes, so "not written at all" can be checked byte for byte and not only by the
    // rows.
    const std::string before = readFile(bankPath());
    // Alone: the directory is not written at all. The second row's NOIZM is no number: it cannot be
    // written into the directory.
    const std::vector<Change> failing = {{"A", "AB000003", "044525227", "Новый", ""},
                                         {"E", "AB000001", "", "", "пять"}};
    writeChanges("00420005.k91", failing);
    UpdateBankDirectoryChanges(ctx);
    EXPECT_EQ(readFile(bankPath()), before);
    EXPECT_FALSE(fs::exists(layout.priemDir / "00420005.k91"));
    EXPECT_TRUE(fs::exists(layout.errorFilesDir / "00420005.k91"));
    // A failed update leaves no backup behind.
    EXPECT_FALSE(fs::exists(layout.basesDir / "Bank.old"));
    ASSERT_EQ(view.items.size(), 1U);
    EXPECT_EQ(view.items[0].glyph, ItemGlyph::Bad);
    EXPECT_NE(logText().find("Обновление справочника банков № 0005 не подгружено. ОШИБКА - "),
              std::string::npos);

    // After a file applied in the same run: that one is kept, the failing one leaves no row.
    view.items.clear();
    // 5 is applied, 6 fails the same way, and 7 is never tried because it needs 6.
    writeChanges("00420005.k91", {{"A", "AB000005", "044525226", "Пятый", ""}});
    writeChanges("00420006.k91", failing);
    writeChanges("00420007.k91", {{"A", "AB000007", "044525228", "Седьмой", ""}});
    UpdateBankDirectoryChanges(ctx);
    // AB000005 is in and the failing file's AB000003 is not. The seed row is untouched.
    EXPECT_EQ(bankRows(), (std::vector<std::string>{"AB000001|044525225|Первый|4",
                                                    "AB000005|044525226|Пятый|"}));
    EXPECT_FALSE(fs::exists(layout.priemDir / "00420005.k91"));
    EXPECT_FALSE(fs::exists(layout.priemDir / "00420006.k91"));
    EXPECT_TRUE(fs::exists(layout.errorFilesDir / "00420006.k91"));
    // The next change needs the one that failed: it waits in Priem, and the log says why.
    EXPECT_TRUE(fs::exists(layout.priemDir / "00420007.k91"));
    EXPECT_NE(logText().find("Файл 00420007.k91 оставлен в Priem до следующего приема: ему нужно "
                             "изменение №6, которое не применено."),
              std::string::npos);
    // One row each for 5 and 6. File 7, left waiting, gets a log line but no row.
    ASSERT_EQ(view.items.size(), 2U);
    EXPECT_EQ(view.items[1].glyph, ItemGlyph::Bad);
}

TEST_F(BankUpdateTest, NamesOfAnotherFormAreRefusedAndNeverApplied) {
    writeBank({{"AB000001", "044525225", "Первый", 4}});
    // Seven characters before the extension in one name, and a letter among the digits in the
    // other. Neither is applied, even though both rows would be valid.
    writeChanges("0042005.k91", {{"A", "AB000003", "044525227", "Новый", ""}});
    writeChanges("0042x005.k91", {{"A", "AB000005", "044525227", "Новый", ""}});
    UpdateBankDirectoryChanges(ctx);
    EXPECT_EQ(bankRows().size(), 1U);
    EXPECT_TRUE(fs::exists(layout.errorFilesDir / "0042005.k91"));
    EXPECT_TRUE(fs::exists(layout.errorFilesDir / "0042x005.k91"));
    ASSERT_EQ(view.items.size(), 2U);
    EXPECT_EQ(view.items[0].glyph, ItemGlyph::Bad);
}

// ---- the full update

std::string bankTableBytes(const std::vector<BankRow>& rows) {
    TempDir dir;
    const std::string path = (dir / "Bank.dbf").string();
    // Another layout than the directory's: fields are taken by name.
    std::vector<std::vector<std::string>> values;
    // XTRA is filled in so the new directory can be checked to drop fields it does not have. MFOPL
    // comes first in the layout while names are listed VKEY first, so values must be placed by
    // name.
    for (const auto& r : rows) values.push_back({r.vkey, r.mfopl, r.bankpl, "x", r.ksrpl});
    writeRows(path, {"MFOPL;C;9;0", "VKEY;C;8;0", "BANKPL;C;35;0", "XTRA;C;5;0", "KSRPL;C;20;0"},
              {"VKEY", "MFOPL", "BANKPL", "XTRA", "KSRPL"}, values);
    return readFile(path);
}

// A zip of the given entries, written by an independent archiver (any names, also unsafe ones).
void writeZip(const fs::path& path, const std::map<std::string, std::string>& entries) {
    TempDir dir;
    std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                     "import zipfile,sys\n"
                                     "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                                     "a=sys.argv[2:]\n"
                                     "for i in range(0,len(a),2):\n"
                                     "  z.writestr(a[i], open(a[i+1],'rb').read())\n"
                                     "z.close()\n",
                                     path.string()};
    int n = 0;
    for (const auto& [name, bytes] : entries) {
        const fs::path f = dir / std::to_string(n++);
        writeFileAtomic(f, bytes);
        args.push_back(name);
        args.push_back(f.string());
    }
    std::string out;
    // An ASSERT in a void helper only returns from the helper. The calling test goes on and fails
    // on its own checks.
    ASSERT_EQ(xbase::test::runProgram(args, out), 0) << out;
}

TEST_F(BankUpdateTest, FullUpdateReplacesTheWholeDirectoryOrNothing) {
    // The two rows every successful case expects to find in place of the old directory.
    const std::string newTable = bankTableBytes(
        {{"NB000001", "044525001", "Новый первый"}, {"NB000002", "044525002", "Второй"}});
    struct Case {
        std::string name;
        std::map<std::string, std::string> entries;  // empty: not a zip at all
        std::string error;                           // empty: success
    };
    // One success: an entry name in another letter case, next to an unrelated entry. Then the
    // failures: no Bank.dbf entry, bytes that begin like a zip but are not one, an entry whose
    // name leads up out of the folder, Bank.dbf inside a subfolder, a table with no rows, and a
    // row whose correspondent account fails the key check.
    const std::vector<Case> cases = {
        {"success, name in another case", {{"BANK.DBF", newTable}, {"readme.txt", "x"}}, ""},
        {"no entry", {{"other.dbf", newTable}}, "Нарушена целостность!"},
        {"corrupt zip", {}, "Ошибка распаковки архива: "},
        {"climbing entry",
         {{"../Bases/SPRMAIN.DBF", "evil"}, {"../Bases/Bank.dbf", newTable}},
         "Нарушена целостность!"},
        {"entry in a folder", {{"sub/Bank.dbf", newTable}}, "Нарушена целостность!"},
        {"empty table",
         {{"Bank.dbf", bankTableBytes({})}},
         "Полученный справочник банков не содержит записей"},
        {"a row with a bad correspondent key",
         {{"Bank.dbf", bankTableBytes({{"NB000001", kBic, "Первый", 0, kCorrAccount},
                                       {"NB000002", kBic, "Второй", 0, kCorrAccountBadKey}})}},
         "строка 2 (VKEY=\"NB000002\"): корсчет 30101810500000000225 не соответствует БИК "
         "044525225 (неверный контрольный ключ)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.items.clear();
        view.warnings.clear();
        writeBank({{"AB000001", "044525225", "Старый", 4}});
        // A file next to the directory that the climbing entry names. It must keep its content in
        // every case.
        writeFileAtomic(layout.basesDir / "SPRMAIN.DBF", "sprmain");
        const std::string before = readFile(bankPath());
        const fs::path received = layout.priemDir / "0042.k99";
        if (c.entries.empty()) {
            // Starts with a zip's local-header signature, so the archive reader is what has to
            // refuse it.
            writeFileAtomic(received, "PK\x03\x04 this is no archive");
        } else {
            writeZip(received, c.entries);
        }
        UpdateBankDirectoryFull(ctx);

        ASSERT_EQ(view.items.size(), 1U);
        EXPECT_EQ(readFile(layout.basesDir / "SPRMAIN.DBF"), "sprmain");
        // Unpacking leaves neither the table nor an archive copy in the data root.
        EXPECT_FALSE(fs::exists(layout.dataRoot / "Bank.dbf"));
        EXPECT_FALSE(fs::exists(layout.dataRoot / "Bank.zip"));
        const std::string log = logText();
        if (c.error.empty()) {
            EXPECT_EQ(bankRows(), (std::vector<std::string>{"NB000001|044525001|Новый первый|",
                                                            "NB000002|044525002|Второй|"}));
            EXPECT_FALSE(fs::exists(received));
            // The directory it replaced is the update's backup.
            EXPECT_EQ(readFile(layout.basesDir / "Bank.old"), before);
            EXPECT_EQ(view.items[0].glyph, ItemGlyph::Good);
            EXPECT_EQ(view.items[0].hint, "Справочник банков обновлен");
            // The success line is followed by the count of rows after the update: 2.
            EXPECT_NE(log.find("13.12.2026 10:00:00 Обновление завершено успешно.\r\n13.12.2026 "
                               "10:00:00 ПОЛНОЕ ОБНОВЛЕНИЕ СПР-КА БАНКОВ. Число записей ПОСЛЕ "
                               "обновления в локальном справочнике  - 2\r\n"),
                      std::string::npos);
            // The new directory keeps the directory's own layout and its tags.
            xbase::DbfTable t(bankPath());
            t.open();
            // The new directory keeps the directory's own fields (NOIZM is there, XTRA is not) and
            // its index tags are rebuilt. In BANKPL order "Второй" comes before "Новый первый", so
            // NB000002 is first.
            EXPECT_GE(t.fieldIndex("NOIZM"), 0);
            EXPECT_LT(t.fieldIndex("XTRA"), 0);
            t.setIndexName("BANKPL");
            t.first();
            EXPECT_EQ(t.value("VKEY").asText(), "NB000002");
        } else {
            EXPECT_EQ(readFile(bankPath()), before);
            // Kept aside, never left for the next reception, and no backup of a failure.
            EXPECT_FALSE(fs::exists(received));
            EXPECT_TRUE(fs::exists(layout.errorFilesDir / "0042.k99"));
            EXPECT_FALSE(fs::exists(layout.basesDir / "Bank.old"));
            EXPECT_EQ(view.items[0].glyph, ItemGlyph::Bad);
            EXPECT_EQ(view.items[0].caption, "Справочник не обновлен!");
            EXPECT_NE(view.items[0].hint.find(c.error), std::string::npos) << view.items[0].hint;
            EXPECT_NE(log.find("13.12.2026 10:00:00 Справочник НЕ обновлен. ОШИБКА - " + c.error),
                      std::string::npos);
            // Even after a failure the log gives the count after the update, which is still the
            // one old row.
            EXPECT_NE(log.find("ПОЛНОЕ ОБНОВЛЕНИЕ СПР-КА БАНКОВ. Число записей ПОСЛЕ обновления в "
                               "локальном справочнике  - 1\r\n"),
                      std::string::npos);
        }
        // Clears what this case left on disk, so the next case's checks on the log, backup and
        // ErrFiles see only its own results.
        fs::remove(layout.logDir / "BnkIzm.log");
        fs::remove(layout.basesDir / "Bank.old");
        fs::remove_all(layout.errorFilesDir);
    }
}

// ---- what every update has to pass

// The rows as "VKEY|MFOPL|BANKPL", the change number left out.
std::vector<std::string> withoutChangeNumbers(const std::vector<std::string>& rows) {
    // Cuts each row at its last '|'. "AB000001|044525225|Переименованный|4" becomes
    // "AB000001|044525225|Переименованный", so both update kinds can be held to one expectation
    // whatever NOIZM they leave.
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.substr(0, r.rfind('|')));
    return out;
}

// With GOST keys nothing vouches for the files: each update is shown as what it does to the
// directory (banks matched by VKEY) and applied only on a yes.
TEST_F(BankUpdateTest, InGostModeAnUpdateIsAppliedOnlyWhenTheUserAgrees) {
    struct Case {
        std::string name;
        bool full;                   // *.k99, else *.k91
        std::optional<bool> answer;  // nullopt: nobody answers (no window)
    };
    const std::vector<Case> cases = {
        {"change, yes", false, true},
        {"change, no", false, false},
        {"change, nobody to ask", false, std::nullopt},
        {"full, yes", true, true},
        {"full, no", true, false},
    };
    // Only this test asks. "nobody to ask" queues no answer, so confirm returns false the way a
    // view without a window does.
    ctx.confirmUpdates = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case empties the answer queue, the questions and the rows.
        view = RecordingView();
        if (c.answer) view.answers.push_back(*c.answer);
        fs::remove(layout.logDir / "BnkIzm.log");
        fs::remove(layout.basesDir / "Bank.old");
        fs::remove_all(layout.errorFilesDir);
        // AB000001 carries a valid correspondent account, so its renamed version still passes the
        // checks.
        writeBank({{"AB000001", kBic, "Первый", 4, kCorrAccount},
                   {"AB000002", "044525226", "Второй", 4},
                   {"AB000003", "044525227", "Третий", 4}});
        const std::string before = readFile(bankPath());
        // Each adds NB000009, renames AB000001, removes AB000002 and leaves AB000003 as it was
        // (the full file without its change number).
        const std::string fileName = c.full ? "0042.k99" : "00420005.k91";
        const fs::path received = layout.priemDir / fileName;
        if (c.full) {
            writeZip(received,
                     {{"Bank.dbf",
                       bankTableBytes({{"AB000001", kBic, "Переименованный", 0, kCorrAccount},
                                       {"AB000003", "044525227", "Третий"},
                                       {"NB000009", "044525229", "Новый"}})}});
            UpdateBankDirectoryFull(ctx);
        } else {
            // The edit of AB000003 rewrites the name it already has. It is not counted as a
            // change, so both kinds give 1, 1 and 1.
            writeChanges(fileName, {{"A", "NB000009", "044525229", "Новый", ""},
                                    {"E", "AB000001", "", "Переименованный", ""},
                                    {"E", "AB000003", "", "Третий", ""},
                                    {"D", "AB000002", "", "", ""}});
            UpdateBankDirectoryChanges(ctx);
        }

        const std::string update = c.full ? "Полное обновление справочника банков (файл 0042.k99)"
                                          : "Обновление справочника банков № 0005 (файл "
                                            "00420005.k91)";
        // Asked exactly once, before anything is written. The counts are logged whether the answer
        // is yes or no.
        ASSERT_EQ(view.questions.size(), 1U);
        EXPECT_EQ(view.questions[0], update +
                                         " получено без подписи банка.\n\nБанков добавится: "
                                         "1\nБанков изменится: 1\nБанков удалится: 1\n\n"
                                         "Применить обновление к справочнику банков?");
        const std::string log = logText();
        EXPECT_NE(log.find(update + ": добавлено банков - 1, изменено - 1, удалено - 1\r\n"),
                  std::string::npos);
        ASSERT_EQ(view.items.size(), 1U);
        // A missing answer counts as a no.
        if (c.answer.value_or(false)) {
            EXPECT_EQ(withoutChangeNumbers(bankRows()),
                      (std::vector<std::string>{"AB000001|044525225|Переименованный",
                                                "AB000003|044525227|Третий",
                                                "NB000009|044525229|Новый"}));
            EXPECT_FALSE(fs::exists(received));
            EXPECT_EQ(readFile(layout.basesDir / "Bank.old"), before);
            EXPECT_EQ(view.items[0].glyph, ItemGlyph::Good);
        } else {
            // A no is handled like a refusal: the directory is untouched, the file is in ErrFiles,
            // and there is no backup, but the hint names the user's decline.
            EXPECT_EQ(readFile(bankPath()), before);
            EXPECT_FALSE(fs::exists(received));
            EXPECT_TRUE(fs::exists(layout.errorFilesDir / fileName));
            EXPECT_FALSE(fs::exists(layout.basesDir / "Bank.old"));
            EXPECT_EQ(view.items[0].glyph, ItemGlyph::Bad);
            EXPECT_EQ(view.items[0].hint, "Обновление справочника банков отклонено пользователем");
            EXPECT_NE(log.find(update + " отклонено пользователем. НЕ ПРИМЕНЕНО.\r\n"),
                      std::string::npos);
        }
    }
}

// Every row an update adds or changes passes the directory's checks of the BIC and the
// correspondent account; one bad row refuses the whole file, and the log names it.
TEST_F(BankUpdateTest, ARowThatFailsTheDirectoryChecksRefusesTheWholeChange) {
    struct Case {
        std::string name;
        Change row;         // the second row of the file, after a good one
        std::string fault;  // empty: applied
    };
    // The error names the row by its position in the file (the good row is 1) and by its key.
    const std::string row2 = "строка 2 (VKEY=\"NB000001\"): ";
    // Two rows that pass: a valid account, and a row with no account at all (a settlement centre).
    // Then BICs of wrong length or with a letter, an account with a wrong key, an account of 19
    // digits, and an edit that puts a bad account on an existing good row.
    const std::vector<Case> cases = {
        {"a correspondent account whose key holds",
         {"A", "NB000001", kBic, "Новый", "", kCorrAccount},
         ""},
        {"a settlement centre without one", {"A", "NB000001", "044525000", "РКЦ", ""}, ""},
        {"a BIC of 8 digits",
         {"A", "NB000001", "04452522", "Новый", ""},
         row2 + "БИК \"04452522\" должен состоять из 9 цифр"},
        {"a BIC with a letter",
         {"A", "NB000001", "04452522X", "Новый", ""},
         row2 + "БИК \"04452522X\" должен состоять из 9 цифр"},
        {"a correspondent account with a wrong key",
         {"A", "NB000001", kBic, "Новый", "", kCorrAccountBadKey},
         row2 + "корсчет 30101810500000000225 не соответствует БИК 044525225 (неверный "
                "контрольный ключ)"},
        {"a correspondent account of 19 digits",
         {"A", "NB000001", kBic, "Новый", "", "3010181040000000022"},
         row2 + "корсчет \"3010181040000000022\" должен состоять из 20 цифр"},
        {"an edit that spoils a good row",
         {"E", "ab000001", "", "", "", kCorrAccountBadKey},
         "строка 2 (VKEY=\"AB000001\"): корсчет 30101810500000000225 не соответствует БИК "
         "044525225 (неверный контрольный ключ)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view = RecordingView();
        fs::remove(layout.logDir / "BnkIzm.log");
        fs::remove_all(layout.errorFilesDir);
        writeBank({{"AB000001", kBic, "Первый", 4, kCorrAccount}});
        const std::string before = readFile(bankPath());
        writeChanges("00420005.k91", {{"A", "NB000002", "044525226", "Хороший", ""}, c.row});
        UpdateBankDirectoryChanges(ctx);

        ASSERT_EQ(view.items.size(), 1U);
        if (c.fault.empty()) {
            // Applied: the seed row plus the good row and the tested row.
            EXPECT_EQ(bankRows().size(), 3U);
            EXPECT_EQ(view.items[0].glyph, ItemGlyph::Good);
            EXPECT_FALSE(fs::exists(layout.priemDir / "00420005.k91"));
        } else {
            EXPECT_EQ(readFile(bankPath()), before);
            EXPECT_TRUE(fs::exists(layout.errorFilesDir / "00420005.k91"));
            // The refusal's text is the row's hint, and the log line quotes it exactly.
            EXPECT_EQ(view.items[0].hint, c.fault);
            EXPECT_NE(logText().find("Обновление справочника банков № 0005 не подгружено. "
                                     "ОШИБКА - " +
                                     c.fault + "\r\n"),
                      std::string::npos);
        }
    }
}

// Bank.old is the directory as it was before the last update applied; updates that fail leave
// it, and the folder, as they were.
TEST_F(BankUpdateTest, TheBackupHoldsTheDirectoryBeforeTheLastAppliedUpdate) {
    // The sorted file names of Bases. Comparing them shows that no temporary or extra file is left
    // behind by the rewrite or by a failed update.
    auto basesFiles = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(layout.basesDir)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    writeBank({{"AB000001", kBic, "Первый", 4, kCorrAccount}});
    writeFileAtomic(layout.basesDir / "Bank.old", "the backup of an earlier update");
    const std::string original = readFile(bankPath());

    writeChanges("00420005.k91", {{"A", "NB000005", "044525226", "Пятый", ""}});
    UpdateBankDirectoryChanges(ctx);
    ASSERT_EQ(bankRows().size(), 2U);
    // After the change, the backup is the directory as it was just before that change.
    EXPECT_EQ(readFile(layout.basesDir / "Bank.old"), original);
    const std::string afterChange = readFile(bankPath());
    const auto files = basesFiles();

    // A change that fails and a full update that fails: nothing moves.
    writeChanges("00420006.k91", {{"A", "NB000006", "1", "Шестой", ""}});
    UpdateBankDirectoryChanges(ctx);
    writeFileAtomic(layout.priemDir / "0042.k99", "no archive");
    UpdateBankDirectoryFull(ctx);
    EXPECT_EQ(readFile(bankPath()), afterChange);
    EXPECT_EQ(readFile(layout.basesDir / "Bank.old"), original);
    EXPECT_EQ(basesFiles(), files);
    // Both refused files have left Priem: each went to ErrFiles.
    EXPECT_TRUE(fs::is_empty(layout.priemDir));

    // The next update applied replaces the backup.
    writeZip(layout.priemDir / "0042.k99",
             {{"Bank.dbf", bankTableBytes({{"NB000009", "044525229", "Новый"}})}});
    UpdateBankDirectoryFull(ctx);
    EXPECT_EQ(bankRows().size(), 1U);
    // The full update backs up the directory as the applied change left it, replacing the first
    // backup.
    EXPECT_EQ(readFile(layout.basesDir / "Bank.old"), afterChange);
    EXPECT_EQ(basesFiles(), files);
}

// A zip whose Bank.dbf unpacks to more than the bounds is stopped while it is written: by the
// ratio of a small file that expands a thousandfold, by the size of one whose stored sizes lie.
TEST_F(BankUpdateTest, AFullUpdateThatUnpacksBeyondTheBoundsIsStoppedAsItIsWritten) {
    struct Case {
        std::string name;
        std::string python;  // writes the zip at sys.argv[1]
        std::uint64_t maxUnpackedSize;
        std::string error;
    };
    // Blanks pack tightly, so 20 MB comes from a small archive: the ratio bound (100) stops it,
    // while the size bound stays at its default. Random bytes barely pack, so the second archive
    // is about 3 MB. Its stored uncompressed size is patched to 1000 bytes in the local header
    // (offset 22) and the central directory entry (offset 24), so only counting bytes while
    // writing against the 1 MB bound can stop it.
    const std::vector<Case> cases = {
        {"20 MB of blanks in 20 KB",
         "import zipfile,sys\n"
         "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
         "z.writestr('Bank.dbf', b' '*(20<<20))\n"
         "z.close()\n",
         std::uint64_t{512} << 20, "сжат в недопустимое число раз, не распакован"},
        {"3 MB that says it is 1000 bytes",
         "import zipfile,sys,random,struct\n"
         "random.seed(7)\n"
         "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
         "z.writestr('Bank.dbf', random.randbytes(3<<20))\n"
         "z.close()\n"
         "b=bytearray(open(sys.argv[1],'rb').read())\n"
         "b[22:26]=struct.pack('<I',1000)\n"
         "c=b.rfind(b'PK\\x01\\x02')\n"
         "b[c+24:c+28]=struct.pack('<I',1000)\n"
         "open(sys.argv[1],'wb').write(b)\n",
         std::uint64_t{1} << 20, "больше 1 МБ, не распакован"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view = RecordingView();
        fs::remove(layout.logDir / "BnkIzm.log");
        fs::remove_all(layout.errorFilesDir);
        writeBank({{"AB000001", kBic, "Первый", 4, kCorrAccount}});
        const std::string before = readFile(bankPath());
        const fs::path received = layout.priemDir / "0042.k99";
        std::string out;
        ASSERT_EQ(
            xbase::test::runProgram({"/usr/bin/python3", "-c", c.python, received.string()}, out),
            0)
            << out;
        // Both archives are small on disk, so the refusal comes from the bytes unpacked and not
        // from the received file's size.
        ASSERT_LT(fs::file_size(received), std::uint64_t{4} << 20);
        // Set per case. The first case puts the default back after the second has lowered it.
        ctx.maxUnpackedSize = c.maxUnpackedSize;
        UpdateBankDirectoryFull(ctx);

        EXPECT_EQ(readFile(bankPath()), before);
        EXPECT_FALSE(fs::exists(received));
        EXPECT_TRUE(fs::exists(layout.errorFilesDir / "0042.k99"));
        EXPECT_FALSE(fs::exists(layout.basesDir / "Bank.old"));
        ASSERT_EQ(view.items.size(), 1U);
        // Both bounds report as an unpacking error, with the reason after the common prefix.
        EXPECT_NE(view.items[0].hint.find("Ошибка распаковки архива: "), std::string::npos);
        EXPECT_NE(view.items[0].hint.find(c.error), std::string::npos) << view.items[0].hint;
    }
}

}  // namespace
}  // namespace lv::exchange
