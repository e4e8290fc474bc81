/*
 * Runs NewCurDoc, EditCurDoc, CopyCurDoc and PrintCurDoc against a CurOpsWorld: a CurWorkspace
 * with the registers, a scripted dialog, fixture packet templates and a report sink, all wired
 * into one CurOperationsEnv. While shown, the dialog records what the operation handed it (mode,
 * setup, packet state, the working folder's contents) and then plays its script against the
 * packet. So each test can check both what reached the dialog and what reached CURFILES.XML
 * afterwards. The cases cover OK, cancel, thrown errors, chooser outcomes, the register size cap,
 * the ruble order number in SPRMAIN, the stored() callback, printing and the deal passports'
 * detail packets.
 */
#include "currency/control/cur_operations.h"

#include <gtest/gtest.h>

#include <map>

#include "currency/testing/cur_test_util.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"

namespace lv::currency {
namespace {

using testing::curPacketTemplate;
using testing::CurWorkspace;

namespace fs = std::filesystem;

// The packet templates of the kinds without detail packets, as far as the tests fill them.
std::string fixtureTemplate(std::string_view name) {
    // EDKV15 is the ruble payment order's packet. Its EDNo is what the operations copy into
    // SPRMAIN's NPP after OK.
    if (name == "EDKV15")
        return curPacketTemplate({"MaketType", "EDNo:i4", "EDDate:date", "NamePl", "InnPl",
                                  "AccountPl", "OkpoPl", "CurTip", "BankPl", "BicPl", "KppPl",
                                  "GorPl", "RegionPl", "CorrAccountPl", "VidOp", "VidPl", "Master1",
                                  "Master2"});
    // EDKV04 is the packet of the kind chosen by default (index 3); SumSell is the field the
    // scripts type a sum into.
    if (name == "EDKV04")
        return curPacketTemplate({"MaketType",    "EDNo:i4",     "EDDate:date",   "DatePost:date",
                                  "Name",         "Inn",         "OKPO",          "SumSell:r8",
                                  "AccSell",      "AccBuy",      "CurrencySell",  "CurrencyBuy",
                                  "Srok:date",    "NameBankBuy", "BikBankBuy",    "CorAccBankBuy",
                                  "DateIsp:date", "NameIsp",     "DateDeal:date", "ZachDate:date",
                                  "ZachKurs:r8",  "KursDiff:r8", "Master1",       "Master2"});
    // EDKV11 carries the three blobs Kontra, Contract and Permits, which a new passport fills from
    // detail templates before the transfer loads them into the dialog.
    if (name == "EDKV11")
        return curPacketTemplate({"MaketType", "EDNo:i4", "EDDate:date", "Name", "Inn", "Master1",
                                  "Master2", "Kontra:bin.hex", "Contract:bin.hex",
                                  "Permits:bin.hex"});
    // A detail template name gets one field made of the part after its first six characters plus
    // "Row"; for example EDKV11KONTRA gives KONTRARow.
    if (name.starts_with("EDKV11")) return curPacketTemplate({std::string(name.substr(6)) + "Row"});
    // Any other name throws the same text the program's own lookup uses, which is how index 0
    // (EDKV01) exercises a missing template.
    throw Error("Ошибка выгрузки макета " + std::string(name));
}

// A dialog that plays a script: what it does to the packet, and how it closes.
struct ScriptedCurDialog : CurDocDialog {
    // How exec ends: Ok returns true, Cancel returns false, Throw raises an Error as a failing
    // check inside a dialog would.
    enum class Close { Ok, Cancel, Throw };
    Close close = Close::Ok;
    std::function<void(data::Dataset&)> typeIn;
    // What it saw.
    int shown = 0;
    CurDialogSetup setup;
    data::DatasetState packetState = data::DatasetState::Inactive;
    std::vector<std::string> workFiles;  // the working folder while it was shown
    fs::path packetFile;                 // the file the packet dataset is open on
    fs::path workDir;
    std::map<std::string, std::unique_ptr<data::Register>> details;

    // It records first, then types in, then closes, so the recorded state and folder listing are
    // what the operation handed over, before the script changed anything.
    bool exec(data::Dataset& packet, const CurDocKind&, const CurDialogSetup& s) override {
        ++shown;
        setup = s;
        packetState = packet.state();
        // The operation's packet is a data::Register on the working file, so the cast is how the
        // test learns that file's path.
        packetFile = dynamic_cast<data::Register&>(packet).path();
        for (const auto& e : fs::directory_iterator(workDir))
            workFiles.push_back(e.path().filename().string());
        if (typeIn) typeIn(packet);
        // Thrown after typeIn, so the packet already holds changes that the operation must
        // discard.
        if (close == Close::Throw) throw Error("Поле 'Sum' не найдено");
        return close == Close::Ok;
    }
    // What the register held each time the operation said the document was stored.
    std::function<void()> onStored;
    int storedCalls = 0;
    // Counts the calls and then runs the test's hook, so a test can look at the register at the
    // moment the operation reports the store.
    void stored() override {
        ++storedCalls;
        if (onStored) onStored();
    }
};

struct CurOpsWorld {
    CurWorkspace w;
    TempDir work;     // the working files' folder
    TempDir program;  // the report templates
    ScriptedCurDialog dialog;
    std::optional<int> chosen = 3;  // "Заявка на продажу валюты"
    std::vector<CurPrintJob> printed;
    std::vector<std::string> printedNames;
    // env takes the workspace's datasets and prompt by reference. The members it uses are declared
    // before it, so they are built first.
    CurOperationsEnv env{w.curFiles,
                         w.sprMain,
                         w.curMain,
                         w.prompt,
                         w.mainIni,
                         program.path(),
                         testing::curYmd(2024, 3, 5)};

    CurOpsWorld() {
        // The dialog lists the same folder the operations write to, so it sees the working file
        // while shown, and workFolderEmpty later proves the file was removed.
        dialog.workDir = work.path();
        env.workDir = work.path();
        // The computer's date is set apart from the working date, so the tests can tell which one
        // DATFOR took.
        env.today = [] { return testing::curYmd(2024, 3, 7); };
        env.chooseKind = [this] { return chosen; };
        env.makeDialog = [this](const CurDocKind&) {
            // The fixture keeps the script; the operation gets a proxy it may free.
            struct Proxy : CurDocDialog {
                ScriptedCurDialog& d;
                explicit Proxy(ScriptedCurDialog& x) : d(x) {}
                bool exec(data::Dataset& p, const CurDocKind& k, const CurDialogSetup& s) override {
                    return d.exec(p, k, s);
                }
                void stored() override { d.stored(); }
                // Detail datasets come from the script's map. A name absent from it gives null,
                // which the operations turn into an Error.
                data::Dataset* detailDataset(std::string_view name) override {
                    const auto it = d.details.find(std::string(name));
                    return it == d.details.end() ? nullptr : it->second.get();
                }
            };
            return std::make_unique<Proxy>(dialog);
        };
        env.templateText = &fixtureTemplate;
        // The job and the packet's Name are copied at once, because the job's datasets are valid
        // only during the call.
        env.showReport = [this](const CurPrintJob& job) {
            printed.push_back(job);
            printedNames.push_back(job.packet->text("Name"));
        };
    }

    bool workFolderEmpty() const { return fs::is_empty(work.path()); }
    // The default of -1 marks a counter that was never written, as when the chooser is cancelled
    // before any number is drawn.
    int counter() const { return IniFile(w.mainIni).readInteger("Config", "CurFilesNo", -1); }
    // The stored packet of the current row.
    std::unique_ptr<data::Register> stored() {
        // Parses the current row's FILECONTEXT into a fresh register, separate from any working
        // file.
        auto p = std::make_unique<data::Register>();
        p->loadFromBytes(w.curFiles.text("FILECONTEXT"));
        return p;
    }
    // A document saved through the register, as the window makes it.
    void saveNew(const std::string& name) {
        dialog.close = ScriptedCurDialog::Close::Ok;
        // Fills Name with the given text and SumSell with a real, then closes with OK, so the row
        // can later be recognised by its Name.
        dialog.typeIn = [name](data::Dataset& p) {
            p.setText("Name", name);
            p.setValue("SumSell", data::Value::floating(1500.5));
        };
        ASSERT_TRUE(NewCurDoc(env));
    }
};

struct CurOpsFixture : ::testing::Test, CurOpsWorld {};

TEST_F(CurOpsFixture, NewDocumentSavedWithOk) {
    dialog.typeIn = [](data::Dataset& p) { p.setValue("SumSell", data::Value::floating(1500.5)); };
    ASSERT_TRUE(NewCurDoc(env));
    EXPECT_EQ(dialog.setup.mode, CurDocMode::New);
    // Index 3 is EDKV04, whose tab page is tsCurSell, and a new document's packet reaches the
    // dialog in insert state.
    EXPECT_EQ(dialog.setup.tabPage, "tsCurSell");
    EXPECT_EQ(dialog.packetState, data::DatasetState::Insert);
    // Exactly one working file exists while the dialog is shown, and it is gone once NewCurDoc
    // returns.
    ASSERT_EQ(dialog.workFiles.size(), 1u) << "one working file while the dialog is shown";
    EXPECT_TRUE(dialog.workFiles[0].starts_with("lv_"));
    EXPECT_TRUE(workFolderEmpty());

    // The file holds the row as the grid shows it.
    data::Register back(w.dir / "CURFILES.XML");
    back.open();
    ASSERT_EQ(back.recordCount(), 1);
    EXPECT_EQ(back.integer("NPPFOR"), 1);
    EXPECT_EQ(back.integer("NPACH"), 1);
    EXPECT_EQ(back.text("SOOB1"), "1");
    EXPECT_EQ(back.text("MAKET"), "EDKV04");
    EXPECT_EQ(back.text("NOTE"), "Заявка на продажу валюты");
    EXPECT_EQ(back.date("DATFOR"), testing::curYmd(2024, 3, 7))
        << "the computer's date, not the working date";
    // DATOT and POMETKA are not set when the row is made, so they stay null.
    EXPECT_TRUE(back.isNull("DATOT"));
    EXPECT_TRUE(back.isNull("POMETKA"));
    data::Register packet;
    packet.loadFromBytes(back.text("FILECONTEXT"));
    EXPECT_EQ(packet.recordCount(), 1);
    EXPECT_EQ(packet.text("MaketType"), "EDKV04");
    // Name comes from the prefill, EDDate from the working date, and SumSell from the script; all
    // three survive the round trip through FILECONTEXT.
    EXPECT_EQ(packet.text("Name"), "Общество \"Лютик\"");
    EXPECT_EQ(packet.date("EDDate"), testing::curYmd(2024, 3, 5));
    EXPECT_EQ(packet.text("SumSell"), "1500.5");
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(w.prompt.problems(), "");
}

TEST_F(CurOpsFixture, NewDocumentNotSavedLeavesNoRowAndNoFileButUsesTheNumber) {
    // Cancel and a thrown error both show the dialog once and use number 1. A cancelled chooser
    // stops before any number is drawn, so the counter is never written (-1). OK without an item
    // draws number 1 first and only then finds no kind for index -1.
    const struct {
        const char* what;
        ScriptedCurDialog::Close close;
        std::optional<int> chosen;
        int shown;
        int counter;
        std::size_t messages;
    } cases[] = {
        {"cancel", ScriptedCurDialog::Close::Cancel, 3, 1, 1, 0},
        {"exception", ScriptedCurDialog::Close::Throw, 3, 1, 1, 1},
        {"chooser cancelled", ScriptedCurDialog::Close::Ok, std::nullopt, 0, -1, 0},
        {"chooser OK without an item", ScriptedCurDialog::Close::Ok, -1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CurOpsWorld f;
        f.dialog.close = c.close;
        f.chosen = c.chosen;
        EXPECT_FALSE(NewCurDoc(f.env));
        EXPECT_EQ(f.dialog.shown, c.shown);
        EXPECT_TRUE(f.w.curFiles.isEmpty());
        // The register file still holds the bare template: the pending insert was cancelled and
        // never written.
        EXPECT_EQ(readFile(f.w.dir / "CURFILES.XML"), std::string(*core::findTemplate("CURFILES")));
        EXPECT_TRUE(f.workFolderEmpty());
        EXPECT_EQ(f.counter(), c.counter);
        ASSERT_EQ(f.w.prompt.messages().size(), c.messages);
        if (c.messages) {
            // The thrown Error's text is shown unchanged.
            EXPECT_EQ(f.w.prompt.messages()[0].text, "Поле 'Sum' не найдено");
        }
    }
}

// Without a folder given, the working file is made in the process's private folder, under a
// name nobody can guess, and is gone afterwards.
TEST_F(CurOpsFixture, TheWorkingFileIsPrivateAndUnpredictable) {
    // With workDir cleared the working file goes to privateTempDir, so the dialog's listing is
    // pointed there too.
    env.workDir.clear();
    dialog.workDir = privateTempDir();
    ASSERT_TRUE(NewCurDoc(env));
    const fs::path first = dialog.packetFile;
    EXPECT_EQ(first.parent_path(), privateTempDir());
    // The private folder is readable, writable and searchable by its owner only.
    EXPECT_EQ(fs::status(privateTempDir()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(first));
    ASSERT_TRUE(NewCurDoc(env));
    // The second run gets a different file name, and that file is also removed afterwards.
    EXPECT_NE(dialog.packetFile, first);
    EXPECT_FALSE(fs::exists(dialog.packetFile));
    // Not the first free name of a counter ("lv_0000.xml"), which another user could take first.
    EXPECT_NE(first.filename(), "lv_0000.xml");
}

TEST_F(CurOpsFixture, AMissingPacketTemplateIsShownAndLeavesNothing) {
    chosen = 0;  // EDKV01: no fixture template
    EXPECT_FALSE(NewCurDoc(env));
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    // The template is fetched after the dialog is made but before it is shown. The error therefore
    // stops the operation with no dialog shown, and the pending row is cancelled.
    EXPECT_EQ(w.prompt.messages()[0].text, "Ошибка выгрузки макета EDKV01");
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_TRUE(w.curFiles.isEmpty());
    EXPECT_TRUE(workFolderEmpty());
}

TEST_F(CurOpsFixture, EditChangesTheRowOnlyOnOkAndOnlyInStateOne) {
    // Saves one document first; its FILECONTEXT is the baseline that a cancelled or failed edit
    // must leave untouched.
    saveNew("Первое");
    const std::string before = w.curFiles.text("FILECONTEXT");

    dialog.close = ScriptedCurDialog::Close::Cancel;
    dialog.typeIn = [](data::Dataset& p) { p.setText("Name", "Отменено"); };
    EXPECT_FALSE(EditCurDoc(env));
    EXPECT_EQ(w.curFiles.text("FILECONTEXT"), before);
    EXPECT_TRUE(workFolderEmpty());

    // A thrown error must also leave the row out of edit state, or the next operation would find
    // it still pending.
    dialog.close = ScriptedCurDialog::Close::Throw;
    EXPECT_FALSE(EditCurDoc(env));
    EXPECT_EQ(w.curFiles.text("FILECONTEXT"), before);
    EXPECT_FALSE(w.curFiles.isEditing());
    EXPECT_TRUE(workFolderEmpty());

    dialog.close = ScriptedCurDialog::Close::Ok;
    dialog.typeIn = [](data::Dataset& p) { p.setText("Name", "Второе"); };
    EXPECT_TRUE(EditCurDoc(env));
    EXPECT_EQ(dialog.setup.mode, CurDocMode::Edit);
    // An edit hands the dialog the stored packet in edit state, not a new row in insert state.
    EXPECT_EQ(dialog.packetState, data::DatasetState::Edit);
    EXPECT_EQ(stored()->text("Name"), "Второе");
    // The sum typed in at the first save is still there: an edit starts from the stored packet,
    // not from the template.
    EXPECT_EQ(stored()->text("SumSell"), "1500.5");
    EXPECT_EQ(w.curFiles.recordCount(), 1);
    EXPECT_TRUE(workFolderEmpty());
    EXPECT_EQ(counter(), 1) << "editing draws no number";

    // A sent document is not edited: the dialog does not even open.
    for (const char* state : {"2", "3", "4"}) {
        // The state is changed straight through the dataset to make the row look sent.
        w.curFiles.edit();
        w.curFiles.setText("SOOB1", state);
        w.curFiles.post();
        const int shown = dialog.shown;
        EXPECT_FALSE(EditCurDoc(env)) << state;
        EXPECT_EQ(dialog.shown, shown) << state;
    }
}

TEST_F(CurOpsFixture, CopyMakesANewRowInStateOneWithTheBanksFieldsCleared) {
    saveNew("Оригинал");
    // The bank has answered: the document is processed and carries the bank's fields.
    {
        // Stands in for the bank's answer: the packet gets EDNo, DatePost and ZachKurs, and the
        // row moves to state 3 with DATOT set.
        const auto p = stored();
        p->edit();
        p->setInteger("EDNo", 17);
        p->setDate("DatePost", testing::curYmd(2024, 3, 6));
        p->setValue("ZachKurs", data::Value::floating(92.5));
        p->post();
        w.curFiles.edit();
        w.curFiles.setText("FILECONTEXT", p->toBytes());
        w.curFiles.setText("SOOB1", "3");
        w.curFiles.setDate("DATOT", testing::curYmd(2024, 3, 6));
        w.curFiles.setText("KODOTK", "");
        w.curFiles.post();
    }
    EXPECT_TRUE(CopyCurDoc(env));
    EXPECT_EQ(dialog.setup.mode, CurDocMode::Copy);
    EXPECT_TRUE(workFolderEmpty());
    ASSERT_EQ(w.curFiles.recordCount(), 2);
    ASSERT_TRUE(w.locate(2));
    EXPECT_EQ(w.curFiles.text("SOOB1"), "1");
    // The copy draws the next counter number, 2, and starts again in state 1 with DATOT and
    // POMETKA null.
    EXPECT_EQ(w.curFiles.integer("NPACH"), 2);
    EXPECT_EQ(w.curFiles.text("NOTE"), "Заявка на продажу валюты");
    EXPECT_EQ(w.curFiles.text("MAKET"), "EDKV04");
    EXPECT_TRUE(w.curFiles.isNull("DATOT"));
    EXPECT_TRUE(w.curFiles.isNull("POMETKA"));
    const auto copy = stored();
    // The copy clears the bank's fields EDNo, DatePost and ZachKurs but carries over the client's
    // Name and SumSell.
    EXPECT_EQ(copy->text("EDNo"), "");
    EXPECT_EQ(copy->text("DatePost"), "");
    EXPECT_EQ(copy->text("ZachKurs"), "");
    EXPECT_EQ(copy->text("Name"), "Оригинал");
    EXPECT_EQ(copy->text("SumSell"), "1500.5");

    // Cancelled: nothing added, the number used.
    dialog.close = ScriptedCurDialog::Close::Cancel;
    EXPECT_FALSE(CopyCurDoc(env));
    EXPECT_EQ(w.curFiles.recordCount(), 2);
    // Counter 3: 1 for the original, 2 for the saved copy and 3 for the cancelled one.
    EXPECT_EQ(counter(), 3);
    EXPECT_TRUE(workFolderEmpty());

    // An attached file is not copied.
    w.addRow(50, "1", "", "EDKV31", "bytes");
    ASSERT_TRUE(w.locate(50));
    const int shown = dialog.shown;
    EXPECT_FALSE(CopyCurDoc(env));
    EXPECT_EQ(dialog.shown, shown);
    EXPECT_EQ(counter(), 3);
}

// New, edit and copy refuse a document that would make the register too large to open again:
// the message says so, no row is added or changed, the file keeps its bytes, no working file
// stays behind.
TEST_F(CurOpsFixture, ADocumentThatWouldOverfillTheRegisterIsRefused) {
    saveNew("Первый");
    const std::string before = readFile(w.dir / "CURFILES.XML");
    const std::string stored = w.curFiles.text("FILECONTEXT");
    // Caps the register file at 100 bytes above its current size.
    data::ScopedRegisterFileLimit limit(before.size() + 100);
    const struct {
        const char* what;
        bool (*operation)(CurOperationsEnv&);
    } cases[] = {{"new", &NewCurDoc}, {"edit", &EditCurDoc}, {"copy", &CopyCurDoc}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog.close = ScriptedCurDialog::Close::Ok;
        // A 200-character Name makes the stored packet, and so the register file, grow past the
        // cap.
        dialog.typeIn = [](data::Dataset& p) { p.setText("Name", std::string(200, 'N')); };
        // Each case starts on the first row; edit and copy work on it, and new adds beside it.
        ASSERT_TRUE(w.locate(1));
        const std::size_t shown = w.prompt.messages().size();
        EXPECT_FALSE(c.operation(env));
        ASSERT_EQ(w.prompt.messages().size(), shown + 1);
        EXPECT_NE(w.prompt.messages().back().text.find("стал бы больше"), std::string::npos)
            << w.prompt.messages().back().text;
        // After the refusal the register is in browse state with one row, the stored packet is
        // unchanged and the file keeps its bytes, because the pending insert or edit was
        // cancelled.
        EXPECT_EQ(w.curFiles.state(), data::DatasetState::Browse);
        EXPECT_EQ(w.curFiles.recordCount(), 1);
        ASSERT_TRUE(w.locate(1));
        EXPECT_EQ(w.curFiles.text("FILECONTEXT"), stored);
        EXPECT_EQ(readFile(w.dir / "CURFILES.XML"), before);
        EXPECT_TRUE(workFolderEmpty());
    }
}

TEST_F(CurOpsFixture, ARubleOrderSetsTheLastOrderNumberToItsOwnEvenWhenLowered) {
    // Index 13 is the ruble payment order, kind 15, whose saved EDNo becomes SPRMAIN's NPP.
    chosen = 13;
    dialog.typeIn = [](data::Dataset& p) { p.setInteger("EDNo", 7); };  // lowered from 41
    ASSERT_TRUE(NewCurDoc(env));
    EXPECT_EQ(dialog.setup.details.caption, kCurRubPlatNewCaption);
    // A new order's number box proposes 42.
    EXPECT_EQ(dialog.setup.details.numberBox, 42);
    EXPECT_EQ(w.sprMain.integer("NPP"), 7) << "the counter follows the lowered number";

    dialog.typeIn = [](data::Dataset& p) { p.setInteger("EDNo", 45); };
    // Editing puts the order's own EDNo (7) into the number box; after OK the newly typed 45
    // becomes NPP.
    ASSERT_TRUE(EditCurDoc(env));
    EXPECT_EQ(dialog.setup.details.numberBox, 7) << "the edited order shows its own number";
    EXPECT_EQ(w.sprMain.integer("NPP"), 45);
}

TEST_F(CurOpsFixture, TheDialogHearsOfTheStoreOnlyOnceTheRowIsInTheRegister) {
    chosen = 13;
    std::vector<int> rowsWhenStored;
    // The hook records the row count and checks that the row is no longer being edited, so
    // stored() must come after the row is posted.
    dialog.onStored = [&] {
        rowsWhenStored.push_back(w.curFiles.recordCount());
        EXPECT_FALSE(w.curFiles.isEditing());
    };
    dialog.close = ScriptedCurDialog::Close::Cancel;
    EXPECT_FALSE(NewCurDoc(env));
    dialog.close = ScriptedCurDialog::Close::Throw;
    EXPECT_FALSE(NewCurDoc(env));
    // Neither a cancel nor a thrown error leads to a stored() call.
    EXPECT_EQ(dialog.storedCalls, 0);

    dialog.close = ScriptedCurDialog::Close::Ok;
    ASSERT_TRUE(NewCurDoc(env));
    // On OK stored() is called once, and by then the register already holds the new row.
    EXPECT_EQ(rowsWhenStored, std::vector<int>{1});
}

TEST_F(CurOpsFixture, PrintNeedsItsTemplateAndShowsTheStoredPacket) {
    saveNew("Печать");
    // The template is missing: the message, and nothing printed.
    EXPECT_FALSE(PrintCurDoc(env));
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text, "Не найден отчет Заявка на продажу валюты.frf");
    EXPECT_EQ(w.prompt.messages()[0].caption, "Ошибка");
    EXPECT_TRUE(printed.empty());

    // The report file is found whatever the letter case of its name, so this ".FRF" file answers
    // the ".frf" template.
    writeFileAtomic(program / "заявка на продажу валюты.FRF", "x");  // any letter case
    // Printing works in every state.
    w.curFiles.edit();
    w.curFiles.setText("SOOB1", "3");
    w.curFiles.post();
    EXPECT_TRUE(PrintCurDoc(env));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].reportTemplate.filename(), "заявка на продажу валюты.FRF");
    // The job carries the row's kind: EDKV04 is kind 4.
    EXPECT_EQ(printed[0].kind->number, 4);
    EXPECT_EQ(printedNames[0], "Печать");
    EXPECT_TRUE(workFolderEmpty());

    // Attached files print nothing, silently; a code that is no number is an error.
    w.addRow(50, "1", "", "EDKV31", "bytes");
    ASSERT_TRUE(w.locate(50));
    EXPECT_FALSE(PrintCurDoc(env));
    w.addRow(51, "1", "", "EDKVxx", "bytes");
    ASSERT_TRUE(w.locate(51));
    EXPECT_FALSE(PrintCurDoc(env));
    EXPECT_EQ(w.prompt.messages().size(), 2u);
    EXPECT_EQ(printed.size(), 1u);
}

// The deal passports carry detail packets in blobs: they reach the dialog's detail datasets
// before it is shown and come back into the blobs on OK, through the one transfer call.
TEST_F(CurOpsFixture, DealPassportsMoveTheirDetailPacketsThroughTheTransfer) {
    chosen = 10;  // EDKV11
    // The transfer is unset, and EDKV11 has detail packets, so the operation throws before the
    // dialog is shown and leaves no row or file.
    EXPECT_FALSE(NewCurDoc(env)) << "without the transfer connected";
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_NE(w.prompt.messages()[0].text.find("не подключены"), std::string::npos);
    EXPECT_TRUE(w.curFiles.isEmpty());
    EXPECT_TRUE(workFolderEmpty());

    for (const char* name : {"dContragent", "dContract", "dPermits"})
        dialog.details[name] = std::make_unique<data::Register>();
    std::vector<std::string> calls;
    // A fake transfer that logs each call and moves the blob's XML into or out of the detail
    // register.
    env.transferDetail = [&calls](data::Dataset& detail, data::Dataset& packet,
                                  std::string_view blob, bool toDataSet) {
        auto& r = dynamic_cast<data::Register&>(detail);
        calls.push_back(std::string(blob) + (toDataSet ? " in" : " out"));
        if (toDataSet) {
            r.loadFromBytes(packet.text(blob));
        } else {
            packet.setText(blob, r.toBytes());
            r.close();
        }
    };
    // The dialog adds one row to dContragent only, so Permits must come back empty.
    dialog.typeIn = [this](data::Dataset&) {
        auto& kontra = *dialog.details["dContragent"];
        kontra.append();
        kontra.setText("KONTRARow", "Контрагент");
        kontra.post();
    };
    ASSERT_TRUE(NewCurDoc(env));
    // All three details go in before the dialog is shown and come out after OK, in the kind's
    // order.
    EXPECT_EQ(calls, (std::vector<std::string>{"Kontra in", "Contract in", "Permits in",
                                               "Kontra out", "Contract out", "Permits out"}));
    data::Register kontra;
    kontra.loadFromBytes(stored()->text("Kontra"));
    EXPECT_EQ(kontra.text("KONTRARow"), "Контрагент");
    data::Register permits;
    permits.loadFromBytes(stored()->text("Permits"));
    EXPECT_TRUE(permits.isEmpty());

    // Printing loads them for the report by the dialog's names, without a dialog.
    writeFileAtomic(program / "Паспорт сделки по контракту.frf", "x");
    calls.clear();
    // Printing needs neither the dialog factory nor the transfer: it loads the details itself from
    // the stored blobs.
    env.makeDialog = nullptr;
    env.transferDetail = nullptr;
    env.showReport = [this](const CurPrintJob& job) {
        EXPECT_EQ(job.details.size(), 3u);
        EXPECT_EQ(job.details.at("dContragent")->text("KONTRARow"), "Контрагент");
        EXPECT_TRUE(job.details.at("dPermits")->isEmpty());
        printed.push_back(job);
    };
    EXPECT_TRUE(PrintCurDoc(env));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(printed.size(), 1u);

    // A packet whose detail blobs were never filled prints its tables empty.
    data::Register bare;
    // A passport packet whose blobs are left empty, stored in state 2.
    bare.loadFromBytes(fixtureTemplate("EDKV11"));
    bare.append();
    bare.setText("Name", "Без деталей");
    bare.post();
    w.addRow(60, "2", "", "EDKV11", bare.toBytes());
    ASSERT_TRUE(w.locate(60));
    env.showReport = [this](const CurPrintJob& job) {
        EXPECT_EQ(job.packet->text("Name"), "Без деталей");
        for (const char* name : {"dContragent", "dContract", "dPermits"}) {
            // Each empty blob is replaced by its detail template, so every table the report asks
            // for exists, is open and has no rows.
            EXPECT_TRUE(job.details.at(name)->isOpen()) << name;
            EXPECT_TRUE(job.details.at(name)->isEmpty()) << name;
        }
        printed.push_back(job);
    };
    EXPECT_TRUE(PrintCurDoc(env));
    EXPECT_EQ(printed.size(), 2u);
    // Still the one message from the first part: none of the prints showed an error.
    EXPECT_EQ(w.prompt.messages().size(), 1u);
}

// A deal passport with the program's own templates and the packet layer's transfer: the saved
// row carries the three detail packets in its blobs, an edit reopens them as they were saved,
// and a copy keeps them.
TEST_F(CurOpsFixture, ADealPassportKeepsItsDetailPacketsThroughNewEditAndCopy) {
    // Uses the program's own templates and the packet layer's transferDetailPacket instead of the
    // fixtures.
    env.templateText = {};
    env.transferDetail = [](data::Dataset& detail, data::Dataset& packet, std::string_view blob,
                            bool toDataSet) {
        data::transferDetailPacket(dynamic_cast<data::Register&>(detail), packet, blob, toDataSet);
    };
    const std::vector<std::pair<std::string, std::string>> detailBlobs = {
        {"dContragent", "Kontra"}, {"dContract", "Contract"}, {"dPermits", "Permits"}};
    for (const auto& [name, blob] : detailBlobs)
        dialog.details[name] = std::make_unique<data::Register>(fs::path{}, name);
    // The rows of each detail as the dialog found them when shown.
    std::vector<int> seen;
    // Records each detail's row count as the dialog finds it, or -1 when the dataset is not open.
    const auto look = [&] {
        seen.clear();
        for (const auto& [name, blob] : detailBlobs) {
            data::Register& d = *dialog.details[name];
            seen.push_back(d.isOpen() ? d.recordCount() : -1);
        }
    };
    const auto detailOf = [this](std::string_view blob) {
        auto d = std::make_unique<data::Register>();
        d->loadFromBytes(stored()->text(blob));
        return d;
    };

    chosen = 10;  // EDKV11
    dialog.typeIn = [&](data::Dataset& p) {
        look();
        p.setText("Name", "ООО \"Лютик\"");
        data::Register& kontra = *dialog.details["dContragent"];
        kontra.append();
        kontra.setText("Name", "Globex Ltd");
        kontra.setText("Country", "Соединенные Штаты");
        kontra.setInteger("KodCountry", 840);
        kontra.post();
        data::Register& contract = *dialog.details["dContract"];
        contract.append();
        contract.setText("No", "К-17/2024");
        contract.setDate("Date", testing::curYmd(2024, 2, 29));
        contract.setInteger("KodCur", 840);
        contract.post();
    };
    ASSERT_TRUE(NewCurDoc(env)) << w.prompt.problems();
    // A new passport starts from the detail templates, so every detail has zero rows.
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0})) << "a new passport starts from empty details";
    const std::int64_t number = w.curFiles.integer("NPPFOR");
    EXPECT_EQ(w.curFiles.text("MAKET"), "EDKV11");
    EXPECT_EQ(stored()->text("Name"), "ООО \"Лютик\"");
    {
        const auto kontra = detailOf("Kontra");
        ASSERT_EQ(kontra->recordCount(), 1);
        EXPECT_EQ(kontra->text("Name"), "Globex Ltd");
        EXPECT_EQ(kontra->text("Country"), "Соединенные Штаты");
        EXPECT_EQ(kontra->integer("KodCountry"), 840);
        const auto contract = detailOf("Contract");
        ASSERT_EQ(contract->recordCount(), 1);
        EXPECT_EQ(contract->date("Date"), testing::curYmd(2024, 2, 29));
        // An empty detail still carries its fields, so that the next opening finds them.
        const auto permits = detailOf("Permits");
        EXPECT_TRUE(permits->isEmpty());
        EXPECT_TRUE(permits->hasField("KodCountry"));
    }
    // After OK the transfer out has closed every detail dataset again.
    for (const auto& [name, blob] : detailBlobs) EXPECT_FALSE(dialog.details[name]->isOpen());

    // The edit sees what was saved and changes it.
    dialog.typeIn = [&](data::Dataset&) {
        look();
        data::Register& contract = *dialog.details["dContract"];
        contract.first();
        contract.edit();
        contract.setText("No", "К-18/2024");
        data::Register& permits = *dialog.details["dPermits"];
        permits.append();
        permits.setInteger("No", 5);
        permits.post();
    };
    // Goes back to the saved passport's row by the number it was given.
    ASSERT_TRUE(w.locate(static_cast<int>(number)));
    ASSERT_TRUE(EditCurDoc(env)) << w.prompt.problems();
    // The edit finds the saved rows: one contragent, one contract, no permits.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(detailOf("Contract")->text("No"), "К-18/2024") << "a pending edit is posted";
    EXPECT_EQ(detailOf("Permits")->integer("No"), 5);
    EXPECT_EQ(detailOf("Kontra")->text("Name"), "Globex Ltd");

    // A copy keeps all three.
    dialog.typeIn = [&](data::Dataset&) { look(); };
    ASSERT_TRUE(CopyCurDoc(env)) << w.prompt.problems();
    // The copy sees all three details with the permit added by the edit, and gets a number of its
    // own.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1}));
    EXPECT_NE(w.curFiles.integer("NPPFOR"), number);
    EXPECT_EQ(w.curFiles.recordCount(), 2);
    EXPECT_EQ(detailOf("Kontra")->text("Country"), "Соединенные Штаты");
    EXPECT_EQ(detailOf("Contract")->text("No"), "К-18/2024");
    EXPECT_EQ(detailOf("Permits")->integer("No"), 5);
    EXPECT_TRUE(workFolderEmpty());
    EXPECT_EQ(w.prompt.problems(), "");
}

}  // namespace
}  // namespace lv::currency
