/*
 * Reads a client's requisites from two datasets and the bank's own requisites from an ini file,
 * then writes them into a document packet using per-kind fill tables. Each table pairs a packet
 * field with a source. newFills and copyFills pick a table by the kind's number, curFillValue
 * turns each pair into a value, and applyCurFills writes the values in table order.
 * PrefillNewCurDoc fills a new document, and RefreshCopiedCurDoc rewrites only the fields a copied
 * document must change. Both return dialog details, which are set only for kinds 7 and 15.
 */
#include "currency/control/cur_prefill.h"

#include <span>

#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "rubdocs/directories/account_key.h"

namespace lv::currency {

// Takes only the first row of each dataset. When a dataset is empty, its fields keep the defaults
// of CurRequisites. Text fields are trimmed; NPP is read as an integer.
CurRequisites ReadCurRequisites(data::Dataset& sprMain, data::Dataset& curMain) {
    CurRequisites r;
    {
        data::OpenForScope open(sprMain);
        sprMain.first();
        if (!sprMain.isEmpty()) {
            const auto field = [&sprMain](const char* name) { return trimmed(sprMain.text(name)); };
            r.master1 = field("MASTER1");
            r.master2 = field("MASTER2");
            r.innpl = field("INNPL");
            r.nschpl = field("NSCHPL");
            r.bankpl = field("BANKPL");
            r.mfopl = field("MFOPL");
            r.ksrpl = field("KSRPL");
            r.plat1 = field("PLAT1");
            r.kpp = field("KPP");
            r.gorpl = field("GORPL");
            r.regionpl = field("REGIONPL");
            r.npp = sprMain.integer("NPP");
        }
    }
    data::OpenForScope open(curMain);
    curMain.first();
    if (!curMain.isEmpty()) {
        r.fullname = trimmed(curMain.text("FULLNAME"));
        r.adrpl = trimmed(curMain.text("ADRPL"));
        r.okpopl = trimmed(curMain.text("OKPOPL"));
        r.curlat = trimmed(curMain.text("CURLAT"));
    }
    return r;
}

// Each key falls back to the value b already holds, so a missing key leaves the member's default
// in place.
CurBankRequisites CurBankRequisites::read(const std::filesystem::path& mainIni) {
    CurBankRequisites b;
    const IniFile ini(mainIni);
    b.name = ini.readString(kCurBankSection, "Name", b.name);
    b.bic = ini.readString(kCurBankSection, "BIC", b.bic);
    b.corrAccount = ini.readString(kCurBankSection, "CorrAccount", b.corrAccount);
    return b;
}

namespace {

// Where a filled field takes its value from.
enum class CurSource {
    Maket,
    Master1,
    Master2,
    Inn,       // SPRMAIN.INNPL
    Account,   // SPRMAIN.NSCHPL
    BankName,  // SPRMAIN.BANKPL
    Bic,       // SPRMAIN.MFOPL
    CorrAcc,   // SPRMAIN.KSRPL
    Plat1,
    Kpp,
    City,    // SPRMAIN.GORPL
    Region,  // SPRMAIN.REGIONPL
    FullName,
    Address,
    Okpo,
    Currency,    // CURMAIN.CURLAT
    ConvertBuy,  // "USD", or "EUR" for a client whose currency is USD
    WorkDate,
    OwnBankName,  // the bank's own requisites (settings)
    OwnBankBic,
    OwnBankCorr,
    Transit,  // the transit account from MFOPL and NSCHPL
    Literal,
    Clear,
};

// Field is the packet field name. Literal is read only for the Literal source and stays null
// otherwise.
struct CurFill {
    const char* field;
    CurSource source;
    const char* literal = nullptr;
};

using S = CurSource;

// A table entry's position is its write order. A source may feed several fields; here and below,
// EDDate and Srok both get the work date.
const std::vector<CurFill> kDemandNew = {
    {"Address", S::Address}, {"Name", S::FullName}, {"EDDate", S::WorkDate}};
const std::vector<CurFill> kSellNew = {
    {"Name", S::FullName},         {"Inn", S::Inn},
    {"AccSell", S::Account},       {"OKPO", S::Okpo},
    {"CurrencySell", S::Currency}, {"EDDate", S::WorkDate},
    {"Srok", S::WorkDate},         {"NameBankBuy", S::OwnBankName},
    {"BikBankBuy", S::OwnBankBic}, {"CorAccBankBuy", S::OwnBankCorr}};
const std::vector<CurFill> kBuyNew = {{"Name", S::FullName},        {"Inn", S::Inn},
                                      {"AccBuy", S::Account},       {"OKPO", S::Okpo},
                                      {"CurrencyBuy", S::Currency}, {"EDDate", S::WorkDate},
                                      {"Srok", S::WorkDate}};
const std::vector<CurFill> kConvertNew = {
    {"Name", S::FullName},          {"Inn", S::Inn},
    {"AccSell", S::Account},        {"CurrencySell", S::Currency},
    {"CurrencyBuy", S::ConvertBuy}, {"EDDate", S::WorkDate},
    {"Srok", S::WorkDate}};
const std::vector<CurFill> kNameDateNew = {{"Name", S::FullName}, {"EDDate", S::WorkDate}};
const std::vector<CurFill> kInterOperNew = {{"Name", S::FullName}, {"DateFrom", S::WorkDate}};
const std::vector<CurFill> kPassportNew = {
    {"Name", S::FullName}, {"Inn", S::Inn}, {"EDDate", S::WorkDate}};
// SpecName and RubName both take BANKPL, and SpecBik and RubBik both take MFOPL, so each pair gets
// the same value.
const std::vector<CurFill> kRaspNew = {{"Name", S::FullName},     {"Inn", S::Inn},
                                       {"EDDate", S::WorkDate},   {"SpecAcc", S::Account},
                                       {"SpecName", S::BankName}, {"SpecBik", S::Bic},
                                       {"RubName", S::BankName},  {"RubBik", S::Bic},
                                       {"RubKs", S::CorrAcc},     {"AccTrans", S::Transit}};
// Besides the payer requisites, writes the fixed codes "01" into VidOp and "003" into VidPl.
const std::vector<CurFill> kRubPlatNew = {
    {"NamePl", S::Plat1},        {"InnPl", S::Inn},           {"AccountPl", S::Account},
    {"OkpoPl", S::Okpo},         {"CurTip", S::Currency},     {"EDDate", S::WorkDate},
    {"BankPl", S::BankName},     {"BicPl", S::Bic},           {"KppPl", S::Kpp},
    {"GorPl", S::City},          {"RegionPl", S::Region},     {"CorrAccountPl", S::CorrAcc},
    {"VidOp", S::Literal, "01"}, {"VidPl", S::Literal, "003"}};

// New documents get this table before the kind's own, so a kind table naming the same field would
// overwrite it.
const std::vector<CurFill> kMaketAndMasters = {
    {"MaketType", S::Maket}, {"Master1", S::Master1}, {"Master2", S::Master2}};

const std::vector<CurFill> kDemandCopy = {{"Master1", S::Master1},
                                          {"Master2", S::Master2},
                                          {"Address", S::Address},
                                          {"Name", S::FullName},
                                          {"EDDate", S::WorkDate}};
// Used for kinds 4 to 6 when copying. It empties numbering and execution fields and resets EDDate
// and Srok to the work date, but leaves the client fields and masters as copied.
const std::vector<CurFill> kOrderCopy = {
    {"EDNo", S::Clear},     {"EDDate", S::WorkDate}, {"Srok", S::WorkDate},  {"DateIsp", S::Clear},
    {"DatePost", S::Clear}, {"NameIsp", S::Clear},   {"DateDeal", S::Clear}, {"ZachDate", S::Clear},
    {"ZachKurs", S::Clear}, {"KursDiff", S::Clear}};
const std::vector<CurFill> kCertificateCopy = {{"Master1", S::Master1},
                                               {"Master2", S::Master2},
                                               {"Name", S::FullName},
                                               {"EDDate", S::WorkDate}};
const std::vector<CurFill> kCheckDocCopy = {{"MaketType", S::Maket},
                                            {"Master1", S::Master1},
                                            {"Master2", S::Master2},
                                            {"Name", S::FullName},
                                            {"EDDate", S::WorkDate}};
const std::vector<CurFill> kInterOperCopy = {{"MaketType", S::Maket},
                                             {"Master1", S::Master1},
                                             {"Master2", S::Master2},
                                             {"Name", S::FullName},
                                             {"DateFrom", S::WorkDate}};
const std::vector<CurFill> kPassportCopy = {{"Master1", S::Master1},
                                            {"Master2", S::Master2},
                                            {"Name", S::FullName},
                                            {"Inn", S::Inn},
                                            {"EDDate", S::WorkDate}};

// The kind's own prefill (after MaketType, Master1 and Master2).
const std::vector<CurFill>& newFills(int number) {
    static const std::vector<CurFill> none;
    switch (number) {
        case 1:
        case 2:
        case 3:
            return kDemandNew;
        case 4:
            return kSellNew;
        case 5:
            return kBuyNew;
        case 6:
            return kConvertNew;
        case 7:
        case 8:
        case 10:
            return kNameDateNew;
        case 9:
            return kInterOperNew;
        case 11:
        case 14:
            return kPassportNew;
        case 12:
            return kRaspNew;
        case 15:
            return kRubPlatNew;
        default:
            return none;
    }
}

// Has no case for 15, because RefreshCopiedCurDoc handles that kind before calling here. Any other
// unmatched number writes nothing to the copy.
const std::vector<CurFill>& copyFills(int number) {
    static const std::vector<CurFill> none;
    switch (number) {
        case 1:
        case 2:
        case 3:
            return kDemandCopy;
        case 4:
        case 5:
        case 6:
            return kOrderCopy;
        case 7:
        case 10:
            return kCertificateCopy;
        case 8:
            return kCheckDocCopy;
        case 9:
            return kInterOperCopy;
        case 11:
        case 12:
        case 14:
            return kPassportCopy;
        default:
            return none;
    }
}

// The transit account, or empty when the requisites hold no BIC or account to make it from.
std::string curTransitAccount(const CurRequisites& r) {
    // Any Error from MakeTransitAccount becomes an empty string, so AccTrans is written empty
    // rather than the prefill failing.
    try {
        return rubdocs::MakeTransitAccount(r.mfopl, r.nschpl);
    } catch (const Error&) {
        return {};
    }
}

// Maps a fill entry to the value written. Text sources come from the requisites, the kind, the
// bank settings or the entry's literal. WorkDate is written as a date value, and Clear as a
// default-constructed Value.
data::Value curFillValue(const CurFill& f, const CurDocKind& kind, const CurFillSources& s) {
    const CurRequisites& r = s.requisites;
    const auto text = [](const std::string& v) { return data::Value::text(v); };
    switch (f.source) {
        case S::Maket:
            return text(kind.maket);
        case S::Master1:
            return text(r.master1);
        case S::Master2:
            return text(r.master2);
        case S::Inn:
            return text(r.innpl);
        case S::Account:
            return text(r.nschpl);
        case S::BankName:
            return text(r.bankpl);
        case S::Bic:
            return text(r.mfopl);
        case S::CorrAcc:
            return text(r.ksrpl);
        case S::Plat1:
            return text(r.plat1);
        case S::Kpp:
            return text(r.kpp);
        case S::City:
            return text(r.gorpl);
        case S::Region:
            return text(r.regionpl);
        case S::FullName:
            return text(r.fullname);
        case S::Address:
            return text(r.adrpl);
        case S::Okpo:
            return text(r.okpopl);
        case S::Currency:
            return text(r.curlat);
        case S::ConvertBuy:
            // The buy currency always differs from a USD or EUR sell currency. For example, CURLAT
            // "USD" gives "EUR", while "EUR", empty or any other code gives "USD".
            return text(r.curlat == "USD" ? "EUR" : "USD");
        case S::WorkDate:
            return data::Value::date(s.workDate);
        case S::OwnBankName:
            return text(s.bank.name);
        case S::OwnBankBic:
            return text(s.bank.bic);
        case S::OwnBankCorr:
            return text(s.bank.corrAccount);
        case S::Transit:
            return text(curTransitAccount(r));
        case S::Literal:
            return text(f.literal);
        case S::Clear:
            // An empty Value is how Clear entries blank a copied field through setValue.
            return {};
    }
    // Reached only if the source holds a value outside the listed enumerators.
    return {};
}

void applyCurFills(data::Dataset& packet, std::span<const CurFill> fills, const CurDocKind& kind,
                   const CurFillSources& s) {
    // Writes in table order, so a later entry for the same field wins.
    for (const CurFill& f : fills) packet.setValue(f.field, curFillValue(f, kind, s));
}

}  // namespace

// Fills MaketType and the masters first, then the kind's new-document table. The details carry the
// account for kind 7, and the caption and number for kind 15.
CurDialogDetails PrefillNewCurDoc(data::Dataset& packet, const CurDocKind& kind,
                                  const CurFillSources& sources) {
    applyCurFills(packet, kMaketAndMasters, kind, sources);
    applyCurFills(packet, newFills(kind.number), kind, sources);
    CurDialogDetails d;
    // For kind 7, the details carry NSCHPL as the account that new rows should get.
    if (kind.number == 7) d.accountForNewRows = sources.requisites.nschpl;
    if (kind.number == 15) {
        d.caption = kCurRubPlatNewCaption;
        // The suggested number follows the stored NPP. For example, NPP 41 gives 42, and an empty
        // SPRMAIN leaves NPP at its default plus one.
        d.numberBox = sources.requisites.npp + 1;
    }
    return d;
}

// Refreshes a packet copied from another document, with per-kind rules and no general refill.
CurDialogDetails RefreshCopiedCurDoc(data::Dataset& packet, const CurDocKind& kind,
                                     const CurFillSources& sources) {
    CurDialogDetails d;
    // A kind 15 copy is refilled exactly like a new document, masters included. It gets the edit
    // caption and the next number, and returns before the copy tables are used.
    if (kind.number == 15) {
        applyCurFills(packet, kMaketAndMasters, kind, sources);
        applyCurFills(packet, kRubPlatNew, kind, sources);
        d.caption = kCurRubPlatEditCaption;
        d.numberBox = sources.requisites.npp + 1;
        return d;
    }
    // Kinds listed in copyFills get their copy table. Only the Demand, Certificate, CheckDoc,
    // InterOper and Passport copy tables rewrite Master1 and Master2; the kinds 4 to 6 table does
    // not.
    applyCurFills(packet, copyFills(kind.number), kind, sources);
    // Kind 7 copies get the same account for new rows as new kind 7 documents.
    if (kind.number == 7) d.accountForNewRows = sources.requisites.nschpl;
    return d;
}

}  // namespace lv::currency
