#include "exchange/packets/answer_parsers.h"

#include <exception>
#include <filesystem>

#include "exchange/packets/packet_fields.h"
#include "platform/base/error.h"
#include "platform/xml/base64.h"

namespace lv::exchange {

namespace {

// One element's fields, with messages that name the element and the attribute.
class Fields {
  public:
    explicit Fields(xml::Element e) : e_(e), where_(e.name()) {}

    std::string text(std::string_view attr) const { return e_.attributeOr(attr); }
    std::int64_t integer(std::string_view attr) const {
        return ReadStrictInt(text(attr), what(attr));
    }
    Money amount(std::string_view attr) const { return ReadKopecks(text(attr), what(attr)); }
    Date date(std::string_view attr) const { return ReadDateYMD(text(attr), what(attr)); }
    std::string child(std::string_view name) const { return e_.firstChild(name).text(); }

  private:
    std::string what(std::string_view attr) const {
        return "атрибуте " + std::string(attr) + " элемента " + where_;
    }
    xml::Element e_;
    std::string where_;
};

std::string decodeBase64Or(std::string_view text, std::string_view what) {
    if (auto bytes = xml::decodeBase64(text)) return std::move(*bytes);
    throw Error("Ошибка декодирования (BASE64) \n" + std::string(what));
}

std::vector<xml::Element> documentsOf(const xml::Element& root) {
    std::vector<xml::Element> docs;
    for (xml::Element e = root.firstChild(); e; e = e.nextSibling()) {
        if (docs.size() == kMaxAnswerDocuments)
            throw Error("В пакете больше " + std::to_string(kMaxAnswerDocuments) + " документов");
        docs.push_back(e);
    }
    return docs;
}

void readSignatures(xml::Element docSign, TDocSignArray& slots) {
    std::size_t i = 0;
    for (xml::Element s = docSign.firstChild("Sign"); s && i < slots.size();
         s = s.nextSibling("Sign"), ++i) {
        slots[i].SignKeyType = s.attributeOr("SignKeyType");
        slots[i].SignKeyNumber = s.attributeOr("SignKeyNumber");
        slots[i].Signatura =
            decodeBase64Or(s.firstChild("Signatura").text(), "Signatura элемента Sign");
        slots[i].SignKeyOwner = s.firstChild("SignKeyOwner").text();
    }
}

TK01Rec readK01(xml::Element e, std::int64_t packetNo) {
    const Fields f(e);
    TK01Rec d;
    d.PacketNo = packetNo;
    d.EDNo = f.integer("EDNo");
    d.EDDate = f.date("EDDate");
    d.EDSum = f.amount("EDSum");
    d.PaytKind = f.text("PaytKind");
    d.TransKind = f.text("TransKind");
    d.Priority = f.text("Priority");
    d.PayDate = f.date("PayDate");
    d.ChargeOffDate = f.date("ChargeOffDate");
    d.AccDocNo = f.integer("AccDocNo");
    d.AccDocDate = f.date("AccDocDate");

    const Fields payer(e.firstChild("Payer"));
    d.PayerAcc = payer.text("PayerAcc");
    d.PayerINN = payer.text("PayerINN");
    d.PayerKPP = payer.text("PayerKPP");
    d.BICPayerBank = payer.text("BICPayerBank");
    d.CorrAccPayerBank = payer.text("CorrAccPayerBank");
    d.PayerName = payer.child("PayerName");
    d.NamePayerBank = payer.child("NamePayerBank");
    d.CityPayerBank = payer.child("CityPayerBank");
    d.RegionPayerBank = payer.child("RegionPayerBank");

    const Fields payee(e.firstChild("Payee"));
    d.PayeeAcc = payee.text("PayeeAcc");
    d.PayeeINN = payee.text("PayeeINN");
    d.PayeeKPP = payee.text("PayeeKPP");
    d.BICPayeeBank = payee.text("BICPayeeBank");
    d.CorrAccPayeeBank = payee.text("CorrAccPayeeBank");
    d.PayeeName = payee.child("PayeeName");
    d.NamePayeeBank = payee.child("NamePayeeBank");
    d.CityPayeeBank = payee.child("CityPayeeBank");
    d.RegionPayeeBank = payee.child("RegionPayeeBank");

    d.Purpose = f.child("Purpose");
    d.PurposeNDS = f.child("PurposeNDS");
    const Fields nalog(e.firstChild("Nalog"));
    d.NalogDrawerStatus = nalog.text("NalogDrawerStatus");
    d.NalogCBC = nalog.text("NalogCBC");
    d.NalogOKATO = nalog.text("NalogOKATO");
    d.NalogPaytReason = nalog.text("NalogPaytReason");
    d.NalogTaxPeriod = nalog.text("NalogTaxPeriod");
    d.NalogDocNo = nalog.text("NalogDocNo");
    d.NalogDocDate = nalog.text("NalogDocDate");
    d.NalogTaxPaytKind = nalog.text("NalogTaxPaytKind");
    readSignatures(e.firstChild("DocSign"), d.Signs);
    return d;
}

void readBank(xml::Element e, TKV13Rec::BankRec& b) {
    const Fields f(e);
    b.Acc = f.text("Acc");
    b.Swift = f.text("Swift");
    b.Fed = f.text("Fed");
    b.Blz = f.text("Blz");
    b.Chips = f.text("Chips");
    b.Uid = f.text("Uid");
    b.Sort = f.text("Sort");
    b.Name = f.child("Name");
    b.Address = f.child("Address");
    b.City = f.child("City");
}

TKV13Rec readKV13(xml::Element e, std::int64_t packetNo) {
    const Fields f(e);
    TKV13Rec d;
    d.PacketNo = packetNo;
    d.EDNo = f.integer("EDNo");
    d.EDDate = f.date("EDDate");
    d.SumDoc = f.amount("SumDoc");
    d.Cur = f.text("Cur");
    d.KodCur = f.text("KodCur");
    d.DocNo = f.integer("DocNo");
    d.DocDate = f.date("DocDate");
    const Fields plat(e.firstChild("Plat"));
    d.Plat = {plat.text("Acc"),   plat.text("Inn"),           plat.text("Okpo"),
              plat.text("Okato"), plat.child("Name"),         plat.child("Address"),
              plat.child("City"), plat.child("ClientAccount")};
    const Fields order(e.firstChild("Order"));
    d.Order = {order.child("CodeBic"), order.child("Name"), order.child("Address"),
               order.child("City")};
    readBank(e.firstChild("Inter"), d.Inter);
    readBank(e.firstChild("Thru"), d.Thru);
    const Fields pol(e.firstChild("Pol"));
    d.Pol = {pol.text("Acc"), pol.child("Name"), pol.child("Address"), pol.child("City")};
    d.Nazn = f.child("Nazn");
    d.Charges = f.child("Charges");
    d.Fio1 = f.child("Fio1");
    d.Tel1 = f.child("Tel1");
    d.Fio2 = f.child("Fio2");
    d.Tel2 = f.child("Tel2");
    readSignatures(e.firstChild("DocSign"), d.Signs);
    return d;
}

xml::Document loadAnswer(const std::string& plain) {
    try {
        xml::ParseOptions options;
        options.maxBytes = kMaxAnswerBytes;
        return xml::Document::parse(plain, "ответ банка", options);
    } catch (const Error& e) {
        throw Error(std::string("Ошибка загрузки XML стуктуры \n") + e.what());
    }
}

// Reads the transport file and hands its body, loaded, to 'read'.
template <class Read>
bool parseAnswer(TTransportRec& Transport, const TCryptoRec& CryptoRec, std::string& ErrText,
                 Read read) {
    ErrText.clear();
    const std::string cannot = "Не могу обработать XML файл " + Transport.SourceFile;
    try {
        TCryptoRec crypto = CryptoRec;
        std::string plain;
        if (!ReadTransportFileToString(Transport, crypto, plain, ErrText)) {
            ErrText += '\n' + cannot;
            return false;
        }
        read(loadAnswer(plain));
        return true;
    } catch (const Error& e) {
        ErrText += '\n';
        ErrText += e.what();
        ErrText += '\n' + cannot;
        return false;
    }
}

}  // namespace

TK01Array ReadPaymentDocuments(const xml::Document& Packet) {
    const xml::Element root = Packet.root();
    const std::int64_t packetNo = Fields(root).integer("EDPackNo");
    TK01Array docs;
    for (const xml::Element& e : documentsOf(root)) docs.push_back(readK01(e, packetNo));
    return docs;
}

TKV13Array ReadCurrencyDocuments(const xml::Document& Packet) {
    const xml::Element root = Packet.root();
    const std::int64_t packetNo = Fields(root).integer("EDPackNo");
    TKV13Array docs;
    for (const xml::Element& e : documentsOf(root)) docs.push_back(readKV13(e, packetNo));
    return docs;
}

TK03Rec ReadConfirmation(const xml::Document& Answer) {
    const xml::Element root = Answer.root();
    if (root.name() != "EDK03")
        throw Error("Файл не является подтверждением банка: корневой элемент " + root.name() +
                    " вместо EDK03");
    const xml::Element body = root.firstChild("Body");
    if (!body) throw Error("В подтверждении нет элемента Body");
    const Fields f(body);
    TK03Rec rec;
    rec.EDPackNo = f.integer("EDPackNo");
    rec.EDDate = f.date("EDDate");
    rec.EDSum = f.amount("EDSum");
    const std::string appendix = f.child("Appendix");
    if (!appendix.empty()) rec.Appendix = decodeBase64Or(appendix, "Appendix");
    return rec;
}

TK04Packet ReadRefusalPacket(const xml::Document& Answer) {
    const xml::Element root = Answer.root();
    if (root.name() != "PacketED")
        throw Error("Файл не является отказом банка: корневой элемент " + root.name() +
                    " вместо PacketED");
    const std::string type = root.attributeOr("EDPacketType");
    if (type != "04")
        throw Error("Файл не является отказом банка: тип пакета \"" + type + "\" вместо 04");
    const Fields packet(root);
    TK04Packet out;
    out.EDPackNo = packet.integer("EDPackNo");
    out.EDDate = packet.date("EDDate");
    out.EDQuantity = packet.text("EDQuantity");
    for (const xml::Element& e : documentsOf(root)) {
        if (e.name() != "EDK04")
            throw Error("В отказе банка элемент " + e.name() + " вместо EDK04");
        const Fields f(e);
        TK04Rec r;
        r.EDPackNo = out.EDPackNo;
        r.EDNo = f.integer("EDNo");
        r.EDDate = f.date("EDDate");
        r.EDSum = f.amount("EDSum");
        r.PaytKind = f.text("PaytKind");
        r.TransKind = f.text("TransKind");
        (void)f.date("ChargeOffDate");
        r.AccDocDate = f.date("AccDocDate");
        r.ErrorCode = f.text("ErrorCode");
        if (auto message = e.attribute("ErrorMessage"))
            r.ErrorMessage = std::move(*message);
        else
            r.ErrorMessage = f.child("ErrorMessage");
        out.Refusals.push_back(std::move(r));
    }
    return out;
}

TK04Array ReadRefusals(const xml::Document& Answer) {
    return ReadRefusalPacket(Answer).Refusals;
}

TK90Rec ReadRequisites(const xml::Document& Answer) {
    const xml::Element body = Answer.root().firstChild("Body");
    if (!body) throw Error("В реквизитах нет элемента Body");
    TK90Rec r;
    r.PayerCode = body.attributeOr("PayerCode");
    r.PayerINN = body.attributeOr("PayerINN");
    r.PayerKPP = body.attributeOr("PayerKPP");
    r.PayerName = body.attributeOr("PayerName");
    r.PayerAcc = body.attributeOr("PayerAcc");
    r.SerNom = AttributeEither(body, "SerNom", "Sernom");
    r.SetAdr = body.attributeOr("SetAdr");
    r.NameRayerBank = AttributeEither(body, "NameRayerBank", "NamePayerBank");
    r.BICPayerBank = body.attributeOr("BICPayerBank");
    r.CorAccPayerBank = AttributeEither(body, "CorAccPayerBank", "CorrAccPayerBank");
    r.CityPayerBank = body.attributeOr("CityPayerBank");
    r.RegionPayerBank = body.attributeOr("RegionPayerBank");
    r.PayerOkato = body.attributeOr("PayerOkato");
    r.FtpPsw = body.attributeOr("FtpPsw");
    r.FtpAdr = body.attributeOr("FtpAdr");
    r.FtpPort = body.attributeOr("FtpPort");
    return r;
}

bool ParseBankDocuments(const std::string& FileName, TK01Array& Docs, std::string& ErrText) {
    Docs.clear();
    ErrText.clear();
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(FileName, ec))
            throw Error("Не найден XML файл " + FileName);
        xml::ParseOptions options;
        options.maxBytes = kMaxAnswerBytes;
        Docs = ReadPaymentDocuments(xml::Document::load(FileName, options));
        return true;
    } catch (const Error& e) {
        Docs.clear();
        ErrText += '\n';
        ErrText += e.what();
        return false;
    }
}

bool ParseConfirmation(TTransportRec& Transport, const TCryptoRec& CryptoRec, TK03Rec& Rec,
                       std::string& ErrText) {
    Rec = {};
    return parseAnswer(Transport, CryptoRec, ErrText, [&](const xml::Document& doc) {
        Rec = ReadConfirmation(doc);
        Rec.To = Transport.To;
    });
}

bool ParseRefusals(TTransportRec& Transport, const TCryptoRec& CryptoRec, TK04Array& Refusals,
                   std::string& ErrText) {
    Refusals.clear();
    return parseAnswer(Transport, CryptoRec, ErrText,
                       [&](const xml::Document& doc) { Refusals = ReadRefusals(doc); });
}

bool ParseRefusalPacket(TTransportRec& Transport, const TCryptoRec& CryptoRec, TK04Packet& Packet,
                        std::string& ErrText) {
    Packet = {};
    return parseAnswer(Transport, CryptoRec, ErrText,
                       [&](const xml::Document& doc) { Packet = ReadRefusalPacket(doc); });
}

bool ParseRequisites(TTransportRec& Transport, const TCryptoRec& CryptoRec, TK90Rec& Rec,
                     std::string& ErrText) {
    Rec = {};
    return parseAnswer(Transport, CryptoRec, ErrText,
                       [&](const xml::Document& doc) { Rec = ReadRequisites(doc); });
}

}  // namespace lv::exchange
