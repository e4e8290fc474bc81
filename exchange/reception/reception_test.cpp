// The reception end to end: a packet of three orders is built as the session builds it, the bank
// simulator reads it and answers into the incoming folder (where the mail program puts what it
// received), and ProcessReceivedFiles applies the answers to a real workspace.

#include "exchange/reception/reception.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "core/startup/workspace_test_util.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "exchange/keys/checksum_trailer.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/keys/external_coder.h"
#include "exchange/packets/payment_packet.h"
#include "exchange/packets/transport_file.h"
#include "exchange/reception/accounting_tables.h"
#include "exchange/reception/reception_log.h"
#include "exchange/reception/reception_rules.h"
#include "exchange/reception/registration.h"
#include "exchange/reception/text_docs.h"
#include "exchange/testing/bank_simulator.h"
#include "exchange/testing/reception_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Supplies the keys for every WriteConfirmation, WriteRefusal and WriteBankDocuments call in these
// tests. A wrongly signed answer is made through AnswerOptions instead.
testing::BankKeys receptionBankKeys() {
    return testing::bankReads();
}

using Reception = ReceptionWorkspace;

// A confirmation sets all three orders of the packet to "3", writes the verdict into the
// accounting program's table and consumes the answer file. Applying it a second time must leave
// every file under Bases byte for byte as it was.
TEST_F(Reception, ConfirmationExecutesThePacketOnceAndWritesBack) {
    const testing::PacketCheck packet = sentPacket();
    testing::WriteConfirmation(packet, receptionBankKeys(), answerPath("03"));
    EXPECT_FALSE(run());
    // The keys are the orders' numbers: 1 to 3 for the packet that sentPacket() builds.
    EXPECT_EQ(states(), (std::map<std::int64_t, std::string>{{1, "3"}, {2, "3"}, {3, "3"}}));
    // The verdict keys run 101, 102, 103 and 109 for orders 1, 2, 3 and 9.
    EXPECT_EQ(verdicts()[101], "3 Проведен");
    ASSERT_EQ(summary.rows.size(), 1u);
    EXPECT_EQ(summary.rows[0].caption, "Подтверждение");
    EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Good);
    EXPECT_EQ(priemFiles(), std::vector<std::string>{});

    // The same answer again changes nothing.
    const auto before = core::testing::fileContents(ws.layout.basesDir);
    testing::WriteConfirmation(packet, receptionBankKeys(), answerPath("03"));
    run();
    EXPECT_EQ(core::testing::fileContents(ws.layout.basesDir), before);
}

TEST_F(Reception, RefusalOfOneOrderExecutesTheRestOfItsPacketOnly) {
    // An order of another packet with the same number, sent on another day, stays sent.
    TK01Rec other = order(9, 500);
    other.EDDate = kFormed;
    addSentOrder(other);
    const testing::PacketCheck packet = sentPacket();
    testing::WriteRefusal(packet, {{2, "123", "Счёт закрыт"}}, receptionBankKeys(),
                          answerPath("04"));
    run();
    // Order 2 carries the refusal code in its state and its siblings are executed. Order 9 keeps
    // state "2" with a blank verdict.
    EXPECT_EQ(states(),
              (std::map<std::int64_t, std::string>{{1, "3"}, {2, "4:123"}, {3, "3"}, {9, "2"}}));
    const auto v = verdicts();
    EXPECT_EQ(v.at(101), "3 Проведен");
    // The verdict's text is not the refusal's own "Счёт закрыт": it is looked up by the code 123.
    // That lookup is why an unknown code gets the text checked in a later test.
    EXPECT_EQ(v.at(102), "4 Отказ(123): Счёт получателя закрыт");
    EXPECT_EQ(v.at(103), "3 Проведен");
    EXPECT_EQ(v.at(109), " ");

    // Applied again, and a refusal with a code OTKAZ does not know: nothing changes.
    const auto before = core::testing::fileContents(ws.layout.basesDir);
    // The packet is already decided, so this second refusal, even with code 777, leaves every
    // Bases file unchanged.
    testing::WriteRefusal(packet, {{2, "777", ""}}, receptionBankKeys(), answerPath("04"));
    run();
    EXPECT_EQ(core::testing::fileContents(ws.layout.basesDir), before);
}

// The answer is applied all or nothing. When a later write fails, the order already set to "3" is
// rolled back and the answer goes to ErrorFiles. Once the table is mended and the file moved back
// to Priem, the same answer is applied in full.
TEST_F(Reception, AnAnswerFailingHalfwayLeavesNoTraceAndCanBeAppliedLater) {
    // The accounting program's table lacks the verdict fields: the first write-back fails after
    // the first order was set to "3".
    const std::vector<std::string> narrow = {"NPP;N;6;0", "DATFOR;D;8;0", "SUMDOK;N;15;2",
                                             "NSCHPOL;C;20;0"};
    // A DEBET table with only four fields, none of them a verdict field.
    xbase::DbfTable::create(ws.layout.debetFileName, narrow);
    for (const TK01Rec& d : orders) addImportOutRow(d);
    const testing::PacketCheck packet = sentPacket();
    testing::WriteConfirmation(packet, receptionBankKeys(), answerPath("03"));
    // Taken after the rows are added, so only the answer's own writes are compared.
    const auto before = core::testing::fileContents(ws.layout.basesDir);
    run();
    EXPECT_EQ(core::testing::fileContents(ws.layout.basesDir), before);
    ASSERT_EQ(summary.rows.size(), 1u);
    EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Bad);
    EXPECT_EQ(summary.rows[0].hint, "Произошла ошибка при обработке");
    // 00420000.k03 is the name that answerPath("03") gives the confirmation.
    ASSERT_EQ(errorFiles(), std::vector<std::string>{"00420000.k03"});

    // Mended, the answer kept aside is applied as a whole.
    fs::remove(ws.layout.debetFileName);
    createImportOut();
    for (const TK01Rec& d : orders) addImportOutRow(d);
    moveFile(ws.layout.errorFilesDir / "00420000.k03", ws.layout.priemDir / "00420000.k03");
    run();
    EXPECT_EQ(states(), (std::map<std::int64_t, std::string>{{1, "3"}, {2, "3"}, {3, "3"}}));
    EXPECT_EQ(verdicts().at(102), "3 Проведен");
}

// Code 777 is unknown to OTKAZ, yet the verdict still names the code and says the refusal type is
// unknown.
TEST_F(Reception, UnknownRefusalCodeIsNamedInTheWriteBack) {
    const testing::PacketCheck packet = sentPacket();
    testing::WriteRefusal(packet, {{3, "777", ""}}, receptionBankKeys(), answerPath("04"));
    run();
    EXPECT_EQ(verdicts().at(103), "4 Отказ(777): Неизвестный тип отказа");
}

// Four files are received: a wrongly signed confirmation, plain bytes as a refusal, a kind 55 and
// a file of mailbox 0077. The three of mailbox 0042 go to ErrorFiles, each with a log line. The
// foreign file stays in Priem untouched, and no Bases file changes.
TEST_F(Reception, ForeignOrUnsignedAnswersChangeNothingAndAreKeptAside) {
    const testing::PacketCheck packet = sentPacket();
    testing::AnswerOptions wrong;
    wrong.WrongSignature = true;
    testing::WriteConfirmation(packet, receptionBankKeys(), answerPath("03"), {}, wrong);
    // Plain bytes that are no transport file: in the GOST mode they are never applied.
    writeFileAtomic(ws.layout.priemDir / "00429999.k04", "NPPFOR");
    writeFileAtomic(ws.layout.priemDir / "00421234.k55", "?");
    writeFileAtomic(ws.layout.priemDir / "00771234.k03", "another mailbox");
    const auto before = core::testing::fileContents(ws.layout.basesDir);

    EXPECT_TRUE(run());  // the unknown kind
    // All four files are counted as received, yet only the three of mailbox 0042 get a row.
    EXPECT_EQ(summary.received, 4);
    EXPECT_EQ(core::testing::fileContents(ws.layout.basesDir), before);
    EXPECT_EQ(errorFiles(),
              (std::vector<std::string>{"00420000.k03", "00421234.k55", "00429999.k04"}));
    EXPECT_EQ(priemFiles(), std::vector<std::string>{"00771234.k03"});
    // The rows follow the files' names: 00420000.k03, then 00421234.k55, then 00429999.k04.
    ASSERT_EQ(summary.rows.size(), 3u);
    EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Bad);
    EXPECT_NE(summary.rows[0].caption.find("Ошибка расшифровки файла - "), std::string::npos)
        << summary.rows[0].caption;
    EXPECT_EQ(summary.rows[1].caption, "Неизвестный формат файла 00421234.k55");
    EXPECT_EQ(summary.rows[2].caption,
              "Файл не является подписанным транспортным файлом банка и не принят");
    // The log is windows-1251, so it is converted before the UTF-8 search.
    const std::string log = toUtf8(readFile(ws.layout.logDir / kReceptionLog), CodePage::Cp1251);
    EXPECT_NE(log.find("Файл 00420000.k03 не обработан"), std::string::npos) << log;
    EXPECT_NE(log.find("перенесен в ErrorFiles/00421234.k55"), std::string::npos) << log;
}

// The same bank documents are received twice. The second file adds no row to DBankDok, yet with
// ShowPl set to 1 the list is shown after each round. ImportIn gets the incoming payment as
// negative and the outgoing one as positive. A payer name longer than 35 characters is split into
// PLAT1 and PLAT2.
TEST_F(Reception, StatementsFromTheBankGoIntoBankDokOnceWithSignedImportInAmounts) {
    TK01Rec incoming = order(11, 2500);  // the client receives: payee is the client
    incoming.PayerAcc = "40702810500000000055";
    incoming.PayeeAcc = kOwnAccount;
    incoming.BICPayeeBank = kOwnBic;
    TK01Rec outgoing = order(12, 700);  // the client pays
    outgoing.BICPayeeBank = "044525111";
    outgoing.PayerName = std::string(40, 'x') + "Длинное имя плательщика";
    IniFile ini(ws.layout.mainIni);
    ini.writeInteger("Config", "ShowPl", 1);
    ini.save(ws.layout.mainIni);
    int listsShown = 0;
    for (int round = 0; round < 2; ++round) {
        // Each round sends the same two orders, addressed to mailbox 0042 under type EDK01.
        testing::WriteBankDocuments({incoming, outgoing}, receptionBankKeys(), {"0042", "EDK01"},
                                    answerPath("01"));
        // Cleared so that each round's rows are counted alone.
        summary = {};
        ReceptionContext ctx = context();
        ctx.showBankDocuments = [&] { ++listsShown; };
        ProcessReceivedFiles(ctx);
        ASSERT_EQ(summary.rows.size(), 1u);
        EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Good) << summary.rows[0].caption;
        EXPECT_EQ(summary.rows[0].action, SummaryAction::ShowBankDocs);
    }
    EXPECT_EQ(listsShown, 2);
    {
        data::OpenForScope open(dm.DBankDok);
        EXPECT_EQ(dm.DBankDok.recordCount(), 2);  // the second file added nothing
        dm.DBankDok.first();
        EXPECT_EQ(dm.DBankDok.text("KODB"), "0042");
        EXPECT_EQ(dm.DBankDok.integer("NPPFOR"), 11);
        EXPECT_EQ(dm.DBankDok.money("SUMDOK"), Money::fromKopecks(2500));
        dm.DBankDok.next();
        // The name is 40 'x' followed by the Cyrillic words. PLAT1 takes the first 35 characters,
        // and PLAT2 takes the remaining 5 'x' and the words.
        EXPECT_EQ(dm.DBankDok.text("PLAT1"), std::string(35, 'x'));
        EXPECT_EQ(dm.DBankDok.text("PLAT2"), "xxxxxДлинное имя плательщика");
    }
    data::OpenForScope open(dm.ImportIn);
    ASSERT_EQ(dm.ImportIn.recordCount(), 2);
    dm.ImportIn.first();
    // The client is the payee of order 11, so its 2500 kopecks are stored as negative.
    EXPECT_EQ(dm.ImportIn.money("SUMDOK"), Money::fromKopecks(-2500));
    EXPECT_EQ(dm.ImportIn.text("REZOBR"), "Документ из банка");
    dm.ImportIn.next();
    EXPECT_EQ(dm.ImportIn.money("SUMDOK"), Money::fromKopecks(700));
}

// A text document from the bank as a signed transport file.
void writeTextDocument(const fs::path& plain, const fs::path& target,
                       const TCryptoRec& signer = bankSends()) {
    // A failed ASSERT in this void helper returns from the helper only, so the calling test
    // carries on. Type EDK06 is used for every text document and print form in this file, whatever
    // kind the target name gives.
    TTransportRec t;
    t.To = "0042";
    t.From = "044525000";
    t.BodyMaketType = "EDK06";
    t.SourceFile = plain.string();
    t.TargetFile = target.string();
    std::string err;
    ASSERT_TRUE(BuildTransportFile(t, signer, err)) << err;
}

TEST_F(Reception, TextDocumentsAreStoredWithCountersAndDates) {
    const fs::path plain = scratch / "plain.txt";
    writeFileAtomic(plain, fromUtf8("Выписка по счёту\r\nОстаток 100.00", CodePage::Cp1251));
    std::string digest;
    ASSERT_EQ(AddChecksumTrailer(plain, true, digest), 1);
    const fs::path received = ws.layout.priemDir / "00420512.k06";
    writeTextDocument(plain, received);
    SetFileDateTime(received, DateTime(*Date::fromYmd(2026, 12, 10), 9));
    // A zipped statement (kind 05): the archive inside the transport file.
    {
        ZipArchive zip(scratch / "doc.zip", ZipArchive::Mode::Create);
        zip.addBytes("{\\rtf1\\ansi\\ansicpg1251 \\'c2\\'fb\\'ef\\'e8\\'f1\\'ea\\'e0}", "v.rtf");
        zip.commit();
    }
    writeTextDocument(scratch / "doc.zip", ws.layout.priemDir / "00421212.k05");
    SetFileDateTime(ws.layout.priemDir / "00421212.k05", DateTime(*Date::fromYmd(2026, 12, 10), 9));
    IniFile ini(ws.layout.mainIni);
    ini.writeInteger("Config", "CountV", 998);
    ini.writeInteger("Config", "ShowV", 1);
    ini.save(ws.layout.mainIni);

    EXPECT_FALSE(run());
    ASSERT_EQ(summary.rows.size(), 2u);
    EXPECT_EQ(summary.rows[0].caption, "Выписка за 05.12.2026");
    EXPECT_EQ(summary.rows[0].fileRef, "V9990512.txt");
    EXPECT_EQ(summary.rows[0].action, SummaryAction::ShowTextDoc);
    EXPECT_EQ(summary.rows[0].hint, "Просмотр");
    EXPECT_EQ(summary.rows[1].caption, "Выписка за 12.11.2026");
    EXPECT_EQ(summary.rows[1].fileRef, "V0001211.rtf");
    EXPECT_EQ(shown, (std::vector<std::string>{"V9990512.txt", "V0001211.rtf"}));
    // The default -5 tells an absent key apart from a written 0.
    EXPECT_EQ(IniFile(ws.layout.mainIni).readInteger("Config", "CountV", -5), 0);
    EXPECT_EQ(priemFiles(), std::vector<std::string>{});

    const fs::path archive = ws.layout.docDir / kTextDocsArchive;
    TextDocsFilter all;
    all.showStatements = true;
    EXPECT_EQ(listTextDocs(archive, all),
              (std::vector<std::string>{"V9990512.txt", "V0001211.rtf"}));
    // Read back, the bytes equal the text as it was written before AddChecksumTrailer ran.
    const auto doc = readStoredTextDoc(archive, "V9990512.txt");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->verify, 1);
    EXPECT_EQ(toUtf8(doc->bytes, CodePage::Cp1251), "Выписка по счёту\r\nОстаток 100.00");
    ZipArchive zip(archive, ZipArchive::Mode::Read);
    // The archive entry carries the document's date, 05.12.2026, not the file's 10.12.
    EXPECT_EQ(zip.find("V9990512.txt")->date.date(), *Date::fromYmd(2026, 12, 5));
    // The statement is stored only inside the archive; nothing is left loose in Doc.
    EXPECT_FALSE(fs::exists(ws.layout.docDir / "V9990512.txt"));
}

// In the key-table mode the received file goes through ctx.decode before it is opened as a zip.
// The same ApplyByteMap encodes and decodes, so the round trip expects the map to restore the
// bytes. No CountP is set, so the letter gets 000.
TEST_F(Reception, KeyTableModeDecodesAZippedLetterBeforeOpeningIt) {
    {
        ZipArchive zip(scratch / "letter.zip", ZipArchive::Mode::Create);
        zip.addBytes("{\\rtf1 letter}", "p.rtf");
        zip.commit();
    }
    ApplyByteMap(scratch / "letter.zip", ws.layout.priemDir / "00420100.k08");
    SetFileDateTime(ws.layout.priemDir / "00420100.k08", DateTime(kSent, 9));
    summary = {};
    ReceptionContext ctx = context();
    ctx.cryptoMode = core::CryptoMode::KeyTables;
    ctx.decode = [](const fs::path& source, const fs::path& target) {
        ApplyByteMap(source, target);
    };
    ProcessReceivedFiles(ctx);
    ASSERT_EQ(summary.rows.size(), 1u);
    EXPECT_EQ(summary.rows[0].caption, "Письмо");
    // Day 01 comes from the name, and month 12 from the file date kSent.
    EXPECT_EQ(summary.rows[0].fileRef, "P0000112.rtf");
    const auto doc = readStoredTextDoc(ws.layout.docDir / kTextDocsArchive, "P0000112.rtf");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->bytes, "{\\rtf1 letter}");
}

// The decoder of the key-table mode stands for any step of a file's handling: a failure
// (lv::Error) keeps the file in ErrorFiles and the scan goes on; a fault of the program (a logic
// error) is no verdict on the file: it leaves the reception, and the file stays where it came.
TEST_F(Reception, AFailedFileIsKeptAsideAndAProgramFaultLeavesTheReception) {
    // Both rounds reuse one name. The first round's failure moves its file to ErrorFiles, so in
    // the second round the new file is alone in Priem and must stay there when the logic error
    // escapes.
    for (const bool programFault : {false, true}) {
        SCOPED_TRACE(programFault ? "logic error" : "failure");
        writeFileAtomic(ws.layout.priemDir / "00420100.k08", "coded");
        summary = {};
        ReceptionContext ctx = context();
        ctx.cryptoMode = core::CryptoMode::KeyTables;
        // Captures programFault by value; the lambda throws on every call.
        ctx.decode = [programFault](const fs::path&, const fs::path&) {
            if (programFault) throw std::logic_error("a fault of the decoder's caller");
            throw Error("Декодер вернул ошибку");
        };
        if (programFault) {
            EXPECT_THROW(ProcessReceivedFiles(ctx), std::logic_error);
            EXPECT_EQ(priemFiles(), std::vector<std::string>{"00420100.k08"});
            EXPECT_EQ(errorFiles(), std::vector<std::string>{"00420100.k08"})
                << "only the first run's file";
        } else {
            ProcessReceivedFiles(ctx);
            EXPECT_EQ(priemFiles(), std::vector<std::string>{});
            EXPECT_EQ(errorFiles(), std::vector<std::string>{"00420100.k08"});
            ASSERT_EQ(summary.rows.size(), 1u);
            EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Bad);
        }
    }
}

// A real report template from the sources is accepted: it is copied to Doc as 00420001.frf and
// named as Plategka in Doc's ini. Bytes that are no report are refused, the previous form stays,
// and the file goes to ErrorFiles.
TEST_F(Reception, PrintFormMustBeAReportTemplate) {
    const fs::path plain = scratch / "form.frf";
    copyFile(fs::path(lv::test::sourceDir()) / "resources/reports/Текстовый документ.frf", plain);
    // Upper-case "k0P" is read as the print-form kind.
    writeTextDocument(plain, ws.layout.priemDir / "00420001.k0P");
    writeFileAtomic(scratch / "junk", "not a report");
    writeTextDocument(scratch / "junk", ws.layout.priemDir / "00420002.k0P");
    run();
    ASSERT_EQ(summary.rows.size(), 2u);
    EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Good) << summary.rows[0].caption;
    EXPECT_EQ(summary.rows[1].glyph, SummaryGlyph::Bad);
    EXPECT_NE(summary.rows[1].caption.find("оставлена прежняя"), std::string::npos);
    EXPECT_TRUE(fs::exists(ws.layout.docDir / "00420001.frf"));
    EXPECT_FALSE(fs::exists(ws.layout.docDir / "00420002.frf"));
    EXPECT_EQ(IniFile(ws.layout.docIni).readString("Config", "Plategka"), "00420001.frf");
    EXPECT_EQ(errorFiles(), std::vector<std::string>{"00420002.k0P"});
}

TEST_F(Reception, APrintFormCallingAnUnknownFunctionIsRefusedAndTheFormInUseStays) {
    const auto form = [](const std::string& expression) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report format=\"lv-report\" "
               "version=\"1\"><band kind=\"title\" height=\"10\"><text x=\"0\" y=\"0\" "
               "width=\"100\" height=\"5\">[" +
               expression + "]</text></band></report>\n";
    };
    // The program's own functions (amount in words, bank name) are known to the check.
    writeFileAtomic(scratch / "good", form("RUBTOSTR(DOK.\"SUMDOK\") + BANKNAME('044525999')"));
    writeTextDocument(scratch / "good", ws.layout.priemDir / "00420001.k0P");
    // RUNPROGRAM is unknown to the check, so this form must be refused.
    writeFileAtomic(scratch / "bad", form("TRIM(RUNPROGRAM('rm'))"));
    writeTextDocument(scratch / "bad", ws.layout.priemDir / "00420002.k0P");
    // COPY is known, but here it is given two arguments.
    writeFileAtomic(scratch / "arity", form("COPY('abc', 1)"));
    writeTextDocument(scratch / "arity", ws.layout.priemDir / "00420003.k0P");
    run();
    ASSERT_EQ(summary.rows.size(), 3u);
    EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Good) << summary.rows[0].caption;
    EXPECT_EQ(summary.rows[1].caption,
              "Новая форма платежки не принята, оставлена прежняя: Отчет 00420002.frf, объект в "
              "строке 2: Неизвестная функция RUNPROGRAM");
    EXPECT_EQ(summary.rows[2].caption,
              "Новая форма платежки не принята, оставлена прежняя: Отчет 00420003.frf, объект в "
              "строке 2: Неверное число аргументов функции COPY");
    // Only the first form is taken; each refused one leaves Plategka and Doc unchanged.
    EXPECT_EQ(IniFile(ws.layout.docIni).readString("Config", "Plategka"), "00420001.frf");
    EXPECT_FALSE(fs::exists(ws.layout.docDir / "00420002.frf"));
    EXPECT_FALSE(fs::exists(ws.layout.docDir / "00420003.frf"));
    EXPECT_EQ(errorFiles(), (std::vector<std::string>{"00420002.k0P", "00420003.k0P"}));
}

// ---- one file's failure is contained

// The lines of Log/Priem.log.
std::vector<std::string> logLines(const fs::path& logDir) {
    // Splits on CRLF only, so a bare LF or CR that reached the log stays inside a line, and the
    // line counts below would catch it. The final check requires the last line to end with CRLF
    // too. A missing log gives no lines.
    const fs::path path = logDir / kReceptionLog;
    std::vector<std::string> out;
    if (!fs::exists(path)) return out;
    const std::string text = toUtf8(readFile(path), CodePage::Cp1251);
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
        out.push_back(text.substr(from, at - from));
    }
    EXPECT_EQ(from, text.size()) << "a line without its end";
    return out;
}

// A requisites change (kind 90) is handed to ProcessRegistrationFiles through
// ctx.processRegistrationFiles. The unsigned one is refused in the GOST mode and kept aside, and
// SPRMAIN keeps its bytes. The confirmation beside it is still applied, and the registration row
// comes first in the summary.
TEST_F(Reception, ABadRequisitesFileIsKeptAsideAndTheFilesBesideItAreApplied) {
    const testing::PacketCheck packet = sentPacket();
    testing::WriteConfirmation(packet, receptionBankKeys(), answerPath("03"));
    // Unsigned bytes as a requisites change: refused in the GOST mode.
    writeFileAtomic(ws.layout.priemDir / "0042ABCD.k90", "KODB;NSCHPL");
    const auto sprBefore = readFile(*findExisting(ws.layout.basesDir, "SPRMAIN.DBF"));
    summary = {};
    ReceptionContext ctx = context();
    ctx.processRegistrationFiles = [this] {
        // now is fixed at kSent, 10:00, which is the stamp the Priem.log line carries.
        RegistrationContext rc{.layout = ws.layout,
                               .tables = {dm.DSprMain, dm.dCurMain},
                               .decode = {},
                               .prompt = prompt,
                               .now = [] { return DateTime(kSent, 10); }};
        const auto& k = sharedMedium().keys;
        (void)ProcessRegistrationFiles(rc,
                                       {core::CryptoMode::Gost, k.cryptKeyHex, k.bankPublicHex});
    };
    ProcessReceivedFiles(ctx);

    EXPECT_EQ(states(), (std::map<std::int64_t, std::string>{{1, "3"}, {2, "3"}, {3, "3"}}));
    EXPECT_EQ(errorFiles(), std::vector<std::string>{"0042ABCD.k90"});
    EXPECT_EQ(priemFiles(), std::vector<std::string>{});
    EXPECT_EQ(readFile(*findExisting(ws.layout.basesDir, "SPRMAIN.DBF")), sprBefore);
    ASSERT_EQ(summary.rows.size(), 2u);
    EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Bad);
    EXPECT_NE(summary.rows[0].caption.find("подписанный банком файл реквизитов"), std::string::npos)
        << summary.rows[0].caption;
    EXPECT_EQ(summary.rows[1].glyph, SummaryGlyph::Good);
    const auto lines = logLines(ws.layout.logDir);
    // Only the kept-aside file writes to Priem.log; the applied confirmation writes no line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("13.12.2026 10:00:00 Файл 0042ABCD.k90 не обработан ("));
    EXPECT_TRUE(lines[0].ends_with("перенесен в ErrorFiles/0042ABCD.k90")) << lines[0];
    // The registration step also writes its own history log, with the DBF parse error.
    EXPECT_NE(toUtf8(readFile(ws.layout.logDir / kRegHistoryLogName), CodePage::Cp1251)
                  .find("Ошибка разбора DBF файла "),
              std::string::npos);

    // Whatever failure the step raises, the scan goes on.
    testing::WriteConfirmation(packet, receptionBankKeys(), answerPath("03"));
    summary = {};
    ReceptionContext again = context();
    // A step that throws Error has its message become the row's caption, and the confirmation is
    // still applied.
    again.processRegistrationFiles = [] { throw Error("сбой"); };
    ProcessReceivedFiles(again);
    EXPECT_EQ(priemFiles(), std::vector<std::string>{});
    ASSERT_EQ(summary.rows.size(), 2u);
    EXPECT_EQ(summary.rows[0].caption, "сбой");
    EXPECT_EQ(summary.rows[1].glyph, SummaryGlyph::Good);
}

// Control characters sit in the four free positions, so both names stay 12 characters long, pass
// as own files and are kept aside. Each file gets exactly one CRLF line, with the characters shown
// as escapes.
TEST_F(Reception, AFileNameWithALineBreakGivesOneLogLine) {
    writeFileAtomic(ws.layout.priemDir / "0042\n13\r.k03", "not signed");
    // The literal is split after \x01 because a hex escape takes every hex digit that follows;
    // joined, "\x019" would be one escape.
    writeFileAtomic(ws.layout.priemDir /
                        "00421\t\x01"
                        "9.k55",
                    "?");
    run();
    EXPECT_EQ(errorFiles().size(), 2u);
    const auto lines = logLines(ws.layout.logDir);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Файл 0042\\n13\\r.k03 не обработан"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Файл 00421\\t\\x019.k55 не обработан"), std::string::npos) << lines[1];
}

// Covers C0 characters, DEL, the C1 range and U+2028/U+2029, plus an embedded NUL kept by building
// the string with an explicit length of 8. These are checked against text that must pass
// unchanged: Cyrillic, a no-break space, a dash, and a lone lead byte at the end.
TEST(ReceptionLog, ControlCharactersAreShownNotWritten) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain Кириллица 1.k03", "plain Кириллица 1.k03"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7F"},
        {"next line \xC2\x85 and c1 \xC2\x9F", "next line \\u0085 and c1 \\u009F"},
        {"separators \xE2\x80\xA8\xE2\x80\xA9", "separators \\u2028\\u2029"},
        {"no-break \xC2\xA0 and dash \xE2\x80\x94", "no-break \xC2\xA0 and dash \xE2\x80\x94"},
        {"truncated \xC2", "truncated \xC2"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitizeLogText(in), out) << in;
}

// ---- text documents never replace a stored one

class TextDocuments : public Reception {
  protected:
    // A statement of 5 December received on the 10th: stored as V<nnn>0512.
    fs::path statement(const std::string& text, const std::string& received = "00420512.k06",
                       const TCryptoRec& signer = bankSends()) {
        // Each received name gets its own plain file in scratch, so two statements in one test
        // never share one.
        const fs::path plain = scratch / ("plain-" + received);
        writeFileAtomic(plain, text);
        const fs::path file = ws.layout.priemDir / received;
        writeTextDocument(plain, file, signer);
        // File date 10.12.2026, with day 05 from the default name, dates the statement 05.12.2026.
        SetFileDateTime(file, DateTime(*Date::fromYmd(2026, 12, 10), 9));
        return file;
    }
    fs::path zippedStatement(const std::string& entry, const std::string& received) {
        {
            ZipArchive zip(scratch / "doc.zip", ZipArchive::Mode::Create);
            zip.addBytes(entry, "v.rtf");
            zip.commit();
        }
        const fs::path file = ws.layout.priemDir / received;
        writeTextDocument(scratch / "doc.zip", file);
        SetFileDateTime(file, DateTime(*Date::fromYmd(2026, 12, 10), 9));
        return file;
    }
    void setCounter(int value) {
        IniFile ini(ws.layout.mainIni);
        ini.writeInteger("Config", "CountV", value);
        ini.save(ws.layout.mainIni);
    }
    // -5 shows that CountV is missing.
    int counter() { return IniFile(ws.layout.mainIni).readInteger("Config", "CountV", -5); }
    fs::path archive() { return ws.layout.docDir / kTextDocsArchive; }
    void store(const std::vector<std::string>& names) {
        fs::create_directories(ws.layout.docDir);
        // Update adds entries to the existing archive; each entry holds "stored " and its name.
        ZipArchive zip(archive(), ZipArchive::Mode::Update);
        for (const std::string& n : names) zip.addBytes("stored " + n, n);
        zip.commit();
    }
    std::string stored(const std::string& name) {
        ZipArchive zip(archive(), ZipArchive::Mode::Read);
        const auto e = zip.find(name);
        return e ? zip.read(e->index) : std::string("<none>");
    }
};

// CountV 999 wraps to 000, and numbers 000 to 003 of 5 December are already in use: 000 and 001
// (in other letter case) in the archive, 002 loose in Doc, and 003 under .rtf. The statement takes
// 004, and nothing already stored is replaced.
TEST_F(TextDocuments, TheCounterWrapsPastNamesInUse) {
    setCounter(999);
    store({"V0000512.txt", "v0010512.TXT", "V0030512.rtf"});
    fs::create_directories(ws.layout.docDir);
    writeFileAtomic(ws.layout.docDir / "V0020512.TXT", "left in Doc");
    statement("новая выписка");
    EXPECT_FALSE(run());
    ASSERT_EQ(summary.rows.size(), 1u);
    EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Good) << summary.rows[0].caption;
    EXPECT_EQ(summary.rows[0].fileRef, "V0040512.txt");
    EXPECT_EQ(counter(), 4);
    EXPECT_EQ(stored("V0040512.txt"), "новая выписка");
    EXPECT_EQ(stored("V0000512.txt"), "stored V0000512.txt");
    // Looked up as V0010512.txt, the entry stored as v0010512.TXT is found with its content
    // unchanged.
    EXPECT_EQ(stored("V0010512.txt"), "stored v0010512.TXT");
    EXPECT_EQ(stored("V0030512.rtf"), "stored V0030512.rtf");
    EXPECT_EQ(readFile(ws.layout.docDir / "V0020512.TXT"), "left in Doc");
    EXPECT_FALSE(fs::exists(ws.layout.docDir / "V0040512.txt"));

    // Every name of the day in use: the statement is refused and nothing changes.
    std::vector<std::string> all;
    // Puts all 1000 names of 5 December in the archive, so the next statement finds no number
    // free.
    for (int n = 0; n < 1000; ++n)
        all.push_back(textDocName(TextDocFamily::Statement, n, *Date::fromYmd(2026, 12, 5), false));
    store(all);
    const auto before = core::testing::fileContents(ws.layout.docDir);
    // Day 05 again; only the two characters after the day differ from the first statement's name.
    statement("лишняя выписка", "00420513.k06");
    run();
    // Refused with Doc, the archive and the counter untouched.
    EXPECT_EQ(core::testing::fileContents(ws.layout.docDir), before);
    EXPECT_EQ(counter(), 4);
    EXPECT_EQ(errorFiles(), std::vector<std::string>{"00420513.k06"});
    ASSERT_EQ(summary.rows.size(), 1u);
    EXPECT_EQ(summary.rows[0].caption,
              "Документ не сохранен: все номера от V0000512.txt до V9990512.txt уже заняты");
}

// A statement signed with the client's key and a .k05 that is no zip are both refused and take no
// number. The counter stays 5 and no archive is created, so the next good statement gets 006.
TEST_F(TextDocuments, ARefusedStatementTakesNoNumber) {
    setCounter(5);
    statement("чужая подпись", "00420512.k06", clientSends());
    writeFileAtomic(scratch / "notzip", "PK not a zip");
    writeTextDocument(scratch / "notzip", ws.layout.priemDir / "00420612.k05");
    run();
    EXPECT_EQ(counter(), 5);
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_EQ(errorFiles(), (std::vector<std::string>{"00420512.k06", "00420612.k05"}));
    ASSERT_EQ(summary.rows.size(), 2u);
    for (const auto& row : summary.rows) EXPECT_EQ(row.glyph, SummaryGlyph::Bad) << row.caption;

    statement("хорошая");
    run();
    EXPECT_EQ(summary.rows.at(0).fileRef, "V0060512.txt");
    EXPECT_EQ(counter(), 6);
}

// Refused archives take no number either: the counter stays 5, no archive is created, and Doc is
// left empty or absent.
TEST_F(TextDocuments, AZipBombIsStoppedAsItIsWrittenAndKeptAside) {
    setCounter(5);
    // 64 MB of zeros deflate to about 64 KB: the ratio stops it after the first megabyte.
    zippedStatement(std::string(std::size_t{64} << 20, '0'), "00420512.k05");
    run();
    ASSERT_EQ(summary.rows.size(), 1u);
    EXPECT_EQ(summary.rows[0].glyph, SummaryGlyph::Bad);
    EXPECT_TRUE(summary.rows[0].caption.starts_with("Архив документа не распакован: "))
        << summary.rows[0].caption;
    EXPECT_EQ(errorFiles(), std::vector<std::string>{"00420512.k05"});
    EXPECT_EQ(counter(), 5);
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_TRUE(fs::is_empty(ws.layout.docDir) || !fs::exists(ws.layout.docDir));
}

}  // namespace
}  // namespace lv::exchange

namespace lv::exchange {
namespace {

// Six free-form documents: a plugin that is no shared object, a plugin with a path in its name,
// two table replacements (OTKAZ and DOK), and two lists, one of them with a path. The first four
// go to ErrorFiles and no prompt is raised. Only the lists are stored, each with SOOB1 "3".
TEST_F(Reception, FreeFormDocumentsNeverChooseAPathOrLoadAPlugin) {
    const fs::path priem = ws.layout.priemDir;
    writeBankFile(priem / "00420001.k83", "ELF", "PLUGIN", "libpay.so", "1");
    writeBankFile(priem / "00420002.k83", "ELF", "plugin", "../libevil.so", "2");
    writeBankFile(priem / "00420003.k83", "new table", "SPRAV", "otkaz.dbf", "3");
    writeBankFile(priem / "00420004.k83", "gone", "SPRAV", "DOK.DBF", "4");
    writeBankFile(priem / "00420005.k83", "список", "REESTR", "list.txt", "5");
    writeBankFile(priem / "00420006.k83", "второй", "REESTR", "../../up/list2.txt", "6");
    summary = {};
    ReceptionContext ctx = context();
    std::vector<std::string> offered;
    // Records each offered name and saves into scratch, keeping the written copies inside the
    // test's own folder.
    ctx.freeDocs.saveFileDialog = [&](const std::string& name, const std::string&) {
        offered.push_back(name);
        return std::optional<fs::path>(scratch / ("saved-" + name));
    };
    ProcessReceivedFiles(ctx);
    EXPECT_EQ(prompt.problems(), "");

    EXPECT_FALSE(fs::exists(ws.layout.pluginsDir / "libpay.so"));  // not a shared object
    EXPECT_FALSE(fs::exists(ws.layout.dataRoot / "libevil.so"));
    // The OTKAZ.DBF replacement is refused, and the file in Bases keeps its former contents.
    EXPECT_NE(readFile(*findExisting(ws.layout.basesDir, "OTKAZ.DBF")), "new table");
    EXPECT_NE(readFile(*findExisting(ws.layout.basesDir, "DOK.DBF")), "gone");
    EXPECT_EQ(readFile(scratch / "saved-list.txt"), "список");
    // The save dialog is offered base names only.
    EXPECT_EQ(offered, (std::vector<std::string>{"list.txt", "list2.txt"}));
    EXPECT_EQ(errorFiles(), (std::vector<std::string>{"00420001.k83", "00420002.k83",
                                                      "00420003.k83", "00420004.k83"}));
    ASSERT_EQ(summary.rows.size(), 6u);
    EXPECT_EQ(summary.rows[1].caption,
              "Недопустимое имя файла в документе из банка - ../libevil.so");
    EXPECT_EQ(summary.rows[3].caption,
              "Таблица DOK.DBF не может быть заменена по документу из банка");

    std::map<std::int64_t, std::string> states;
    data::OpenForScope open(dm.dFreeDocsFromBank);
    for (dm.dFreeDocsFromBank.first(); !dm.dFreeDocsFromBank.eof(); dm.dFreeDocsFromBank.next()) {
        states[dm.dFreeDocsFromBank.integer("NPPFOR")] = dm.dFreeDocsFromBank.text("SOOB1");
    }
    // Refused documents are not stored.
    EXPECT_EQ(states, (std::map<std::int64_t, std::string>{{5, "3"}, {6, "3"}}));
}

// Two currency documents share type EDBV05, file name a.xml and number 7. The second is refused as
// already received and kept aside, and the register keeps one record with the first document's
// content.
TEST_F(Reception, ACurrencyDocumentReceivedAgainIsKeptAside) {
    writeBankFile(ws.layout.priemDir / "00420001.k93", "первый", "EDBV05", "a.xml", "7");
    run();
    writeBankFile(ws.layout.priemDir / "00420002.k93", "второй", "EDBV05", "a.xml", "7");
    run();
    EXPECT_EQ(errorFiles(), std::vector<std::string>{"00420002.k93"});
    ASSERT_EQ(summary.rows.size(), 1u);
    EXPECT_NE(summary.rows[0].caption.find("уже получен"), std::string::npos);
    data::OpenForScope open(dm.dCurFromBank);
    ASSERT_EQ(dm.dCurFromBank.recordCount(), 1);
    dm.dCurFromBank.first();
    EXPECT_EQ(dm.dCurFromBank.text("FILECONTEXT"), "первый");
    EXPECT_EQ(dm.dCurFromBank.date("DATFOR"), *Date::fromYmd(2026, 12, 11));
}

// A document from the bank that would make its register too large to open again is not stored
// and not lost: the file waits in ErrorFiles, the register keeps its bytes, the log says why.
TEST_F(Reception, ADocumentThatWouldOverfillItsRegisterIsKeptAside) {
    // After the first run both register files exist. The limit is then set 2000 bytes above the
    // larger of them, so a 4000-byte document overfills either register.
    writeBankFile(ws.layout.priemDir / "00420001.k93", "малый", "EDBV05", "a.xml", "1");
    run();
    const fs::path curFromBank = *findExisting(ws.layout.basesDir, "CURFROMBANK.XML");
    const fs::path freeFromBank = *findExisting(ws.layout.basesDir, "FREEDOCSFROMBANK.XML");
    const std::string curBefore = readFile(curFromBank);
    const std::string freeBefore = readFile(freeFromBank);
    // The limit lasts to the end of the test, and the wider limit set below takes over while it
    // lives.
    data::ScopedRegisterFileLimit limit(std::max(curBefore.size(), freeBefore.size()) + 2000);
    const std::string big(4000, 'b');
    writeBankFile(ws.layout.priemDir / "00420002.k93", big, "EDBV05", "b.xml", "2");
    writeBankFile(ws.layout.priemDir / "00420003.k83", big, "REESTR", "c.txt", "3");
    summary = {};
    ReceptionContext ctx = context();
    ProcessReceivedFiles(ctx);
    EXPECT_EQ(errorFiles(), (std::vector<std::string>{"00420002.k93", "00420003.k83"}));
    // The refused writes leave both registers byte for byte as they were.
    EXPECT_EQ(readFile(curFromBank), curBefore);
    EXPECT_EQ(readFile(freeFromBank), freeBefore);
    ASSERT_EQ(summary.rows.size(), 2u);
    for (const auto& row : summary.rows) {
        EXPECT_EQ(row.glyph, SummaryGlyph::Bad);
        EXPECT_NE(row.caption.find("стал бы больше"), std::string::npos) << row.caption;
    }
    const std::string log = toUtf8(readFile(ws.layout.logDir / kReceptionLog), CodePage::Cp1251);
    EXPECT_NE(log.find("00420002.k93"), std::string::npos) << log;
    EXPECT_NE(log.find("00420003.k83"), std::string::npos) << log;

    // Room made, the kept file is taken when it is put back.
    data::ScopedRegisterFileLimit roomy(data::registerFileLimit() + 10000);
    moveFile(ws.layout.errorFilesDir / "00420002.k93", ws.layout.priemDir / "00420002.k93");
    run();
    data::OpenForScope open(dm.dCurFromBank);
    EXPECT_EQ(dm.dCurFromBank.recordCount(), 2);
}

}  // namespace
}  // namespace lv::exchange
