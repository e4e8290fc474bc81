// The payment order through the exchange as one value: written into a DOK row, mapped into the
// packet, read by the bank simulator as the bank reads it, sent back as the bank's documents,
// received into BANKDOK and read again. Every cut of a long text (names 35 + 125, bank names
// 35 + 35, purpose 63 x 3) has a blank on it somewhere in the table of orders, so a piece that
// loses or gains a blank on the way shows. The card-list archive of the session goes out as a
// standard transport file.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "core/documents/dok_fields.h"
#include "core/settings/settings.h"
#include "core/storage/table_schemas.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/packets/outgoing_builders.h"
#include "exchange/packets/payment_packet.h"
#include "exchange/packets/transport_file.h"
#include "exchange/packets/xml_common.h"
#include "exchange/reception/bank_documents.h"
#include "exchange/session/session_mapping.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "platform/zip/zip_archive.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs {
// Failures name the texts, not the bytes of the value.
void PrintTo(const Party& p, std::ostream* os) {
    *os << "{name \"" << p.name << "\", bank \"" << p.bankName << "\", inn " << p.inn << ", acc "
        << p.account << ", bic " << p.bic << ", corr " << p.corrAccount << ", city \"" << p.city
        << "\", region \"" << p.region << "\", kpp " << p.kpp << '}';
}
}  // namespace lv::rubdocs

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;
using rubdocs::PaymentOrder;
using namespace testing;

const Date kOrderWorkDate = *Date::fromYmd(2026, 12, 14);
const Date kOrderFormed = *Date::fromYmd(2026, 12, 12);
const Date kTerm = *Date::fromYmd(2026, 12, 20);

// `n` times the one character `c`.
std::string rep(std::string_view c, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += c;
    return s;
}

testing::BankKeys orderExchangeBankKeys() {
    return testing::bankReads();
}

PaymentOrder baseOrder(std::int64_t daySequence) {
    PaymentOrder o;
    o.daySequence = daySequence;
    o.number = 100 + daySequence;
    o.date = kOrderFormed;
    o.amount = Money::fromKopecks(1000 * daySequence + 1);
    o.docKind = "01";
    o.paymentKind = "003";
    o.priority = "5";
    o.payer = {"7707083893",   "ООО Вега",  "40702810900000000042",
               "ПАО Тестбанк", "044525999", "30101810400000000999",
               "Москва",       "Москва",    ""};
    o.payee = {"7701234560",     "ООО Восток",       "40702810300000000077",
               "АО Другой банк", "044525225",        "30101810400000000225",
               "Тверь",          "Тверская область", ""};
    o.purpose = "Оплата по счёту " + std::to_string(100 + daySequence);
    return o;
}

// The table: a blank at every cut, and the longest value of every field.
std::vector<PaymentOrder> ordersWithBlanksAtTheCuts() {
    std::vector<PaymentOrder> orders;

    // The 35th character of the payer's name and of both bank names is a blank; the payee's
    // name has exactly 35 characters before a blank; the purpose has blanks at 63 and 126.
    PaymentOrder a = baseOrder(1);
    a.payer.name = rep("Д", 34) + " филиал №2";
    a.payee.name = rep("П", 35) + " Восток";
    a.payer.bankName = rep("Б", 34) + ' ' + rep("Ф", 35);
    a.payee.bankName = rep("К", 34) + " отделение";
    a.purpose = rep("а", 62) + ' ' + rep("б", 62) + ' ' + rep("в", 63);
    orders.push_back(a);

    // 160-character names, one with a blank at 35, one without any; a 70-character bank name
    // without a blank at its cut; a purpose of 189 characters with blanks inside its pieces.
    PaymentOrder b = baseOrder(2);
    b.payer.name = rep("А", 34) + ' ' + rep("Б", 124) + 'Z';
    b.payee.name = rep("Я", 160);
    b.payer.bankName = rep("Г", 35) + rep("Д", 35);
    b.payee.bankName = rep("Е", 35) + ' ' + rep("Ж", 34);
    b.purpose =
        rep("о", 30) + ' ' + rep("п", 32) + rep("р", 62) + ' ' + rep("с", 30) + ' ' + rep("т", 32);
    orders.push_back(b);

    // The longest value of every other field, and a name whose first piece is short while the
    // second is not (blanks fill the first piece up to its width).
    PaymentOrder c = baseOrder(3);
    c.number = 999999;
    c.amount = Money::fromKopecks(99'999'999'999'999);
    c.term = kTerm;
    c.paymentKind = "001";
    c.payer = {"770708389312",
               "ООО \"Демо\"" + rep(" ", 25) + "филиал",
               "40702810900000000042",
               "ПАО Тестбанк",
               "044525999",
               "30101810400000000999",
               rep("Г", 17) + ' ' + rep("д", 17),
               rep("Р", 16) + ' ' + rep("е", 18),
               "770701001"};
    c.payee = {"770123456012", "ИП Петров",  "40802810300000000077",
               rep("Н", 35),   "044525225",  "30101810400000000225",
               rep("Т", 35),   rep("О", 35), "770101001"};
    c.purpose = rep("ш", 63) + rep("щ", 63) + rep("э", 63);
    c.vatLine = "НДС " + rep("9", 20) + ' ' + rep("ч", 38);
    c.budget = {"01",         "18210102010011000110", "45382000000", "ТП",
                "МС.12.2026", rep("9", 15),           "14.12.2026",  "НС"};
    orders.push_back(c);
    return orders;
}

// The purpose as it travels: each piece of 63 trimmed, the pieces joined without separators.
std::string travellingPurpose(const std::string& purpose) {
    std::string r;
    for (const std::string& piece : rubdocs::SplitPurpose(purpose)) r += trimmed(piece);
    return trimmedRight(r);
}

class PaymentOrderExchange : public ::testing::Test {
  protected:
    PaymentOrderExchange()
        : dok((dir / "Dok.dbf").string(), "DDok"),
          bankDok((dir / "BankDok.dbf").string(), "DBankDok") {
        xbase::DbfTable::create(dok.path(), core::fieldDefinitions(core::TableId::Dok));
        xbase::DbfTable::create(bankDok.path(), core::fieldDefinitions(core::TableId::BankDok));
    }

    void addToDok(const PaymentOrder& o) {
        data::OpenForScope open(dok);
        dok.append();
        writePaymentOrder(o, dok);
        // The day's number is given by the full check, never by the order's writer.
        dok.setInteger(core::dokf::NPPFOR, o.daySequence);
        dok.post();
    }

    // The rows of DOK as the session packs them, in the packet file the session writes.
    TK01Array packDok(const fs::path& target) {
        const OrderMapping m{"0042", 3, kOrderWorkDate, 0, 2, 7, "Иванов Иван Иванович", ""};
        TK01Array docs;
        data::OpenForScope open(dok);
        for (dok.first(); !dok.eof(); dok.next()) docs.push_back(mapRubleOrder(dok, m));
        TTransportRec t;
        t.To = "044525999";
        t.From = "0042";
        t.ClientVersion = "0.1.0";
        t.TargetFile = target.string();
        std::string err;
        EXPECT_TRUE(BuildPaymentPacket(t, clientSends(), docs, err)) << err;
        return docs;
    }

    // The bank's documents received as the reception stores them.
    void receive(const fs::path& file) {
        xbase::DbfTable sprMain{{}, "DSprMain"};
        xbase::DbfTable importIn{{}, "ImportIn"};
        BankDocumentTables tables{bankDok, sprMain, importIn};
        std::string err;
        ASSERT_TRUE(ProcessBankDocuments(tables, clientReceives(), file, err)) << err;
    }

    std::vector<PaymentOrder> bankDokOrders() {
        std::vector<PaymentOrder> r;
        data::OpenForScope open(bankDok);
        for (bankDok.first(); !bankDok.eof(); bankDok.next())
            r.push_back(rubdocs::readPaymentOrder(bankDok));
        return r;
    }

    ProgramFolder program;
    TempDir dir;
    xbase::DbfTable dok;
    xbase::DbfTable bankDok;
};

TEST_F(PaymentOrderExchange, OrdersWithBlanksAtEveryCutComeBackFromTheBankUnchanged) {
    const std::vector<PaymentOrder> orders = ordersWithBlanksAtTheCuts();
    for (const PaymentOrder& o : orders) addToDok(o);
    const fs::path packet = dir / "00421403.m01";
    packDok(packet);

    // The bank reads the names whole, with the blank at the cut where the order has it.
    const PacketCheck check = CheckPacket(packet, orderExchangeBankKeys());
    ASSERT_TRUE(check.Accepted) << check.Error;
    ASSERT_EQ(check.Documents.size(), orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
        SCOPED_TRACE(i);
        const TK01Rec& d = check.Documents[i];
        EXPECT_EQ(d.PayerName, orders[i].payer.name);
        EXPECT_EQ(d.PayeeName, orders[i].payee.name);
        EXPECT_EQ(d.NamePayerBank, orders[i].payer.bankName);
        EXPECT_EQ(d.NamePayeeBank, orders[i].payee.bankName);
    }

    // The bank sends the same documents back, signed by itself.
    TK01Array statement = check.Documents;
    for (TK01Rec& d : statement) d.Signs = {};
    const fs::path answer = dir / "00420000.k01";
    WriteBankDocuments(statement, orderExchangeBankKeys(), {"0042", "EDK01"}, answer);
    receive(answer);

    const std::vector<PaymentOrder> back = bankDokOrders();
    ASSERT_EQ(back.size(), orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
        SCOPED_TRACE(i);
        PaymentOrder expected = orders[i];
        // What a row from the bank holds in place of the sender's own fields.
        expected.mailbox = "0042";
        expected.sentOn = kOrderWorkDate;
        // Checked by itself below.
        expected.purpose = back[i].purpose;
        EXPECT_EQ(back[i].payer, expected.payer);
        EXPECT_EQ(back[i].payee, expected.payee);
        EXPECT_EQ(back[i], expected);
        EXPECT_EQ(back[i].purpose, travellingPurpose(orders[i].purpose));
    }

    // The stored pieces: a blank at the end of a first piece is the field's padding, a blank at
    // the start of a second piece is kept.
    data::OpenForScope open(bankDok);
    bankDok.first();
    EXPECT_EQ(bankDok.text("PLAT1"), rep("Д", 34));
    EXPECT_EQ(bankDok.text("PLAT2"), "филиал №2");
    EXPECT_EQ(bankDok.text("POL1"), rep("П", 35));
    EXPECT_EQ(bankDok.text("POL2"), " Восток");
    EXPECT_EQ(bankDok.text("BANKPL1"), rep("Ф", 35));
}

// The purpose goes to the bank as its three stored pieces, each trimmed, joined without
// separators: blanks at the cuts (and at the ends of a piece) do not travel, blanks inside a
// piece do.
TEST_F(PaymentOrderExchange, ThePurposeTravelsAsItsTrimmedPiecesJoined) {
    PaymentOrder o = baseOrder(1);
    o.purpose = rep("а", 62) + ' ' + rep("б", 61) + "  " + " в конце";
    addToDok(o);
    {
        data::OpenForScope open(dok);
        dok.first();
        EXPECT_EQ(dok.text("INFO2"), rep("б", 61));
        EXPECT_EQ(dok.text("INFO3"), " в конце");
    }
    const TK01Array docs = packDok(dir / "00421401.m01");
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].Purpose, rep("а", 62) + rep("б", 61) + "в конце");

    const PacketCheck check = CheckPacket(dir / "00421401.m01", orderExchangeBankKeys());
    ASSERT_TRUE(check.Accepted) << check.Error;
    TK01Array statement = check.Documents;
    statement[0].Signs = {};
    WriteBankDocuments(statement, orderExchangeBankKeys(), {"0042", "EDK01"}, dir / "00420000.k01");
    receive(dir / "00420000.k01");
    // The bank's purpose is cut again where it falls: 63 characters, then the rest.
    data::OpenForScope open(bankDok);
    bankDok.first();
    EXPECT_EQ(bankDok.text("INFO1"), rep("а", 62) + "б");
    EXPECT_EQ(bankDok.text("INFO2"), rep("б", 60) + "в к");
    EXPECT_EQ(bankDok.text("INFO3"), "онце");
}

// In GOST mode the card-list archive goes as a standard transport file that carries the archive
// byte for byte.
TEST(CardListFile, GoesInAStandardTransportFile) {
    ProgramFolder program;
    TempDir dir;
    core::DirectoryLayout layout;
    layout.cardListDir = dir / "SantCard";
    layout.peredDir = dir / "Pered";
    layout.docDir = dir / "Doc";
    layout.docIni = layout.docDir / "LV.ini";
    for (const fs::path& p : {layout.cardListDir, layout.peredDir, layout.docDir})
        fs::create_directories(p);
    {
        ZipArchive z(layout.cardListDir / "SCard.z#z", ZipArchive::Mode::Create);
        z.addBytes("Список на зарплату\r\n" + std::string(200, '\x01'), "list0001.dbf");
        z.commit();
    }
    const std::string archive = readFile(layout.cardListDir / "SCard.z#z");
    ASSERT_GT(archive.size(), kEmptyZipSize);

    ScriptedPrompt prompt;
    std::vector<std::string> files;
    const CoderSettings coder;
    const OutgoingContext ctx{layout, kOrderWorkDate, core::CryptoMode::Gost, coder, "0.1.0",
                              prompt, files};
    TTransportRec session;
    session.To = "044525999";
    session.ClientVersion = "0.1.0";
    session.ClientDate = *Date::fromYmd(2026, 11, 30);
    SendCardLists("0042", session, clientSends(), ctx);
    EXPECT_EQ(prompt.problems(), "");
    const fs::path m70 = layout.peredDir / "00420001.M70";
    ASSERT_EQ(files, std::vector<std::string>{m70.string()});

    const xml::Document doc = LoadXMLFromFile(m70);
    EXPECT_EQ(doc.root().name(), "TransportFile");
    std::vector<std::string> children;
    for (const auto& e : doc.root().children()) children.push_back(e.name());
    EXPECT_EQ(children, (std::vector<std::string>{"FileHeader", "Body"}));

    // The bank's reading: the operator's public key checks the signature.
    TTransportRec in;
    in.SourceFile = m70.string();
    in.TargetFile = (dir / "received.zip").string();
    const TCryptoRec bank{sharedMedium().keys.cryptKeyHex, "", "",
                          sharedMedium().keys.clientPublicHex, ""};
    std::string err;
    ASSERT_TRUE(ReadTransportFile(in, bank, err)) << err;
    EXPECT_EQ(readFile(in.TargetFile), archive);
    EXPECT_EQ(in.From, "0042");
    EXPECT_EQ(in.To, "044525999");
    EXPECT_EQ(in.BodyMaketType, "EDK70");
    EXPECT_EQ(in.BodyNote, "Списки на зарплату");
    EXPECT_EQ(in.ClientDate, *Date::fromYmd(2026, 11, 30));
}

}  // namespace
}  // namespace lv::exchange
