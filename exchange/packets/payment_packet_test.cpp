/*
 * Checks how payment and currency packet documents are built from order arrays: the key block each
 * order is signed over, exact kopeck amounts and totals, attribute order, Windows-1251 text with
 * CR LF lines, and how signature slots are signed, copied or refused. FakeSigner stands in for the
 * operator's key and records every key block it is handed, so a test can count the signings and
 * compare a block with BuildDocKeyBlock or BuildCurDocKeyBlock. When a packet is parsed back with
 * ReadPaymentDocuments or ReadCurrencyDocuments, every field must return except ClientCode, which
 * is expected empty.
 */
#include "exchange/packets/payment_packet.h"

#include <gtest/gtest.h>

#include "exchange/packets/answer_parsers.h"
#include "exchange/packets/doc_key_block.h"
#include "exchange/packets/packet_fields.h"
#include "platform/base/codepage.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_document.h"

namespace lv::exchange {
namespace {

// Dereferences the result of fromYmd without a check, so it is only for dates known to be valid.
Date ymd(int y, int m, int d) {
    return *Date::fromYmd(y, m, d);
}

// One order ready for PaymentPacketText: slot 0 has a key number and owner but no signature, so
// the packet text signs it. The argument no serves as both EDNo and AccDocNo, and PacketNo 7
// becomes the packet's EDPackNo.
TK01Rec packetOrder(std::int64_t kopecks, std::int64_t no = 1) {
    TK01Rec d;
    d.ClientCode = "1111";
    d.PacketNo = 7;
    d.EDNo = no;
    d.EDDate = ymd(2007, 9, 13);
    d.AccDocNo = no;
    d.AccDocDate = ymd(2007, 9, 13);
    d.EDSum = Money::fromKopecks(kopecks);
    d.PaytKind = "01";
    d.PayerAcc = "40702810900000000001";
    d.PayerName = "ООО \"Ромашка\"";
    d.PayeeAcc = "40702810900000000002";
    d.Purpose = "Оплата по счёту № 5";
    d.Signs[0].SignKeyType = "2";
    d.Signs[0].SignKeyNumber = "101";
    d.Signs[0].SignKeyOwner = "Иванов И.И.";
    return d;
}

// Signs with a recognisable 128-byte blob and records every key block it was given.
struct FakeSigner {
    // Every key block in the order the signer was called, so tests can count signings and compare
    // blocks.
    std::vector<std::string> blocks;
    // When set, every call fails with a fixed message and leaves sign untouched.
    bool fail = false;
    DocSigner fn() {
        return [this](const std::string& block, std::string& sign, std::string& err) {
            blocks.push_back(block);
            if (fail) {
                err = "(-3) Не могу получить ключ подписи \"libcrypt\"!";
                return false;
            }
            // The size is read after the push, so the first call returns 128 'B' bytes, the second
            // 128 'C' bytes, and so on.
            sign = std::string(128, static_cast<char>('A' + blocks.size()));
            return true;
        };
    }
};

// Uses EXPECT rather than ASSERT because ASSERT can only be used in a function returning void; on
// failure the empty text is still parsed.
xml::Document packetOf(TK01Array& docs, FakeSigner& signer) {
    std::string text, err;
    EXPECT_TRUE(PaymentPacketText(docs, signer.fn(), text, err)) << err;
    return xml::Document::parse(text);
}

// Traces the key block: trimmed ClientCode "1111", AccDocDate "20070913", AccDocNo "15" and EDSum
// 10000 kopecks as "10000" give "1111200709131510000".
TEST(DocKeyBlock, RubleExampleAndDayZero) {
    TK01Rec d;
    d.ClientCode = " 1111 ";
    d.AccDocNo = 15;
    d.AccDocDate = ymd(2007, 9, 13);
    d.EDSum = Money::fromKopecks(10000);
    std::string block, err;
    ASSERT_TRUE(BuildDocKeyBlock(d, block, err));
    EXPECT_EQ(block, "1111200709131510000");

    // A null date is written as "18991230"; a non-blank PayerAcc and PayeeINN are appended,
    // trimmed, after the sum.
    d.AccDocDate = Date();
    d.PayerAcc = " 40702 ";
    d.PayeeINN = "7707083893";
    ASSERT_TRUE(BuildDocKeyBlock(d, block, err));
    EXPECT_EQ(block,
              "1111"
              "18991230"
              "15"
              "10000"
              "40702"
              "7707083893");
}

// The currency block joins ClientCode "2222", DocNo "3", DocDate "20080102", SumDoc "29", Cur, the
// trimmed payer name, the payee name, Nazn and Charges; the Cyrillic name is expected as
// Windows-1251 bytes, not UTF-8.
TEST(DocKeyBlock, CurrencyOrderIsWindows1251) {
    TKV13Rec d;
    d.ClientCode = "2222";
    d.DocNo = 3;
    d.DocDate = ymd(2008, 1, 2);
    d.SumDoc = Money::fromKopecks(29);
    d.Cur = "USD";
    d.Plat.Name = " ЗАО Вега ";
    d.Pol.Name = "Acme";
    d.Nazn = "Contract 1";
    d.Charges = "1";
    std::string block, err;
    ASSERT_TRUE(BuildCurDocKeyBlock(d, block, err));
    EXPECT_EQ(block,
              "2222320080102"
              "29"
              "USD" +
                  fromUtf8("ЗАО Вега", CodePage::Cp1251) + "AcmeContract 11");
}

// Amounts go in as kopecks and come back exactly, one by one and summed.
TEST(PaymentPacket, AmountsAreExactKopecks) {
    // 9'999'999'999'999 kopecks has 13 digits, so any rounding on the way would show. Sum: 29 + 1
    // + 9999999999999 + 123456 = 10000000123485.
    const std::int64_t amounts[] = {29, 1, 9'999'999'999'999, 123456};
    TK01Array docs;
    for (std::int64_t k : amounts)
        docs.push_back(packetOrder(k, static_cast<std::int64_t>(docs.size()) + 1));
    FakeSigner signer;
    const xml::Document packet = packetOf(docs, signer);
    const xml::Element root = packet.root();
    EXPECT_EQ(root.attributeOr("PacketSum"), "10000000123485");
    EXPECT_EQ(root.attributeOr("EDQuantity"), "4");
    const auto elements = root.children("EDK01");
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].attributeOr("EDSum"), "29");
    EXPECT_EQ(elements[1].attributeOr("EDSum"), "1");
    EXPECT_EQ(elements[2].attributeOr("EDSum"), "9999999999999");

    // The expected record keeps slot 0's blob, which PaymentPacketText stored into docs, so the
    // read-back must return the signature that was written.
    const TK01Array back = ReadPaymentDocuments(packet);
    ASSERT_EQ(back.size(), docs.size());
    for (std::size_t i = 0; i < docs.size(); ++i) {
        EXPECT_EQ(back[i].EDSum, docs[i].EDSum);
        TK01Rec expected = docs[i];
        expected.ClientCode.clear();
        EXPECT_EQ(back[i], expected) << i;  // every field, signatures included
    }
}

TEST(PaymentPacket, OneOrder) {
    TK01Array docs{packetOrder(123456)};
    FakeSigner signer;
    const xml::Document packet = packetOf(docs, signer);
    const xml::Element root = packet.root();
    EXPECT_EQ(root.name(), "PacketED");
    EXPECT_EQ(root.attributeOr("EDPackNo"), "7");
    EXPECT_EQ(root.attributeOr("EDPacketType"), "01");
    EXPECT_EQ(root.attributeOr("EDDate"), "20070913");
    EXPECT_EQ(root.attributeOr("EDQuantity"), "1");
    EXPECT_EQ(root.attributeOr("PacketSum"), "123456");
    const xml::Element e = root.firstChild("EDK01");
    EXPECT_EQ(e.attributeOr("EDSum"), "123456");
    // PayDate 0 keeps the template's empty attribute in its place.
    ASSERT_TRUE(e.hasAttribute("PayDate"));
    // With the default "x", an empty result shows that the attribute is present and empty, not
    // missing.
    EXPECT_EQ(e.attributeOr("PayDate", "x"), "");
    // Collects the names in document order so the exact sequence of attributes is checked.
    std::vector<std::string> names;
    for (const auto& [name, value] : e.attributes()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"EDNo", "EDDate", "EDSum", "PaytKind", "TransKind",
                                               "Priority", "PayDate", "ChargeOffDate", "AccDocNo",
                                               "AccDocDate", "MaketVersion"}));
    EXPECT_EQ(e.firstChild("Payer").firstChild("PayerName").text(), "ООО \"Ромашка\"");
    EXPECT_EQ(root.children("EDK01").size(), 1u);
    // The operator's slot was signed over the order's key block.
    ASSERT_EQ(signer.blocks.size(), 1u);
    // The one recorded block must equal the key block built from the same order.
    std::string block, err;
    ASSERT_TRUE(BuildDocKeyBlock(docs[0], block, err));
    EXPECT_EQ(signer.blocks[0], block);
}

TEST(PaymentPacket, TextIsWindows1251WithCrLf) {
    TK01Array docs{packetOrder(100)};
    FakeSigner signer;
    std::string text, err;
    ASSERT_TRUE(PaymentPacketText(docs, signer.fn(), text, err));
    // rfind at position 0 tests for a prefix: the declaration names WINDOWS-1251 and is followed
    // by CR LF and the root element.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n<PacketED", 0), 0u);
    EXPECT_NE(text.find(fromUtf8("Ромашка", CodePage::Cp1251)), std::string::npos);
    // Every LF must follow a CR. text[i - 1] is in range because the text opens with the
    // declaration, not with a newline.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_EQ(text[i - 1], '\r') << i;
        }
    }
}

TEST(PaymentPacket, OperatorAndControllerSignatures) {
    TK01Array docs{packetOrder(500)};
    docs[0].Signs[1].SignKeyNumber = "202";
    docs[0].Signs[1].Signatura = "controller's stored text";
    FakeSigner signer;
    const xml::Document packet = packetOf(docs, signer);
    const auto signs = packet.root().firstChild("EDK01").firstChild("DocSign").children("Sign");
    ASSERT_EQ(signs.size(), 2u);
    EXPECT_EQ(signs[0].attributeOr("SignKeyNumber"), "101");
    EXPECT_EQ(signs[0].attributeOr("MaketVersion"), "1.0");
    EXPECT_EQ(signs[0].firstChild("SignKeyOwner").text(), "Иванов И.И.");
    // Slot 0 is written in BASE64, and decoding it gives the 128-byte blob the signer returned.
    const auto blob = xml::decodeBase64(signs[0].firstChild("Signatura").text());
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->size(), 128u);
    EXPECT_EQ(docs[0].Signs[0].Signatura, *blob);  // the caller's array sees the signature
    EXPECT_EQ(signs[1].attributeOr("SignKeyNumber"), "202");
    // Slot 1's stored text is written as it stands, without BASE64.
    EXPECT_EQ(signs[1].firstChild("Signatura").text(), "controller's stored text");
    EXPECT_EQ(signer.blocks.size(), 1u);
}

TEST(PaymentPacket, SlotsAreTakenAsTheyStand) {
    // A gap at slot 1: slot 2 is written as slot 2 (BASE64), the blank slot 1 is skipped.
    TK01Array docs{packetOrder(500)};
    docs[0].Signs[2].SignKeyNumber = "303";
    // Slot 2 arrives signed, so it is written in BASE64 and is not passed to the signer.
    docs[0].Signs[2].Signatura = std::string(128, 'z');
    FakeSigner signer;
    const xml::Document packet = packetOf(docs, signer);
    const auto signs = packet.root().firstChild("EDK01").firstChild("DocSign").children("Sign");
    ASSERT_EQ(signs.size(), 2u);
    EXPECT_EQ(signs[1].attributeOr("SignKeyNumber"), "303");
    EXPECT_EQ(signs[1].firstChild("Signatura").text(), xml::encodeBase64(std::string(128, 'z')));
    EXPECT_EQ(signer.blocks.size(), 1u);  // only the operator's slot is signed here
}

TEST(PaymentPacket, RefusalsWriteNothing) {
    FakeSigner signer;
    // Starts as "stale" to show that a refusal clears Text.
    std::string text = "stale", err;
    TK01Array none;
    EXPECT_FALSE(PaymentPacketText(none, signer.fn(), text, err));
    EXPECT_EQ(err, "Нет документов для формирования пакета к отправке!");
    EXPECT_TRUE(text.empty());

    // A controller's slot with a key number and no signature is refused, never signed with the
    // operator's key; the operator's own slot of that order has been signed already.
    TK01Array docs{packetOrder(100, 1), packetOrder(200, 2)};
    docs[1].Signs[1].SignKeyNumber = "202";
    // Whitespace alone counts as no signature.
    docs[1].Signs[1].Signatura = "  ";
    EXPECT_FALSE(PaymentPacketText(docs, signer.fn(), text, err));
    EXPECT_EQ(err, kControllerSignatureMissing);
    // The signer ran for order 1's slot 0 and for order 2's slot 0; the check on order 2's slot 1
    // then refused the packet.
    EXPECT_EQ(signer.blocks.size(), 2u);
    EXPECT_TRUE(text.empty());

    FakeSigner failing;
    failing.fail = true;
    TK01Array one{packetOrder(100)};
    EXPECT_FALSE(PaymentPacketText(one, failing.fn(), text, err));
    EXPECT_EQ(err, "(-3) Не могу получить ключ подписи \"libcrypt\"!");
    // The failed signing leaves the caller's slot 0 empty.
    EXPECT_TRUE(one[0].Signs[0].Signatura.empty());
}

// The currency packet has type "02" and places DocNo and DocDate after MaketVersion. Thru and
// Inter are nested elements, each order is signed once, and the read-back is complete.
TEST(CurrencyPacket, DocNoAndDocDateFollowMaketVersion) {
    TKV13Rec d;
    d.ClientCode = "2222";
    d.PacketNo = 4;
    d.EDNo = 9;
    d.EDDate = ymd(2008, 1, 2);
    d.DocNo = 31;
    d.DocDate = ymd(2008, 1, 3);
    d.SumDoc = Money::fromKopecks(1'000'001);
    d.Cur = "USD";
    d.KodCur = "840";
    d.Thru.Acc = "111";
    d.Thru.Swift = "BANKUS33";
    d.Inter.Name = "Intermediary";
    d.Signs[0].SignKeyNumber = "5";
    TKV13Array docs{d, d};
    // PacketSum becomes 1000001 + 99 = 1000100.
    docs[1].SumDoc = Money::fromKopecks(99);
    FakeSigner signer;
    std::string text, err;
    ASSERT_TRUE(CurrencyPacketText(docs, signer.fn(), text, err)) << err;
    const xml::Document packet = xml::Document::parse(text);
    EXPECT_EQ(packet.root().attributeOr("EDPacketType"), "02");
    EXPECT_EQ(packet.root().attributeOr("PacketSum"), "1000100");
    const xml::Element e = packet.root().firstChild("EDKV13");
    std::vector<std::string> names;
    for (const auto& [name, value] : e.attributes()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"EDNo", "EDDate", "SumDoc", "Cur", "KodCur",
                                               "MaketVersion", "DocNo", "DocDate"}));
    EXPECT_EQ(e.attributeOr("SumDoc"), "1000001");
    EXPECT_EQ(e.attributeOr("DocDate"), "20080103");
    EXPECT_EQ(e.firstChild("Thru").attributeOr("Swift"), "BANKUS33");
    EXPECT_EQ(e.firstChild("Inter").firstChild("Name").text(), "Intermediary");
    // Inter.Acc was never set, so no Acc attribute appears.
    EXPECT_FALSE(e.firstChild("Inter").hasAttribute("Acc"));
    ASSERT_EQ(signer.blocks.size(), 2u);
    std::string block;
    ASSERT_TRUE(BuildCurDocKeyBlock(docs[0], block, err));
    EXPECT_EQ(signer.blocks[0], block);

    // The bank's reading of the packet gives every field back.
    const TKV13Array back = ReadCurrencyDocuments(packet);
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t i = 0; i < back.size(); ++i) {
        TKV13Rec expected = docs[i];
        expected.ClientCode.clear();
        EXPECT_EQ(back[i], expected) << i;
    }
}

}  // namespace
}  // namespace lv::exchange
