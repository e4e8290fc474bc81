// The rules of the register of free-form documents to the bank, over the register made from its
// template and a plug-in the build made for the tests.
#include "currency/freedocs/free_docs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/settings/settings.h"
#include "currency/freedocs/plugin_host.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/data/register.h"

namespace lv::currency {
namespace {

namespace fs = std::filesystem;

// The fixed date given as today; rows made by the rules carry DATFOR 14.12.2026.
const Date kFreeDocsToday = *Date::fromYmd(2026, 12, 14);

// One temporary folder with PLUGINS holding one copy of the test plug-in. The plug-in is loaded
// into `host` before the register is made from its template and opened; the rules get that
// register, the scripted prompt and an LVMain.ini path in the same folder.
struct FreeDocsFixture {
    FreeDocsFixture() {
        fs::create_directory(plugins);
        fs::permissions(plugins, fs::perms(0755));
        fs::copy_file(test::fakePluginPath(), plugins / "spravka.so");
        fs::permissions(plugins / "spravka.so", fs::perms(0755));
        // Loaded once here, so host[0] is the only plug-in: description "Справки", tag "SPRAVKA".
        host.LoadPlugins(plugins, {});
        writeFileAtomic(tmp / "FREEDOCSTOBANK.XML",
                        readFile(fs::path(test::sourceDir()) / "resources" / "templates" /
                                 "FREEDOCSTOBANK.xml"));
        reg.setPath(tmp / "FREEDOCSTOBANK.XML");
        reg.open();
    }
    // Writes the counter as raw text, so a case can store any value; the rules read it back as an
    // integer.
    void setCounter(const std::string& value) {
        IniFile ini(mainIni);
        ini.writeString("Config", "FreeDocsToBank", value);
        ini.save();
    }
    int counter() const { return core::ConfigFile(mainIni).integer(core::cfg::FreeDocsToBank); }
    // Posts a row by hand with NPPFOR and NPACH both set to `nppfor` and FILENAME made of "f", the
    // number and ".txt", e.g. "f2.txt", which the delete question then quotes.
    void addRow(int nppfor, const std::string& soob1, const std::string& pometka = "") {
        reg.append();
        reg.setInteger("NPPFOR", nppfor);
        reg.setInteger("NPACH", nppfor);
        reg.setText("SOOB1", soob1);
        reg.setText("POMETKA", pometka);
        reg.setText("FILENAME", 'f' + std::to_string(nppfor) + ".txt");
        reg.post();
    }
    // NPPFOR -> the fields of the row that the rules fill.
    std::map<int, std::string> rows() {
        // Each row is joined with "|" in the order NPACH, DATFOR, FILENAME, MAKET, NOTE, SOOB1,
        // FILECONTEXT, so one comparison checks every field the rules fill; a duplicate NPPFOR
        // would overwrite its earlier entry.
        std::map<int, std::string> out;
        data::ReadAside aside(reg);
        for (reg.first(); !reg.eof(); reg.next()) {
            out[static_cast<int>(reg.integer("NPPFOR"))] =
                reg.text("NPACH") + '|' + reg.date("DATFOR").toDots() + '|' + reg.text("FILENAME") +
                '|' + reg.text("MAKET") + '|' + reg.text("NOTE") + '|' + reg.text("SOOB1") + '|' +
                reg.text("FILECONTEXT");
        }
        return out;
    }
    // The text of the last message shown, empty when none was shown.
    std::string lastMessage() const {
        return prompt.messages().empty() ? std::string() : prompt.messages().back().text;
    }

    TempDir tmp;
    fs::path plugins = tmp / "PLUGINS";
    fs::path mainIni = tmp / "LVMain.ini";
    TPlugins host;
    data::Register reg;
    ScriptedPrompt prompt;
    FreeDocsToBank rules{reg, prompt, mainIni, [] { return kFreeDocsToday; }};
};

// stored + 1 within 1..9999, wrapping after 9999 and restarting for values out of range, then
// passing over held numbers; with every number held the answer is nullopt.
TEST(FreeDocsCounter, NextNumber) {
    struct Case {
        long long stored;
        std::set<int> held;
        std::optional<int> next;
    };
    std::set<int> all;
    for (int n = 1; n <= kMaxFreeDocNumber; ++n) all.insert(n);
    // In {41, {42, 43}, 44}, 42 and 43 are taken, so the answer is 44; 100000 and -7 are out of
    // range and restart at 1.
    const Case cases[] = {
        {0, {}, 1},         {41, {}, 42},         {9998, {}, 9999},
        {9999, {}, 1},      {-7, {}, 1},          {100000, {}, 1},
        {41, {42, 43}, 44}, {9998, {9999, 1}, 2}, {0, all, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(NextFreeDocNumber(c.stored, c.held), c.next);
    }
}

// The file is checked by the plug-in and stored as it was read; every refusal leaves the register
// and the counter as they were.
TEST(FreeDocsAttach, AcceptedAndRefusedFiles) {
    // The cases run in order on one register, so each accepted file takes the next number and each
    // refused one must leave the rows and the counter as they were.
    FreeDocsFixture f;
    ASSERT_EQ(f.host.size(), 1u);
    // A folder with a file's name, which the picked-file gate refuses as not a regular file.
    fs::create_directory(f.tmp / "folder.txt");
    struct Case {
        const char* name;
        const char* content;  // nullptr: no such file (or the folder)
        const char* note;     // nullptr: refused with `message`
        const char* message;
    };
    // Messages are matched as parts of the shown text: a missing file gives the system's text, the
    // folder gives the gate's, and "refuse:" gives the plug-in's own refusal.
    const Case cases[] = {
        {"empty.txt", "", nullptr, kEmptyFileText},
        {"missing.txt", nullptr, nullptr, "No such file or directory"},
        {"folder.txt", nullptr, nullptr, "не является обычным файлом"},
        {"bad.txt", "refuse: wrong", nullptr, "Неверный формат справки"},
        {"summary.txt", "note: 14 bytes", "Сводка: 14", nullptr},
        {"plain.txt", "обычная справка", "Справки", nullptr},
    };
    // Starting from 6, the two accepted files get 7 and 8.
    f.setCounter("6");
    int expectedCounter = 6;
    std::map<int, std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = f.tmp / c.name;
        if (c.content != nullptr) writeFileAtomic(file, c.content);
        const std::size_t shown = f.prompt.messages().size();
        const bool added = f.rules.attach(f.host[0], file);
        EXPECT_EQ(added, c.note != nullptr);
        if (c.note != nullptr) {
            ++expectedCounter;
            // An accepted row holds its number twice, today, the name, tag SPRAVKA, the plug-in's
            // message or else its description, state 1 and the bytes as read. "note: 14 bytes" is
            // 14 bytes, hence "Сводка: 14".
            expected[expectedCounter] = std::to_string(expectedCounter) + "|14.12.2026|" + c.name +
                                        "|SPRAVKA|" + c.note + "|1|" + c.content;
            // An accepted file shows no message.
            EXPECT_EQ(f.prompt.messages().size(), shown);
        } else {
            EXPECT_NE(f.lastMessage().find(c.message), std::string::npos) << f.lastMessage();
        }
        EXPECT_EQ(f.rows(), expected);
        EXPECT_EQ(f.counter(), expectedCounter);
    }
    EXPECT_EQ(f.prompt.problems(), "");
}

// The plug-in reads a short copy of the file: a path longer than 255 bytes is neither cut nor
// refused, and the row keeps the original name.
TEST(FreeDocsAttach, AFileDeepInLongFoldersIsCheckedWhole) {
    FreeDocsFixture f;
    fs::path dir = f.tmp.path();
    // Six folders of 50 letters each, 'a' to 'f', push the path past 300 bytes.
    for (int i = 0; i < 6; ++i) dir /= std::string(50, static_cast<char>('a' + i));
    fs::create_directories(dir);
    const fs::path file = dir / "длинная справка.txt";
    ASSERT_GT(file.string().size(), 300u);
    writeFileAtomic(file, "note: from the deep");
    // The plug-in gets the short temporary copy, so the whole path is neither cut nor refused.
    ASSERT_TRUE(f.rules.attach(f.host[0], file)) << f.lastMessage();
    f.reg.first();
    // "note: from the deep" is 19 bytes.
    EXPECT_EQ(f.reg.text("NOTE"), "Сводка: 19");
    EXPECT_EQ(f.reg.text("FILENAME"), "длинная справка.txt");
    EXPECT_EQ(f.reg.text("FILECONTEXT"), "note: from the deep");
}

// Numbers that rows still hold are passed over; a counter that cannot be written makes no row.
TEST(FreeDocsAttach, TheCounterSkipsHeldNumbersAndAFailedWriteMakesNoRow) {
    // The rows hold 9999, 1 and 2 while the counter is 9998. 9999 is held, and after the wrap 1
    // and then 2 are held, so the new row takes 3 and the counter stores 3.
    FreeDocsFixture f;
    f.addRow(9999, "3");
    f.addRow(1, "1");
    f.addRow(2, "2");
    f.setCounter("9998");
    writeFileAtomic(f.tmp / "a.txt", "plain");
    ASSERT_TRUE(f.rules.attach(f.host[0], f.tmp / "a.txt"));
    EXPECT_EQ(f.counter(), 3);
    EXPECT_TRUE(f.rows().contains(3));

    // The settings file cannot be written (its folder is a file): an error, no row, no number.
    writeFileAtomic(f.tmp / "not_a_folder", "x");
    // A second rules object over the same register and prompt, whose settings path lies under a
    // plain file. Saving the counter throws inside addRow after append, and attach must cancel
    // that row.
    FreeDocsToBank broken(f.reg, f.prompt, f.tmp / "not_a_folder" / "LVMain.ini",
                          [] { return kFreeDocsToday; });
    const auto before = f.rows();
    EXPECT_FALSE(broken.attach(f.host[0], f.tmp / "a.txt"));
    EXPECT_FALSE(f.lastMessage().empty());
    EXPECT_FALSE(f.reg.isEditing());
    EXPECT_EQ(f.rows(), before);
}

// A file that would make the register too large to open again is refused with the reason; the
// register file keeps its bytes.
TEST(FreeDocsAttach, AFileThatWouldOverfillTheRegisterIsRefused) {
    FreeDocsFixture f;
    f.addRow(1, "1");
    const std::string before = readFile(f.tmp / "FREEDOCSTOBANK.XML");
    // While the limit is in scope, the register file may grow by 500 bytes at most, so a 2000-byte
    // file cannot fit. The gate refuses it, naming the file, before the plug-in runs.
    data::ScopedRegisterFileLimit limit(before.size() + 500);
    writeFileAtomic(f.tmp / "big.txt", std::string(2000, 'b'));
    const auto rows = f.rows();
    EXPECT_FALSE(f.rules.attach(f.host[0], f.tmp / "big.txt"));
    EXPECT_NE(f.lastMessage().find("big.txt слишком велик для реестра документов"),
              std::string::npos)
        << f.lastMessage();
    EXPECT_FALSE(f.reg.isEditing());
    EXPECT_EQ(f.rows(), rows);
    // The byte-for-byte comparison shows the refusal wrote nothing to the register file.
    EXPECT_EQ(readFile(f.tmp / "FREEDOCSTOBANK.XML"), before);
}

// btLoadFromFileClick over the one-plug-in host with scripted answers; each answer factory records
// what it was given.
TEST(FreeDocsAttach, TheChooserAndTheOpenDialog) {
    FreeDocsFixture f;
    writeFileAtomic(f.tmp / "a.txt", "plain");
    std::vector<std::string> offered;
    std::string filter;
    const auto choose = [&](std::optional<int> answer) {
        return [&offered, answer](const std::vector<std::string>& texts) {
            offered = texts;
            return answer;
        };
    };
    const auto file = [&](std::optional<fs::path> answer) {
        return [&filter, answer](const std::string& mask) {
            filter = mask;
            return answer;
        };
    };
    // A cancelled chooser still saw the descriptions but never reached the open dialog, so the
    // filter stays empty and no message is shown.
    EXPECT_FALSE(f.rules.btLoadFromFileClick(f.host, choose(std::nullopt), file(f.tmp / "a.txt")));
    EXPECT_EQ(offered, std::vector<std::string>{"Справки"});
    EXPECT_EQ(filter, "");
    EXPECT_TRUE(f.prompt.messages().empty());

    // Confirmed with nothing chosen: the message is shown and the open dialog is not called.
    EXPECT_FALSE(f.rules.btLoadFromFileClick(f.host, choose(kNoTypeChosen), file(std::nullopt)));
    EXPECT_EQ(f.lastMessage(), kNoTypeChosenText);

    // Index 0 reaches the open dialog with the plug-in's mask, "description|pattern"; cancelling
    // the dialog adds no row.
    EXPECT_FALSE(f.rules.btLoadFromFileClick(f.host, choose(0), file(std::nullopt)));
    EXPECT_EQ(filter, "Справки (*.txt)|*.txt");
    EXPECT_TRUE(f.rows().empty());

    // With both answers given, one row is added without any message.
    EXPECT_TRUE(f.rules.btLoadFromFileClick(f.host, choose(0), file(f.tmp / "a.txt")));
    EXPECT_EQ(f.rows().size(), 1u);
    EXPECT_EQ(f.prompt.problems(), "");
}

// Each state runs on a fresh fixture. States 2, 3, 4 and 7 beep and say why under the caption
// "Сообщение", leaving POMETKA empty; 1 and any other code, here 5, toggle the mark.
TEST(FreeDocsRows, MarkingFollowsTheState) {
    struct Case {
        const char* soob1;
        const char* refusal;  // nullptr: marked
    };
    const Case cases[] = {
        {"1", nullptr},
        {"2", "Документ уже отправлен !"},
        {"3", "Документ уже проведен !"},
        {"4", "Документ отказан !"},
        {"7", "Документ очищен !"},
        {"5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soob1);
        FreeDocsFixture f;
        f.addRow(1, c.soob1);
        f.rules.btCheckClick();
        if (c.refusal != nullptr) {
            EXPECT_EQ(f.prompt.beeps(), 1);
            ASSERT_EQ(f.prompt.messages().size(), 1u);
            EXPECT_EQ(f.prompt.messages()[0].caption, "Сообщение");
            EXPECT_EQ(f.lastMessage(), c.refusal);
            EXPECT_EQ(f.reg.text("POMETKA"), "");
        } else {
            // Three clicks give marked, unmarked, marked, because the toggle compares only with
            // the marked value.
            EXPECT_EQ(f.reg.text("POMETKA"), "1");
            f.rules.btCheckClick();
            EXPECT_EQ(f.reg.text("POMETKA"), " ");  // one blank, not empty
            f.rules.btCheckClick();
            EXPECT_EQ(f.reg.text("POMETKA"), "1");
        }
    }
}

TEST(FreeDocsRows, OnlyAFormedRowIsDeletedAndOnlyOnYes) {
    FreeDocsFixture f;
    f.addRow(1, "2");
    f.rules.btDelClick();  // sent: nothing asked, nothing deleted
    EXPECT_TRUE(f.prompt.messages().empty());
    EXPECT_EQ(f.rows().size(), 1u);

    f.addRow(2, "1");
    // Answers are scripted against the exact question text, which quotes the current row's file
    // name, f2.txt, the row just added.
    f.prompt.answer(PromptButton::No, "Удалить документ с файлом f2.txt");
    f.rules.btDelClick();
    EXPECT_EQ(f.rows().size(), 2u);
    // Only Yes deletes; row 1, sent, is left.
    f.prompt.answer(PromptButton::Yes, "Удалить документ с файлом f2.txt");
    f.rules.btDelClick();
    EXPECT_EQ(f.rows().size(), 1u);
    EXPECT_TRUE(f.rows().contains(1));
    EXPECT_EQ(f.prompt.problems(), "");

    // The register on disk follows.
    data::Register again(f.tmp / "FREEDOCSTOBANK.XML");
    again.open();
    EXPECT_EQ(again.recordCount(), 1);
}

}  // namespace
}  // namespace lv::currency
