/*
 * The editor's rules without its window: a SELFDOK row is turned into the typed texts
 * (SelfDocFromRow) and back (WriteSelfDocRow), the save's checks are judged, and the save is run.
 * Reading and writing go through the field tables kSelfDocPayer and kSelfDocPayee, so one pair of
 * helpers serves both sides, and joined texts are split back into their pieces on the way out.
 * SaveSelfDoc runs FirstFailingSaveCheck before it touches any table, then writes and posts the
 * row. Only after the post does it add unknown parties to the partner directory, payee before
 * payer.
 */
#include "rubdocs/selfdocs/self_doc_editor.h"

#include <array>
#include <span>

#include "core/documents/document_amount.h"
#include "core/text/field_pieces.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/partner_directory.h"
#include "rubdocs/orders/doc_number.h"
#include "rubdocs/orders/payment_order_editor.h"

namespace lv::rubdocs {

// ---------------------------------------------------------------- number

std::string SelfDocNumberText(std::int64_t npp) {
    // Zero, negatives and anything from 100000 up give an empty text (123456 gives ""), so the
    // Number check then refuses the save instead of storing a cut number.
    if (npp <= 0 || npp > kSelfDocNumberMax) return {};
    return std::to_string(npp);
}

// ---------------------------------------------------------------- accounts

std::string ExpandSelfDocAccount(std::string_view typed) {
    // Delegates wholly to the payee account expansion, so typed accounts are expanded the same way
    // in both editors.
    return ExpandPayeeAccount(typed);
}

AccountKeyVerdict CheckSelfDocAccountKey(std::string_view bic, std::string_view account) {
    // A BIC of only blanks skips the key check; the BIC is passed on trimmed, the account as it
    // stands.
    if (trimmed(bic).empty()) return AccountKeyVerdict::NoBic;
    return AccountKeyMatches(trimmed(bic), account) ? AccountKeyVerdict::Matches
                                                    : AccountKeyVerdict::Wrong;
}

// ---------------------------------------------------------------- filling

SelfDocTyped SelfDocForNew(Date workDate) {
    // Kind 3 is the third choice of the list; number, amount, parties, purpose and budget stay
    // empty, and termShown keeps its false default.
    SelfDocTyped d;
    d.date = workDate.toDots();
    d.term = workDate.toDots();
    d.paymentKind = 3;
    d.priority = 5;
    return d;
}

namespace {

std::string selfDocJoined(const data::Dataset& row, std::span<const char* const> names,
                          std::span<const std::size_t> widths) {
    // Each named field is read in order and paired by position with its width; every caller here
    // gives names and widths of equal count (2 and 2, or 3 and 3).
    std::vector<std::string> pieces;
    for (const char* n : names) pieces.push_back(row.text(n));
    return core::JoinPieces(pieces, widths);
}

constexpr std::array<std::size_t, 2> kSelfDocNameWidths{kNameFirstPiece, kNameSecondPiece};
constexpr std::array<std::size_t, 2> kSelfDocBankWidths{kBankNamePiece, kBankNamePiece};
constexpr std::array<std::size_t, 3> kSelfDocPurposeWidths{kPurposePiece, kPurposePiece,
                                                           kPurposePiece};

// The field names of one side of a SELFDOK row; the two tables below fill it for payer and payee.
struct SelfDocSideFields {
    const char* inn;
    std::array<const char*, 2> name;
    const char* account;
    std::array<const char*, 2> bankName;
    const char* bic;
    const char* corrAccount;
    const char* city;
    const char* region;
    const char* kpp;
};
constexpr SelfDocSideFields kSelfDocPayer{
    "INNPL", {"PLAT1", "PLAT2"}, "NSCHPL", {"BANKPL", "BANKPL1"}, "MFOPL", "KSRPL",
    "GORPL", "REGIONPL",         "KPPPL"};
constexpr SelfDocSideFields kSelfDocPayee{
    "INNPOL", {"POL1", "POL2"}, "NSCHPOL", {"BANKPOL", "BANKPOL1"}, "MFOPOL", "KSRPOL",
    "GORPOL", "REGIONPOL",      "KPPPOL"};

// INN, account, BIC, corr. account and KPP are trimmed on both sides, city and region on the right
// only, and name and bank name are joined from their pieces.
Party readSelfDocSide(const data::Dataset& row, const SelfDocSideFields& f) {
    Party p;
    p.inn = trimmed(row.text(f.inn));
    p.name = selfDocJoined(row, f.name, kSelfDocNameWidths);
    p.account = trimmed(row.text(f.account));
    p.bankName = selfDocJoined(row, f.bankName, kSelfDocBankWidths);
    p.bic = trimmed(row.text(f.bic));
    p.corrAccount = trimmed(row.text(f.corrAccount));
    p.city = trimmedRight(row.text(f.city));
    p.region = trimmedRight(row.text(f.region));
    p.kpp = trimmed(row.text(f.kpp));
    return p;
}

// The mirror of readSelfDocSide: the names are split into their pieces and city and region cut
// with charSlice to 35 characters.
void writeSelfDocSide(data::Dataset& row, const SelfDocSideFields& f, const Party& p) {
    row.setText(f.inn, trimmed(p.inn));
    const auto name = SplitName(p.name);
    row.setText(f.name[0], name[0]);
    row.setText(f.name[1], name[1]);
    row.setText(f.account, trimmed(p.account));
    const auto bank = SplitBankName(p.bankName);
    row.setText(f.bankName[0], bank[0]);
    row.setText(f.bankName[1], bank[1]);
    row.setText(f.bic, trimmed(p.bic));
    row.setText(f.corrAccount, trimmed(p.corrAccount));
    row.setText(f.city, charSlice(trimmedRight(p.city), 1, 35));
    row.setText(f.region, charSlice(trimmedRight(p.region), 1, 35));
    row.setText(f.kpp, trimmed(p.kpp));
}

// A position of a fixed list read from its field: the number when it lies in 1..count, else
// `otherwise`.
int selfDocPosition(std::string_view text, int count, int otherwise) {
    // Blanks are trimmed first, so " 5" reads 5; for KODPL (count 4), "3" gives 3, while "9" or
    // "abc" gives `otherwise`.
    const std::optional<long long> n = digitsValue(trimmed(text));
    return n && *n >= 1 && *n <= count ? static_cast<int>(*n) : otherwise;
}

}  // namespace

SelfDocTyped SelfDocFromRow(const data::Dataset& row) {
    SelfDocTyped d;
    // A number outside 1..99999 arrives empty, so the row cannot be saved under it as is.
    d.number = SelfDocNumberText(row.integer("NPP"));
    d.date = row.date("DATFOR").toDots();
    d.term = row.date("SROKPL").toDots();
    const Money amount = row.money("SUMDOK");
    // A zero amount shows as an empty field rather than a formatted zero.
    d.amount = amount == Money() ? std::string() : amount.format();
    // Falls back to 4, the blank choice, and the queue position falls back to 5.
    d.paymentKind = selfDocPosition(row.text("KODPL"), 4, 4);
    d.priority = selfDocPosition(row.text("OCHPL"), 6, 5);
    d.payer = readSelfDocSide(row, kSelfDocPayer);
    d.payee = readSelfDocSide(row, kSelfDocPayee);
    // The KPP box is checked exactly when KPPPL holds something besides blanks.
    d.payerKppChecked = !d.payer.kpp.empty();
    d.purpose = selfDocJoined(row, std::array{"INFO1", "INFO2", "INFO3"}, kSelfDocPurposeWidths);
    d.vatLine = trimmedRight(row.text("INFO4"));
    BudgetFields& b = d.budget;
    b.payerStatus = trimmed(row.text("POLE101"));
    b.classification = trimmed(row.text("POLE104"));
    b.okato = trimmed(row.text("POLE105"));
    b.basis = trimmed(row.text("POLE106"));
    b.period = trimmed(row.text("POLE107"));
    b.docNumber = trimmed(row.text("POLE108"));
    b.docDate = trimmed(row.text("POLE109"));
    b.paymentType = trimmed(row.text("POLE110"));
    return d;
}

// ---------------------------------------------------------------- save checks

const char* SelfDocControlName(SelfDocField field) {
    // Purpose breaks out to the return below, so any value the switch does not name also gets
    // "edNazn".
    switch (field) {
        case SelfDocField::Number:
            return "edNumber";
        case SelfDocField::Date:
            return "meData";
        case SelfDocField::Amount:
            return "dbeSumma";
        case SelfDocField::PayerBic:
            return "dbeBikPl";
        case SelfDocField::PayerAccount:
            return "dbeSchetPl";
        case SelfDocField::PayerInn:
            return "dbeInnPl";
        case SelfDocField::PayerName:
            return "edPlat";
        case SelfDocField::PayeeBic:
            return "dbeBikPol";
        case SelfDocField::PayeeAccount:
            return "dbeSchetPol";
        case SelfDocField::PayeeInn:
            return "dbeInnPol";
        case SelfDocField::PayeeName:
            return "edPol";
        case SelfDocField::Term:
            return "meSrok";
        case SelfDocField::Purpose:
            break;
    }
    return "edNazn";
}

namespace {

bool selfDocBlank(std::string_view s) {
    return trimmed(s).empty();
}

}  // namespace

std::optional<SelfDocField> FirstFailingSaveCheck(const SelfDocTyped& d) {
    using F = SelfDocField;
    // The checks run in this order and the first failure decides where the focus goes.
    if (selfDocBlank(d.number)) return F::Number;
    if (!Date::parseDots(trimmed(d.date))) return F::Date;
    // Only a Good verdict passes; any other verdict, too large included, sets the focus on the
    // amount.
    if (core::JudgeTypedAmount(d.amount).verdict != core::AmountVerdict::Good) return F::Amount;
    // Pointers into `d`, in the order the checks run: each party's BIC, account, INN, then name.
    const std::pair<const std::string*, F> sides[] = {
        {&d.payer.bic, F::PayerBic}, {&d.payer.account, F::PayerAccount},
        {&d.payer.inn, F::PayerInn}, {&d.payer.name, F::PayerName},
        {&d.payee.bic, F::PayeeBic}, {&d.payee.account, F::PayeeAccount},
        {&d.payee.inn, F::PayeeInn}, {&d.payee.name, F::PayeeName},
    };
    for (const auto& [text, field] : sides) {
        if (selfDocBlank(*text)) return field;
    }
    // A hidden term is never checked; WriteSelfDocRow then gives SROKPL the document's date.
    if (d.termShown && !Date::parseDots(trimmed(d.term))) return F::Term;
    if (selfDocBlank(d.purpose)) return F::Purpose;
    return std::nullopt;
}

// ---------------------------------------------------------------- the row

BudgetFields SelfDocBudget(const BudgetFields& typed) {
    BudgetFields b;
    b.payerStatus = trimmed(typed.payerStatus);
    // A blank payer status leaves every other budget field empty.
    if (b.payerStatus.empty()) return b;
    // A field of only blanks becomes "0"; anything else is kept trimmed.
    const auto orZero = [](std::string_view s) {
        std::string t = trimmed(s);
        return t.empty() ? std::string(1, '0') : t;
    };
    const auto dateOrZero = [&](std::string_view s) {
        return isBlankDateText(s) ? std::string(1, '0') : orZero(s);
    };
    b.classification = orZero(typed.classification);
    b.okato = orZero(typed.okato);
    b.basis = orZero(typed.basis);
    b.period = dateOrZero(typed.period);
    b.docNumber = orZero(typed.docNumber);
    b.docDate = dateOrZero(typed.docDate);
    b.paymentType = orZero(typed.paymentType);
    return b;
}

std::string SelfDocVatLine(bool checked, int rate, std::optional<Money> amount) {
    // Only the box, the rate and the amount come from the caller; the first two settings are
    // always false here.
    return VatLine(VatSettings{false, false, checked, rate}, amount);
}

void WriteSelfDocRow(const SelfDocTyped& d, data::Dataset& row) {
    // A number that does not read is stored as 0, but a passed check has ensured it is not blank.
    row.setInteger("NPP", digitsValue(trimmed(d.number)).value_or(0));
    const Date date = Date::parseDots(trimmed(d.date)).value_or(Date());
    row.setDate("DATFOR", date);
    row.setMoney("SUMDOK", Money::parse(trimmed(d.amount)).value_or(Money()));
    Party payer = d.payer;
    // A copy of the payer, so the KPP can be dropped without changing `d`.
    if (!d.payerKppChecked) payer.kpp.clear();
    writeSelfDocSide(row, kSelfDocPayer, payer);
    writeSelfDocSide(row, kSelfDocPayee, d.payee);
    row.setText("KODPL", PaymentKindCode(d.paymentKind));
    // A term that does not read, such as a hidden or blank one, takes the document's date.
    row.setDate("SROKPL", Date::parseDots(trimmed(d.term)).value_or(date));
    row.setText("OCHPL", std::to_string(d.priority));
    // The purpose is trimmed on the right only, so its leading blanks stay in INFO1.
    const auto purpose = SplitPurpose(trimmedRight(d.purpose));
    row.setText("INFO1", purpose[0]);
    row.setText("INFO2", purpose[1]);
    row.setText("INFO3", purpose[2]);
    row.setText("INFO4", charSlice(d.vatLine, 1, 63));
    // The budget fields are normalised before they are written, so a blank status empties all of
    // 104 to 110.
    const BudgetFields b = SelfDocBudget(d.budget);
    row.setText("POLE101", b.payerStatus);
    row.setText("POLE104", b.classification);
    row.setText("POLE105", b.okato);
    row.setText("POLE106", b.basis);
    row.setText("POLE107", b.period);
    row.setText("POLE108", b.docNumber);
    row.setText("POLE109", b.docDate);
    row.setText("POLE110", b.paymentType);
}

// ---------------------------------------------------------------- save

SelfDocTables SelfDocTables::of(core::TDM& dm) {
    return {dm.DSDok, dm.dSprKlid};
}

namespace {

constexpr const char* kSelfDocPartnerCaption = "Ошибка записи в SprKlid.Dbf";
constexpr const char* kSelfDocPartnerMessage = "Не могу занести нового партнера в справочник";

// Adds one party to the partner directory; false (and reported) when it cannot be.
bool addSelfDocPartner(data::Dataset& sprKlid, const Party& side, Prompt& prompt) {
    // Only name, INN, account and BIC are filled; the two {} members stay empty.
    const PartnerEntry entry{trimmedRight(side.name), trimmed(side.inn), {},
                             trimmed(side.account),   trimmed(side.bic), {}};
    // The directory's own checks run before the table is opened, so a refused party never starts
    // an append.
    const PartnerVerdict verdict = CheckPartnerEntry(entry);
    if (!verdict.passed) {
        std::string text = kSelfDocPartnerMessage;
        if (!verdict.message.empty()) text += "\n" + verdict.message;
        prompt.error(kSelfDocPartnerCaption, text);
        return false;
    }
    try {
        data::OpenForScope open(sprKlid);
        sprKlid.append();
        WritePartner(sprKlid, entry);
        return true;
    } catch (const Error&) {
        // A half-written append is cancelled so that SPRKLID is not left in its edit after the
        // failure.
        if (sprKlid.isOpen() && sprKlid.isEditing()) sprKlid.cancel();
        prompt.error(kSelfDocPartnerCaption, kSelfDocPartnerMessage);
        return false;
    }
}

}  // namespace

SelfDocSaveOutcome SaveSelfDoc(const SelfDocTables& t, const SelfDocTyped& doc,
                               SelfDocParties parties, Prompt& prompt) {
    SelfDocSaveOutcome out;
    // Nothing is written when a check fails: the outcome carries the field to focus.
    if (const std::optional<SelfDocField> failed = FirstFailingSaveCheck(doc)) {
        prompt.beep();
        // An amount too large for the table is said: it looks like any other number.
        if (const core::TypedAmount a = core::JudgeTypedAmount(doc.amount);
            *failed == SelfDocField::Amount && a.verdict == core::AmountVerdict::TooLarge) {
            prompt.error(kSelfDocAmountCaption, core::kAmountTooLargeText);
        }
        out.result = SelfDocSaveResult::Refused;
        out.focus = *failed;
        return out;
    }
    try {
        // The row may already be in an insert or an edit; edit() is called only when it is in
        // neither.
        if (!t.selfDok.isEditing()) t.selfDok.edit();
        WriteSelfDocRow(doc, t.selfDok);
        t.selfDok.post();
    } catch (const Error& e) {
        // The row stays in its edit, and the editor open with what was typed: saving again
        // once the cause is mended writes it.
        prompt.error("Ошибка", std::string(kSelfDocWriteError) + "\n" + e.what());
        out.result = SelfDocSaveResult::WriteFailed;
        return out;
    }
    out.result = SelfDocSaveResult::Saved;
    // Payee before payer; only parties actually added are counted, and a failure with one does not
    // stop the other or change the Saved result.
    if (!parties.payeeKnown && addSelfDocPartner(t.sprKlid, doc.payee, prompt)) ++out.partnersAdded;
    if (!parties.payerKnown && addSelfDocPartner(t.sprKlid, doc.payer, prompt)) ++out.partnersAdded;
    return out;
}

}  // namespace lv::rubdocs
