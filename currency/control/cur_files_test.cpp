/*
 * Tests the helpers behind the CURFILES register rows. They cover the CurFilesNo counter kept in
 * the settings file, the state texts, colours and mark glyph of the grid, marking, deleting and
 * attaching rows, and the table of typed document kinds. Each case builds its own TempDir or
 * CurWorkspace, so no case sees another's files. What reached disk is checked by opening a fresh
 * data::Register on CURFILES.XML, not only by reading the live dataset.
 */
#include "currency/control/cur_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "currency/control/cur_doc_kinds.h"
#include "currency/testing/cur_test_util.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"

namespace lv::currency {
namespace {

using testing::CurWorkspace;

// Reads the stored counter with -100 as the default, a value no case expects, so a number that was
// not written back shows up as a mismatch.
int storedCounter(const std::filesystem::path& ini) {
    return IniFile(ini).readInteger("Config", "CurFilesNo", -100);
}

TEST(CurFilesNo, NumbersRunToNineThousandNineHundredNinetyNineThenZero) {
    // Each case pairs the stored text with the number TakeCurFilesNo must hand out. A missing key,
    // 0 or text that is no number gives 1, and 41 gives 42. 9999, negatives and anything above
    // 9999 give 0, including 2147483647, where adding one would overflow an int.
    const struct {
        const char* stored;  // null: no key
        int taken;
    } cases[] = {
        {nullptr, 1}, {"0", 1},  {"41", 42},   {"9998", 9999}, {"9999", 0},
        {"-5", 0},    {"-1", 0}, {"12345", 0}, {"abc", 1},     {"2147483647", 0},
    };
    for (const auto& c : cases) {
        // A fresh folder per case, so the settings file of one case never feeds the next.
        TempDir dir;
        const auto ini = dir / "LVMain.ini";
        if (c.stored != nullptr) {
            IniFile f;
            f.writeString("Config", "CurFilesNo", c.stored);
            f.save(ini);
        }
        // The taken number is checked twice: as returned, and as read back from the file, which
        // must already hold it when the call returns.
        EXPECT_EQ(TakeCurFilesNo(ini), c.taken) << (c.stored ? c.stored : "none");
        EXPECT_EQ(storedCounter(ini), c.taken) << "written back at once";
    }
    // 9999 is followed by 0, and 0 by 1.
    TempDir dir;
    // Two draws on one file trace the wrap: the first call reads 9999 and gives and stores 0, the
    // second reads that 0 and gives 1.
    IniFile f;
    f.writeInteger("Config", "CurFilesNo", 9999);
    f.save(dir / "LVMain.ini");
    EXPECT_EQ(TakeCurFilesNo(dir / "LVMain.ini"), 0);
    EXPECT_EQ(TakeCurFilesNo(dir / "LVMain.ini"), 1);
}

TEST(CurFilesNo, ASettingsFileThatCannotBeWrittenIsAnError) {
    TempDir dir;
    // A plain file stands where the settings file's folder should be, so the file cannot be
    // written and TakeCurFilesNo must throw instead of returning a number it could not keep.
    writeFileAtomic(dir / "plain", "not a folder");
    EXPECT_THROW(TakeCurFilesNo(dir / "plain" / "LVMain.ini"), Error);
}

TEST(CurFilesGrid, StateTextsPickTheColours) {
    // SOOB1 codes with the state text the grid shows and the colour chosen for that text; 4 and 6
    // both come out red, 5 and 9 both blue.
    const struct {
        const char* soob1;
        const char* text;
        CurStateColour colour;
    } cases[] = {
        {"1", "Сформирован", CurStateColour::Default}, {"2", "Отправлен", CurStateColour::Grey},
        {"3", "Проведён", CurStateColour::Green},      {"4", "Отказ", CurStateColour::Red},
        {"5", "Из архива", CurStateColour::Blue},      {"6", "Плохой", CurStateColour::Red},
        {"9", "Импортирован", CurStateColour::Blue},
    };
    for (const auto& c : cases) {
        const std::string text = CurStateText(data::Value::text(c.soob1));
        EXPECT_EQ(text, c.text) << c.soob1;
        // The colour is derived from the text, not from the code, so the text produced one line
        // above is what is passed in.
        EXPECT_EQ(CurStateColourOf(text), c.colour) << c.soob1;
    }
    // Only a mark of "1" shows the glyph; a blank mark and a null value show nothing.
    EXPECT_EQ(CurMarkGlyph(data::Value::text("1")), " »» ");
    EXPECT_EQ(CurMarkGlyph(data::Value::text(" ")), "");
    EXPECT_EQ(CurMarkGlyph(data::Value()), "");
}

TEST(CurFilesMark, TogglesOutsideTheSentStatesAndRefusesThem) {
    // Each case gives the row's state, its mark before, the mark the file must hold after, and the
    // refusal text. States 1 and 4 toggle, treating empty and blank alike as unmarked. States 2
    // and 3 keep whatever mark they had and show the message.
    const struct {
        const char* state;
        const char* before;
        const char* after;
        const char* message;  // null: none
    } cases[] = {
        {"1", "", "1", nullptr},
        {"1", " ", "1", nullptr},
        {"1", "1", " ", nullptr},
        {"4", "", "1", nullptr},
        {"4", "1", " ", nullptr},
        {"2", "", "", kCurAlreadySentText},
        {"3", "1", "1", kCurAlreadyPostedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " [" + c.before + "]");
        CurWorkspace w;
        w.addRow(5, c.state, c.before);
        // MarkCurFile returns true exactly when it toggled the mark; a refusal returns false.
        EXPECT_EQ(MarkCurFile(w.curFiles, w.prompt), c.message == nullptr);
        // The file holds what the row shows.
        data::Register back(w.dir / "CURFILES.XML");
        back.open();
        EXPECT_EQ(back.text("POMETKA"), c.after);
        if (c.message != nullptr) {
            // A refusal is one message captioned "Сообщение" together with one beep.
            ASSERT_EQ(w.prompt.messages().size(), 1u);
            EXPECT_EQ(w.prompt.messages()[0].text, c.message);
            EXPECT_EQ(w.prompt.messages()[0].caption, "Сообщение");
            EXPECT_EQ(w.prompt.beeps(), 1);
        } else {
            EXPECT_TRUE(w.prompt.messages().empty());
        }
    }
    // A register with no rows has nothing to mark, so MarkCurFile returns false.
    CurWorkspace empty;
    EXPECT_FALSE(MarkCurFile(empty.curFiles, empty.prompt));
}

// After the counter wraps, two rows can carry one number; both marked would leave under one
// file name.
TEST(CurFilesMark, ASecondMarkedRowOfOneNumberIsRefused) {
    // Two rows share number 5: the one in state 4 is already marked, the one in state 1 is not;
    // row 6 is marked later in between.
    CurWorkspace w;
    w.addRow(5, "4", "1");
    w.addRow(5, "1", "");
    w.addRow(6, "1", "");
    // Locating by number and state puts the cursor on the unmarked 5 in state 1.
    ASSERT_TRUE(w.locate(5, "1"));
    EXPECT_FALSE(MarkCurFile(w.curFiles, w.prompt));
    // This reads the live dataset, so the refused row stays unmarked in memory too, not only on
    // disk.
    EXPECT_EQ(w.curFiles.text("POMETKA"), "");
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    // The duplicate message names the number the two rows share.
    EXPECT_EQ(w.prompt.messages()[0].text, CurDuplicateMarkText(5));
    // The refusal leaves the cursor on the row it was asked for.
    EXPECT_EQ(w.curFiles.text("SOOB1"), "1");

    // Another number is marked; the marked 5 can still be unmarked, and then the other 5 marked.
    ASSERT_TRUE(w.locate(6));
    EXPECT_TRUE(MarkCurFile(w.curFiles, w.prompt));
    // Unmarking the first 5 leaves no marked 5, so marking the second 5 is then allowed.
    ASSERT_TRUE(w.locate(5, "4"));
    EXPECT_TRUE(MarkCurFile(w.curFiles, w.prompt));
    ASSERT_TRUE(w.locate(5, "1"));
    EXPECT_TRUE(MarkCurFile(w.curFiles, w.prompt));
    EXPECT_EQ(w.curFiles.text("POMETKA"), "1");
}

TEST(CurFilesDelete, OnlyRowsInStateOneAfterTheQuestion) {
    CurWorkspace w;
    // One row in state 1 with MAKET EDKV04 and no file name, the shape of a typed document.
    w.addRow(1, "1", "", "EDKV04");
    ASSERT_TRUE(w.locate(1));
    // The scripted answer is No, so DeleteCurFile returns false and keeps the row.
    w.prompt.answer(PromptButton::No, "Удалить документ с файлом ");
    EXPECT_FALSE(DeleteCurFile(w.curFiles, w.prompt));
    // A typed document has no file name: the question ends with the blank.
    EXPECT_EQ(w.prompt.messages().back().text, "Удалить документ с файлом ");
    EXPECT_EQ(w.prompt.messages().back().caption, "Внимание");
    // With Yes the same call removes the row and leaves the register empty.
    w.prompt.answer(PromptButton::Yes);
    EXPECT_TRUE(DeleteCurFile(w.curFiles, w.prompt));
    EXPECT_TRUE(w.curFiles.isEmpty());

    // Rows in states 2, 3 and 4 are kept without asking: no question is recorded and the row
    // stays.
    for (const char* state : {"2", "3", "4"}) {
        CurWorkspace s;
        s.addRow(1, state, "");
        EXPECT_FALSE(DeleteCurFile(s.curFiles, s.prompt)) << state;
        EXPECT_TRUE(s.prompt.messages().empty()) << state;
        EXPECT_FALSE(s.curFiles.isEmpty()) << state;
    }
}

TEST(CurFilesAttach, TheFilterGivesTheKindAndTheBytesGoInAsTheyAre) {
    std::string bytes;
    // Every byte value from 0 to 255, so the check on FILECONTEXT shows that the content is stored
    // unchanged.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // The filter index chosen in the file dialog gives the row's NOTE and MAKET. The codes do not
    // follow the index order: 1 gives EDKV33, 2 gives EDKV34, 3 gives EDKV32 and 4 gives EDKV31.
    const struct {
        int filter;
        const char* note;
        const char* maket;
    } cases[] = {
        {1, "Контракт (договор)", "EDKV33"},
        {2, "Обосновывающие документы", "EDKV34"},
        {3, "Документы, подтверждающие исполнение обязательств другим способом", "EDKV32"},
        {4, "\"Иные документы\"", "EDKV31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        CurWorkspace w;
        writeFileAtomic(w.dir / "Контракт №1.doc", bytes);
        EXPECT_TRUE(AttachCurFile(w.curFiles, w.prompt, w.mainIni, w.dir / "Контракт №1.doc",
                                  c.filter, testing::curYmd(2024, 3, 5)));
        data::Register back(w.dir / "CURFILES.XML");
        back.open();
        EXPECT_EQ(back.text("FILENAME"), "Контракт №1.doc");
        EXPECT_EQ(back.text("NOTE"), c.note);
        EXPECT_EQ(back.text("MAKET"), c.maket);
        EXPECT_EQ(back.text("SOOB1"), "1");
        // NPPFOR and NPACH both take the first counter number, 1 in a fresh workspace; DATFOR is
        // the date passed in, and POMETKA is null rather than blank.
        EXPECT_EQ(back.integer("NPPFOR"), 1);
        EXPECT_EQ(back.integer("NPACH"), 1);
        EXPECT_EQ(back.date("DATFOR"), testing::curYmd(2024, 3, 5));
        EXPECT_TRUE(back.isNull("POMETKA"));
        EXPECT_EQ(back.text("FILECONTEXT"), bytes);
    }
    // The four filter entries, in the order of the indices above, each made of a label and a
    // pattern and ending with a bar.
    EXPECT_EQ(CurAttachFilter(),
              "Контракт (договор) (*.doc;*.rtf;*.xls;*.txt)|*.doc;*.rtf;*.xls;*.txt|"
              "Обосновывающие документы (*.doc;*.rtf;*.xls;*.txt)|*.doc;*.rtf;*.xls;*.txt|"
              "Подтв. исполнение обязательств (*.doc;*.rtf;*.xls;*.txt)|*.doc;*.rtf;*.xls;*.txt|"
              "Иные документы (*.doc;*.rtf;*.xls;*.txt)|*.doc;*.rtf;*.xls;*.txt|");
}

TEST(CurFilesAttach, AnUnreadableFileLeavesNoRowButUsesTheNumber) {
    CurWorkspace w;
    // The missing file is found only after the counter is drawn. So no row is added and the
    // register file stays the bare template, yet the stored counter is 1.
    EXPECT_FALSE(AttachCurFile(w.curFiles, w.prompt, w.mainIni, w.dir / "missing.doc", 1,
                               testing::curYmd(2024, 3, 5)));
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].caption, "Ошибка");
    EXPECT_TRUE(w.curFiles.isEmpty());
    EXPECT_EQ(readFile(w.dir / "CURFILES.XML"), std::string(*core::findTemplate("CURFILES")));
    EXPECT_EQ(storedCounter(w.mainIni), 1);
}

// A file whose name is no UTF-8 (written on a system with a one-byte code page) cannot be kept
// in the register: refused with the reason before it is read, no row, the number used up.
TEST(CurFilesAttach, ANameThatIsNoTextIsRefusedAndUsesItsNumber) {
    CurWorkspace w;
    // A file name made of bytes that are not valid UTF-8; the message shows each of them as a
    // question mark.
    const std::filesystem::path file = w.dir / std::string("\xc4\xee\xe3\xee\xe2\xee\xf0.doc");
    writeFileAtomic(file, "contract");
    EXPECT_FALSE(
        AttachCurFile(w.curFiles, w.prompt, w.mainIni, file, 1, testing::curYmd(2024, 3, 5)));
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_NE(w.prompt.messages()[0].text.find("???????.doc содержит символы не в кодировке UTF-8"),
              std::string::npos)
        << w.prompt.messages()[0].text;
    EXPECT_TRUE(w.curFiles.isEmpty());
    // As with an unreadable file, the counter was drawn before the refusal and is not given back.
    EXPECT_EQ(storedCounter(w.mainIni), 1) << "the number drawn stays used";
}

// An attachment or a mark that would make the register too large to open again is refused with
// the reason; the register file and the rows stay as they were.
TEST(CurFilesAttach, AFileThatWouldOverfillTheRegisterIsRefused) {
    CurWorkspace w;
    writeFileAtomic(w.dir / "small.doc", "small");
    ASSERT_TRUE(AttachCurFile(w.curFiles, w.prompt, w.mainIni, w.dir / "small.doc", 1,
                              testing::curYmd(2024, 3, 5)));
    const std::string before = readFile(w.dir / "CURFILES.XML");
    // Caps the register file at 1000 bytes above its current size, so the 5000-byte attachment
    // cannot fit.
    data::ScopedRegisterFileLimit limit(before.size() + 1000);
    writeFileAtomic(w.dir / "big.doc", std::string(5000, 'b'));
    EXPECT_FALSE(AttachCurFile(w.curFiles, w.prompt, w.mainIni, w.dir / "big.doc", 1,
                               testing::curYmd(2024, 3, 5)));
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    // Refused before it is read: the register has no room for it.
    EXPECT_NE(w.prompt.messages()[0].text.find("big.doc слишком велик для реестра документов"),
              std::string::npos)
        << w.prompt.messages()[0].text;
    // After the refusal there is still one row, the dataset is back in browse state, and the file
    // is byte for byte as before.
    EXPECT_EQ(w.curFiles.recordCount(), 1);
    EXPECT_EQ(w.curFiles.state(), data::DatasetState::Browse);
    EXPECT_EQ(readFile(w.dir / "CURFILES.XML"), before);

    // Rows already in stay workable: the small one is still marked and stored.
    data::ScopedRegisterFileLimit tight(before.size());
    EXPECT_THROW(MarkCurFile(w.curFiles, w.prompt), data::RegisterTooLargeError);
    EXPECT_FALSE(w.curFiles.isEditing());
    EXPECT_EQ(w.curFiles.text("POMETKA"), "");
    EXPECT_EQ(readFile(w.dir / "CURFILES.XML"), before);
}

TEST(CurDocKinds, NumbersComeFromTheCodeAndEveryKindAgreesWithItsCode) {
    // For every kind, the number parses from its MAKET, both lookups return that same table entry,
    // and its print template ends in ".frf".
    for (const CurDocKind& k : curDocKinds()) {
        EXPECT_EQ(CurKindNumber(k.maket), k.number) << k.maket;
        EXPECT_EQ(curKindByIndex(k.index), &k);
        EXPECT_EQ(curKindByNumber(k.number), &k);
        EXPECT_EQ(std::string(k.printTemplate).ends_with(".frf"), true);
    }
    // Indices 14 and -1 and number 13 find no kind. EDKV31 parses to 31, but 31 is no typed kind.
    // An empty code gives nullopt, while a code with non-digits after EDKV throws Error.
    EXPECT_EQ(curKindByIndex(14), nullptr);
    EXPECT_EQ(curKindByIndex(-1), nullptr);
    EXPECT_EQ(curKindByNumber(13), nullptr);
    EXPECT_EQ(CurKindNumber("EDKV31"), 31);
    EXPECT_EQ(curKindByNumber(31), nullptr);
    EXPECT_EQ(CurKindNumber(""), std::nullopt);
    EXPECT_THROW(CurKindNumber("EDKVx1"), Error);
}

}  // namespace
}  // namespace lv::currency
