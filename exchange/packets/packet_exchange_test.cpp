// The packets and answers end to end: built with this build's crypto library and generated test
// keys, read by the bank simulator as the bank reads them, and the simulator's answers parsed
// back.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "exchange/keys/crypto_test_util.h"
#include "exchange/packets/answer_parsers.h"
#include "exchange/packets/archive_request.h"
#include "exchange/packets/doc_key_block.h"
#include "exchange/packets/payment_packet.h"
#include "exchange/packets/transport_file.h"
#include "exchange/packets/xml_common.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/codepage.h"
#include "platform/xml/base64.h"

namespace lv::exchange {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A second key set: its client key serves as the controller's key of the shared medium, and as
// a whole it is the "other key set" answers can be made for.
const SharedMedium& otherMedium() {
    // The second key set is made once, on first use, and is then shared by every test in this
    // program.
    static const SharedMedium medium = [] { return SharedMedium(); }();
    return medium;
}

testing::BankKeys bankKeys() {
    testing::BankKeys keys = testing::bankReads();
    // Key number 8 is mapped to the second set's client public key, so the controller signatures
    // made by signAsController check out on the bank's side.
    keys.SignerPublicHex["8"] = otherMedium().keys.clientPublicHex;
    return keys;
}

testing::BankKeys otherBankKeys() {
    const auto& k = otherMedium().keys;
    // Only the second set's encryption key and bank secret are taken. Answers made with these are
    // ones this client's keys must fail to open.
    testing::BankKeys keys;
    keys.CryptKeyHex = k.cryptKeyHex;
    keys.BankSecretHex = k.bankSecretHex;
    return keys;
}

TK01Rec exchangeOrder(std::int64_t no, std::int64_t kopecks) {
    TK01Rec d;
    d.ClientCode = "0042";
    d.PacketNo = 3;
    d.EDNo = no;
    d.EDDate = *Date::fromYmd(2026, 12, 13);
    d.AccDocNo = 100 + no;
    d.AccDocDate = *Date::fromYmd(2026, 12, 12);
    d.EDSum = Money::fromKopecks(kopecks);
    d.PaytKind = "01";
    d.TransKind = "01";
    d.Priority = "5";
    d.PayerAcc = "40702810900000000042";
    d.PayerINN = "7707083893";
    d.BICPayerBank = "044525999";
    d.PayeeAcc = "40702810300000000077";
    d.PayeeName = "ООО «Вега»";
    d.Purpose = "Оплата по договору № 7";
    // The operator's slot holds key type "2", key number "7" and an owner, with an empty
    // signature.
    d.Signs[0] = {"2", "7", "Иванов Иван Иванович", ""};
    return d;
}

// The controller's signature as the controller's program leaves it in KLUCH2: BASE64 of the
// signature blob over the order's key block.
void signAsController(TK01Rec& d) {
    std::string block, sign, err;
    ASSERT_TRUE(BuildDocKeyBlock(d, block, err)) << err;
    // The signature is made with the second set's client secret, which matches key 8 in bankKeys.
    // An ASSERT failure here returns only from this helper.
    ASSERT_TRUE(SignBlock(otherMedium().keys.clientSecretHex, block, sign, err)) << err;
    // The controller's slot carries only the key number and the BASE64 signature, with no key type
    // and no owner.
    d.Signs[1] = {"", "8", "", xml::encodeBase64(sign)};
}

class PacketExchange : public ::testing::Test {
  protected:
    // The target lies in the test's temporary folder. BodyMaketType starts as "PacketED", and the
    // built file is checked below for "EDK01".
    TTransportRec outgoing(const std::string& name) {
        TTransportRec t;
        t.To = "044525999";
        t.From = "0042";
        t.ClientVersion = "0.1.0";
        t.BodyMaketType = "PacketED";
        t.TargetFile = (dir.path() / name).string();
        return t;
    }
    // Only the source file is set; reading the answer fills the rest of the record.
    TTransportRec incoming(const fs::path& file) {
        TTransportRec t;
        t.SourceFile = file.string();
        return t;
    }
    TK01Array threeSignedOrders() {
        // The amounts are 29 kopecks, 1 kopeck and 9'999'999'999'999 kopecks, so the packet sum
        // tests a very large total without loss.
        TK01Array docs{exchangeOrder(1, 29), exchangeOrder(2, 1),
                       exchangeOrder(3, 9'999'999'999'999)};
        for (TK01Rec& d : docs) signAsController(d);
        return docs;
    }

    ProgramFolder program;
    TempDir dir;
};

TEST_F(PacketExchange, ThreeOrdersAreAcceptedAndAnswered) {
    TK01Array docs = threeSignedOrders();
    std::string err;
    const TTransportRec t = outgoing("00421301.m01");
    ASSERT_TRUE(BuildPaymentPacket(t, clientSends(), docs, err)) << err;
    const xml::Document transport = LoadXMLFromFile(t.TargetFile);
    EXPECT_EQ(transport.root().firstChild("Body").attributeOr("BodyMaketType"), "EDK01");

    const testing::PacketCheck check = testing::CheckPacket(t.TargetFile, bankKeys());
    ASSERT_TRUE(check.Accepted) << check.Error;
    ASSERT_EQ(check.Checks.size(), 3u);
    for (const auto& c : check.Checks) {
        // Each order carries two signatures: the operator's slot and the controller's key 8.
        EXPECT_EQ(c.SignaturesChecked, 2u) << c.EDNo;
        EXPECT_EQ(c.Error, "") << c.EDNo;
    }
    // The expected packet sum is 29 + 1 = 30 kopecks plus the large third amount.
    EXPECT_EQ(check.PacketSum, Money::fromKopecks(9'999'999'999'999 + 30));
    ASSERT_EQ(check.Documents.size(), 3u);
    EXPECT_EQ(check.Documents[2].EDSum, docs[2].EDSum);
    EXPECT_EQ(check.Documents[0].PayeeName, "ООО «Вега»");

    // Confirmation.
    const fs::path confirmation = testing::AnswerName(dir.path(), "0042", "03");
    // The bank's confirmation answer is written with the check's results and the appendix text
    // "квитанция".
    testing::WriteConfirmation(check, bankKeys(), confirmation, "квитанция");
    TTransportRec in = incoming(confirmation);
    TK03Rec rec;
    ASSERT_TRUE(ParseConfirmation(in, clientReceives(), rec, err)) << err;
    EXPECT_EQ(rec.To, "0042");
    EXPECT_EQ(rec.EDPackNo, 3);
    EXPECT_EQ(rec.EDSum, check.PacketSum);
    EXPECT_EQ(rec.EDDate, *Date::fromYmd(2026, 12, 13));
    EXPECT_EQ(rec.Appendix, "квитанция");

    // Refusal of the second order, in both spellings of the message.
    for (bool specimen : {false, true}) {
        SCOPED_TRACE(specimen);
        const fs::path refusal = testing::AnswerName(dir.path(), "0042", "04");
        testing::AnswerOptions options;
        options.SpecimenSpelling = specimen;
        // The refusal names order EDNo 2 with code "123". The parsed record must bring back that
        // order's amount of 1 kopeck and its AccDocDate.
        testing::WriteRefusal(check, {{2, "123", "Счёт закрыт"}}, bankKeys(), refusal, options);
        TTransportRec r = incoming(refusal);
        TK04Array refused;
        ASSERT_TRUE(ParseRefusals(r, clientReceives(), refused, err)) << err;
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].EDPackNo, 3);
        EXPECT_EQ(refused[0].EDNo, 2);
        EXPECT_EQ(refused[0].EDSum, Money::fromKopecks(1));
        EXPECT_EQ(refused[0].AccDocDate, docs[1].AccDocDate);
        EXPECT_EQ(refused[0].ErrorCode, "123");
        EXPECT_EQ(refused[0].ErrorMessage, "Счёт закрыт");
    }
}

TEST_F(PacketExchange, ChangedAmountAfterSigningIsCaught) {
    TK01Array docs = threeSignedOrders();
    std::string err;
    ASSERT_TRUE(BuildPaymentPacket(outgoing("first.m01"), clientSends(), docs, err)) << err;
    // The signatures now stand in the array; the amount changes afterwards and the packet is
    // made again from the signed orders.
    docs[1].EDSum = Money::fromKopecks(100);
    const TTransportRec t = outgoing("00421302.m01");
    ASSERT_TRUE(BuildPaymentPacket(t, clientSends(), docs, err)) << err;
    const testing::PacketCheck check = testing::CheckPacket(t.TargetFile, bankKeys());
    EXPECT_FALSE(check.Accepted);
    // An empty packet-level Error means the transport itself opened and only the per-document
    // checks rejected it. The first and third orders still pass.
    EXPECT_EQ(check.Error, "");
    ASSERT_EQ(check.Checks.size(), 3u);
    EXPECT_EQ(check.Checks[0].Error, "");
    EXPECT_NE(check.Checks[1].Error.find("неверная подпись ключом 7"), std::string::npos)
        << check.Checks[1].Error;
    EXPECT_EQ(check.Checks[2].Error, "");
}

TEST_F(PacketExchange, UnknownControllerKeyAndForeignTransportAreRefused) {
    TK01Array docs = threeSignedOrders();
    // Key number 9 is not among the bank's keys, so the first order is refused with that number in
    // the message.
    docs[0].Signs[1].SignKeyNumber = "9";
    std::string err;
    const TTransportRec t = outgoing("00421303.m01");
    ASSERT_TRUE(BuildPaymentPacket(t, clientSends(), docs, err)) << err;
    testing::PacketCheck check = testing::CheckPacket(t.TargetFile, bankKeys());
    EXPECT_FALSE(check.Accepted);
    EXPECT_EQ(check.Checks[0].Error, "неизвестный ключ подписи 9");

    // A packet of another key set does not open for this client's bank keys.
    TCryptoRec foreign = clientSends();
    // Encrypting with the second set's key produces a packet that this client's bank keys cannot
    // decrypt.
    foreign.CryptKey = otherMedium().keys.cryptKeyHex;
    ASSERT_TRUE(BuildPaymentPacket(outgoing("foreign.m01"), foreign, docs, err)) << err;
    check = testing::CheckPacket(dir.path() / "foreign.m01", bankKeys());
    EXPECT_FALSE(check.Accepted);
    EXPECT_NE(check.Error.find("Не могу расшифровать блок данных"), std::string::npos)
        << check.Error;
}

TEST_F(PacketExchange, SpoiledAnswersGiveTheProtectionMessage) {
    TK01Array docs = threeSignedOrders();
    std::string err;
    const TTransportRec t = outgoing("00421304.m01");
    ASSERT_TRUE(BuildPaymentPacket(t, clientSends(), docs, err)) << err;
    const testing::PacketCheck check = testing::CheckPacket(t.TargetFile, bankKeys());
    ASSERT_TRUE(check.Accepted) << check.Error;

    const testing::BankKeys other = otherBankKeys();
    struct Case {
        const char* what;
        testing::AnswerOptions options;
        const char* message;
    };
    testing::AnswerOptions wrongSignature;
    wrongSignature.WrongSignature = true;
    testing::AnswerOptions otherKeys;
    // The answer is made with the second key set, so the client's receiving keys cannot decrypt
    // it.
    otherKeys.OtherKeySet = &other;
    for (const Case& c : {Case{"wrong signature", wrongSignature, "Неверная электронная подпись"},
                          Case{"another key set", otherKeys, "Не могу расшифровать блок данных"}}) {
        SCOPED_TRACE(c.what);
        const fs::path answer = testing::AnswerName(dir.path(), "0042", "03");
        testing::WriteConfirmation(check, bankKeys(), answer, {}, c.options);
        TTransportRec in = incoming(answer);
        TK03Rec rec;
        // EDPackNo is preset to 99 and expected to be 0 after the failed parse, which shows the
        // record is reset on failure.
        rec.EDPackNo = 99;
        EXPECT_FALSE(ParseConfirmation(in, clientReceives(), rec, err));
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The failure message ends with a newline and a line naming the answer file.
        EXPECT_TRUE(err.ends_with("\nНе могу обработать XML файл " + answer.string())) << err;
        EXPECT_EQ(rec.EDPackNo, 0);
    }
}

TEST_F(PacketExchange, SigningFailureWritesNoFile) {
    TK01Array docs{exchangeOrder(1, 100)};
    TCryptoRec crypto = clientSends();
    // "A" is an invalid signing key. Building must fail with the library's exact message and write
    // no target file.
    crypto.SignKey = "A";
    std::string err;
    const TTransportRec t = outgoing("00421305.m01");
    EXPECT_FALSE(BuildPaymentPacket(t, crypto, docs, err));
    EXPECT_EQ(err, "(-3) Не могу получить ключ подписи \"libcrypt\"!");
    EXPECT_FALSE(fs::exists(t.TargetFile));

    // A blank controller's slot is refused before anything is signed with the operator's key.
    TK01Array unsigned_{exchangeOrder(1, 100)};
    // The controller's slot names key 8 but holds no signature. This is refused with
    // kControllerSignatureMissing before the operator's key is used.
    unsigned_[0].Signs[1].SignKeyNumber = "8";
    EXPECT_FALSE(BuildPaymentPacket(t, clientSends(), unsigned_, err));
    EXPECT_EQ(err, kControllerSignatureMissing);
    EXPECT_FALSE(fs::exists(t.TargetFile));
}

TEST_F(PacketExchange, CurrencyPacketIsAccepted) {
    TKV13Rec d;
    d.ClientCode = "0042";
    d.PacketNo = 5;
    d.EDNo = 1;
    d.EDDate = *Date::fromYmd(2026, 12, 13);
    d.DocNo = 17;
    d.DocDate = *Date::fromYmd(2026, 12, 13);
    d.SumDoc = Money::fromKopecks(250000);
    d.Cur = "USD";
    d.Plat.Name = "ЗАО «Вега»";
    d.Pol.Name = "Acme Ltd";
    d.Nazn = "Contract 5";
    d.Charges = "1";
    d.Signs[0] = {"2", "7", "Иванов", ""};
    TKV13Array docs{d};
    std::string err;
    const TTransportRec t = outgoing("00421306.m13");
    ASSERT_TRUE(BuildCurrencyPacket(t, clientSends(), docs, err)) << err;
    const testing::PacketCheck check = testing::CheckPacket(t.TargetFile, bankKeys());
    ASSERT_TRUE(check.Accepted) << check.Error;
    // A currency packet reads back as packet type "02", and its document's payer name keeps the
    // guillemets.
    EXPECT_EQ(check.PacketType, "02");
    ASSERT_EQ(check.CurrencyDocuments.size(), 1u);
    EXPECT_EQ(check.CurrencyDocuments[0].Plat.Name, "ЗАО «Вега»");
}

TEST_F(PacketExchange, RequisitesAndBankDocuments) {
    TK90Rec r;
    r.PayerCode = "0042";
    r.PayerINN = "7707083893";
    r.SerNom = "SN-1";
    r.NameRayerBank = "ПАО Тестбанк";
    r.CorAccPayerBank = "30101810400000000225";
    r.FtpPort = "21";
    std::string err;
    // Both spellings of the requisites message must parse back to a record equal to the one sent,
    // field for field.
    for (bool specimen : {false, true}) {
        SCOPED_TRACE(specimen);
        testing::AnswerOptions options;
        options.SpecimenSpelling = specimen;
        const fs::path answer = testing::AnswerName(dir.path(), "0042", "90");
        testing::WriteRequisites(r, bankKeys(), {"0042", ""}, answer, options);
        TTransportRec in = incoming(answer);
        TK90Rec back;
        ASSERT_TRUE(ParseRequisites(in, clientReceives(), back, err)) << err;
        TK90Rec expected = r;
        EXPECT_EQ(back, expected);
    }

    TK01Array statement{exchangeOrder(1, 5000), exchangeOrder(2, 70)};
    // The statement orders carry no operator signature of their own. After parsing, the bank's
    // signature appears in slot 0 under key number "1".
    for (auto& d : statement) d.Signs[0] = {};
    const fs::path answer = testing::AnswerName(dir.path(), "0042", "01");
    testing::WriteBankDocuments(statement, bankKeys(), {"0042", ""}, answer);
    TTransportRec in = incoming(answer);
    in.TargetFile = (dir.path() / "plain.xml").string();
    ASSERT_TRUE(ReadTransportFile(in, clientReceives(), err)) << err;
    TK01Array docs;
    ASSERT_TRUE(ParseBankDocuments(in.TargetFile, docs, err)) << err;
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1].EDSum, Money::fromKopecks(70));
    EXPECT_EQ(docs[0].Signs[0].SignKeyNumber, "1");
    // Each document carries the bank's signature over its key block.
    docs[0].ClientCode = "0042";
    std::string block;
    ASSERT_TRUE(BuildDocKeyBlock(docs[0], block, err));
    // VerifySignature returns 0 when the bank's public key confirms the signature over the rebuilt
    // block.
    EXPECT_EQ(TGreyfern::VerifySignature(bytesOfHex(sharedMedium().keys.bankPublicHex),
                                         docs[0].Signs[0].Signatura, kProgramPassword, block),
              0);
}

TEST_F(PacketExchange, ArchiveRequestAndCardList) {
    TArchiveRequest request;
    request.FromDate = *Date::fromYmd(2026, 12, 1);
    request.IsSprContragents = 1;
    TTransportRec t = outgoing("0042.m11");
    t.BodyNote = "Запрос архива";
    std::string err;
    ASSERT_TRUE(BuildArchiveRequest(t, clientSends(), request, err)) << err;
    const xml::Document doc = LoadXMLFromFile(t.TargetFile);
    EXPECT_EQ(doc.root().firstChild("Body").attributeOr("BodyMaketType"), "EDK11");
    // The default "x" would show an absent attribute, so the result "" means ClientVersion is
    // present and empty.
    EXPECT_EQ(doc.root().firstChild("FileHeader").attributeOr("ClientVersion", "x"), "");
    EXPECT_EQ(
        doc.root().firstChild("Body").firstChild("BodySign").firstChild("SignKeyOwner").text(),
        "Сантрекс (ОАО)");
    TTransportRec in = incoming(t.TargetFile);
    // The bank's view: the shared encryption key and the client's public key for checking the
    // signature.
    TCryptoRec bank{sharedMedium().keys.cryptKeyHex, "", "", sharedMedium().keys.clientPublicHex,
                    ""};
    std::string plain;
    ASSERT_TRUE(ReadTransportFileToString(in, bank, plain, err)) << err;
    // The decrypted body must equal ArchiveRequestText byte for byte, with the null ToDate and
    // zero switches included.
    EXPECT_EQ(plain, ArchiveRequestText(request));

    writeFileAtomic(dir.path() / "list.txt", "Список на зарплату\r\n");
    TTransportRec card = outgoing("SCard.z#z");
    card.SourceFile = (dir.path() / "list.txt").string();
    card.BodyNote = "Зарплата";
    card.BodyOriginalName = "list.txt";
    card.BodyDocNumber = "4";
    ASSERT_TRUE(BuildCardListTransport(card, clientSends(), err)) << err;
    const xml::Document k70 = LoadXMLFromFile(card.TargetFile);
    std::vector<std::string> order;
    for (const auto& e : k70.root().children()) order.push_back(e.name());
    // In the EDK70 wrapper, Body comes before FileHeader. Inside Body, the order is BodyObject,
    // BodySign, BodyOriginalName.
    EXPECT_EQ(order, (std::vector<std::string>{"Body", "FileHeader"}));
    order.clear();
    for (const auto& e : k70.root().firstChild("Body").children()) order.push_back(e.name());
    EXPECT_EQ(order, (std::vector<std::string>{"BodyObject", "BodySign", "BodyOriginalName"}));
    EXPECT_EQ(k70.root().firstChild("Body").attributeOr("BodyMaketType"), "EDK70");
    TTransportRec cardIn = incoming(card.TargetFile);
    ASSERT_TRUE(ReadTransportFileToString(cardIn, bank, plain, err)) << err;
    EXPECT_EQ(plain, "Список на зарплату\r\n");
    // Reading the wrapper fills From from its header with the sending client's code.
    EXPECT_EQ(cardIn.From, "0042");
}

// The bank reads an archive request and answers it with a letter naming the period; a reversed
// period, a request signed by a key the bank does not know, and a spoiled file are not accepted
// and stay where they are.
TEST_F(PacketExchange, TheBankAnswersAnArchiveRequestWithALetter) {
    const fs::path in = dir.path() / "in", out = dir.path() / "out";
    fs::create_directories(in);
    // The lambda uses EXPECT because its failures should not stop the remaining builds.
    auto build = [&](const std::string& name, Date from, Date to, const TCryptoRec& signer) {
        TArchiveRequest request;
        request.FromDate = from;
        request.ToDate = to;
        request.IsDocCtBank = 1;
        request.IsSprContragents = 1;
        TTransportRec t = outgoing(name);
        t.TargetFile = (in / name).string();
        t.BodyNote = "Запрос архива документов";
        std::string err;
        EXPECT_TRUE(BuildArchiveRequest(t, signer, request, err)) << err;
    };
    const Date nov1 = *Date::fromYmd(2026, 11, 1), nov30 = *Date::fromYmd(2026, 11, 30);
    build("00421401.m11", nov1, nov30, clientSends());

    const testing::ArchiveRequestCheck check =
        testing::CheckArchiveRequest(in / "00421401.m11", bankKeys());
    ASSERT_TRUE(check.Accepted) << check.Error;
    EXPECT_EQ(check.Transport.From, "0042");
    EXPECT_EQ(check.Request.FromDate, nov1);
    EXPECT_EQ(check.Request.ToDate, nov30);
    EXPECT_EQ(check.Request.IsDocDtBank, 0);
    EXPECT_EQ(check.Request.IsDocCtBank, 1);

    TCryptoRec stranger = clientSends();
    // Key number 9 is unknown to the bank, so this request must be refused as signed by an unknown
    // key.
    stranger.SignKeyNumber = "9";
    build("00421501.M11", nov1, nov30, stranger);
    // From and to are swapped here, which gives a reversed period.
    build("00421601.m11", nov30, nov1, clientSends());
    writeFileAtomic(in / "00421701.m11", "<not a transport file");
    std::ostringstream verdicts, errors;
    // Exit code 1 means at least one file was refused. Each verdict is printed on its own line.
    EXPECT_EQ(testing::RunSimulatorCommand(
                  {"lv_bank_simulator", sharedMedium().request.bankDir.string(), "7", in.string(),
                   out.string(), "--program", program.path().string()},
                  verdicts, errors),
              1)
        << errors.str();
    const std::string v = verdicts.str();
    EXPECT_NE(v.find("00421401.m11: принят\n  запрос архива с 01.11.2026 по 30.11.2026: в банк 0, "
                     "из банка 1, справочник 1\n"),
              std::string::npos)
        << v;
    EXPECT_NE(v.find("00421501.M11: не принят: Пакет подписан неизвестным ключом 9"),
              std::string::npos)
        << v;
    EXPECT_NE(v.find("00421601.m11: не принят: Период запроса архива перевернут"),
              std::string::npos)
        << v;
    EXPECT_NE(v.find("00421701.m11: не принят: "), std::string::npos) << v;
    // Only the accepted request is removed from the input folder. The three refused files stay.
    EXPECT_FALSE(fs::exists(in / "00421401.m11"));
    for (const char* kept : {"00421501.M11", "00421601.m11", "00421701.m11"})
        EXPECT_TRUE(fs::exists(in / kept)) << kept;

    // One answer: the letter, signed by the bank and read with the client's keys.
    std::vector<fs::path> answers;
    for (const auto& e : fs::directory_iterator(out)) answers.push_back(e.path());
    // Only one answer is written: a .k07 letter for the accepted request.
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].extension(), ".k07");
    TTransportRec letter = incoming(answers[0]);
    TCryptoRec receives = clientReceives();
    std::string plain, err;
    ASSERT_TRUE(ReadTransportFileToString(letter, receives, plain, err)) << err;
    // The letter's plain text is in Windows-1251 and is converted to UTF-8 before searching for
    // the period.
    EXPECT_NE(toUtf8(plain, CodePage::Cp1251).find("за период с 01.11.2026 по 30.11.2026"),
              std::string::npos);
}

TEST_F(PacketExchange, CommandLineWorksOnFolders) {
    // The bank's folder of the generator, with the controller's public key beside the
    // operator's.
    const fs::path bank = dir.path() / "bank", in = dir.path() / "in", out = dir.path() / "out";
    fs::copy(sharedMedium().request.bankDir, bank);
    // The controller's public key is written into the copied bank folder beside the operator's
    // key, so signatures under key 8 can be checked.
    writeFileAtomic(bank / "CWriteP8.key", otherMedium().keys.clientPublicHex);
    fs::create_directories(in);
    TK01Array docs = threeSignedOrders();
    TTransportRec t = outgoing("x");
    t.TargetFile = (in / "00421307.m01").string();
    std::string err;
    ASSERT_TRUE(BuildPaymentPacket(t, clientSends(), docs, err)) << err;

    std::ostringstream verdicts, errors;
    // Exit code 0 when every packet is accepted. The --refuse value has the form
    // EDNo:code:message.
    EXPECT_EQ(testing::RunSimulatorCommand(
                  {"lv_bank_simulator", bank.string(), "7", in.string(), out.string(), "--refuse",
                   "2:123:Счёт закрыт", "--program", program.path().string()},
                  verdicts, errors),
              0)
        << errors.str();
    EXPECT_NE(verdicts.str().find("00421307.m01: принят\n"), std::string::npos) << verdicts.str();
    EXPECT_TRUE(fs::is_empty(in));
    // A packet with a refused order is answered with a .k04 file in the output folder.
    TTransportRec answer = incoming(out / "00420000.k04");
    TK04Array refused;
    ASSERT_TRUE(ParseRefusals(answer, clientReceives(), refused, err)) << err;
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].EDNo, 2);
    EXPECT_EQ(refused[0].ErrorMessage, "Счёт закрыт");

    // From the folder above, with relative paths: a packet that cannot be read is left where it
    // is, with the reason, and gets no answer.
    writeFileAtomic(in / "00421308.m01", "<not a transport file");
    // The same record rebuilds 00421307.m01 into the input folder beside the unreadable
    // 00421308.m01.
    ASSERT_TRUE(BuildPaymentPacket(t, clientSends(), docs, err)) << err;
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    std::ostringstream relative, relativeErrors;
    const int rc = testing::RunSimulatorCommand(
        {"lv_bank_simulator", "bank", "7", "in", "out2", "--program", program.path().string()},
        relative, relativeErrors);
    // The working folder is restored right after the run and before any assertion, so a failed
    // check cannot leave it changed.
    fs::current_path(here);
    EXPECT_EQ(rc, 1) << relativeErrors.str();
    EXPECT_NE(relative.str().find("00421307.m01: принят\n"), std::string::npos) << relative.str();
    EXPECT_NE(relative.str().find("00421308.m01: не принят: "), std::string::npos)
        << relative.str();
    EXPECT_NE(relative.str().find("  оставлен в "), std::string::npos) << relative.str();
    EXPECT_EQ(readFile(in / "00421308.m01"), "<not a transport file");
    EXPECT_FALSE(fs::exists(in / "00421307.m01"));
    // The relative "out2" is resolved from the test folder, so it lies beside "out".
    EXPECT_TRUE(fs::exists(out / ".." / "out2" / "00420000.k03"));

    // A missing argument, a malformed --refuse value and an absent bank folder each give exit code
    // 2 and a message on the error stream.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"lv_bank_simulator"},
          {"lv_bank_simulator", bank.string(), "7", in.string(), out.string(), "--refuse", "x:1"},
          {"lv_bank_simulator", (dir.path() / "none").string(), "7", in.string(), out.string()}}) {
        std::ostringstream o, e;
        EXPECT_EQ(testing::RunSimulatorCommand(bad, o, e), 2) << bad.size();
        EXPECT_FALSE(e.str().empty());
    }
}

}  // namespace
}  // namespace lv::exchange
