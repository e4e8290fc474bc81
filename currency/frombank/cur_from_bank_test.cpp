/*
 * Checks the processing of the from-bank registers against a real CURFROMBANK file in a temporary
 * folder. FromBankWorld builds that register from its template, puts a print template in a
 * separate program folder, and records what the preview and the save dialog receive, the dialog
 * answering from chosen. The main table runs each kind of document and choice from several
 * starting states, checking the outcome, the state in memory and as reread from disk, the previews
 * and any message. Further cases cover a deeply nested notice, base names from bank file names,
 * state colours and the free-form documents' row.
 */
#include "currency/frombank/cur_from_bank.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/templates.h"
#include "currency/testing/cur_test_util.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/data/register.h"

namespace lv::currency {
namespace {

namespace fs = std::filesystem;

// A notice of funds credited as the bank sends it.
std::string noticePacket() {
    // Built from the EDBV02 template so the packet has the layout loadFromBytes reads back; one
    // row is added and the packet serialized.
    data::Register p;
    p.loadFromBytes(std::string(*core::findTemplate("EDBV02")));
    p.append();
    p.setInteger("EDNo", 5);
    p.setText("Name", "Общество \"Лютик\"");
    p.setText("AccCur", "40702840100000000001");
    p.setValue("Summa", data::Value::floating(1500.25));
    p.post();
    return p.toBytes();
}

struct FromBankWorld {
    TempDir dir;
    TempDir program;
    // Declared after dir, so the path exists when reg is built; the file itself is written by the
    // constructor before open.
    data::Register reg{dir / "CURFROMBANK.XML", "dCurFromBank"};
    ScriptedPrompt prompt;
    std::vector<std::string> previewed;  // the notices' names
    std::optional<fs::path> chosen;      // what the save dialog answers
    std::vector<std::string> offered;    // the names it was offered
    // The callbacks start empty and are set in the constructor, where they can capture this.
    CurFromBankServices services{prompt, program.path(), {}, {}};

    FromBankWorld() {
        // The register file must exist before reg.open, and the report is placed so findExisting
        // succeeds unless a case removes it.
        core::saveTemplateToFile("CURFROMBANK", dir / "CURFROMBANK.XML");
        writeFileAtomic(program / kCurNoticeReport, "<report/>");
        reg.open();
        // Checks the preview gets the template and a dataset named kCurNoticeDataset, and records
        // the Name of the row it stands on.
        services.showNotice = [this](const fs::path& report, data::Dataset& notice) {
            EXPECT_EQ(report.filename(), kCurNoticeReport);
            EXPECT_EQ(notice.name(), kCurNoticeDataset);
            previewed.push_back(notice.text("Name"));
        };
        // Records each offered name and answers whatever chosen holds at call time, nullopt
        // standing for a cancelled dialog.
        services.saveFile = [this](const std::string& name) {
            offered.push_back(name);
            return chosen;
        };
    }
    void addRow(const std::string& maket, const std::string& state, const std::string& fileName,
                const std::string& content) {
        reg.append();
        reg.setInteger("NPPFOR", 7);
        reg.setInteger("NPACH", 7);
        reg.setText("MAKET", maket);
        reg.setText("SOOB1", state);
        reg.setText("FILENAME", fileName);
        reg.setText("FILECONTEXT", content);
        reg.post();
    }
    std::string storedState() {
        // A second register reading the file shows whether the state was posted to disk, not only
        // changed in memory.
        data::Register back(dir / "CURFROMBANK.XML");
        back.open();
        return back.text("SOOB1");
    }
};

// Each kind of document and each choice, from each state a row may be in: what it shows, where
// it goes, and the state it is left in (in memory and in the file alike).
TEST(CurFromBank, StateTransitionsPerKindAndChoice) {
    // NoTemplate removes the report; DialogCancelled leaves chosen empty; FolderMissing points
    // chosen into a folder that does not exist, so the write throws.
    enum class Setup { Normal, NoTemplate, DialogCancelled, FolderMissing };
    const std::string notice = noticePacket();
    const struct Case {
        const char* what;
        const char* maket;
        const char* content;  // nullptr: the notice packet
        const char* state;
        Setup setup;
        CurFromBankOutcome outcome;
        const char* after;
        int previews;
        // "*" means exactly one message whose text is not compared.
        const char* message;  // the box shown, "" for none
    } cases[] = {
        {"notice received", "EDBV02", nullptr, "1", Setup::Normal, CurFromBankOutcome::Previewed,
         "2", 1, ""},
        {"notice again", "edbv02", nullptr, "2", Setup::Normal, CurFromBankOutcome::Previewed, "2",
         1, ""},
        {"notice saved before", "EDBV02", nullptr, "3", Setup::Normal,
         CurFromBankOutcome::Previewed, "2", 1, ""},
        {"notice without its template", "EDBV02", nullptr, "1", Setup::NoTemplate,
         CurFromBankOutcome::Failed, "1", 0, kCurNoticeMissingText},
        {"notice that is no packet", "EDBV02", "not a packet", "1", Setup::Normal,
         CurFromBankOutcome::Failed, "1", 0, "*"},
        {"file saved", "EDKV33", "bytes", "1", Setup::Normal, CurFromBankOutcome::Saved, "3", 0,
         ""},
        {"file saved again", "EDKV33", "bytes", "3", Setup::Normal, CurFromBankOutcome::Saved, "3",
         0, ""},
        {"file, dialog cancelled", "EDKV33", "bytes", "1", Setup::DialogCancelled,
         CurFromBankOutcome::Cancelled, "1", 0, ""},
        {"file into a missing folder", "", "bytes", "1", Setup::FolderMissing,
         CurFromBankOutcome::Failed, "1", 0, "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FromBankWorld f;
        const std::string content = c.content ? c.content : notice;
        f.addRow(c.maket, c.state, "Контракт.doc", content);
        if (c.setup == Setup::NoTemplate) fs::remove(f.program / kCurNoticeReport);
        // Only Normal and FolderMissing set chosen; saved is created in every case, so only the
        // missing folder makes the write fail.
        if (c.setup == Setup::Normal) f.chosen = f.dir / "saved" / "file.doc";
        if (c.setup == Setup::FolderMissing) f.chosen = f.dir / "missing" / "file.doc";
        fs::create_directories(f.dir / "saved");
        EXPECT_EQ(ProcessCurFromBank(f.reg, f.services), c.outcome);
        // Browse after each case shows no path, failing or not, leaves the row in edit.
        EXPECT_EQ(f.reg.state(), data::DatasetState::Browse);
        EXPECT_EQ(f.reg.text("SOOB1"), c.after);
        EXPECT_EQ(f.storedState(), c.after);
        EXPECT_EQ(static_cast<int>(f.previewed.size()), c.previews);
        if (c.previews) {
            EXPECT_EQ(f.previewed[0], "Общество \"Лютик\"");
        }
        if (c.outcome == CurFromBankOutcome::Saved) {
            EXPECT_EQ(readFile(f.dir / "saved" / "file.doc"), content);
            EXPECT_EQ(f.offered, std::vector<std::string>{"Контракт.doc"});
        }
        if (std::string(c.message).empty()) {
            EXPECT_EQ(f.prompt.messages().size(), 0u);
        } else {
            ASSERT_EQ(f.prompt.messages().size(), 1u);
            if (std::string(c.message) != "*") {
                EXPECT_EQ(f.prompt.messages()[0].text, c.message);
            }
        }
        // Nothing of the document is left anywhere but in the register.
        EXPECT_FALSE(fs::exists(f.dir / "missing"));
    }

    // An empty register does nothing.
    FromBankWorld empty;
    // A register with no rows returns Nothing before the save dialog is reached.
    EXPECT_EQ(ProcessCurFromBank(empty.reg, empty.services), CurFromBankOutcome::Nothing);
    EXPECT_TRUE(empty.offered.empty());
}

// A notice an earlier build stored unchecked, nested 300,000 levels deep: processing it shows
// the reader's refusal and leaves the row as it was; nothing crashes.
TEST(CurFromBank, ADeepNoticeStoredBeforeIsRefusedWithAMessage) {
    std::string deep = noticePacket();
    std::string levels;
    for (int i = 0; i < 300000; ++i) levels += "<a>";
    for (int i = 0; i < 300000; ++i) levels += "</a>";
    // The tags go just before the closing ROWDATA tag, so the packet is intact apart from the
    // depth and only the reader's nesting refusal can stop it.
    deep.insert(deep.find("</ROWDATA>"), levels);
    FromBankWorld f;
    f.addRow("EDBV02", "1", "n.xml", deep);
    EXPECT_EQ(ProcessCurFromBank(f.reg, f.services), CurFromBankOutcome::Failed);
    EXPECT_EQ(f.storedState(), "1");
    EXPECT_TRUE(f.previewed.empty());
    ASSERT_EQ(f.prompt.messages().size(), 1u);
    EXPECT_NE(f.prompt.messages()[0].text.find("вложенность"), std::string::npos)
        << f.prompt.messages()[0].text;
}

// A name from the bank is offered as a plain name and never leads out of the chosen folder.
TEST(CurFromBank, FileNamesFromTheBankAreBaseNamesOnly) {
    // Only the last component is kept, with backslash as a separator too; control characters are
    // dropped, so "a\x01\x1fb.txt" gives "ab.txt", and a name leaving nothing usable
    // ("/abs/path/", "..", blanks) falls back to document_12 from the number passed.
    const struct {
        const char* name;
        const char* offered;
    } cases[] = {
        {"Контракт.doc", "Контракт.doc"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Банк\\выписка.txt", "выписка.txt"},
        {"/abs/path/", "document_12"},
        {"..", "document_12"},
        {"dir/..", "document_12"},
        {"  ", "document_12"},
        {"a\x01\x1f"
         "b.txt",
         "ab.txt"},
        {"\n../x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BankFileBaseName(c.name, 12), c.offered);
    }

    // Saved through the list, the offered name is that base name.
    FromBankWorld f;
    // Even with the dialog cancelled, the offered name shows "../../outside.doc" reduced to
    // "outside.doc".
    f.addRow("EDKV33", "1", "../../outside.doc", "bytes");
    f.chosen = std::nullopt;
    EXPECT_EQ(ProcessCurFromBank(f.reg, f.services), CurFromBankOutcome::Cancelled);
    EXPECT_EQ(f.offered, std::vector<std::string>{"outside.doc"});
}

TEST(CurFromBank, StateColours) {
    const struct {
        const char* text;
        CurStateColour colour;
    } cases[] = {
        {"Импортирован", CurStateColour::Blue},
        {" Из архива ", CurStateColour::Blue},
        {"Плохой", CurStateColour::Red},
        {"Выгружен в файл", CurStateColour::Green},
        {"Обработан", CurStateColour::Default},
        {"Получен", CurStateColour::Default},
        {"Отказ от обработки", CurStateColour::Default},
        {"Плановая очистка", CurStateColour::Default},
    };
    for (const auto& c : cases) EXPECT_EQ(CurFromBankStateColourOf(c.text), c.colour) << c.text;
}

// The free-form documents' button: a cleared row is left alone; any other row is processed and
// its message shown whatever the result.
TEST(FreeDocsFromBank, ProcessingFollowsTheState) {
    // result only sets what the processor returns; states other than "7" are processed and their
    // message shown either way, while "7" never reaches the processor.
    const struct {
        const char* state;
        bool result;
        bool called;
    } cases[] = {{"1", true, true},
                 {"2", true, true},
                 {"3", false, true},
                 {"4", false, true},
                 {"7", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        TempDir dir;
        core::saveTemplateToFile("FREEDOCSFROMBANK", dir / "FREEDOCSFROMBANK.XML");
        data::Register reg(dir / "FREEDOCSFROMBANK.XML");
        reg.open();
        ScriptedPrompt prompt;
        std::vector<std::int64_t> calls;
        const FreeDocFromBankProcessor process = [&](std::int64_t n, std::string& msg) {
            calls.push_back(n);
            msg = c.result ? "Обработано" : "Отказ";
            return c.result;
        };
        // Before any row is appended, the empty register returns false without calling process.
        EXPECT_FALSE(ProcessFreeDocsFromBankRow(reg, prompt, process)) << "empty register";
        reg.append();
        reg.setInteger("NPPFOR", 9);
        reg.setText("SOOB1", c.state);
        reg.post();
        EXPECT_EQ(ProcessFreeDocsFromBankRow(reg, prompt, process), c.called);
        // The processor receives the row's NPPFOR, 9, exactly once.
        EXPECT_EQ(calls, c.called ? std::vector<std::int64_t>{9} : std::vector<std::int64_t>{});
        ASSERT_EQ(prompt.messages().size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(prompt.messages()[0].caption, "Внимание");
            EXPECT_EQ(prompt.messages()[0].text, c.result ? "Обработано" : "Отказ");
        }
    }
}

}  // namespace
}  // namespace lv::currency
