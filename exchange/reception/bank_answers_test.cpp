/*
 * Tests ProcessConfirmation and ProcessRefusal against real tables in a temporary workspace, then
 * fuzzes the XML answer readers. ModeOneAnswers seeds three sent ruble orders and feeds it decoded
 * DBF answer tables. SignedAnswers seeds a ruble packet and a currency order under one packet
 * number and feeds it bank-signed XML files, whose extension (.k03 or .k04) picks the function.
 * Each test reads the tables back as SOOB1 plus trimmed KODOTK per row, so "3 4123 3 " means the
 * first and third rows were executed and the second was refused with code 123. Failing cases also
 * compare whole directory contents, which shows that nothing was written.
 */
#include "exchange/reception/bank_answers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "core/startup/workspace_test_util.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/packets/answer_parsers.h"
#include "exchange/packets/transport_fill.h"
#include "exchange/packets/xml_common.h"
#include "platform/base/error.h"
#include "platform/base/testing/fuzz_edits.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

// Sent rows get kAnswersSent as DATOT and kAnswersFormed as DATFOR. Matching answers name these
// same two dates, and the expected error texts below print them.
const Date kAnswersSent = *Date::fromYmd(2026, 12, 13);
const Date kAnswersFormed = *Date::fromYmd(2026, 12, 12);

// Mode 1: the answers are DBF tables the external coder decoded.
class ModeOneAnswers : public ::testing::Test {
  protected:
    // Creates the workspace tables, then three ruble orders with NPP 101 to 103 and day numbers 1
    // to 3. All three are in packet 7 and in state "2", so each test starts from a fully sent
    // packet.
    ModeOneAnswers() : dm(prompt) {
        dm.AssignTablePaths(ws.layout);
        core::createMissingTables(ws.layout, 0);
        data::OpenForScope open(dm.DDok);
        for (int no = 1; no <= 3; ++no) {
            dm.DDok.append();
            dm.DDok.setInteger("NPP", 100 + no);
            dm.DDok.setInteger("NPPFOR", no);
            dm.DDok.setInteger("NPACH", 7);
            dm.DDok.setDate("DATOT", kAnswersSent);
            dm.DDok.setDate("DATFOR", kAnswersFormed);
            dm.DDok.setText("KODDOK", "01");
            dm.DDok.setText("SOOB1", "2");
            dm.DDok.post();
        }
    }
    // One answer row: the day number, the refusal code and, for a confirmation, the INFO1 text
    // that names the packet.
    struct Row {
        long nppfor;
        const char* kodotk;
        const char* info1 = "";
    };
    // Writes the rows to a new DBF table in the temp dir. The name is numbered by n, so no answer
    // overwrites an earlier one. Every row gets the fixture's DATFOR, packet 7 and KODDOK "01", so
    // only NPPFOR, KODOTK and INFO1 vary between answers.
    fs::path answer(const std::vector<Row>& rows) {
        const fs::path file = tmp / ("answer" + std::to_string(++n) + ".dbf");
        xbase::DbfTable::create(file.string(), {"NPPFOR;N;5;0", "DATFOR;D;8;0", "NPACH;N;2;0",
                                                "KODDOK;C;2;0", "KODOTK;C;3;0", "INFO1;C;63;0"});
        xbase::DbfTable t(file.string());
        data::OpenForScope open(t);
        for (const Row& r : rows) {
            t.append();
            t.setInteger("NPPFOR", r.nppfor);
            t.setDate("DATFOR", kAnswersFormed);
            t.setInteger("NPACH", 7);
            t.setText("KODDOK", "01");
            t.setText("KODOTK", r.kodotk);
            t.setText("INFO1", r.info1);
            t.post();
        }
        return file;
    }
    // Yields SOOB1 and then trimmed KODOTK for each DOK row in table order, each followed by a
    // space; an order refused with code 12 reads "412".
    std::string states() {
        std::string out;
        data::OpenForScope open(dm.DDok);
        for (dm.DDok.first(); !dm.DDok.eof(); dm.DDok.next()) {
            out += dm.DDok.text("SOOB1") + trimmed(dm.DDok.text("KODOTK")) + ' ';
        }
        return out;
    }
    // The braces follow AnswerTables' field order: DOK, CURDOC, OTKAZ, CURFILES, FREEDOCSTOBANK,
    // ImportOut. pluginTags stays unset.
    AnswerTables tables() {
        return {dm.DDok, dm.dCurDoc, dm.DOtkaz, dm.dCurFiles, dm.dFreeDocsToBank, dm.ImportOut};
    }

    // ws and prompt are declared before dm, so both exist when dm's constructor takes prompt and
    // the fixture constructor reads ws.layout.
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm;
    TempDir tmp;
    int n = 0;
};

// A refusal table without its end row is accepted, meaning the call returns true, yet it changes
// no order.
TEST_F(ModeOneAnswers, RefusalTablesNeedTheirEndRow) {
    AnswerTables t = tables();
    std::string err;
    // Without the end row 44444 nothing changes.
    ASSERT_TRUE(ProcessRefusal(t, {}, answer({{2, "12"}}), err)) << err;
    EXPECT_EQ(states(), "2 2 2 ");
    // With the end row the same refusal applies: order 2 becomes "4" with code 12, and orders 1
    // and 3 of the same packet become "3".
    ASSERT_TRUE(ProcessRefusal(t, {}, answer({{2, "12"}, {44444, ""}}), err)) << err;
    EXPECT_EQ(states(), "3 412 3 ");
}

TEST_F(ModeOneAnswers, RefusalTableNamingAnOrderThatDoesNotExistChangesNothing) {
    AnswerTables t = tables();
    std::string err;
    // Day number 9 is not in packet 7, so the whole answer is rejected before any write, and the
    // valid row for order 2 is not applied either.
    EXPECT_FALSE(ProcessRefusal(t, {}, answer({{2, "12"}, {9, "12"}, {44444, ""}}), err));
    EXPECT_EQ(err,
              "Ответ банка не соответствует отправленному пакету: документ № 9 от 12.12.2026 не "
              "найден в пакете № 7 (DOK)");
    EXPECT_EQ(states(), "2 2 2 ");
    // Applied, and applied again: the refused order keeps its code, nothing more changes.
    ASSERT_TRUE(ProcessRefusal(t, {}, answer({{2, "12"}, {44444, ""}}), err)) << err;
    // This answer gives code 99, but order 2 is no longer in state "2", so the "412" written by
    // the first answer stays.
    ASSERT_TRUE(ProcessRefusal(t, {}, answer({{2, "99"}, {44444, ""}}), err)) << err;
    EXPECT_EQ(states(), "3 412 3 ");
}

TEST_F(ModeOneAnswers, ConfirmationTablesNameThePacketInTheirFirstRow) {
    AnswerTables t = tables();
    std::string err;
    ASSERT_TRUE(ProcessConfirmation(t, {}, answer({{1, "", "0713.12.2026"}}), err)) << err;
    EXPECT_EQ(states(), "2 2 2 ");  // not 99999: handled, nothing changed
    // This 99999 row carries an INFO1 other than the one that matches packet 7 below, so no order
    // changes.
    ASSERT_TRUE(ProcessConfirmation(t, {}, answer({{99999, "", "0812.12.2026"}}), err)) << err;
    EXPECT_EQ(states(), "2 2 2 ");  // another packet
    // With the matching INFO1 every sent order of packet 7 becomes "3", and no KODOTK is written.
    ASSERT_TRUE(ProcessConfirmation(t, {}, answer({{99999, "", "0713.12.2026"}}), err)) << err;
    EXPECT_EQ(states(), "3 3 3 ");
}

// Mode 2: signed answers from the bank's keys. Packet 3 of 13.12.2026 went out twice under the
// same number: three ruble orders (DOK) and one currency order (CURDOC) of another amount.
class SignedAnswers : public ::testing::Test {
  protected:
    // Builds packet 3: the three ruble orders of rubles in DOK and one currency order of 777.00 in
    // CURDOC, under the same number and DATOT. ImportOut gets a path before createMissingTables,
    // and later tests check whether that file exists. The body reads the rubles member, which is
    // initialized before the constructor body runs.
    SignedAnswers() : dm(prompt) {
        dm.AssignTablePaths(ws.layout);
        importOut = ws.layout.basesDir / "ImpOut.dbf";
        dm.ImportOut.setPath(importOut.string());
        core::createMissingTables(ws.layout, 0);
        // OTKAZ gets an explicit path and a fresh table built from the Otkaz field definitions.
        dm.DOtkaz.setPath((ws.layout.basesDir / "OTKAZ.DBF").string());
        xbase::DbfTable::create(dm.DOtkaz.path(), core::fieldDefinitions(core::TableId::Otkaz));
        for (const TK01Rec& d : rubles) addSent(dm.DDok, d.EDNo, d.EDSum);
        addSent(dm.dCurDoc, 1, Money::fromKopecks(77700));
    }

    // Builds a ruble order as the bank read it. EDNo, EDDate and AccDocDate match NPPFOR, DATOT
    // and DATFOR of addSent's rows. For example, order(2, 1) is document 2 of 0.01.
    static TK01Rec order(std::int64_t no, std::int64_t kopecks) {
        TK01Rec d;
        d.EDNo = no;
        d.EDDate = kAnswersSent;
        d.AccDocDate = kAnswersFormed;
        d.EDSum = Money::fromKopecks(kopecks);
        d.PaytKind = "01";
        d.TransKind = "01";
        return d;
    }
    // Appends one sent document in packet 3 with NPP 100 plus its number. KODDOK is set only where
    // the table has that field, so the same helper fills both DOK and CURDOC.
    void addSent(xbase::DbfTable& table, std::int64_t no, Money sum) {
        data::OpenForScope open(table);
        table.append();
        table.setInteger("NPP", 100 + no);
        table.setInteger("NPPFOR", no);
        table.setInteger("NPACH", 3);
        table.setDate("DATOT", kAnswersSent);
        table.setDate("DATFOR", kAnswersFormed);
        table.setMoney("SUMDOK", sum);
        if (table.hasField("KODDOK")) table.setText("KODDOK", "01");
        table.setText("SOOB1", "2");
        table.post();
    }

    // The ruble packet as the bank read it.
    testing::PacketCheck packet(const TK01Array& docs) const {
        testing::PacketCheck p;
        p.PacketType = "01";
        p.PacketNo = 3;
        p.PacketDate = kAnswersSent;
        p.Transport.From = "0042";
        p.Documents = docs;
        // PacketSum is the documents' total, which a confirmation carries as EDSum. For rubles it
        // is 29 + 1 + 150000 kopecks, or 1500.30, and it must equal the DOK total of packet 3.
        for (const TK01Rec& d : docs) p.PacketSum += d.EDSum;
        return p;
    }
    // The answer kind becomes the file extension, .k03 or .k04, and apply dispatches on it; n
    // keeps names unique within a test.
    fs::path next(const char* kind) { return tmp / ("0042" + std::to_string(++n) + ".k" + kind); }
    fs::path confirmation(const testing::PacketCheck& p) {
        const fs::path file = next("03");
        testing::WriteConfirmation(p, testing::bankReads(), file);
        return file;
    }
    // Each refused entry gives the day number, the refusal code and a message. The code lands in
    // KODOTK next to state "4": {2, "123", ...} reads back as "4123".
    fs::path refusal(const testing::PacketCheck& p, std::vector<testing::Refusal> refused) {
        const fs::path file = next("04");
        testing::WriteRefusal(p, refused, testing::bankReads(), file);
        return file;
    }
    // A body of our own making, signed by the bank.
    fs::path signedBody(const std::string& body, std::string_view bodyMaketType, const char* kind) {
        // Signs and encrypts an arbitrary body with the bank's sending keys and wraps it in a
        // transport file. This lets tests hand in bodies the Write helpers do not produce, such as
        // an EDQuantity that miscounts the documents.
        TCryptoRec crypto = testing::bankSends();
        TCryptoDataRec data;
        data.Data = body;
        std::string err;
        EXPECT_TRUE(SignAndEncrypt(crypto, data, err)) << err;
        TTransportRec t;
        t.To = "0042";
        t.From = "044525000";
        t.AnswerToMaket = "EDK01";
        xml::Document doc = LoadTemplate("TRANSPORTXML");
        FillTransportFile(doc, t, crypto, data, {bodyMaketType, "Банк", true});
        const fs::path file = next(kind);
        doc.save(file, documentSaveOptions());
        return file;
    }
    // The unsigned header changed after signing.
    static fs::path relabelled(const fs::path& file, const char* element, const char* attribute,
                               const char* value) {
        // Edits one header attribute after signing and saves the file in place. The signature does
        // not cover the header, so the file still verifies, and only the checks against the tables
        // can reject it.
        xml::Document doc = LoadXMLFromFile(file);
        doc.root().firstChild(element).setAttribute(attribute, value);
        doc.save(file, documentSaveOptions());
        return file;
    }

    AnswerTables tables() {
        return {dm.DDok, dm.dCurDoc, dm.DOtkaz, dm.dCurFiles, dm.dFreeDocsToBank, dm.ImportOut};
    }
    // Uses the client's receiving keys. A .k03 extension goes to ProcessConfirmation; any other
    // extension goes to ProcessRefusal.
    bool apply(const fs::path& file, std::string& err) {
        AnswerTables t = tables();
        const std::string kind = file.extension().string();
        return kind == ".k03" ? ProcessConfirmation(t, testing::clientReceives(), file, err)
                              : ProcessRefusal(t, testing::clientReceives(), file, err);
    }
    // SOOB1 and KODOTK of DOK, then of CURDOC.
    std::string states() {
        std::string out;
        // Each table's rows end with "| ", so "3 4123 3 | 2 | " reads as the three DOK rows and
        // then the single CURDOC row.
        for (xbase::DbfTable* table : {&dm.DDok, &dm.dCurDoc}) {
            data::OpenForScope open(*table);
            for (table->first(); !table->eof(); table->next()) {
                out += table->text("SOOB1") + trimmed(table->text("KODOTK")) + ' ';
            }
            out += "| ";
        }
        return out;
    }

    testing::ProgramFolder program;
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm;
    TempDir tmp;
    fs::path importOut;
    int n = 0;
    // The rubles total 1500.30, against the currency order's 777.00, so a ruble answer relabelled
    // as currency fails on the sum or on the amount.
    const TK01Array rubles{order(1, 29), order(2, 1), order(3, 150000)};
};

TEST_F(SignedAnswers, GoodAnswersAreAppliedOnceAndAgainChangeNothing) {
    struct Case {
        const char* what;
        std::function<fs::path()> make;
        const char* states;
    };
    // Each case is applied twice from the same file. The first run must give the listed states;
    // the second must leave every byte of the bases directory as the first run left it.
    const Case cases[] = {
        {"confirmation", [&] { return confirmation(packet(rubles)); }, "3 3 3 | 2 | "},
        {"refusal of one order",
         [&] {
             // Refusing order 2 also executes orders 1 and 3, while the CURDOC row with the same
             // packet number stays "2".
             return refusal(packet(rubles), {{2, "123", "Счёт закрыт"}});
         },
         "3 4123 3 | 2 | "},
        {"refusal of the currency order",
         [&] {
             // The currency packet has PacketType "02" and one TKV13Rec that matches the CURDOC
             // row: number 1, the same dates, 777.00. Refusing it with code "5" leaves DOK
             // untouched.
             testing::PacketCheck p = packet({});
             p.PacketType = "02";
             TKV13Rec d;
             d.EDNo = 1;
             d.EDDate = kAnswersSent;
             d.DocDate = kAnswersFormed;
             d.SumDoc = Money::fromKopecks(77700);
             p.CurrencyDocuments.push_back(d);
             return refusal(p, {{1, "5", ""}});
         },
         "2 2 2 | 45 | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = c.make();
        std::string err;
        ASSERT_TRUE(apply(file, err)) << err;
        EXPECT_EQ(states(), c.states);
        // Comparing file contents rather than states shows that the repeat writes nothing at all.
        const auto applied = core::testing::fileContents(ws.layout.basesDir);
        ASSERT_TRUE(apply(file, err)) << err;
        EXPECT_EQ(core::testing::fileContents(ws.layout.basesDir), applied);
        // Back to the sent state for the next case.
        for (xbase::DbfTable* table : {&dm.DDok, &dm.dCurDoc}) {
            data::OpenForScope open(*table);
            for (table->first(); !table->eof(); table->next()) {
                // KODOTK is cleared too, so each case's expected string holds only the codes its
                // own answer writes.
                table->edit();
                table->setText("SOOB1", "2");
                table->setText("KODOTK", "");
                table->post();
            }
        }
    }
    // The write-back table was created by the first answer that changed a ruble order.
    EXPECT_TRUE(fs::exists(importOut));
}

// The currency-control register, answered while no one holds it open: the bank answers each
// document as a packet of its own (its number, the day it was sent) that names the document's
// code, and the rows the answers name are found and changed.
TEST_F(SignedAnswers, CurrencyControlAnswersReachTheClosedRegister) {
    {
        // Adds three currency-control rows, each with a packet number equal to its day number, all
        // under MAKET EDKV04. Only 7 and 8 are answered, so 9 shows a row the answers leave alone.
        data::OpenForScope open(dm.dCurFiles);
        for (int no : {7, 8, 9}) {
            dm.dCurFiles.append();
            dm.dCurFiles.setInteger("NPPFOR", no);
            dm.dCurFiles.setInteger("NPACH", no);
            dm.dCurFiles.setDate("DATOT", kAnswersSent);
            dm.dCurFiles.setText("SOOB1", "2");
            dm.dCurFiles.setText("MAKET", "EDKV04");
            dm.dCurFiles.post();
        }
    }
    // Describes one sent register document as the bank read it. DocNumber and SendingDate name
    // that row's own packet.
    const auto sent = [](std::int64_t no) {
        testing::RegisterFileCheck c;
        c.Accepted = true;
        c.Transport.From = "0042";
        c.Transport.BodyMaketType = "EDKV04";
        c.DocNumber = no;
        c.SendingDate = kAnswersSent;
        return c;
    };
    const fs::path confirmed = next("03");
    testing::WriteRegisterConfirmation(sent(7), testing::bankReads(), confirmed);
    const fs::path refused = next("04");
    testing::WriteRegisterRefusal(sent(8), {0, "101", "Нет паспорта сделки"}, testing::bankReads(),
                                  refused);
    std::string err;
    // The register is closed when the answers arrive, so the functions must open it themselves.
    // The scope below reopens it only to read the result.
    ASSERT_FALSE(dm.dCurFiles.isOpen());
    ASSERT_TRUE(apply(confirmed, err)) << err;
    ASSERT_TRUE(apply(refused, err)) << err;
    std::map<std::int64_t, std::string> states;
    data::OpenForScope open(dm.dCurFiles);
    for (dm.dCurFiles.first(); !dm.dCurFiles.eof(); dm.dCurFiles.next())
        states[dm.dCurFiles.integer("NPPFOR")] =
            trimmed(dm.dCurFiles.text("SOOB1")) + trimmed(dm.dCurFiles.text("KODOTK"));
    // Unlike a ruble refusal, refusing 8 does not execute 9, because each register document is a
    // packet of its own.
    EXPECT_EQ(states, (std::map<std::int64_t, std::string>{{7, "3"}, {8, "4101"}, {9, "2"}}));
}

// Answers routed to the register that sent the document: a ruble packet, a currency packet, a
// currency-control document and a free-form document of each carried plug-in (and the built-in
// type), all sent the same day under the same number. Each answer, confirmation or refusal,
// changes exactly the rows it names; an answer to a type nobody sent is refused.
TEST_F(SignedAnswers, EachAnswerChangesOnlyTheRowsOfTheRegisterThatSentTheDocument) {
    // Every row below has day number and packet number 3 and DATOT kAnswersSent, just like the
    // ruble and currency packets. Only the answered document type tells them apart.
    const std::vector<std::string> freeTags = {"PAYROSTER", "REESTRTOBANK", "INKASSTOBANK"};
    const auto addRow = [](data::Dataset& reg, const std::string& maket) {
        data::OpenForScope open(reg);
        reg.append();
        reg.setInteger("NPPFOR", 3);
        reg.setInteger("NPACH", 3);
        reg.setDate("DATOT", kAnswersSent);
        reg.setText("SOOB1", "2");
        reg.setText("MAKET", maket);
        reg.post();
    };
    addRow(dm.dCurFiles, "EDKV04");
    for (const std::string& tag : freeTags) addRow(dm.dFreeDocsToBank, tag);
    // SOOB1 and KODOTK of every row: DOK | CURDOC | CURFILES | FREEDOCSTOBANK by tag.
    const auto allStates = [&] {
        std::string out = states();
        for (data::Dataset* reg : {static_cast<data::Dataset*>(&dm.dCurFiles),
                                   static_cast<data::Dataset*>(&dm.dFreeDocsToBank)}) {
            data::OpenForScope open(*reg);
            for (reg->first(); !reg->eof(); reg->next()) {
                out += reg->text("SOOB1") + trimmed(reg->text("KODOTK")) + ' ';
            }
            out += "| ";
        }
        return out;
    };
    // Returns every row of all four tables to the sent state, with KODOTK cleared, so that each
    // case starts from the sent string.
    const auto resetAll = [&] {
        for (data::Dataset* t :
             {static_cast<data::Dataset*>(&dm.DDok), static_cast<data::Dataset*>(&dm.dCurDoc),
              static_cast<data::Dataset*>(&dm.dCurFiles),
              static_cast<data::Dataset*>(&dm.dFreeDocsToBank)}) {
            data::OpenForScope open(*t);
            for (t->first(); !t->eof(); t->next()) {
                t->edit();
                t->setText("SOOB1", "2");
                t->setText("KODOTK", "");
                t->post();
            }
        }
    };
    const auto registerFile = [](const std::string& maket) {
        testing::RegisterFileCheck c;
        c.Accepted = true;
        c.Transport.From = "0042";
        c.Transport.BodyMaketType = maket;
        c.DocNumber = 3;
        c.SendingDate = kAnswersSent;
        return c;
    };
    const auto registerConfirmation = [&](const std::string& maket) {
        const fs::path file = next("03");
        testing::WriteRegisterConfirmation(registerFile(maket), testing::bankReads(), file);
        return file;
    };
    // Refuses the register's document 3 with code "101", which reads back as "4101".
    const auto registerRefusal = [&](const std::string& maket) {
        const fs::path file = next("04");
        testing::WriteRegisterRefusal(registerFile(maket), {3, "101", "Нет документа"},
                                      testing::bankReads(), file);
        return file;
    };
    const auto currencyPacket = [&] {
        testing::PacketCheck p = packet({});
        p.PacketType = "02";
        TKV13Rec d;
        d.EDNo = 1;
        d.EDDate = kAnswersSent;
        d.DocDate = kAnswersFormed;
        d.SumDoc = Money::fromKopecks(77700);
        p.CurrencyDocuments.push_back(d);
        // Unlike the currency packet in the earlier test, this one is also confirmed, so PacketSum
        // must equal the CURDOC total of 777.00.
        p.PacketSum = d.SumDoc;
        return p;
    };
    struct Case {
        const char* what;
        std::function<fs::path()> make;
        const char* states;  // empty: the answer is refused and nothing changes
    };
    // The lowercase reestrtobank confirmation still reaches the REESTRTOBANK row, so tags match
    // regardless of case. UNKNOWNDOC and EDKV16 are carried by no row and no plug-in tag, and
    // TILLBOOK is a plug-in tag that no row carries. All three are refused.
    const Case cases[] = {
        {"ruble confirmation", [&] { return confirmation(packet(rubles)); },
         "3 3 3 | 2 | 2 | 2 2 2 | "},
        {"ruble refusal",
         [&] {
             return refusal(packet(rubles), {{2, "123", ""}});
         },
         "3 4123 3 | 2 | 2 | 2 2 2 | "},
        {"currency confirmation", [&] { return confirmation(currencyPacket()); },
         "2 2 2 | 3 | 2 | 2 2 2 | "},
        {"currency refusal",
         [&] {
             return refusal(currencyPacket(), {{1, "5", ""}});
         },
         "2 2 2 | 45 | 2 | 2 2 2 | "},
        {"currency-control confirmation", [&] { return registerConfirmation("EDKV04"); },
         "2 2 2 | 2 | 3 | 2 2 2 | "},
        {"currency-control refusal", [&] { return registerRefusal("EDKV04"); },
         "2 2 2 | 2 | 4101 | 2 2 2 | "},
        {"salary list confirmation", [&] { return registerConfirmation("PAYROSTER"); },
         "2 2 2 | 2 | 2 | 3 2 2 | "},
        {"salary list refusal", [&] { return registerRefusal("PAYROSTER"); },
         "2 2 2 | 2 | 2 | 4101 2 2 | "},
        {"cash register confirmation", [&] { return registerConfirmation("reestrtobank"); },
         "2 2 2 | 2 | 2 | 2 3 2 | "},
        {"cash register refusal", [&] { return registerRefusal("REESTRTOBANK"); },
         "2 2 2 | 2 | 2 | 2 4101 2 | "},
        {"free-form confirmation", [&] { return registerConfirmation("INKASSTOBANK"); },
         "2 2 2 | 2 | 2 | 2 2 3 | "},
        {"free-form refusal", [&] { return registerRefusal("INKASSTOBANK"); },
         "2 2 2 | 2 | 2 | 2 2 4101 | "},
        {"answer to a type nobody sent", [&] { return registerConfirmation("UNKNOWNDOC"); }, ""},
        {"refusal of a type nobody sent", [&] { return registerRefusal("EDKV16"); }, ""},
        // A loaded plug-in whose document is not in the register: nothing of it was sent.
        {"answer to a plug-in's type without its document",
         [&] { return registerConfirmation("TILLBOOK"); }, ""},
    };
    // Checks the starting point: every row of all four tables is sent.
    const std::string sent = "2 2 2 | 2 | 2 | 2 2 2 | ";
    ASSERT_EQ(allStates(), sent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = c.make();
        AnswerTables t = tables();
        // The list names PAYROSTER, which a row carries, and TILLBOOK, which none carries.
        // REESTRTOBANK and INKASSTOBANK are not listed, yet they are answered because rows carry
        // them.
        t.pluginTags = [] { return std::vector<std::string>{"PAYROSTER", "TILLBOOK"}; };
        std::string err;
        const bool ok = file.extension() == ".k03"
                            ? ProcessConfirmation(t, testing::clientReceives(), file, err)
                            : ProcessRefusal(t, testing::clientReceives(), file, err);
        // An empty expected string marks a rejected answer: false, a reason in err, and every
        // table still in the sent state.
        if (*c.states == '\0') {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(err.empty());
            EXPECT_EQ(allStates(), sent);
        } else {
            ASSERT_TRUE(ok) << err;
            EXPECT_EQ(allStates(), c.states);
        }
        resetAll();
    }
}

// Answers that do not match what was sent: refused with the reason, every table as it was, and
// the accounting program's table not even created.
TEST_F(SignedAnswers, AnswersNotMatchingThePacketChangeNothing) {
    // The common start of the mismatch reasons. Below, only as many leading characters of err as
    // the expected text holds are compared.
    const std::string prefix = "Ответ банка не соответствует отправленному пакету: ";
    struct Case {
        const char* what;
        std::function<fs::path()> make;
        std::string error;
    };
    const Case cases[] = {
        {"ruble confirmation relabelled as currency",
         [&] {
             // Relabelled to EDKV13, the confirmation is checked against CURDOC, whose packet 3
             // totals 777.00 against the body's 1500.30.
             return relabelled(confirmation(packet(rubles)), "FileHeader", "AnswerToMaket",
                               "EDKV13");
         },
         prefix + "сумма документов пакета № 3 777.00, а в подтверждении 1500.30 (CURDOC)"},
        {"ruble refusal relabelled as currency",
         [&] {
             // The lowercase edkv13 also selects CURDOC, where no document 1 of 0.29 exists.
             return relabelled(refusal(packet(rubles), {{1, "123", ""}}), "FileHeader",
                               "AnswerToMaket", "edkv13");
         },
         prefix + "документ № 1 от 12.12.2026 на сумму 0.29 не найден в пакете № 3 от 13.12.2026 "
                  "(CURDOC)"},
        {"refusal naming an order that does not exist",
         [&] {
             // Order 9 of 5.00 is in the signed packet but not in DOK, so the valid refusal of
             // order 2 next to it is not applied either.
             TK01Array docs = rubles;
             docs.push_back(order(9, 500));
             return refusal(packet(docs), {{2, "123", ""}, {9, "123", ""}});
         },
         prefix + "документ № 9 от 12.12.2026 на сумму 5.00 не найден в пакете № 3 от 13.12.2026 "
                  "(DOK)"},
        {"refusal of an order with another amount",
         [&] {
             // The body gives order 2 as 0.02 while DOK holds 0.01. A matching number and date are
             // not enough for an order.
             TK01Array docs = rubles;
             docs[1].EDSum = Money::fromKopecks(2);
             return refusal(packet(docs), {{2, "123", ""}});
         },
         prefix + "документ № 2 от 12.12.2026 на сумму 0.02 не найден в пакете № 3 от 13.12.2026 "
                  "(DOK)"},
        {"confirmation with a wrong sum",
         [&] {
             // One kopeck over the total: 1500.31 in the body against 1500.30 in DOK.
             testing::PacketCheck p = packet(rubles);
             p.PacketSum += Money::fromKopecks(1);
             return confirmation(p);
         },
         prefix + "сумма документов пакета № 3 1500.30, а в подтверждении 1500.31 (DOK)"},
        {"confirmation of a packet never sent",
         [&] {
             // DOK has no packet 4 on that day, so the confirmation has nothing to name.
             testing::PacketCheck p = packet(rubles);
             p.PacketNo = 4;
             return confirmation(p);
         },
         prefix + "пакет № 4 от 13.12.2026 не найден (DOK)"},
        {"EDQuantity not counting the documents",
         [&] {
             // The body lists one EDK04 but claims EDQuantity 2.
             return signedBody(
                 "<PacketED EDPackNo=\"3\" EDPacketType=\"04\" EDDate=\"20261213\" "
                 "EDQuantity=\"2\"><EDK04 EDNo=\"2\" EDDate=\"20261213\" EDSum=\"1\" "
                 "AccDocDate=\"20261212\" ErrorCode=\"123\"/></PacketED>",
                 "EDK04", "04");
         },
         prefix + "в отказе документов 1, а EDQuantity \"2\""},
        {"refusal of documents sent on two days",
         [&] {
             // The EDK04's EDDate differs from the packet's EDDate, so the document went out on
             // another day than its packet.
             return signedBody(
                 "<PacketED EDPackNo=\"3\" EDPacketType=\"04\" EDDate=\"20261213\" "
                 "EDQuantity=\"1\"><EDK04 EDNo=\"2\" EDDate=\"20261212\" EDSum=\"1\" "
                 "AccDocDate=\"20261212\" ErrorCode=\"123\"/></PacketED>",
                 "EDK04", "04");
         },
         prefix + "документ № 2 отправлен 12.12.2026, а пакет № 3 от 13.12.2026"},
        // The body must be what the file's kind says it is.
        {"a refusal handed in as a confirmation",
         [&] {
             // Renaming to .k03 hands the refusal to ProcessConfirmation, whose root check fails
             // before any lookup.
             const fs::path file = refusal(packet(rubles), {{2, "123", ""}});
             const fs::path as03 = fs::path(file).replace_extension(".k03");
             fs::rename(file, as03);
             return as03;
         },
         "Ошибка расшифровки файла - Файл не является подтверждением банка: корневой элемент "
         "PacketED вместо EDK03"},
        {"a confirmation handed in as a refusal",
         [&] {
             const fs::path file = confirmation(packet(rubles));
             const fs::path as04 = fs::path(file).replace_extension(".k04");
             fs::rename(file, as04);
             return as04;
         },
         "Ошибка расшифровки файла - Файл не является отказом банка: корневой элемент EDK03 "
         "вместо PacketED"},
        {"payment documents handed in as a refusal",
         [&] {
             // The root is PacketED as a refusal needs, but EDPacketType is "01" and the document
             // is an EDK01.
             return signedBody(
                 "<PacketED EDPackNo=\"3\" EDPacketType=\"01\" EDQuantity=\"1\">"
                 "<EDK01 EDNo=\"2\" EDSum=\"1\" AccDocNo=\"1\"/></PacketED>",
                 "EDK04", "04");
         },
         "Ошибка расшифровки файла - Файл не является отказом банка: тип пакета \"01\" вместо "
         "04"},
        {"header naming another kind",
         [&] { return relabelled(confirmation(packet(rubles)), "Body", "BodyMaketType", "EDK04"); },
         "Заголовок файла не соответствует ответу банка: BodyMaketType \"EDK04\", а в файле "
         "EDK03"},
    };
    // One snapshot serves all cases, so no case may leave a change that the next one would
    // inherit.
    const auto before = core::testing::fileContents(ws.layout.basesDir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        EXPECT_FALSE(apply(c.make(), err));
        EXPECT_EQ(err.substr(0, c.error.size()), c.error) << err;
        EXPECT_EQ(core::testing::fileContents(ws.layout.basesDir), before);
    }
    // None of these answers changed a ruble order, so the write-back table was never created.
    EXPECT_FALSE(fs::exists(importOut));
}

// The readers of the bank's answers on damaged documents: any input gives records or an
// lv::Error, never a crash or another exception. A short run in the suite; longer runs by hand
// with LV_FUZZ_ROUNDS.
TEST(AnswerParsersFuzz, DamagedAnswersFailCleanly) {
    // One seed for each answer shape the readers see, including a refusal given as an EDK04 root
    // and as a PacketED.
    const std::string seeds[] = {
        "<EDK04 EDPackNo=\"3\"><ED EDNo=\"2\" EDDate=\"20261213\" AccDocDate=\"20261212\" "
        "EDSum=\"100\" PaytKind=\"01\" TransKind=\"01\" ChargeOffDate=\"\" ErrorCode=\"123\" "
        "ErrorMessage=\"Счёт\"/></EDK04>",
        "<EDK03><Body EDPackNo=\"3\" EDDate=\"20261213\" EDSum=\"130\" "
        "Appendix=\"0LrQstC40YLQsNC90YbQuNGP\"/></EDK03>",
        "<PacketED EDPackNo=\"3\"><EDK01 EDNo=\"1\" EDDate=\"20261213\" EDSum=\"29\" "
        "AccDocNo=\"101\" PayerName=\"ООО\"><DocSign><Sign Signatura=\"AAAA\"/></DocSign>"
        "</EDK01></PacketED>",
        "<EDK90><Body PayerCode=\"0042\" NamePayerBank=\"Банк\" Sernom=\"1\"/></EDK90>",
        "<PacketED EDPackNo=\"3\" EDPacketType=\"04\" EDDate=\"20261213\" EDQuantity=\"1\">"
        "<EDK04 EDNo=\"2\" EDDate=\"20261213\" EDSum=\"100\" AccDocDate=\"20261212\" "
        "ErrorCode=\"123\"><ErrorMessage>Счёт</ErrorMessage></EDK04></PacketED>",
    };
    // These fragments get spliced in by the damage step: markup characters, an entity, a field
    // name, negative, oversized and empty values, a stray byte and a few odd values.
    const char* const pieces[] = {"<",     ">",     "/>",   "\"",          "=",
                                  "&amp;", "EDNo",  "-1",   "99999999999", "",
                                  " ",     "<ED/>", "Sign", "\xff",        "20260231"};
    // 300 rounds in a normal run.
    const int n = test::fuzzRounds(300);
    // A fixed seed makes a failing round repeat on every run.
    std::mt19937 rng(20261213);
    int parsed = 0;
    for (int i = 0; i < n; ++i) {
        // Rounds cycle through the seeds: round i damages seed i mod 5.
        std::string doc = seeds[static_cast<std::size_t>(i) % std::size(seeds)];
        test::damage(doc, rng, pieces);
        try {
            // A document the XML loader rejects ends the round in the outer catch; the readers run
            // only on documents that load.
            const xml::Document d = LoadXMLFromString(doc);
            // Each reader on its own: they take different roots, and each must fail cleanly on
            // the others' documents too.
            const std::function<void()> readers[] = {
                [&] { (void)ReadRefusalPacket(d); }, [&] { (void)ReadConfirmation(d); },
                [&] { (void)ReadPaymentDocuments(d); }, [&] { (void)ReadRequisites(d); }};
            // Only lv::Error is caught here, so any other exception escapes and fails the test.
            for (const auto& read : readers) {
                try {
                    read();
                    ++parsed;
                } catch (const Error&) {
                }
            }
        } catch (const Error&) {
        }
    }
    // parsed counts the reads that returned, out of four per round. It is reported only and not
    // checked, since damage may or may not leave a document readable.
    SUCCEED() << parsed << " of " << 4 * n << " reads succeeded";
}

}  // namespace
}  // namespace lv::exchange
