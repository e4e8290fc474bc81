/*
 * Tests the bank directory updates end to end: parsing of change file names, sequencing of *.k91
 * files against the directory's last applied NOIZM, the add, edit and delete rows with the exact
 * Windows-1251 log, all-or-nothing application, refusal of misnamed files, and the full update
 * from a zipped Bank.dbf. The fixture builds a temporary data root, points DBank at
 * Bases/BANK.DBF, fixes the clock and decodes by a plain copy. A RecordingView keeps every row and
 * warning. Each test writes DBF inputs with writeRows, runs an update, then checks the table on
 * disk, the log, the view's rows and which files remain; python3 builds the zips and reads the
 * result independently.
 */
#include "exchange/bank_directory_update.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/table_schemas.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

// One reception-window row as RecordingView keeps it; the hint starts empty because addItem gives
// none.
struct Item {
    std::string caption;
    std::string hint;
    ItemGlyph glyph = ItemGlyph::InWork;
    ItemColor color = ItemColor::Normal;
};

// Rows are kept in the order addItem creates them, and the handle it returns is the row's index,
// so a later setItem with that handle changes the same entry.
class RecordingView : public BankUpdateView {
  public:
    int addItem(const std::string& caption, ItemGlyph glyph, ItemColor color) override {
        items.push_back({caption, {}, glyph, color});
        // The handle is the index: the first row is 0, the second 1.
        return static_cast<int>(items.size()) - 1;
    }
    void setItem(int item, const std::optional<std::string>& caption,
                 const std::optional<std::string>& hint, std::optional<ItemGlyph> glyph,
                 std::optional<ItemColor> color) override {
        // at() throws for a handle that addItem never returned, so such a call fails the test
        // instead of writing out of range.
        auto& it = items.at(static_cast<std::size_t>(item));
        // Each nullopt part leaves the recorded field as it was, following the view's contract.
        if (caption) it.caption = *caption;
        if (hint) it.hint = *hint;
        if (glyph) it.glyph = *glyph;
        if (color) it.color = *color;
    }
    void warning(const std::string& text) override { warnings.push_back(text); }
    std::vector<Item> items;
    std::vector<std::string> warnings;
};

// A directory row for writeBank; noizm 0 writes NOIZM blank instead of "0".
struct BankRow {
    std::string vkey, mfopl, bankpl;
    std::int64_t noizm = 0;  // 0: empty
};

// A new table of the given fields with rows of texts for the named fields ("" left blank).
void writeRows(const std::string& path, const std::vector<std::string>& specs,
               const std::vector<std::string>& names,
               const std::vector<std::vector<std::string>>& rows) {
    // The table is created with the given field specs, then opened to fill it.
    xbase::DbfTable::create(path, specs);
    xbase::DbfTable t(path);
    t.open();
    for (const auto& r : rows) {
        t.append();
        for (std::size_t i = 0; i < names.size(); ++i) {
            // r needs at least names.size() entries; an empty text leaves the field blank.
            if (!r[i].empty()) t.setText(names[i], r[i]);
        }
        t.post();
    }
    t.close();
}

// A data root with Bases/BANK.DBF, Priem/, Log/ and ErrFiles/; files decode by a plain copy.
class BankUpdateTest : public ::testing::Test {
  protected:
    // Log/ and ErrFiles/ are not created here: the tests read the log and the refused files only
    // after an update has run.
    BankUpdateTest() {
        layout.dataRoot = root.path();
        layout.basesDir = root / "Bases";
        layout.priemDir = root / "Priem";
        layout.logDir = root / "Log";
        layout.errorFilesDir = root / "ErrFiles";
        fs::create_directories(layout.basesDir);
        fs::create_directories(layout.priemDir);
        // DBank is only given its path, not opened; ctx.bank refers to this object.
        bank.setPath(bankPath());
        // A fixed clock, so every log line starts with "13.12.2026 10:00:00 ".
        ctx.now = [] { return DateTime(*Date::fromYmd(2026, 12, 13), 10, 0, 0); };
    }

    std::string bankPath() const { return (layout.basesDir / "BANK.DBF").string(); }

    void writeBank(const std::vector<BankRow>& rows) {
        std::vector<std::vector<std::string>> values;
        for (const auto& r : rows) {
            // The order follows the names VKEY, MFOPL, BANKPL, NOIZM; a noizm of 0 becomes "" and
            // stays blank.
            values.push_back({r.vkey, r.mfopl, r.bankpl, r.noizm ? std::to_string(r.noizm) : ""});
        }
        // The directory's own layout, from core::fieldSpecs for the bank table.
        writeRows(bankPath(), core::fieldSpecs(core::TableId::Bank),
                  {"VKEY", "MFOPL", "BANKPL", "NOIZM"}, values);
    }

    struct Change {
        std::string action, vkey, mfopl, bankpl, noizm;
    };
    // An incremental file of the incoming folder.
    void writeChanges(const std::string& name, const std::vector<Change>& rows) {
        std::vector<std::vector<std::string>> values;
        // Every Change field is text, so NOIZM can hold a non-number such as "пять" for the
        // failing-file test.
        for (const auto& r : rows) values.push_back({r.action, r.vkey, r.mfopl, r.bankpl, r.noizm});
        // An incoming file's layout: POMETKA holds the action letter (A, E or D), and NOIZM is a
        // character field.
        writeRows((layout.priemDir / name).string(),
                  {"POMETKA;C;1;0", "VKEY;C;8;0", "MFOPL;C;9;0", "BANKPL;C;35;0", "NOIZM;C;10;0"},
                  {"POMETKA", "VKEY", "MFOPL", "BANKPL", "NOIZM"}, values);
    }

    // The directory's rows as "VKEY MFOPL BANKPL NOIZM".
    std::vector<std::string> bankRows() {
        // A fresh table opened on the file reads what is on disk, in physical record order.
        xbase::DbfTable t(bankPath());
        t.open();
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) {
            // The fields are joined by '|', e.g. "AB000004|044525228|Четвертый|" when NOIZM is
            // blank.
            out.push_back(t.value("VKEY").asText() + '|' + t.value("MFOPL").asText() + '|' +
                          t.value("BANKPL").asText() + '|' + t.value("NOIZM").asText());
        }
        return out;
    }

    std::string logText() const {
        // The log is written in Windows-1251, so it is converted to UTF-8 before it is compared
        // with the literals.
        return toUtf8(readFile(layout.logDir / "BnkIzm.log"), CodePage::Cp1251);
    }

    TempDir root;
    core::DirectoryLayout layout;
    // An empty path and the name "DBank"; the constructor sets the path.
    xbase::DbfTable bank{{}, "DBank"};
    RecordingView view;
    // ctx holds references to layout, bank and view, so it must be declared after them to be built
    // after them.
    BankUpdateContext ctx{.layout = layout,
                          .bank = bank,
                          .decode = [](const fs::path& s, const fs::path& t) { copyFile(s, t); },
                          .view = view};
};

// "00420007.k91" is four leading characters, then the digits "0007", giving 7. The first four may
// be letters, and the extension's case does not matter. Names with seven or nine characters before
// the dot, a non-digit or a space in the number, or a .k99 extension give nullopt.
TEST(BankChangeFileNumber, TakesFourDigitsAfterFourCharactersAndRefusesOtherNames) {
    EXPECT_EQ(changeFileNumber("00420007.k91"), 7);
    EXPECT_EQ(changeFileNumber("ABCD9999.K91"), 9999);
    EXPECT_EQ(changeFileNumber("0042007.k91"), std::nullopt);
    EXPECT_EQ(changeFileNumber("004200007.k91"), std::nullopt);
    EXPECT_EQ(changeFileNumber("0042-007.k91"), std::nullopt);
    EXPECT_EQ(changeFileNumber("0042 7.k91"), std::nullopt);
    EXPECT_EQ(changeFileNumber("00420007.k99"), std::nullopt);
}

// (L, file numbers) -> applied, already applied or a gap, with the rows' captions.
TEST_F(BankUpdateTest, SequencingAgainstTheLastAppliedChange) {
    // last is the NOIZM of the single seeded row, files are the change numbers written, and
    // captions are the rows expected in the view.
    struct Case {
        std::int64_t last;  // 0: an empty directory
        std::vector<int> files;
        std::vector<std::string> captions;
        std::vector<std::string> added;  // keys added by the files applied
        // A file out of step: its log line, and the warning shown once.
        std::string gapLine;
    };
    // With last 4: files 5 and 6 both apply; 3 and 4 are already applied; 7 and 8 both report the
    // missing 5. With an empty directory, 1 applies and 2 is refused as outdated. With last 4,
    // files 5 and 7: 5 applies, then 7 reports the missing 6.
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
    for (const auto& c : cases) {
        // Each case is traced by its last caption, which tells the cases apart in a failure
        // message.
        SCOPED_TRACE(c.captions.back());
        // The fixture is shared by every case in the loop, so the log, the view and the incoming
        // folder are reset each time.
        fs::remove(layout.logDir / "BnkIzm.log");
        view.items.clear();
        view.warnings.clear();
        fs::remove_all(layout.priemDir);
        fs::create_directories(layout.priemDir);
        if (c.last) {
            // The seeded row's NOIZM is the last applied number; an empty table models case 0.
            writeBank({{"AB000001", "044525225", "Первый", c.last}});
        } else {
            writeBank({});
        }
        for (int n : c.files) {
            char name[16];
            // e.g. n 5 gives "00420005.k91".
            std::snprintf(name, sizeof name, "0042%04d.k91", n);
            // Each file adds one row keyed "K000000"+n (eight characters for n under 10) whose
            // NOIZM is n, so the keys show which files were applied.
            writeChanges(name, {{"A", "K000000" + std::to_string(n), "04452500" + std::to_string(n),
                                 "Банк", std::to_string(n)}});
        }
        UpdateBankDirectoryChanges(ctx);

        ASSERT_EQ(view.items.size(), c.captions.size());
        for (std::size_t i = 0; i < c.captions.size(); ++i) {
            EXPECT_EQ(view.items[i].caption, c.captions[i]);
        }
        // Exactly one warning whenever there is a gap, even when two files are out of step, as in
        // the 7 and 8 case.
        EXPECT_EQ(view.warnings.size(), c.gapLine.empty() ? 0U : 1U);
        if (!c.gapLine.empty()) {
            EXPECT_NE(logText().find("13.12.2026 10:00:00 " + c.gapLine + "\r\n"),
                      std::string::npos);
        }
        std::vector<std::string> keys;
        for (const auto& r : bankRows()) {
            // Only the added keys start with 'K'; the seeded row's key starts with "AB".
            if (r.starts_with('K')) keys.push_back(r.substr(0, 8));
        }
        EXPECT_EQ(keys, c.added);
        // Every sequenced file is gone: applied, already there, or out of step.
        EXPECT_TRUE(fs::is_empty(layout.priemDir));
    }
}

// The seeded NOIZM values are 4, 3 and blank, so file 5 is the next one. Key matching ignores case
// (ab000001 edits AB000001). A blank MFOPL in an edit keeps the stored one, and the log shows it.
// A missing key logs "ЗАПИСЬ НЕ НАЙДЕНА". The seven-character key is refused. The unknown action X
// changes nothing and writes no log line, though the header counts all 8 rows. The result is 3 + 1
// − 1 = 3 rows.
TEST_F(BankUpdateTest, RowsAddEditDeleteWithGoldenLog) {
    writeBank({{"AB000001", "044525225", "ПАО Первый", 4},
               {"AB000002", "044525226", "  Второй банк  ", 3},
               {"AB000004", "044525228", "Четвертый", 0}});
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
    // A seeded log shows that the update appends, with an empty CRLF line opening the run.
    writeFileAtomic(layout.logDir / "BnkIzm.log", "earlier\r\n");
    UpdateBankDirectoryChanges(ctx);

    // The deleted row is gone, the kept rows stay in place and the added row comes last.
    EXPECT_EQ(bankRows(), (std::vector<std::string>{"AB000001|044525225|Измененный|5",
                                                    "AB000004|044525228|Четвертый|",
                                                    "AB000003|044525227|Новый|"}));
    const std::string s = "13.12.2026 10:00:00 ";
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
    UpdateBankDirectoryChanges(ctx);
    // The expected line is matched exactly as written, with "0005" followed directly by "уже".
    EXPECT_NE(logText().find(s + "Обновление справочника банков № 0005уже учтено в локальном "
                                 "справочнике! ПРОПУЩЕНО.\r\n"),
              std::string::npos);
    EXPECT_EQ(bankRows().size(), 3U);

    // Walked in the order of the MFOPL tag by the engine.
    xbase::DbfTable t(bankPath());
    t.open();
    t.setIndexName("MFOPL");
    std::vector<std::string> order;
    for (t.first(); !t.eof(); t.next()) order.push_back(t.value("VKEY").asText());
    EXPECT_EQ(order, (std::vector<std::string>{"AB000001", "AB000003", "AB000004"}));
    t.close();

    // And by an independent reader.
    std::string out;
    // dbfread opens the rewritten file with cp866 and prints each row; a blank NOIZM prints as
    // None.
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

TEST_F(BankUpdateTest, AFileThatFailsMidwayIsNotAppliedAndStays) {
    writeBank({{"AB000001", "044525225", "Первый", 4}});
    // Bytes taken before the run prove that BANK.DBF is not rewritten at all.
    const std::string before = readFile(bankPath());
    // Alone: the directory is not written at all. The second row's NOIZM is no number: it cannot be
    // written into the directory.
    const std::vector<Change> failing = {{"A", "AB000003", "044525227", "Новый", ""},
                                         {"E", "AB000001", "", "", "пять"}};
    writeChanges("00420005.k91", failing);
    // The second row's NOIZM cannot be written, so the first row's add is dropped too: the file
    // applies whole or not at all.
    UpdateBankDirectoryChanges(ctx);
    EXPECT_EQ(readFile(bankPath()), before);
    EXPECT_TRUE(fs::exists(layout.priemDir / "00420005.k91"));
    ASSERT_EQ(view.items.size(), 1U);
    EXPECT_EQ(view.items[0].glyph, ItemGlyph::Bad);
    EXPECT_NE(logText().find("Обновление справочника банков № 0005 не подгружено. ОШИБКА - "),
              std::string::npos);

    // After a file applied in the same run: that one is kept, the failing one leaves no row.
    view.items.clear();
    // File 5 applies, 6 fails and 7 is not applied: only 5's row AB000005 reaches the directory.
    writeChanges("00420005.k91", {{"A", "AB000005", "044525226", "Пятый", ""}});
    writeChanges("00420006.k91", failing);
    writeChanges("00420007.k91", {{"A", "AB000007", "044525228", "Седьмой", ""}});
    UpdateBankDirectoryChanges(ctx);
    EXPECT_EQ(bankRows(), (std::vector<std::string>{"AB000001|044525225|Первый|4",
                                                    "AB000005|044525226|Пятый|"}));
    // The applied file is deleted; the failed one and the one after it stay in the incoming
    // folder.
    EXPECT_FALSE(fs::exists(layout.priemDir / "00420005.k91"));
    EXPECT_TRUE(fs::exists(layout.priemDir / "00420006.k91"));
    EXPECT_TRUE(fs::exists(layout.priemDir / "00420007.k91"));
    // Two rows appear, and the second is Bad.
    ASSERT_EQ(view.items.size(), 2U);
    EXPECT_EQ(view.items[1].glyph, ItemGlyph::Bad);
}

TEST_F(BankUpdateTest, NamesOfAnotherFormAreRefusedAndNeverApplied) {
    writeBank({{"AB000001", "044525225", "Первый", 4}});
    // A name with seven characters before the dot and one with a letter in the number part:
    // neither is applied, and both end up in ErrFiles/.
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
    // The table is built in its own temporary folder and only its bytes are returned. The fields
    // are reordered and XTRA ("x" in every row) is added, so the full update has to take fields by
    // name.
    TempDir dir;
    const std::string path = (dir / "Bank.dbf").string();
    // Another layout than the directory's: fields are taken by name.
    std::vector<std::vector<std::string>> values;
    for (const auto& r : rows) values.push_back({r.vkey, r.mfopl, r.bankpl, "x"});
    writeRows(path, {"MFOPL;C;9;0", "VKEY;C;8;0", "BANKPL;C;35;0", "XTRA;C;5;0"},
              {"VKEY", "MFOPL", "BANKPL", "XTRA"}, values);
    return readFile(path);
}

// A zip of the given entries, written by an independent archiver (any names, also unsafe ones).
void writeZip(const fs::path& path, const std::map<std::string, std::string>& entries) {
    // Each entry's bytes go to a numbered temporary file, and python's zipfile stores them under
    // the given names verbatim, so names such as "../Bases/Bank.dbf" reach the archive unchanged.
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
    // A failed ASSERT here leaves only this void helper, and the test carries on.
    ASSERT_EQ(xbase::test::runProgram(args, out), 0) << out;
}

TEST_F(BankUpdateTest, FullUpdateReplacesTheWholeDirectoryOrNothing) {
    const std::string newTable = bankTableBytes(
        {{"NB000001", "044525001", "Новый первый"}, {"NB000002", "044525002", "Второй"}});
    struct Case {
        std::string name;
        std::map<std::string, std::string> entries;  // empty: not a zip at all
        std::string error;                           // empty: success
    };
    // The cases are: success with the entry named in upper case beside an extra file; no Bank.dbf
    // entry; a file that starts like a zip but is none; entries that climb out with "../"; an
    // entry inside a folder; and a table with no rows. Each failure names the error text expected
    // in the hint and the log.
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.items.clear();
        view.warnings.clear();
        // Each case starts from a one-row directory and a SPRMAIN.DBF marker, which shows that no
        // entry was written into Bases/.
        writeBank({{"AB000001", "044525225", "Старый", 4}});
        writeFileAtomic(layout.basesDir / "SPRMAIN.DBF", "sprmain");
        const std::string before = readFile(bankPath());
        const fs::path received = layout.priemDir / "0042.k99";
        if (c.entries.empty()) {
            writeFileAtomic(received, "PK\x03\x04 this is no archive");
        } else {
            writeZip(received, c.entries);
        }
        UpdateBankDirectoryFull(ctx);

        ASSERT_EQ(view.items.size(), 1U);
        EXPECT_EQ(readFile(layout.basesDir / "SPRMAIN.DBF"), "sprmain");
        // Nothing is unpacked into the data root in any case.
        EXPECT_FALSE(fs::exists(layout.dataRoot / "Bank.dbf"));
        EXPECT_FALSE(fs::exists(layout.dataRoot / "Bank.zip"));
        const std::string log = logText();
        if (c.error.empty()) {
            // The new rows have a blank NOIZM, since the received table has no such field.
            EXPECT_EQ(bankRows(), (std::vector<std::string>{"NB000001|044525001|Новый первый|",
                                                            "NB000002|044525002|Второй|"}));
            EXPECT_FALSE(fs::exists(received));
            // The copy of the old table kept during the update is removed after success.
            EXPECT_FALSE(fs::exists(layout.basesDir / "Bank.old"));
            EXPECT_EQ(view.items[0].glyph, ItemGlyph::Good);
            EXPECT_EQ(view.items[0].hint, "Справочник банков обновлен");
            EXPECT_NE(log.find("13.12.2026 10:00:00 Обновление завершено успешно.\r\n13.12.2026 "
                               "10:00:00 ПОЛНОЕ ОБНОВЛЕНИЕ СПР-КА БАНКОВ. Число записей ПОСЛЕ "
                               "обновления в локальном справочнике  - 2\r\n"),
                      std::string::npos);
            // The new directory keeps the directory's own layout and its tags.
            xbase::DbfTable t(bankPath());
            t.open();
            EXPECT_GE(t.fieldIndex("NOIZM"), 0);
            EXPECT_LT(t.fieldIndex("XTRA"), 0);
            // In BANKPL order "Второй" comes before "Новый первый", so NB000002 is first.
            t.setIndexName("BANKPL");
            t.first();
            EXPECT_EQ(t.value("VKEY").asText(), "NB000002");
        } else {
            // On any failure BANK.DBF keeps its bytes and the received file stays for the next
            // reception.
            EXPECT_EQ(readFile(bankPath()), before);
            EXPECT_TRUE(fs::exists(received));
            EXPECT_EQ(view.items[0].glyph, ItemGlyph::Bad);
            EXPECT_EQ(view.items[0].caption, "Справочник не обновлен!");
            EXPECT_NE(view.items[0].hint.find(c.error), std::string::npos) << view.items[0].hint;
            EXPECT_NE(log.find("13.12.2026 10:00:00 Справочник НЕ обновлен. ОШИБКА - " + c.error),
                      std::string::npos);
            // The closing count still reports the old directory's single row.
            EXPECT_NE(log.find("ПОЛНОЕ ОБНОВЛЕНИЕ СПР-КА БАНКОВ. Число записей ПОСЛЕ обновления в "
                               "локальном справочнике  - 1\r\n"),
                      std::string::npos);
            // The received file is removed so the next case writes its own; after success the
            // update has already deleted it.
            fs::remove(received);
        }
        // The log is removed after each case so the searches cannot match an earlier case's lines.
        fs::remove(layout.logDir / "BnkIzm.log");
    }
}

}  // namespace
}  // namespace lv::exchange
