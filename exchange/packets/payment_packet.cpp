/*
 * Builds the outgoing payment packet for ruble orders (EDK01) or currency orders (EDKV13), then
 * signs, encrypts and writes it as a transport file. Each public builder runs inside CatchInto and
 * chains two steps. packetText sums the amounts, fills the root from the template, appends one
 * copy of the template's document per record and attaches its Sign elements. protectAndWrite hands
 * the packet bytes to SignAndEncrypt and wraps the result in the TRANSPORTXML template. Signatures
 * made while packing are stored back into the caller's records, which is why the document arrays
 * are taken by non-const reference.
 */
#include "exchange/packets/payment_packet.h"

#include <exception>
#include <string_view>

#include "exchange/packets/doc_key_block.h"
#include "exchange/packets/packet_fields.h"
#include "exchange/packets/transport_fill.h"
#include "exchange/packets/xml_common.h"
#include "platform/base/text.h"
#include "platform/xml/base64.h"

namespace lv::exchange {

namespace {

// A null date calls no setter, so the attribute stays as the template has it instead of being
// written empty.
void setDate(xml::Element e, std::string_view name, Date d) {
    if (!d.isNull()) e.setAttribute(name, DateToStrYMD(d));
}

// Used for values carried as element text rather than as attributes.
void setChildText(xml::Element parent, std::string_view name, std::string_view text) {
    parent.ensureChild(name).setText(text);
}

// The Sign elements of one order. 'keyBlock' builds the text slot 0 is signed over.
template <class KeyBlockFn>
bool fillSignatures(xml::Element docSign, const xml::Element& signPattern, TDocSignArray& slots,
                    KeyBlockFn keyBlock, const DocSigner& signer, std::string& ErrText) {
    // Slots are visited in order, so the operator's slot 0 is signed before any other slot is
    // checked.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        TDocSignRec& slot = slots[i];
        // A slot with a blank key number produces no Sign element at all.
        if (trim(slot.SignKeyNumber).empty()) continue;
        // Only slot 0 may be signed here. Any later slot that has a key but no signature fails the
        // whole packet with the controller's message, slots 2 to 4 included.
        if (trim(slot.Signatura).empty()) {
            if (i != 0) {
                ErrText = kControllerSignatureMissing;
                return false;
            }
            // The key block is built from the record and signed. The blob is kept in the slot, so
            // the caller's record holds it afterwards. A slot that already has a signature is
            // reused without signing again.
            std::string block;
            if (!keyBlock(block, ErrText)) return false;
            std::string blob;
            if (!signer(block, blob, ErrText)) return false;
            slot.Signatura = std::move(blob);
        }
        // Each Sign element is a fresh copy of the DOCSIGN template's root.
        xml::Element sign = docSign.appendCopy(signPattern);
        sign.setAttribute("SignKeyType", slot.SignKeyType);
        sign.setAttribute("SignKeyNumber", slot.SignKeyNumber);
        // Slot 1 already holds the controller's stored signature text, so it goes in unchanged.
        // Every other slot holds raw bytes and is base64-encoded.
        setChildText(sign, "Signatura",
                     i == 1 ? slot.Signatura : xml::encodeBase64(slot.Signatura));
        setChildText(sign, "SignKeyOwner", slot.SignKeyOwner);
    }
    return true;
}

// The sum is written as whole kopecks: 1234.50 rubles becomes "123450".
void fillRoot(xml::Element root, std::int64_t packetNo, const char* packetType, Date date,
              std::size_t count, Money sum) {
    root.setAttribute("EDPackNo", std::to_string(packetNo));
    root.setAttribute("EDPacketType", packetType);
    setDate(root, "EDDate", date);
    root.setAttribute("EDQuantity", std::to_string(count));
    root.setAttribute("PacketSum", std::to_string(sum.kopecks()));
    root.setAttribute("MaketVersion", "1.0");
}

// Fills one ruble order from its record. Tax fields are copied as the record's strings, with no
// conversion.
void fillK01(xml::Element e, const TK01Rec& d) {
    e.setAttribute("EDNo", std::to_string(d.EDNo));
    setDate(e, "EDDate", d.EDDate);
    e.setAttribute("EDSum", std::to_string(d.EDSum.kopecks()));
    e.setAttribute("PaytKind", d.PaytKind);
    e.setAttribute("TransKind", d.TransKind);
    e.setAttribute("Priority", d.Priority);
    setDate(e, "PayDate", d.PayDate);
    setDate(e, "ChargeOffDate", d.ChargeOffDate);
    e.setAttribute("AccDocNo", std::to_string(d.AccDocNo));
    setDate(e, "AccDocDate", d.AccDocDate);
    e.setAttribute("MaketVersion", "1.0");

    xml::Element payer = e.ensureChild("Payer");
    payer.setAttribute("PayerAcc", d.PayerAcc);
    payer.setAttribute("PayerINN", d.PayerINN);
    payer.setAttribute("PayerKPP", d.PayerKPP);
    payer.setAttribute("BICPayerBank", d.BICPayerBank);
    payer.setAttribute("CorrAccPayerBank", d.CorrAccPayerBank);
    setChildText(payer, "PayerName", d.PayerName);
    setChildText(payer, "NamePayerBank", d.NamePayerBank);
    setChildText(payer, "CityPayerBank", d.CityPayerBank);
    setChildText(payer, "RegionPayerBank", d.RegionPayerBank);

    xml::Element payee = e.ensureChild("Payee");
    payee.setAttribute("PayeeAcc", d.PayeeAcc);
    payee.setAttribute("PayeeINN", d.PayeeINN);
    payee.setAttribute("PayeeKPP", d.PayeeKPP);
    payee.setAttribute("BICPayeeBank", d.BICPayeeBank);
    payee.setAttribute("CorrAccPayeeBank", d.CorrAccPayeeBank);
    setChildText(payee, "PayeeName", d.PayeeName);
    setChildText(payee, "NamePayeeBank", d.NamePayeeBank);
    setChildText(payee, "CityPayeeBank", d.CityPayeeBank);
    setChildText(payee, "RegionPayeeBank", d.RegionPayeeBank);

    setChildText(e, "Purpose", d.Purpose);
    setChildText(e, "PurposeNDS", d.PurposeNDS);
    xml::Element nalog = e.ensureChild("Nalog");
    nalog.setAttribute("NalogDrawerStatus", d.NalogDrawerStatus);
    nalog.setAttribute("NalogCBC", d.NalogCBC);
    nalog.setAttribute("NalogOKATO", d.NalogOKATO);
    nalog.setAttribute("NalogPaytReason", d.NalogPaytReason);
    nalog.setAttribute("NalogTaxPeriod", d.NalogTaxPeriod);
    nalog.setAttribute("NalogDocNo", d.NalogDocNo);
    nalog.setAttribute("NalogDocDate", d.NalogDocDate);
    nalog.setAttribute("NalogTaxPaytKind", d.NalogTaxPaytKind);
}

// Inter is written without Acc and Thru with it, following the withAccount flag.
void fillBankAttributes(xml::Element e, const TKV13Rec::BankRec& b, bool withAccount) {
    if (withAccount) e.setAttribute("Acc", b.Acc);
    e.setAttribute("Swift", b.Swift);
    e.setAttribute("Fed", b.Fed);
    e.setAttribute("Blz", b.Blz);
    e.setAttribute("Chips", b.Chips);
    e.setAttribute("Uid", b.Uid);
    e.setAttribute("Sort", b.Sort);
    setChildText(e, "Name", b.Name);
    setChildText(e, "Address", b.Address);
    setChildText(e, "City", b.City);
}

// Fills one currency order. SumDoc is written in hundredths of the currency, as a plain integer.
void fillKV13(xml::Element e, const TKV13Rec& d) {
    e.setAttribute("EDNo", std::to_string(d.EDNo));
    setDate(e, "EDDate", d.EDDate);
    e.setAttribute("SumDoc", std::to_string(d.SumDoc.kopecks()));
    e.setAttribute("Cur", d.Cur);
    e.setAttribute("KodCur", d.KodCur);
    e.setAttribute("MaketVersion", "1.0");
    // The template lacks these two, so they follow MaketVersion.
    e.setAttribute("DocNo", std::to_string(d.DocNo));
    setDate(e, "DocDate", d.DocDate);

    xml::Element plat = e.ensureChild("Plat");
    plat.setAttribute("Acc", d.Plat.Acc);
    plat.setAttribute("Inn", d.Plat.Inn);
    plat.setAttribute("Okpo", d.Plat.Okpo);
    plat.setAttribute("Okato", d.Plat.Okato);
    setChildText(plat, "Name", d.Plat.Name);
    setChildText(plat, "Address", d.Plat.Address);
    setChildText(plat, "City", d.Plat.City);
    setChildText(plat, "ClientAccount", d.Plat.ClientAccount);

    xml::Element order = e.ensureChild("Order");
    setChildText(order, "CodeBic", d.Order.CodeBic);
    setChildText(order, "Name", d.Order.Name);
    setChildText(order, "Address", d.Order.Address);
    setChildText(order, "City", d.Order.City);

    fillBankAttributes(e.ensureChild("Inter"), d.Inter, false);
    fillBankAttributes(e.ensureChild("Thru"), d.Thru, true);

    xml::Element pol = e.ensureChild("Pol");
    pol.setAttribute("Acc", d.Pol.Acc);
    setChildText(pol, "Name", d.Pol.Name);
    setChildText(pol, "Address", d.Pol.Address);
    setChildText(pol, "City", d.Pol.City);

    // The six trailing text children are written in this fixed order.
    for (auto [name, value] :
         {std::pair{"Nazn", &d.Nazn}, std::pair{"Charges", &d.Charges}, std::pair{"Fio1", &d.Fio1},
          std::pair{"Tel1", &d.Tel1}, std::pair{"Fio2", &d.Fio2}, std::pair{"Tel2", &d.Tel2}})
        setChildText(e, name, *value);
}

// The packet of either kind: 'Rec' is TK01Rec or TKV13Rec.
template <class Rec, class FillFn, class AmountFn, class KeyBlockFn>
bool packetText(std::vector<Rec>& Docs, const char* templateName, const char* packetType,
                FillFn fill, AmountFn amount, KeyBlockFn buildKeyBlock, const DocSigner& signer,
                std::string& Text, std::string& ErrText) {
    // Both outputs are cleared first, so any failure leaves Text empty and ErrText holding only
    // this run's message.
    Text.clear();
    ErrText.clear();
    // An empty list is refused before any template is loaded.
    if (Docs.empty()) {
        ErrText = kNoDocumentsForPacket;
        return false;
    }
    // The packet sum is totalled over every record before any element is built.
    Money sum;
    for (const Rec& d : Docs) sum += amount(d);

    const xml::Document signTemplate = LoadTemplate("DOCSIGN");
    xml::Document packet = LoadTemplate(templateName);
    xml::Element root = packet.root();
    // The template's one document is the pattern of every document of the packet.
    const xml::Document patternDoc = packet.clone();
    // The pattern is taken from the clone, so removing the template's own document on the next
    // line does not invalidate it. The packet then holds only the filled copies.
    const xml::Element pattern = patternDoc.root().firstChild(templateName);
    root.firstChild(templateName).remove();

    // The packet number and date come from the first record only; the other records' PacketNo and
    // EDDate are not compared.
    fillRoot(root, Docs.front().PacketNo, packetType, Docs.front().EDDate, Docs.size(), sum);
    for (Rec& d : Docs) {
        xml::Element e = root.appendCopy(pattern);
        fill(e, d);
        // Binds the current record, so fillSignatures needs no knowledge of which record kind it
        // is signing.
        auto keyBlock = [&](std::string& block, std::string& err) {
            return buildKeyBlock(d, block, err);
        };
        // The first signing failure stops the packet. Records processed before it may already
        // carry new slot-0 signatures.
        if (!fillSignatures(e.ensureChild("DocSign"), signTemplate.root(), d.Signs, keyBlock,
                            signer, ErrText))
            return false;
    }
    // Serialises the packet with CR LF line ends, as PacketBytes describes.
    Text = PacketBytes(packet);
    return true;
}

// Signs and encrypts the packet text and writes the transport file.
bool protectAndWrite(const TTransportRec& Transport, const TCryptoRec& CryptoRec,
                     std::string_view bodyMaketType, std::string text, std::string& ErrText) {
    // The packet text is moved into the crypto record and replaced there by its signed and
    // encrypted form before the transport file is filled.
    TCryptoDataRec data;
    data.Data = std::move(text);
    if (!SignAndEncrypt(CryptoRec, data, ErrText)) return false;
    xml::Document transport = LoadTemplate("TRANSPORTXML");
    // Only the body maket type differs between the two packet kinds.
    FillTransportFile(transport, Transport, CryptoRec, data,
                      {bodyMaketType, CryptoRec.SignKeyOwner, true});
    transport.save(Transport.TargetFile);
    return true;
}

// The returned signer holds a reference to CryptoRec, so it must not outlive it. Here it lives
// only for one builder call.
DocSigner operatorSigner(const TCryptoRec& CryptoRec) {
    return [&CryptoRec](const std::string& block, std::string& sign, std::string& err) {
        return SignBlock(CryptoRec.SignKey, block, sign, err);
    };
}

}  // namespace

// Ruble orders: packet type "01", summed by EDSum, key block from BuildDocKeyBlock.
bool PaymentPacketText(TK01Array& Docs, const DocSigner& Sign, std::string& Text,
                       std::string& ErrText) {
    return packetText(
        Docs, "EDK01", "01", fillK01, [](const TK01Rec& d) { return d.EDSum; }, BuildDocKeyBlock,
        Sign, Text, ErrText);
}

// Currency orders: packet type "02", summed by SumDoc, key block from BuildCurDocKeyBlock.
bool CurrencyPacketText(TKV13Array& Docs, const DocSigner& Sign, std::string& Text,
                        std::string& ErrText) {
    return packetText(
        Docs, "EDKV13", "02", fillKV13, [](const TKV13Rec& d) { return d.SumDoc; },
        BuildCurDocKeyBlock, Sign, Text, ErrText);
}

bool BuildPaymentPacket(const TTransportRec& Transport, const TCryptoRec& CryptoRec,
                        TK01Array& Docs, std::string& ErrText) {
    // An lv::Error thrown by a template load, a fill or a signer becomes false, with its message
    // appended after the text packetText left in ErrText.
    return CatchInto(ErrText, [&] {
        std::string text;
        // The && short-circuit means nothing is encrypted or written unless the packet text was
        // fully built.
        return PaymentPacketText(Docs, operatorSigner(CryptoRec), text, ErrText) &&
               protectAndWrite(Transport, CryptoRec, "EDK01", std::move(text), ErrText);
    });
}

bool BuildCurrencyPacket(const TTransportRec& Transport, const TCryptoRec& CryptoRec,
                         TKV13Array& Docs, std::string& ErrText) {
    // Same two-step flow as the ruble builder, using the EDKV13 template and body type.
    return CatchInto(ErrText, [&] {
        std::string text;
        return CurrencyPacketText(Docs, operatorSigner(CryptoRec), text, ErrText) &&
               protectAndWrite(Transport, CryptoRec, "EDKV13", std::move(text), ErrText);
    });
}

}  // namespace lv::exchange
