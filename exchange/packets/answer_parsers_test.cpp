#include "exchange/packets/answer_parsers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/packets/archive_request.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/xml/base64.h"

namespace lv::exchange {
namespace {

xml::Document doc(const std::string& text) {
    return xml::Document::parse(text);
}

std::string refusal(const std::string& attrs, const std::string& inner = "") {
    return "<EDK04 EDNo=\"3\" EDDate=\"20070913\" EDSum=\"10050\" PaytKind=\"01\" "
           "TransKind=\"02\" AccDocDate=\"20070912\" ErrorCode=\"12\" " +
           attrs + ">" + inner + "</EDK04>";
}

std::string refusals(const std::string& rootAttrs, const std::string& children) {
    return "<PacketED EDPackNo=\"7\" EDPacketType=\"04\" " + rootAttrs + ">" + children +
           "</PacketED>";
}

// The children present decide, whatever the file's counts say.
TEST(ReadRefusals, HostileAnswers) {
    struct Case {
        const char* what;
        std::string xml;
        std::size_t count;  // refusals read; npos: the answer fails
        const char* error = "";
    };
    const std::string two = refusal("ErrorMessage=\"Нет средств\"") + refusal("");
    const Case cases[] = {
        {"EDQuantity larger", refusals("EDQuantity=\"50\"", two), 2},
        {"EDQuantity smaller", refusals("EDQuantity=\"1\"", two), 2},
        {"EDQuantity negative", refusals("EDQuantity=\"-5\"", two), 2},
        {"EDQuantity not a number", refusals("EDQuantity=\"x\"", two), 2},
        {"no documents", refusals("EDQuantity=\"3\"", ""), 0},
        {"ChargeOffDate missing", refusals("", refusal("")), 1},
        {"ChargeOffDate 2007", refusals("", refusal("ChargeOffDate=\"2007\"")), std::string::npos,
         "Неверная дата \"2007\" в атрибуте ChargeOffDate элемента EDK04"},
        {"EDNo 12a", refusals("", "<EDK04 EDNo=\"12a\" EDSum=\"1\"/>"), std::string::npos,
         "Неверное целое число \"12a\" в атрибуте EDNo элемента EDK04"},
        {"EDSum missing", refusals("", "<EDK04 EDNo=\"1\"/>"), std::string::npos,
         "Неверное целое число \"\" в атрибуте EDSum элемента EDK04"},
        {"EDPackNo blank", "<PacketED EDPackNo=\" 7\" EDPacketType=\"04\">" + two + "</PacketED>",
         std::string::npos, "Неверное целое число \" 7\" в атрибуте EDPackNo элемента PacketED"},
        // Only a refusal packet reads as one.
        {"root EDK03", "<EDK03 EDPackNo=\"7\">" + two + "</EDK03>", std::string::npos,
         "Файл не является отказом банка: корневой элемент EDK03 вместо PacketED"},
        {"packet of payment documents", "<PacketED EDPackNo=\"7\" EDPacketType=\"01\"/>",
         std::string::npos, "Файл не является отказом банка: тип пакета \"01\" вместо 04"},
        {"packet type missing", "<PacketED EDPackNo=\"7\">" + two + "</PacketED>",
         std::string::npos, "Файл не является отказом банка: тип пакета \"\" вместо 04"},
        {"an EDK01 among the refusals",
         refusals("", refusal("") + "<EDK01 EDNo=\"1\" EDSum=\"1\"/>"), std::string::npos,
         "В отказе банка элемент EDK01 вместо EDK04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.count == std::string::npos) {
            try {
                ReadRefusals(doc(c.xml));
                ADD_FAILURE() << "read";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        } else {
            EXPECT_EQ(ReadRefusals(doc(c.xml)).size(), c.count);
        }
    }
}

TEST(ReadRefusals, FieldsAndBothSpellingsOfTheMessage) {
    const TK04Array r = ReadRefusals(doc(
        refusals("EDQuantity=\"3\"",
                 refusal("ErrorMessage=\"Нет средств\"", "<ErrorMessage>ignored</ErrorMessage>") +
                     refusal("", "<ErrorMessage>Неверный счёт</ErrorMessage>") +
                     "<EDK04 EDNo=\"5\" EDSum=\"-1\"/>")));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].EDPackNo, 7);
    EXPECT_EQ(r[0].EDNo, 3);
    EXPECT_EQ(r[0].EDSum, Money::fromKopecks(10050));
    EXPECT_EQ(r[0].EDDate, *Date::fromYmd(2007, 9, 13));
    EXPECT_EQ(r[0].AccDocDate, *Date::fromYmd(2007, 9, 12));
    EXPECT_EQ(r[0].PaytKind, "01");
    EXPECT_EQ(r[0].TransKind, "02");
    EXPECT_EQ(r[0].ErrorCode, "12");
    EXPECT_EQ(r[0].ErrorMessage, "Нет средств");
    EXPECT_EQ(r[1].ErrorMessage, "Неверный счёт");
    EXPECT_TRUE(r[2].ErrorMessage.empty());
    EXPECT_TRUE(r[2].EDDate.isNull());
    EXPECT_EQ(r[2].EDSum, Money::fromKopecks(-1));
}

TEST(ReadRefusalPacket, HandsOnTheCountAndTheSendingDateAsWritten) {
    const TK04Packet p = ReadRefusalPacket(
        doc(refusals("EDDate=\"20070913\" EDQuantity=\" 5x\"", refusal("") + refusal(""))));
    EXPECT_EQ(p.EDPackNo, 7);
    EXPECT_EQ(p.EDDate, *Date::fromYmd(2007, 9, 13));
    EXPECT_EQ(p.EDQuantity, " 5x");
    EXPECT_EQ(p.Refusals.size(), 2u);
    EXPECT_THROW(ReadRefusalPacket(doc(refusals("EDDate=\"2007\"", ""))), Error);
}

TEST(ReadPaymentDocuments, SurplusSignaturesAndCounts) {
    std::string signs;
    for (int i = 1; i <= 6; ++i)
        signs += "<Sign SignKeyNumber=\"" + std::to_string(i) + "\"><Signatura>" +
                 xml::encodeBase64(std::string(128, static_cast<char>(i))) +
                 "</Signatura><SignKeyOwner>O" + std::to_string(i) + "</SignKeyOwner></Sign>";
    const std::string one = "<EDK01 EDNo=\"1\" EDSum=\"99999999999999\" AccDocNo=\"4\"><DocSign>" +
                            signs + "</DocSign></EDK01>";
    const TK01Array docs = ReadPaymentDocuments(
        doc("<PacketED EDPackNo=\"3\" EDQuantity=\"-1\">" + one + one + "</PacketED>"));
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].PacketNo, 3);
    EXPECT_EQ(docs[0].EDSum, Money::fromKopecks(99'999'999'999'999));
    EXPECT_EQ(docs[0].Signs[4].SignKeyNumber, "5");
    EXPECT_EQ(docs[0].Signs[4].Signatura, std::string(128, '\5'));
    EXPECT_EQ(docs[0].Signs[0].SignKeyOwner, "O1");
    EXPECT_TRUE(docs[0].EDDate.isNull());  // missing dates are no dates

    EXPECT_THROW(ReadPaymentDocuments(doc("<PacketED EDPackNo=\"3\"><EDK01 EDNo=\"1\" "
                                          "EDSum=\"1\" AccDocNo=\"1\"><DocSign><Sign><Signatura>"
                                          "не base64</Signatura></Sign></DocSign></EDK01>"
                                          "</PacketED>")),
                 Error);
    // EDSum beyond 64 bits.
    EXPECT_THROW(ReadPaymentDocuments(doc("<PacketED EDPackNo=\"3\"><EDK01 EDNo=\"1\" "
                                          "EDSum=\"99999999999999999999\" AccDocNo=\"1\"/>"
                                          "</PacketED>")),
                 Error);
}

TEST(ParseBankDocuments, MissingAndDamagedFiles) {
    const TempDir dir;
    TK01Array docs(1);
    std::string err;
    const std::string missing = (dir.path() / "none.xml").string();
    EXPECT_FALSE(ParseBankDocuments(missing, docs, err));
    EXPECT_EQ(err, "\nНе найден XML файл " + missing);
    EXPECT_TRUE(docs.empty());

    const std::string damaged = (dir.path() / "bad.xml").string();
    writeFileAtomic(damaged, "<PacketED EDPackNo=\"1\"><EDK01");
    EXPECT_FALSE(ParseBankDocuments(damaged, docs, err));
    EXPECT_FALSE(err.empty());

    const std::string good = (dir.path() / "good.xml").string();
    writeFileAtomic(good,
                    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n<PacketED EDPackNo=\"2\">"
                    "<EDK01 EDNo=\"1\" EDSum=\"5\" AccDocNo=\"8\"><Purpose>\xCE\xEF\xEB\xE0\xF2\xE0"
                    "</Purpose></EDK01></PacketED>");
    ASSERT_TRUE(ParseBankDocuments(good, docs, err)) << err;
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].Purpose, "Оплата");
}

TEST(ReadConfirmation, AmountAndAppendix) {
    TK03Rec r =
        ReadConfirmation(doc("<EDK03 MaketVersion=\"1.0\"><Body EDPackNo=\"12\" "
                             "EDDate=\"20070913\" EDSum=\"10050\"><Appendix/></Body>"
                             "</EDK03>"));
    EXPECT_EQ(r.EDPackNo, 12);
    EXPECT_EQ(r.EDSum, Money::fromKopecks(10050));
    EXPECT_EQ(r.EDSum.format(), "100.50");
    EXPECT_TRUE(r.Appendix.empty());
    r = ReadConfirmation(doc("<EDK03><Body EDPackNo=\"1\" EDSum=\"0\"><Appendix>" +
                             xml::encodeBase64("receipt") + "</Appendix></Body></EDK03>"));
    EXPECT_EQ(r.Appendix, "receipt");
    EXPECT_THROW(ReadConfirmation(doc("<EDK03><Body EDPackNo=\"1\" EDSum=\"0\" "
                                      "EDDate=\"2007\"/></EDK03>")),
                 Error);
    EXPECT_THROW(ReadConfirmation(doc("<EDK03/>")), Error);
    // A body of another kind with a Body that would read.
    try {
        ReadConfirmation(doc("<EDK90><Body EDPackNo=\"1\" EDSum=\"0\"/></EDK90>"));
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Файл не является подтверждением банка: корневой элемент EDK90 вместо EDK03");
    }
}

TEST(ReadRequisites, BothSpellings) {
    const TK90Rec fragment = ReadRequisites(
        doc("<EDK90><Body PayerCode=\"1234\" NameRayerBank=\"Банк А\" NamePayerBank=\"Банк Б\" "
            "SerNom=\"S1\" Sernom=\"S2\" CorAccPayerBank=\"301\" CorrAccPayerBank=\"302\" "
            "CityPayerBank=\"Москва\" FtpPsw=\"x#y\" FtpPort=\"21\"/></EDK90>"));
    EXPECT_EQ(fragment.PayerCode, "1234");
    EXPECT_EQ(fragment.NameRayerBank, "Банк А");
    EXPECT_EQ(fragment.SerNom, "S1");
    EXPECT_EQ(fragment.CorAccPayerBank, "301");
    EXPECT_EQ(fragment.CityPayerBank, "Москва");
    EXPECT_EQ(fragment.FtpPsw, "x#y");
    EXPECT_EQ(fragment.FtpPort, "21");

    const TK90Rec specimen = ReadRequisites(
        doc("<EDK90><Body NamePayerBank=\"Банк Б\" Sernom=\"S2\" CorrAccPayerBank=\"302\"/>"
            "</EDK90>"));
    EXPECT_EQ(specimen.NameRayerBank, "Банк Б");
    EXPECT_EQ(specimen.SerNom, "S2");
    EXPECT_EQ(specimen.CorAccPayerBank, "302");

    const TK90Rec none = ReadRequisites(doc("<EDK90><Body PayerINN=\"7707083893\"/></EDK90>"));
    EXPECT_TRUE(none.NameRayerBank.empty());
    EXPECT_EQ(none.PayerINN, "7707083893");
}

TEST(ArchiveRequest, DatesOnlyWhenGiven) {
    TArchiveRequest r;
    r.ToDate = *Date::fromYmd(2007, 9, 13);
    r.IsDocDtBank = 1;
    const xml::Document d = doc(ArchiveRequestText(r));
    const xml::Element body = d.root().firstChild("Body");
    EXPECT_EQ(d.root().attributeOr("MaketVersion"), "1.0");
    ASSERT_TRUE(body.hasAttribute("FromDate"));
    EXPECT_EQ(body.attributeOr("FromDate", "x"), "");
    EXPECT_EQ(body.attributeOr("ToDate"), "20070913");
    EXPECT_EQ(body.attributeOr("IsDocDtBank"), "1");
    EXPECT_EQ(body.attributeOr("IsDocCtBank"), "0");
    EXPECT_EQ(body.attributeOr("IsSprContragents"), "0");
}

}  // namespace
}  // namespace lv::exchange
