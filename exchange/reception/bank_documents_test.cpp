// Documents from the bank whose transport header (not signed) says one thing and whose signed
// body says another: each is refused before anything is stored, and every file of Bases/ keeps
// its bytes. The good forms beside them are applied.

#include "exchange/reception/bank_documents.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "core/startup/workspace_test_util.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_schemas.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/packets/transport_file.h"
#include "exchange/testing/bank_simulator.h"
#include "exchange/testing/reception_fixture.h"
#include "platform/base/fileio.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class BankDocuments : public ::testing::Test {
  protected:
    BankDocuments() : dm(prompt) {
        dm.AssignTablePaths(ws.layout);
        core::createMissingTables(ws.layout, 0);
        otkaz = ws.layout.basesDir / "OTKAZ.DBF";
        // OTKAZ is rewritten with one known row and the data module is pointed at it, so tests can
        // compare its rows and bytes after a table document has or has not replaced it.
        writeTable(otkaz, core::TableId::Otkaz, {{"KODOTK", "123"}, {"REASON1", "Счёт закрыт"}});
        dm.DOtkaz.setPath(otkaz.string());
    }

    // A table of the given layout at 'path' with one row of the given texts.
    static void writeTable(const fs::path& path, core::TableId id,
                           const std::vector<std::pair<std::string, std::string>>& row) {
        // Takes the field definitions the program itself uses for the table id, so the row is
        // written in exactly the layout a "SPRAV" body must match.
        writeTable(path, core::fieldDefinitions(id), row);
    }
    static void writeTable(const fs::path& path, const std::vector<std::string>& definitions,
                           const std::vector<std::pair<std::string, std::string>>& row) {
        // Each definition is "NAME;TYPE;WIDTH;DECIMALS", for example "KOD;C;2;0"; the table is
        // created first and then opened for one append and post.
        xbase::DbfTable::create(path.string(), definitions);
        xbase::DbfTable t(path.string());
        data::OpenForScope open(t);
        t.append();
        for (const auto& [field, text] : row) t.setText(field, text);
        t.post();
    }

    // A free-form document from the bank: the header says 'maket' and 'fileName', the signed
    // body is 'body'.
    fs::path freeDoc(const std::string& maket, const std::string& fileName, const std::string& body,
                     int number = 1) {
        // The document number also forms the file name, for example number 3 gives "004203.k83",
        // so each case of a loop is a separate file and a separate NPPFOR.
        const fs::path target = scratch / ("00420" + std::to_string(number) + ".k83");
        testing::writeBankFile(target, body, maket, fileName, std::to_string(number));
        return target;
    }

    bool receive(const fs::path& file, std::string& msg) {
        FreeDocServices services(ws.layout, prompt);
        // A fixed day keeps the stored rows independent of the day the test runs.
        services.today = [] { return *Date::fromYmd(2026, 12, 13); };
        return ReceiveFreeDocs(dm.dFreeDocsFromBank, clientReceives(), file, services, msg);
    }

    // Every file of the bases folder (tables, indexes, registers) with its bytes.
    std::map<std::string, std::string> bases() {
        // A snapshot of name to bytes; tests take it before refused documents and compare after
        // each one, so any write, even of an index or register file, shows up.
        return core::testing::fileContents(ws.layout.basesDir);
    }

    std::vector<std::string> rowsOf(const fs::path& table, const std::string& field) {
        std::vector<std::string> out;
        xbase::DbfTable t(table.string());
        // Opened read-only so that reading rows back cannot itself change the table being checked.
        t.setReadOnly(true);
        data::OpenForScope open(t);
        for (t.first(); !t.eof(); t.next()) out.push_back(t.text(field));
        return out;
    }

    ProgramFolder program;
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    // Declared after prompt, which it takes by reference in the constructor, so prompt is already
    // built when dm is.
    core::TDM dm;
    TempDir scratch;
    fs::path otkaz;
};

TEST_F(BankDocuments, ATableFromTheBankMustBeTheTableItReplaces) {
    // Bodies of other layouts, made beside the workspace.
    const auto tableBytes = [&](const std::vector<std::string>& definitions) {
        // Every body is written to the same scratch file, so its bytes are read at once, before
        // the next layout overwrites it.
        const fs::path p = scratch / "layout.dbf";
        writeTable(p, definitions, {{"KOD", "01"}});
        return readFile(p);
    };
    // Per the expected message, SPRKLASS has KOD as C(20) where SPRSTAT has C(2), so only a width
    // differs.
    const std::string sprKlassLayout = tableBytes(core::fieldDefinitions(core::TableId::SprKlass));
    const std::string renamedField = tableBytes({"KOD;C;2;0", "NAME;C;120;0"});
    const std::string extraField = tableBytes({"KOD;C;2;0", "TEXT;C;120;0", "NOTE;C;10;0"});
    const std::string good = tableBytes(core::fieldDefinitions(core::TableId::SprStat));
    // Dropping the last 60 bytes keeps a valid header whose record count promises more than the
    // file holds, so the body opens but not every record is readable.
    std::string truncated = good.substr(0, good.size() - 60);
    // Same names and widths as SPRSTAT, only KOD is numeric, so the type check alone must refuse
    // it.
    std::string numericKod = tableBytes({"KOD;N;2;0", "TEXT;C;120;0"});

    struct Case {
        const char* what;
        std::string fileName, body, message;
    };
    const Case cases[] = {
        {"a letter relabelled as a table", "OTKAZ.DBF", "Уважаемый клиент!",
         "Присланная банком таблица OTKAZ.DBF не принята: "},
        {"another table's widths", "SprStat.dbf", sprKlassLayout,
         "Присланная банком таблица SprStat.dbf не принята: поле 1: KOD C(20) вместо KOD C(2)"},
        {"a field of another name", "SPRSTAT.DBF", renamedField,
         "Присланная банком таблица SPRSTAT.DBF не принята: поле 2: NAME C(120) вместо TEXT "
         "C(120)"},
        {"a field too many", "SPRSTAT.DBF", extraField,
         "Присланная банком таблица SPRSTAT.DBF не принята: лишнее поле NOTE C(10)"},
        {"another type", "SPRSTAT.DBF", numericKod,
         "Присланная банком таблица SPRSTAT.DBF не принята: поле 1: KOD N(2) вместо KOD C(2)"},
        {"records cut off", "SPRSTAT.DBF", truncated,
         "Присланная банком таблица SPRSTAT.DBF не принята: "},
        {"a folder in the name", "../Bases/SPRSTAT.DBF", good,
         "Недопустимое имя файла в документе из банка - ../Bases/SPRSTAT.DBF"},
        {"a table of documents", "DOK.DBF", good,
         "Таблица DOK.DBF не может быть заменена по документу из банка"},
        {"a table the program does not know", "SPRAVKA.DBF", good,
         "Таблица SPRAVKA.DBF не может быть заменена по документу из банка"},
    };
    const auto before = bases();
    // Counted up so every case becomes its own document number rather than replacing an earlier
    // row.
    int number = 0;
    for (const Case& c : cases) {
        std::string msg;
        EXPECT_FALSE(receive(freeDoc("SPRAV", c.fileName, c.body, ++number), msg)) << c.what;
        // Only the prefix is compared: cases whose message ends in ": " accept whatever detail
        // follows, and a shorter message makes the comparison fail.
        EXPECT_EQ(msg.substr(0, c.message.size()), c.message) << c.what << ": " << msg;
        // The snapshot stays the one taken before the loop, so a change left by any earlier case
        // fails every later case too.
        EXPECT_TRUE(bases() == before) << c.what << ": Bases/ changed";
    }
    // Refusals are reported through Msg alone: the user is asked nothing and shown nothing.
    EXPECT_EQ(prompt.problems(), "");
    EXPECT_TRUE(prompt.messages().empty());
}

TEST_F(BankDocuments, AGoodTableReplacesOursWithItsIndexBuiltAgain) {
    const fs::path sprStat = *findExisting(ws.layout.basesDir, "SPRSTAT.DBF");
    const fs::path body = scratch / "SPRSTAT.DBF";
    // The body has the SPRSTAT layout with two rows; the second is appended below so that
    // replacing the table must carry more than one record.
    writeTable(body, core::TableId::SprStat, {{"KOD", "01"}, {"TEXT", "Налогоплательщик"}});
    {
        xbase::DbfTable t(body.string());
        data::OpenForScope open(t);
        t.append();
        t.setText("KOD", "02");
        t.setText("TEXT", "Налоговый агент");
        t.post();
    }
    const fs::path newOtkaz = scratch / "OTKAZ.DBF";
    writeTable(newOtkaz, core::TableId::Otkaz, {{"KODOTK", "321"}, {"REASON1", "Нет средств"}});

    std::string msg;
    // The header names the table in lower case; it still replaces SPRSTAT.DBF, since the
    // allow-list ignores letter case.
    EXPECT_TRUE(receive(freeDoc("SPRAV", "sprstat.dbf", readFile(body), 1), msg)) << msg;
    EXPECT_EQ(msg, "Обработано изменение таблицы данных - sprstat.dbf\n[Примечание]");
    // The kind "sprav" is also given in lower case and is still taken as a table document.
    EXPECT_TRUE(receive(freeDoc("sprav", "OTKAZ.DBF", readFile(newOtkaz), 2), msg)) << msg;

    EXPECT_EQ(rowsOf(sprStat, "TEXT"),
              (std::vector<std::string>{"Налогоплательщик", "Налоговый агент"}));
    // The index beside SPRSTAT must agree with the two new records, which holds only if it was
    // built again after the replacement.
    EXPECT_EQ(core::testing::indexProblems(sprStat), "");
    EXPECT_EQ(rowsOf(otkaz, "KODOTK"), std::vector<std::string>{"321"});
    // The files keep their names: no second table of another letter case beside them.
    EXPECT_FALSE(fs::exists(ws.layout.basesDir / "sprstat.dbf"));
    std::map<std::int64_t, std::string> states;
    data::OpenForScope open(dm.dFreeDocsFromBank);
    for (dm.dFreeDocsFromBank.first(); !dm.dFreeDocsFromBank.eof(); dm.dFreeDocsFromBank.next()) {
        states[dm.dFreeDocsFromBank.integer("NPPFOR")] = dm.dFreeDocsFromBank.text("SOOB1");
    }
    // Both documents end with SOOB1 "2", the state for a table replaced; the key is each
    // document's NPPFOR, 1 and 2.
    EXPECT_EQ(states, (std::map<std::int64_t, std::string>{{1, "2"}, {2, "2"}}));
}

// A table the bank wrote with another program: Debian's python3-dbf writes OTKAZ with our
// layout, the longest values its fields hold and a blank at the end of one; it is taken as it is.
TEST_F(BankDocuments, ATableWrittenByAnotherProgramIsTaken) {
    // Builds python-dbf's field spec from our definitions, declaring every field as character with
    // our width, for example "KOD;C;2;0" becomes "KOD C(2)", joined with "; ".
    std::string fields;
    for (const std::string& definition : core::fieldDefinitions(core::TableId::Otkaz)) {
        const auto fragments = split(definition, ';');
        if (!fields.empty()) fields += "; ";
        fields += std::string(fragments[0]) + " C(" + std::string(fragments[2]) + ")";
    }
    std::string longest;
    // Sixty Cyrillic letters, one byte each in cp866; they come back below equal to this string,
    // so the codepage is read correctly.
    for (int i = 0; i < 60; ++i) longest += "Ж";
    const fs::path body = scratch / "OTKAZ.DBF";
    std::string out;
    // Needs /usr/bin/python3 with the dbf module; the script creates the table, appends one row of
    // five values in field order, and its output is printed when it fails.
    ASSERT_EQ(xbase::test::runProgram({"/usr/bin/python3", "-c",
                                       "import dbf,sys\n"
                                       "t = dbf.Table(sys.argv[1], sys.argv[2], codepage='cp866')\n"
                                       "t.open(dbf.READ_WRITE)\n"
                                       "t.append((sys.argv[3], sys.argv[4], 'закрыт ', '', ''))\n"
                                       "t.close()\n",
                                       body.string(), fields, "999", longest},
                                      out),
              0)
        << out;
    std::string msg;
    EXPECT_TRUE(receive(freeDoc("SPRAV", "OTKAZ.DBF", readFile(body), 3), msg)) << msg;
    EXPECT_EQ(rowsOf(otkaz, "KODOTK"), std::vector<std::string>{"999"});
    EXPECT_EQ(rowsOf(otkaz, "REASON1"), std::vector<std::string>{longest});
    // The trailing blank the other program wrote is not compared, because character fields come
    // back blank-padded to their width.
    EXPECT_EQ(trimmedRight(rowsOf(otkaz, "REASON2").at(0)), "закрыт");
}

TEST_F(BankDocuments, APluginMustBeASharedObjectWithASharedObjectName) {
    // A real shared object from the build, so the good case and the cut-down cases all start from
    // valid ELF bytes.
    const std::string library = readFile(lv::test::gostcryptLibraryPath());
    std::string otherMachine = library;
    // Bytes 18 and 19 of the ELF header are the machine field, written little-endian here, so the
    // file claims another machine and the message must report code 183.
    otherMachine[18] = static_cast<char>(183);  // EM_AARCH64
    otherMachine[19] = 0;
    // "lib" plus 294 letters plus ".so" is 300 characters, over the 100 the register holds, while
    // still a plain ".so" name.
    const std::string longName = std::string("lib").append(294, 'p').append(".so");
    struct Case {
        const char* what;
        std::string fileName, body, message;
    };
    // The cases cover the ELF checks (no ELF header, a header cut short, the wrong machine,
    // segments missing) and the name checks (not ".so", a folder, too long, a control character).
    const Case cases[] = {
        {"a text", "libpay.so", "ELF and some text",
         "Присланный банком модуль libpay.so не принят: файл не является разделяемой "
         "библиотекой Linux"},
        {"an ELF header cut short", "libpay.so", library.substr(0, 20),
         "Присланный банком модуль libpay.so не принят"},
        {"a library under another name", "pay.dll", library,
         "Недопустимое имя модуля в документе из банка - pay.dll"},
        {"a folder in the name", "../libpay.so", library,
         "Недопустимое имя файла в документе из банка - ../libpay.so"},
        {"a library of another machine", "libpay.so", otherMachine,
         "Присланный банком модуль libpay.so не принят: библиотека собрана для другой машины "
         "(код 183"},
        {"its ELF header alone", "libpay.so", library.substr(0, 64),
         "Присланный банком модуль libpay.so не принят: файл не содержит того, что указано в "
         "его заголовке ELF"},
        {"its segments cut off", "libpay.so", library.substr(0, library.size() / 2),
         "Присланный банком модуль libpay.so не принят: файл не содержит того, что указано в "
         "его заголовке ELF"},
        {"a name longer than the register holds", longName, library,
         "Недопустимое имя файла в документе из банка (длиннее 100 символов) - lib"},
        {"a tab in the name", "lib\tpay.so", library,
         "Недопустимое имя файла в документе из банка - lib\tpay.so"},
    };
    const auto before = bases();
    int number = 0;
    for (const Case& c : cases) {
        std::string msg;
        EXPECT_FALSE(receive(freeDoc("PLUGIN", c.fileName, c.body, ++number), msg)) << c.what;
        EXPECT_EQ(msg.substr(0, c.message.size()), c.message) << c.what << ": " << msg;
        EXPECT_TRUE(bases() == before) << c.what << ": Bases/ changed";
    }
    // A refused plug-in must never reach the folder the program loads plug-ins from.
    EXPECT_FALSE(fs::exists(ws.layout.pluginsDir / "libpay.so"));
    {
        // No refused plug-in leaves a row.
        data::OpenForScope open(dm.dFreeDocsFromBank);
        // Zero rows shows each plug-in was refused before it was stored, not stored and then
        // rejected.
        EXPECT_EQ(dm.dFreeDocsFromBank.recordCount(), 0);
    }

    // A shared object is offered to the user, and installed when accepted.
    prompt.answer(PromptButton::Yes, "libpay.so");
    std::string msg;
    EXPECT_TRUE(receive(freeDoc("PLUGIN", "libpay.so", library, 10), msg)) << msg;
    EXPECT_EQ(readFile(ws.layout.pluginsDir / "libpay.so"), library);
    // The only question asked was the scripted one; anything unexpected would be listed here.
    EXPECT_EQ(prompt.problems(), "");
}

// A name the bank gives with a tab, a carriage return or a line feed in it is kept and offered
// by the one rule for names from the bank: the control characters dropped.
TEST_F(BankDocuments, ControlCharactersLeaveEveryNameTheBankGives) {
    // The last name also carries a DEL byte; after dropping "\x7f", tabs, CR and LF, all four
    // names come to "ab.txt".
    const char* const names[] = {"a\tb.txt", "a\rb.txt", "a\nb.txt", "\x7f\ta\r\nb.txt\t"};
    int number = 20;
    for (const char* name : names) {
        SCOPED_TRACE(::testing::PrintToString(std::string(name)));
        std::vector<std::string> offered;
        FreeDocServices services(ws.layout, prompt);
        // The dialog stub records the name offered, checks the title holds no tab, CR or LF, and
        // answers with a path in scratch, so the document is saved there.
        services.saveFileDialog = [&](const std::string& fileName, const std::string& title) {
            offered.push_back(fileName);
            EXPECT_EQ(title.find_first_of("\t\r\n"), std::string::npos) << title;
            return std::optional<fs::path>(scratch / fileName);
        };
        std::string msg;
        EXPECT_TRUE(ReceiveFreeDocs(dm.dFreeDocsFromBank, clientReceives(),
                                    freeDoc("LETTER", name, "текст", ++number), services, msg))
            << msg;
        // Exactly one save was offered, and under the cleaned name.
        EXPECT_EQ(offered, std::vector<std::string>{"ab.txt"});
        EXPECT_EQ(readFile(scratch / "ab.txt"), "текст");
        data::OpenForScope open(dm.dFreeDocsFromBank);
        dm.dFreeDocsFromBank.last();
        bool found = false;
        for (dm.dFreeDocsFromBank.first(); !dm.dFreeDocsFromBank.eof();
             dm.dFreeDocsFromBank.next()) {
            // Rows from earlier iterations remain in the register, so the row of this document is
            // found by its NPPFOR.
            if (dm.dFreeDocsFromBank.integer("NPPFOR") != number) continue;
            found = true;
            EXPECT_EQ(dm.dFreeDocsFromBank.text("FILENAME"), "ab.txt");
        }
        EXPECT_TRUE(found);
        // Removed so that the next name, which cleans to the same "ab.txt", cannot pass on this
        // iteration's file.
        fs::remove(scratch / "ab.txt");
    }
}

TEST_F(BankDocuments, ProcessingAStoredTableDocumentChecksItAgain) {
    // A row stored before the checks existed (or edited since) is checked when it is acted on.
    {
        data::OpenForScope open(dm.dFreeDocsFromBank);
        dm.dFreeDocsFromBank.append();
        dm.dFreeDocsFromBank.setInteger("NPPFOR", 5);
        dm.dFreeDocsFromBank.setText("MAKET", "SPRAV");
        dm.dFreeDocsFromBank.setText("FILENAME", "OTKAZ.DBF");
        // SOOB1 "1" marks a row not yet acted on; the content is a letter, not a table, though the
        // kind is "SPRAV".
        dm.dFreeDocsFromBank.setText("SOOB1", "1");
        dm.dFreeDocsFromBank.setText("FILECONTEXT", "Уважаемый клиент!");
        dm.dFreeDocsFromBank.post();
    }
    const std::string otkazBefore = readFile(otkaz);
    FreeDocServices services(ws.layout, prompt);
    std::string msg;
    // The row is refused on acting, just as on receipt, so a stored row cannot bypass the body
    // checks.
    EXPECT_FALSE(ProcessFreeDocFromBank(dm.dFreeDocsFromBank, 5, services, msg));
    EXPECT_NE(msg.find("Присланная банком таблица OTKAZ.DBF не принята"), std::string::npos) << msg;
    EXPECT_EQ(readFile(otkaz), otkazBefore);
    data::OpenForScope open(dm.dFreeDocsFromBank);
    dm.dFreeDocsFromBank.first();
    // The refused row keeps its state "1" rather than being marked replaced.
    EXPECT_EQ(dm.dFreeDocsFromBank.text("SOOB1"), "1");
}

// Kind 01: a transport file whose header says 'maket' around the body 'plain'.
void wrapBody(const std::string& maket, const std::string& plain, const fs::path& scratch,
              const fs::path& target) {
    // The plain body goes to a scratch file that the transport file is built from; the header's
    // BodyMaketType is set to whatever the case needs, even when it disagrees with the body.
    writeFileAtomic(scratch / "plain.xml", plain);
    TTransportRec t;
    t.To = "0042";
    t.From = "044525000";
    t.BodyMaketType = maket;
    t.SourceFile = (scratch / "plain.xml").string();
    t.TargetFile = target.string();
    std::string err;
    // Built with the bank's sending keys, so the body carries the bank's signature and only the
    // unsigned header differs between cases.
    ASSERT_TRUE(BuildTransportFile(t, bankSends(), err)) << err;
}

TEST_F(BankDocuments, RubleDocumentsMustBeAPacketOfTheBanksDocuments) {
    TK01Rec d;
    d.EDNo = 11;
    d.EDDate = *Date::fromYmd(2026, 12, 13);
    d.AccDocNo = 111;
    d.AccDocDate = *Date::fromYmd(2026, 12, 12);
    // 2500 kopecks is 25.00 rubles.
    d.EDSum = Money::fromKopecks(2500);
    d.PaytKind = "01";
    d.TransKind = "01";
    d.Priority = "5";
    d.PayerAcc = "40702810500000000055";
    d.PayeeAcc = "40702810900000000042";
    d.PayeeName = "ООО «Вега»";
    d.Purpose = "Оплата по договору № 7";
    const fs::path good = scratch / "00420001.k01";
    // A genuine bank file is written and then read back with the client's keys at 458, giving the
    // plain packet XML that the cases alter.
    testing::WriteBankDocuments({d}, testing::bankReads(), {"0042", "EDK01"}, good);
    TTransportRec read;
    read.SourceFile = good.string();
    read.TargetFile = (scratch / "packet.xml").string();
    std::string err;
    ASSERT_TRUE(ReadTransportFile(read, clientReceives(), err)) << err;
    const std::string packet = readFile(scratch / "packet.xml");
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = packet;
        // The search resumes after the inserted text, so a replacement containing the searched
        // text cannot loop; every occurrence in the packet is replaced.
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
            s.replace(at, from.size(), to);
        }
        return s;
    };

    struct Case {
        const char* what;
        std::string maket, body, message;
    };
    // The cases cover a header that disagrees with a good body, the packet type, the document kind
    // inside, a wrong root with no header kind at all, and a body that is not XML.
    const Case cases[] = {
        {"the packet under a refusal's header", "EDK04", packet,
         "Ошибка разбора документов - тип документа в заголовке (EDK04) не совпадает с типом "
         "документов из банка (EDK01)"},
        {"a refusal under the documents' header", "EDK01",
         replaced("EDPacketType=\"01\"", "EDPacketType=\"04\""),
         "Ошибка разбора документов - файл не является пакетом документов из банка: тип пакета "
         "04 вместо 01"},
        {"refused documents in the packet", "EDK01", replaced("EDK01", "EDK04"),
         "Ошибка разбора документов - файл не является пакетом документов из банка: в пакете "
         "документ EDK04 вместо EDK01"},
        {"a confirmation", "",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><EDK03><Body EDPackNo=\"3\"/></EDK03>",
         "Ошибка разбора документов - файл не является пакетом документов из банка: корневой "
         "элемент EDK03 вместо PacketED"},
        {"a letter", "EDK01", "Уважаемый клиент!", "Ошибка разбора документов - "},
    };
    // ImportIn is passed as the data module holds it; the stored row is checked only in BANKDOK.
    BankDocumentTables tables{dm.DBankDok, dm.DSprMain, dm.ImportIn};
    const auto before = bases();
    for (const Case& c : cases) {
        // All cases reuse one target file, which wrapBody rewrites each time.
        const fs::path file = scratch / "00420002.k01";
        wrapBody(c.maket, c.body, scratch.path(), file);
        std::string msg;
        EXPECT_FALSE(ProcessBankDocuments(tables, clientReceives(), file, msg)) << c.what;
        EXPECT_EQ(msg.substr(0, c.message.size()), c.message) << c.what << ": " << msg;
        EXPECT_TRUE(bases() == before) << c.what << ": Bases/ changed";
    }
    // The same packet under its own header is stored; a lower-case header names it as well.
    wrapBody("edk01", packet, scratch.path(), scratch / "00420003.k01");
    EXPECT_TRUE(ProcessBankDocuments(tables, clientReceives(), scratch / "00420003.k01", err))
        << err;
    data::OpenForScope open(dm.DBankDok);
    // One document was sent and the refused cases stored nothing, so exactly one row must exist.
    ASSERT_EQ(dm.DBankDok.recordCount(), 1);
    dm.DBankDok.first();
    // NPPFOR takes the document's EDNo (11), not its AccDocNo (111).
    EXPECT_EQ(dm.DBankDok.integer("NPPFOR"), 11);
}

}  // namespace
}  // namespace lv::exchange
