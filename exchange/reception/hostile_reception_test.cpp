// What the bank's side can send, run through the real reception of a workspace in the GOST mode:
// each row puts one hostile or broken file into Priem/ beside a good confirmation of another
// packet. The bad file must end in ErrorFiles/ with one line in Log/Priem.log, the confirmation
// must still be applied, and nothing else may change: no table, register, setting or stored
// document.

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>

#include "core/startup/demo_workspace.h"
#include "exchange/packets/transport_file.h"
#include "exchange/packets/xml_common.h"
#include "exchange/reception/registration.h"
#include "exchange/testing/reception_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/ini.h"
#include "platform/base/testing/build_paths.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Declared ahead so that HostileCase's place callback can take the fixture by reference before the
// fixture is defined.
class HostileReception;

// One parameter row; what also becomes the test instance's name through the instantiation at the
// end.
struct HostileCase {
    const char* what;
    // Puts the bad file into Priem/; returns its name there.
    std::function<std::string(HostileReception&)> place;
};

// Lets gtest print a row by its name instead of dumping the struct and its std::function.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.what;
}

// Each test instance gets a fresh fixture, so the constructor fills the bank directory and one
// currency document before the row places its file.
class HostileReception : public ReceptionWorkspace,
                         public ::testing::WithParamInterface<HostileCase> {
  protected:
    HostileReception() {
        writeDemoDirectory();
        // A currency packet with the ruble packet's number and day: what a relabelled answer
        // would reach.
        data::OpenForScope open(dm.dCurDoc);
        // The row takes packet number 3 with NPP and NPPFOR 1, sent on kSent, formed on kFormed,
        // and a sum of 777700 kopecks.
        dm.dCurDoc.append();
        dm.dCurDoc.setInteger("NPP", 1);
        dm.dCurDoc.setInteger("NPPFOR", 1);
        dm.dCurDoc.setInteger("NPACH", 3);
        dm.dCurDoc.setDate("DATOT", kSent);
        dm.dCurDoc.setDate("DATFOR", kFormed);
        dm.dCurDoc.setMoney("SUMDOK", Money::fromKopecks(777700));
        dm.dCurDoc.setText("SOOB1", "2");
        dm.dCurDoc.post();
    }

    // The seven banks of the demo directory.
    void writeDemoDirectory() {
        data::OpenForScope open(dm.DBank);
        // n is incremented before use, so the first bank gets key 00000001 and the seventh
        // 00000007.
        int n = 0;
        for (const core::DemoBank& b : core::kDemoBanks) {
            dm.DBank.append();
            dm.DBank.setText("VKEY", "0000000" + std::to_string(++n));
            dm.DBank.setText("MFOPL", b.bic);
            dm.DBank.setText("BANKPL", b.name);
            dm.DBank.setText("KSRPL", b.corrAccount);
            dm.DBank.setText("GORPL", b.city);
            dm.DBank.setText("REGIONPL", b.region);
            dm.DBank.post();
        }
    }

    // The second packet (orders 4 and 5, NPACH 4), whose confirmation lies beside every bad file.
    PacketCheck secondPacket() {
        // Orders 4 and 5, with sums 4400 and 55000, are given PacketNo 4 and passed to
        // addSentOrder one by one.
        TK01Array second{order(4, 4400), order(5, 55000)};
        for (TK01Rec& d : second) {
            d.PacketNo = 4;
            addSentOrder(d);
        }
        // sentPacket() builds its check from the orders member, so the member is swapped to the
        // second packet for the call and then put back, leaving the rows to build their own
        // packets from the fixture's orders.
        TK01Array kept = orders;
        orders = second;
        PacketCheck check = sentPacket();
        orders = kept;
        return check;
    }

    ReceptionContext hostileContext() {
        // Starts from the fixture's usual context and replaces two hooks.
        ReceptionContext ctx = context();
        // The external coder as a workspace without one has it: a copy.
        ctx.decode = [](const fs::path& source, const fs::path& target) {
            copyFile(source, target);
        };
        ctx.processRegistrationFiles = [this] {
            RegistrationContext reg = registrationContext(dm, prompt);
            // The clock is fixed to DateTime(kSent, 10), the same stamp that the test requires at
            // the start of every log line.
            reg.now = [] { return DateTime(kSent, 10); };
            const auto& k = sharedMedium().keys;
            // Results go into summary, which the test clears before each reception.
            ProcessRegistrationFiles(reg, {core::CryptoMode::Gost, k.cryptKeyHex, k.bankPublicHex},
                                     &summary);
        };
        return ctx;
    }

    // Every file under the data root but the tables a confirmation of packet 4 writes.
    std::map<std::string, std::string> untouchedFiles() {
        // fileContents maps each path under the data root to its bytes, and the prefix checks
        // below take the names as starting with Priem, ErrorFiles or Log.
        auto files = core::testing::fileContents(ws.layout.dataRoot);
        std::set<std::string> changing;
        for (const auto& [name, bytes] : files) {
            // Only the file name is upper-cased, so DOK.DBF, dok.dbf and the index that shares the
            // DOK. prefix all match.
            const std::string upper = upperAscii(fs::path(name).filename().string());
            if (upper.rfind("DOK.", 0) == 0 || upper.rfind("IMPOUT.", 0) == 0 ||
                name.rfind("Priem", 0) == 0 || name.rfind("ErrorFiles", 0) == 0 ||
                name.rfind("Log", 0) == 0) {
                changing.insert(name);
            }
        }
        // The names are erased after the loop, because erasing inside the range loop would
        // invalidate the iterator in use.
        for (const auto& name : changing) files.erase(name);
        return files;
    }

    // The names of the files that differ between two looks at the data root.
    static std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after) {
        // Both directions are checked: a changed or removed file is found from before, a new file
        // from after, so an empty result means the two looks are identical.
        std::vector<std::string> out;
        for (const auto& [name, bytes] : before) {
            const auto it = after.find(name);
            if (it == after.end() || it->second != bytes) out.push_back(name);
        }
        for (const auto& [name, bytes] : after) {
            if (!before.contains(name)) out.push_back(name);
        }
        return out;
    }

    std::vector<std::string> logLines() {
        std::vector<std::string> out;
        const fs::path log = ws.layout.logDir / kReceptionLog;
        // A reception that wrote no log yields no lines instead of a read failure.
        if (!fs::exists(log)) return out;
        // The log is decoded from CP1251 to UTF-8 so that its lines can be matched against UTF-8
        // literals, and the CR left by CRLF endings is dropped.
        std::istringstream in(toUtf8(readFile(log), CodePage::Cp1251));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }
};

// ---- the hostile files

// Changes one attribute of the unsigned header after the bank signed the file.
void relabel(const fs::path& file, const char* element, const char* attribute,
             const std::string& value) {
    // Only the first child with that element name is edited, and the file is saved in place.
    xml::Document doc = LoadXMLFromFile(file);
    doc.root().firstChild(element).setAttribute(attribute, value);
    doc.save(file);
}

std::string zipOf(const std::map<std::string, std::string>& entries) {
    // The archive is committed and destroyed at the end of the inner scope before its bytes are
    // read, and the temporary directory goes away on return.
    TempDir tmp;
    {
        ZipArchive zip(tmp / "a.zip", ZipArchive::Mode::Create);
        for (const auto& [name, bytes] : entries) zip.addBytes(bytes, name);
        zip.commit();
    }
    return readFile(tmp / "a.zip");
}

// A bank directory table of one bank, as the full update carries it.
std::string oneBankTable() {
    TempDir tmp;
    const std::string path = (tmp / "Bank.dbf").string();
    // The table is created with the workspace's own Bank field definitions, so apart from its
    // single row it has the shape of the real directory table.
    xbase::DbfTable::create(path, core::fieldDefinitions(core::TableId::Bank));
    xbase::DbfTable t(path);
    t.open();
    t.append();
    t.setText("VKEY", "00000001");
    t.setText("MFOPL", core::kDemoBanks[0].bic);
    t.setText("KSRPL", core::kDemoBanks[0].corrAccount);
    t.setText("BANKPL", "ЕДИНСТВЕННЫЙ БАНК");
    t.post();
    t.close();
    return readFile(path);
}

// A change file deleting the second bank of the directory.
std::string deleteSecondBank() {
    TempDir tmp;
    const std::string path = (tmp / "upd.dbf").string();
    xbase::DbfTable::create(path, core::fieldDefinitions(core::TableId::Bank));
    xbase::DbfTable t(path);
    t.open();
    t.append();
    t.setText("VKEY", "00000002");
    // POMETKA D on key 00000002 names the second bank that writeDemoDirectory wrote.
    t.setText("POMETKA", "D");
    t.post();
    t.close();
    return readFile(path);
}

// Elements nested 'levels' deep.
std::string nestedElements(std::size_t levels) {
    std::string s;
    // Each level adds three characters for <a> and four for </a>, hence levels * 7; 300000 levels
    // make 2100000 characters.
    s.reserve(levels * 7);
    for (std::size_t i = 0; i < levels; ++i) s += "<a>";
    for (std::size_t i = 0; i < levels; ++i) s += "</a>";
    return s;
}

// The bank's notice (a data packet) with 'rows' in place of its rows, and 'before' ahead of its
// root element.
std::string notice(const std::string& rows, const std::string& before = {}) {
    std::string p = readFile(fs::path(lv::test::sourceDir()) / "resources/templates/EDBV02.xml");
    const std::size_t rowData = p.find("<ROWDATA");
    const std::size_t end = p.find("</ROWDATA>");
    EXPECT_NE(end, std::string::npos);
    // end + 10 reaches past the ten characters of </ROWDATA>, so the whole element from <ROWDATA
    // through its close tag is replaced; empty rows keep the template's own rows.
    if (!rows.empty()) p.replace(rowData, end + 10 - rowData, "<ROWDATA>" + rows + "</ROWDATA>");
    // before goes directly ahead of <DATAPACKET, where a doctype belongs.
    if (!before.empty()) p.insert(p.find("<DATAPACKET"), before);
    return p;
}

// A library of this build's machine with the machine of its ELF header changed.
std::string libraryFor(std::uint16_t machine) {
    std::string lib = readFile(lv::test::gostcryptLibraryPath());
    // Bytes 18 and 19 of an ELF header hold e_machine; the low byte is written first, as in a
    // little-endian file, and every other byte stays this build's library.
    lib[18] = static_cast<char>(machine & 0xFF);
    lib[19] = static_cast<char>(machine >> 8);
    return lib;
}

// A kind-93 notice whose body is 'body'.
std::function<std::string(HostileReception&)> noticeFile(const char* name,
                                                         std::function<std::string()> body) {
    // name and body are captured by value because the callback runs after pluginFile or noticeFile
    // has returned, and body is called only when the row is placed.
    return [name, body](HostileReception& f) {
        const fs::path p = f.ws.layout.priemDir / name;
        writeBankFile(p, body(), "EDBV02", "notice.xml", "31");
        return p.filename().string();
    };
}

// A kind-83 plug-in with 'body' under 'fileName'.
std::function<std::string(HostileReception&)> pluginFile(const char* name, std::string fileName,
                                                         std::function<std::string()> body) {
    return [name, fileName, body](HostileReception& f) {
        const fs::path p = f.ws.layout.priemDir / name;
        writeBankFile(p, body(), "PLUGIN", fileName, "32");
        return p.filename().string();
    };
}

// Each row places one file under a name no other row uses; of the plug-in rows, the 300-character
// name is lib, 294 p's and .so, and the header-alone body is the first 64 bytes, the size of a
// 64-bit ELF header.
const HostileCase kCases[] = {
    {"ConfirmationWhoseAppendixIs300000LevelsDeep",
     [](HostileReception& f) {
         // A currency-control document sent as packet 7, whose content the Appendix would
         // replace.
         {
             // The document is written in its own scope, so its OpenForScope has ended before
             // sentPacket() and the reception use the table.
             data::OpenForScope open(f.dm.dCurFiles);
             f.dm.dCurFiles.append();
             f.dm.dCurFiles.setInteger("NPPFOR", 7);
             f.dm.dCurFiles.setInteger("NPACH", 7);
             f.dm.dCurFiles.setDate("DATOT", kSent);
             f.dm.dCurFiles.setText("MAKET", "EDKV04");
             f.dm.dCurFiles.setText("SOOB1", "2");
             f.dm.dCurFiles.setText("FILECONTEXT", readFile(fs::path(lv::test::sourceDir()) /
                                                            "resources/templates/EDKV04.xml"));
             f.dm.dCurFiles.post();
         }
         PacketCheck packet = f.sentPacket();
         // The check is turned into an answer to packet 7 of maket EDKV04 with no documents, and
         // the 300000-level notice is passed as WriteConfirmation's last argument.
         packet.Documents.clear();
         packet.PacketNo = 7;
         packet.PacketDate = kSent;
         packet.AnswerToMaket = "EDKV04";
         const fs::path p = f.ws.layout.priemDir / "00420114.k03";
         WriteConfirmation(packet, bankReads(), p, notice(nestedElements(300000)));
         return p.filename().string();
     }},
    {"CurrencyNotice300000LevelsDeep",
     noticeFile("00420115.k93", [] { return notice(nestedElements(300000)); })},
    {"CurrencyNoticeThatIsAnEntityBomb",
     noticeFile("00420116.k93",
                [] {
                    // Ten entities: a holds ten characters, and each of b through j holds ten
                    // references to the one before, so &j; would expand to 10^10 characters.
                    std::string dtd = "<!DOCTYPE DATAPACKET [<!ENTITY a \"aaaaaaaaaa\">";
                    for (int i = 1; i <= 9; ++i) {
                        dtd += "<!ENTITY ";
                        dtd += static_cast<char>('a' + i);
                        dtd += " \"";
                        for (int k = 0; k < 10; ++k) {
                            dtd += '&';
                            dtd += static_cast<char>('a' + i - 1);
                            dtd += ';';
                        }
                        dtd += "\">";
                    }
                    // The closing ]> ends the internal subset, and the whole doctype is inserted
                    // ahead of the root element, with the one row referring to &j;.
                    return notice("<ROW Name=\"&j;\"/>", dtd + "]>");
                })},
    {"CurrencyNoticeWithADoctype", noticeFile("00420117.k93",
                                              [] {
                                                  // An external entity that names a local file,
                                                  // referred to from the row's attribute.
                                                  return notice(
                                                      "<ROW Name=\"&x;\"/>",
                                                      "<!DOCTYPE DATAPACKET [<!ENTITY x SYSTEM "
                                                      "\"file:///etc/passwd\">]>");
                                              })},
    {"CurrencyNoticeWithARowInAChangeLogState",
     noticeFile("00420118.k93", [] { return notice("<ROW RowState=\"2\"/>"); })},
    {"CurrencyNoticeThatIsNoDataPacket",
     noticeFile("00420119.k93", [] { return std::string("<html>Уведомление</html>"); })},
    {"PluginForAnotherMachine",
     pluginFile("00420120.k83", "libpay.so", [] { return libraryFor(EM_AARCH64); })},
    {"PluginForRiscV",
     pluginFile("00420121.k83", "libpay.so", [] { return libraryFor(EM_RISCV); })},
    {"PluginThatIsAnElfHeaderAlone",
     pluginFile("00420122.k83", "libpay.so",
                [] { return readFile(lv::test::gostcryptLibraryPath()).substr(0, 64); })},
    {"PluginWithA300CharacterName",
     pluginFile("00420123.k83", std::string("lib").append(294, 'p').append(".so"),
                [] { return readFile(lv::test::gostcryptLibraryPath()); })},
    {"PluginNamedWithATab", pluginFile("00420124.k83", "lib\tpay.so",
                                       [] { return readFile(lv::test::gostcryptLibraryPath()); })},
    {"PluginNamedWithALineBreak",
     pluginFile("00420125.k83", "lib\npay.so",
                [] { return readFile(lv::test::gostcryptLibraryPath()); })},
    {"AnswerToMaketRelabelledToCurrency",
     [](HostileReception& f) {
         const fs::path p = f.ws.layout.priemDir / "00420100.k03";
         // The confirmation is made for the fixture's own packet and only then relabelled, so
         // everything but the edited attribute still matches that packet.
         WriteConfirmation(f.sentPacket(), bankReads(), p);
         relabel(p, "FileHeader", "AnswerToMaket", "EDKV13");
         return p.filename().string();
     }},
    {"RefusalOfAnOrderThatDoesNotExist",
     [](HostileReception& f) {
         PacketCheck packet = f.sentPacket();
         // Order 9, with a sum of 900, is added only to the answer; the workspace never sent it.
         TK01Rec ghost = order(9, 900);
         packet.Documents.push_back(ghost);
         const fs::path p = f.ws.layout.priemDir / "00420101.k04";
         WriteRefusal(packet, {{9, "123", "Нет такого"}}, bankReads(), p);
         return p.filename().string();
     }},
    {"ConfirmationWithAnotherSum",
     [](HostileReception& f) {
         PacketCheck packet = f.sentPacket();
         // One kopeck in place of the packet's sum, with everything else as sent.
         packet.PacketSum = Money::fromKopecks(1);
         const fs::path p = f.ws.layout.priemDir / "00420102.k03";
         WriteConfirmation(packet, bankReads(), p);
         return p.filename().string();
     }},
    {"RefusalBodyUnderAConfirmationName",
     [](HostileReception& f) {
         const fs::path p = f.ws.layout.priemDir / "00420103.k03";
         // A refusal written under the .k03 ending that the other rows use for confirmations.
         WriteRefusal(f.sentPacket(), {{2, "123", "Счёт закрыт"}}, bankReads(), p);
         return p.filename().string();
     }},
    {"ConfirmationSignedByAnotherKey",
     [](HostileReception& f) {
         AnswerOptions wrong;
         wrong.WrongSignature = true;
         const fs::path p = f.ws.layout.priemDir / "00420104.k03";
         WriteConfirmation(f.sentPacket(), bankReads(), p, {}, wrong);
         return p.filename().string();
     }},
    {"LetterRelabelledAsATableReplacingOtkaz",
     [](HostileReception& f) {
         const fs::path p = f.ws.layout.priemDir / "00420105.k83";
         writeBankFile(p, "Уважаемый клиент!", "LETTER", "letter.txt", "5");
         // After writing, both Body attributes are changed, so the letter claims to be the SPRAV
         // table OTKAZ.DBF.
         relabel(p, "Body", "BodyMaketType", "SPRAV");
         relabel(p, "Body", "BodyOriginalName", "OTKAZ.DBF");
         return p.filename().string();
     }},
    {"PluginThatIsAText",
     [](HostileReception& f) {
         const fs::path p = f.ws.layout.priemDir / "00420106.k83";
         // A shell script given the name of a shared library.
         writeBankFile(p, "#!/bin/sh\nrm -rf ~\n", "PLUGIN", "libpay.so", "6");
         return p.filename().string();
     }},
    {"BankDocumentsThatAreALetter",
     [](HostileReception& f) {
         const fs::path p = f.ws.layout.priemDir / "00420107.k01";
         writeBankFile(p, "Письмо, а не документы", "EDK01");
         return p.filename().string();
     }},
    {"PrintFormCallingAnUnknownFunction",
     [](HostileReception& f) {
         std::string form = readFile(fs::path(lv::test::sourceDir()) /
                                     "resources/reports/Платежное поручение.frf");
         // The name is swapped for another of the same eight letters, so the length of the form
         // text stays as it was and the opening parenthesis is kept.
         const std::size_t at = form.find("RUBTOSTR(");
         EXPECT_NE(at, std::string::npos);
         form.replace(at, 8, "SHELLRUN");
         const fs::path p = f.ws.layout.priemDir / "00420108.k0P";
         writeBankFile(p, form, "FORM");
         return p.filename().string();
     }},
    {"StatementSignedByTheClientsKey",
     [](HostileReception& f) {
         const fs::path p = f.ws.layout.priemDir / "00421309.k06";
         // clientSends() replaces the bank's keys, so the statement carries the client's own
         // signature.
         writeBankFile(p, "Выписка", "EDK06", {}, {}, clientSends());
         return p.filename().string();
     }},
    {"ZippedStatementThatIsABomb",
     [](HostileReception& f) {
         const fs::path p = f.ws.layout.priemDir / "00421310.k05";
         // 40 << 20 is 41943040 spaces, forty mebibytes that compress to almost nothing.
         writeBankFile(p, zipOf({{"v.rtf", std::string(std::size_t{40} << 20, ' ')}}), "EDK05");
         return p.filename().string();
     }},
    {"UnsignedRequisitesChange",
     [](HostileReception& f) {
         // Plain text written straight into Priem/ with no signed envelope around it.
         writeFileAtomic(f.ws.layout.priemDir / "00420111.k90", "KODB=6666");
         return std::string("00420111.k90");
     }},
    {"RequisitesSignedByAnotherKey",
     [](HostileReception& f) {
         TK90Rec r;
         r.PayerCode = "0042";
         r.PayerAcc = kOwnAccount;
         AnswerOptions wrong;
         wrong.WrongSignature = true;
         const fs::path p = f.ws.layout.priemDir / "00420112.k90";
         WriteRequisites(r, bankReads(), {"0042", "EDK90"}, p, wrong);
         return p.filename().string();
     }},
    {"FullDirectoryUpdateOfOneBankUnconfirmed",
     [](HostileReception& f) {
         // A well-formed one-bank directory that, if taken, would shrink the seven banks to one;
         // the Bank table is not excluded from the file comparison, so that change would be
         // caught.
         writeFileAtomic(f.ws.layout.priemDir / "anything.k99",
                         zipOf({{"Bank.dbf", oneBankTable()}}));
         return std::string("anything.k99");
     }},
    {"FullDirectoryUpdateThatIsABomb",
     [](HostileReception& f) {
         writeFileAtomic(f.ws.layout.priemDir / "00420113.k99",
                         zipOf({{"Bank.dbf", std::string(std::size_t{40} << 20, '\0')}}));
         return std::string("00420113.k99");
     }},
    {"DirectoryChangeUnconfirmed",
     [](HostileReception& f) {
         // If applied, this would remove the second of the seven banks.
         writeFileAtomic(f.ws.layout.priemDir / "00420001.k91", deleteSecondBank());
         return std::string("00420001.k91");
     }},
    {"NameWithALineBreak",
     [](HostileReception& f) {
         // The line break sits inside the name itself; the log check at the end makes sure such a
         // name does not split its log line.
         const std::string name = "004212\n4.k04";
         writeFileAtomic(f.ws.layout.priemDir / name, "plain bytes");
         return name;
     }},
};

TEST_P(HostileReception, TheBadFileIsKeptAsideAndTheGoodOneApplied) {
    // Orders 4 and 5 are recorded first, then the row places its file, and the good confirmation
    // of packet 4 is written beside it.
    const PacketCheck second = secondPacket();
    const std::string bad = GetParam().place(*this);
    WriteConfirmation(second, bankReads(), answerPath("03"));
    // These snapshots are taken with every file already in Priem/ but before the reception runs.
    const auto statesBefore = states();
    const auto verdictsBefore = verdicts();
    const auto before = untouchedFiles();

    summary = {};
    ReceptionContext ctx = hostileContext();
    ProcessReceivedFiles(ctx);

    // Exactly the bad file, under the name that place() returned, must be in ErrorFiles/, and
    // Priem/ must end empty, so the good confirmation was taken too.
    EXPECT_EQ(errorFiles(), std::vector<std::string>{bad});
    EXPECT_EQ(priemFiles(), std::vector<std::string>{});
    // Outside DOK, IMPOUT, Priem, ErrorFiles and Log, no file may differ.
    EXPECT_EQ(changed(before, untouchedFiles()), std::vector<std::string>{});
    auto expected = statesBefore;
    // Only orders 4 and 5 change: both go to state 3, and verdicts() entries 104 and 105 become 3
    // Проведен.
    expected[4] = expected[5] = "3";
    EXPECT_EQ(states(), expected);
    auto expectedVerdicts = verdictsBefore;
    expectedVerdicts[104] = expectedVerdicts[105] = "3 Проведен";
    EXPECT_EQ(verdicts(), expectedVerdicts);

    // One line for the file kept aside, none split by what its name holds.
    const auto lines = logLines();
    int about = 0;
    for (const std::string& line : lines) {
        // Every line must start with the fixed clock's stamp, and a line cut by a line break in a
        // file name would not.
        EXPECT_EQ(line.rfind(DateTime(kSent, 10).format(), 0), 0u) << line;
        // Lines that name ErrorFiles/ are counted, and exactly one is allowed.
        if (line.find("ErrorFiles/") != std::string::npos) ++about;
    }
    EXPECT_EQ(about, 1) << ::testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileReception, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                             // gtest accepts only letters, digits and underscores in instance
                             // names, and every what in kCases is made of those alone.
                             return std::string(param.param.what);
                         });

}  // namespace
}  // namespace lv::exchange
