/*
 * Builds the exchange records for a ruble order (TK01Rec) and a currency order (TKV13Rec) from one
 * dataset row and the session values carried by an OrderMapping. Each field is read from the row
 * by column name, and every text value is trimmed. Values that span several columns are joined.
 * The mailbox code, packet number, work date and currency code come from the mapping, not from the
 * row. Both mappers end by filling the signature slots through the same helper.
 */
#include "exchange/session_mapping.h"

#include "platform/base/text.h"

namespace lv::exchange {

namespace {

// Reads a text column by name with its surrounding blanks trimmed; every text field of both
// mappers is read through here.
std::string t(const data::Dataset& row, std::string_view field) {
    return trimmed(row.text(field));
}

// The signature slots of an order: the operator's (signed by the packet builder) and, with two
// signatures, the controller's stored one.
void fillSigns(TDocSignArray& signs, const data::Dataset& row, const OrderMapping& m) {
    // Slot 0 is filled from the mapping in every case, with its key type and number turned to
    // decimal text; its Signatura is left as the record was constructed.
    signs[0].SignKeyType = std::to_string(m.keyType);
    signs[0].SignKeyNumber = std::to_string(m.keyNumber);
    signs[0].SignKeyOwner = m.keyOwner;
    // Only typeKey 1 fills slot 1, from the row's stored key number and signature text. With any
    // other value slot 1 keeps an empty SignKeyNumber, and the bank simulator's check skips a slot
    // whose number is blank.
    if (m.typeKey == 1) {
        signs[1].SignKeyNumber = std::to_string(row.integer("IDKLUCH2"));
        signs[1].Signatura = t(row, "KLUCH2");
    }
}

}  // namespace

// EDNo comes from NPPFOR and AccDocNo from NPP, so these two, with SUMDOK and DATFOR, identify the
// order again later. EDDate is the session's work date, while PayDate and AccDocDate come from the
// row.
TK01Rec mapRubleOrder(const data::Dataset& row, const OrderMapping& m) {
    TK01Rec d;
    d.ClientCode = m.mailboxCode;
    d.PacketNo = m.packetNumber;
    d.EDNo = row.integer("NPPFOR");
    d.PaytKind = t(row, "KODPL");
    d.TransKind = t(row, "KODDOK");
    d.Priority = t(row, "OCHPL");
    d.EDDate = m.workDate;
    d.PayDate = row.date("SROKPL");
    d.AccDocDate = row.date("DATFOR");
    d.EDSum = row.money("SUMDOK");
    d.AccDocNo = row.integer("NPP");
    d.PayerAcc = t(row, "NSCHPL");
    d.PayerINN = t(row, "INNPL");
    d.PayerKPP = t(row, "KPPPL");
    // Each part is trimmed before the parts are joined, with nothing placed between them, so "AB "
    // and "CD" become "ABCD".
    d.PayerName = t(row, "PLAT1") + t(row, "PLAT2");
    d.BICPayerBank = t(row, "MFOPL");
    d.CorrAccPayerBank = t(row, "KSRPL");
    d.NamePayerBank = t(row, "BANKPL") + t(row, "BANKPL1");
    d.CityPayerBank = t(row, "GORPL");
    d.RegionPayerBank = t(row, "REGIONPL");
    d.PayeeAcc = t(row, "NSCHPOL");
    d.PayeeINN = t(row, "INNPOL");
    d.PayeeKPP = t(row, "KPPPOL");
    d.PayeeName = t(row, "POL1") + t(row, "POL2");
    d.BICPayeeBank = t(row, "MFOPOL");
    d.CorrAccPayeeBank = t(row, "KSRPOL");
    d.NamePayeeBank = t(row, "BANKPOL") + t(row, "BANKPOL1");
    d.CityPayeeBank = t(row, "GORPOL");
    d.RegionPayeeBank = t(row, "REGIONPOL");
    // The purpose is the three INFO columns joined; INFO4 goes separately to PurposeNDS.
    d.Purpose = t(row, "INFO1") + t(row, "INFO2") + t(row, "INFO3");
    d.PurposeNDS = t(row, "INFO4");
    // The tax fields are copied as trimmed text with no check of their content.
    d.NalogDrawerStatus = t(row, "POLE101");
    d.NalogCBC = t(row, "POLE104");
    d.NalogOKATO = t(row, "POLE105");
    d.NalogPaytReason = t(row, "POLE106");
    d.NalogTaxPeriod = t(row, "POLE107");
    d.NalogDocNo = t(row, "POLE108");
    d.NalogDocDate = t(row, "POLE109");
    d.NalogTaxPaytKind = t(row, "POLE110");
    fillSigns(d.Signs, row, m);
    return d;
}

// Carries the same header fields as the ruble mapper. The currency letters come from the row, but
// KodCur comes from the mapping.
TKV13Rec mapCurrencyOrder(const data::Dataset& row, const OrderMapping& m) {
    TKV13Rec d;
    d.ClientCode = m.mailboxCode;
    d.PacketNo = m.packetNumber;
    d.EDNo = row.integer("NPPFOR");
    d.EDDate = m.workDate;
    d.DocNo = row.integer("NPP");
    d.DocDate = row.date("DATFOR");
    d.SumDoc = row.money("SUMDOK");
    d.Cur = t(row, "CURLAT");
    d.KodCur = m.kodCur;
    // The braced lists fill the aggregate members in their declaration order, so the column order
    // here has to follow the member order of each struct.
    d.Plat = {t(row, "NSCHPL"), t(row, "INNPL"), t(row, "OKPOPL"), t(row, "OKATO"),
              t(row, "PLAT1"),  t(row, "ADRPL"), t(row, "CITYPL"), t(row, "CLACC")};
    d.Order = {t(row, "CODEBIC"), t(row, "NAMEORD"), t(row, "ADRORD"), t(row, "CITYORD")};
    // The first member of Inter is value-initialised, and the remaining intermediary columns fill
    // the following members in order.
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
    // CHARGES is read as an integer and stored as its decimal text, so a stored 2 becomes "2".
    d.Charges = std::to_string(row.integer("CHARGES"));
    d.Fio1 = t(row, "FIO1");
    d.Tel1 = t(row, "TEL1");
    d.Fio2 = t(row, "FIO2");
    d.Tel2 = t(row, "TEL2");
    fillSigns(d.Signs, row, m);
    return d;
}

}  // namespace lv::exchange
