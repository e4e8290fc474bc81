/*
 * Turns one dataset row into an order of a packet. A DOK row is first read as a
 * rubdocs::PaymentOrder and its fields are copied, most of them trimmed; a CURDOC row is read
 * column by column through t. Both take the mailbox code, packet number and working date from the
 * OrderMapping shared by the packet. Both end in fillSigns, which puts the operator's key into
 * slot 0 and, when typeKey is 1, the controller's key and stored signature into slot 1.
 */
#include "exchange/session/session_mapping.h"

#include "platform/base/text.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::exchange {

namespace {

// Every currency field passes through here, so each reaches the packet trimmed.
std::string t(const data::Dataset& row, std::string_view field) {
    return trimmed(row.text(field));
}

// The signature slots of an order: the operator's (signed by the packet builder) and, with two
// signatures, the controller's stored one.
void fillSigns(TDocSignArray& signs, std::int64_t controllerKey,
               const std::string& controllerSignature, const OrderMapping& m) {
    // Slot 0 gets only the key's identity; its Signatura is not set here.
    signs[0].SignKeyType = std::to_string(m.keyType);
    signs[0].SignKeyNumber = std::to_string(m.keyNumber);
    signs[0].SignKeyOwner = m.keyOwner;
    // With any other typeKey, slot 1 is left as the record was constructed.
    if (m.typeKey == 1) {
        signs[1].SignKeyNumber = std::to_string(controllerKey);
        signs[1].Signatura = trimmed(controllerSignature);
    }
}

// The purpose as the packet carries it: each stored piece trimmed and the pieces joined without
// separators, so a blank at a cut between pieces does not reach the bank.
std::string packetPurpose(const std::string& purpose) {
    std::string r;
    // A blank at the end of one piece or the start of the next is dropped: the pieces "for goods "
    // and "No 5" give "for goodsNo 5".
    for (const std::string& piece : rubdocs::SplitPurpose(purpose)) r += trimmed(piece);
    return r;
}

void mapParty(const rubdocs::Party& p, std::string& acc, std::string& inn, std::string& kpp,
              std::string& name, std::string& bic, std::string& corrAcc, std::string& bankName,
              std::string& city, std::string& region) {
    acc = trimmed(p.account);
    inn = trimmed(p.inn);
    kpp = trimmed(p.kpp);
    // Names go whole, as the order holds them: a blank at the cut between the stored pieces is
    // portion of the name.
    name = p.name;
    bic = trimmed(p.bic);
    corrAcc = trimmed(p.corrAccount);
    bankName = p.bankName;
    city = trimmed(p.city);
    region = trimmed(p.region);
}

}  // namespace

TK01Rec mapRubleOrder(const data::Dataset& row, const OrderMapping& m) {
    const rubdocs::PaymentOrder o = rubdocs::readPaymentOrder(row);
    TK01Rec d;
    d.ClientCode = m.mailboxCode;
    d.PacketNo = m.packetNumber;
    d.EDNo = o.daySequence;
    d.PaytKind = trimmed(o.paymentKind);
    d.TransKind = trimmed(o.docKind);
    d.Priority = trimmed(o.priority);
    // EDDate is the session's working date, not the order's own date, which goes to AccDocDate.
    d.EDDate = m.workDate;
    d.PayDate = o.term;
    d.AccDocDate = o.date;
    // A missing amount is sent as zero money and a missing number as 0.
    d.EDSum = o.amount.value_or(Money{});
    d.AccDocNo = o.number.value_or(0);
    mapParty(o.payer, d.PayerAcc, d.PayerINN, d.PayerKPP, d.PayerName, d.BICPayerBank,
             d.CorrAccPayerBank, d.NamePayerBank, d.CityPayerBank, d.RegionPayerBank);
    mapParty(o.payee, d.PayeeAcc, d.PayeeINN, d.PayeeKPP, d.PayeeName, d.BICPayeeBank,
             d.CorrAccPayeeBank, d.NamePayeeBank, d.CityPayeeBank, d.RegionPayeeBank);
    d.Purpose = packetPurpose(o.purpose);
    d.PurposeNDS = trimmed(o.vatLine);
    d.NalogDrawerStatus = trimmed(o.budget.payerStatus);
    d.NalogCBC = trimmed(o.budget.classification);
    d.NalogOKATO = trimmed(o.budget.okato);
    d.NalogPaytReason = trimmed(o.budget.basis);
    d.NalogTaxPeriod = trimmed(o.budget.period);
    d.NalogDocNo = trimmed(o.budget.docNumber);
    d.NalogDocDate = trimmed(o.budget.docDate);
    d.NalogTaxPaytKind = trimmed(o.budget.paymentType);
    fillSigns(d.Signs, o.controllerKey, o.controllerSignature, m);
    return d;
}

TKV13Rec mapCurrencyOrder(const data::Dataset& row, const OrderMapping& m) {
    TKV13Rec d;
    d.ClientCode = m.mailboxCode;
    d.PacketNo = m.packetNumber;
    // The currency order's NPPFOR becomes the ED number, and its NPP the document number.
    d.EDNo = row.integer("NPPFOR");
    d.EDDate = m.workDate;
    d.DocNo = row.integer("NPP");
    d.DocDate = row.date("DATFOR");
    d.SumDoc = row.money("SUMDOK");
    d.Cur = t(row, "CURLAT");
    d.KodCur = m.kodCur;
    d.Plat = {t(row, "NSCHPL"), t(row, "INNPL"), t(row, "OKPOPL"), t(row, "OKATO"),
              t(row, "PLAT1"),  t(row, "ADRPL"), t(row, "CITYPL"), t(row, "CLACC")};
    d.Order = {t(row, "CODEBIC"), t(row, "NAMEORD"), t(row, "ADRORD"), t(row, "CITYORD")};
    d.Inter = {{},
               t(row, "NAMEINT"),
               t(row, "ADRINT"),
               t(row, "CITYINT"),
               t(row, "SWINT"),
               t(row, "FEDINT"),
               t(row, "BLZINT"),
               t(row, "CHIPSINT"),
               t(row, "UIDINT"),
               t(row, "SORTINT")};
    d.Thru = {t(row, "NSCHTHRU"), t(row, "NAMETHRU"), t(row, "ADRTHRU"), t(row, "CITYTHRU"),
              t(row, "SWTHRU"),   t(row, "FEDTHRU"),  t(row, "BLZTHRU"), t(row, "CHIPSTHRU"),
              t(row, "UIDTHRU"),  t(row, "SORTTHRU")};
    d.Pol = {t(row, "NSCHPOL"), t(row, "NAMEPOL"), t(row, "ADRPOL"), t(row, "CITYPOL")};
    d.Nazn = t(row, "INFO1");
    // CHARGES is stored as an integer and sent as its decimal text.
    d.Charges = std::to_string(row.integer("CHARGES"));
    d.Fio1 = t(row, "FIO1");
    d.Tel1 = t(row, "TEL1");
    d.Fio2 = t(row, "FIO2");
    d.Tel2 = t(row, "TEL2");
    // The controller's key and signature come from IDKLUCH2 and KLUCH2; the signature is trimmed
    // in fillSigns.
    fillSigns(d.Signs, row.integer("IDKLUCH2"), row.text("KLUCH2"), m);
    return d;
}

}  // namespace lv::exchange
