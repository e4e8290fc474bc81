/*
 * Implements the edit form logic for a ruble payment order with a currency debit. It filters keys
 * for the amount and text boxes and gives the focus order. It parses typed amounts and fills
 * whichever of the ruble amount, rate and currency debit is missing from the other two. It fills
 * payee bank and partner fields from the bank table and the partner dataset `sprKlid`, then runs
 * the save checks in a fixed order. `RubPlatState` carries data between these calls: `opened`
 * records the BIK and account at the start, the exit handlers compare against and update them, and
 * `SaveRubPlat` reports a `newPartner` that the caller may pass to `AddRubPlatPartner`.
 */
#include "currency/control/rub_plat.h"

#include <iterator>

#include "core/documents/document_amount.h"
#include "core/documents/document_number.h"
#include "core/text/amount_words.h"
#include "core/text/text_helpers.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/orders/payment_order.h"
#include "rubdocs/orders/payment_order_editor.h"
#include "rubdocs/orders/payment_order_rules.h"
#include "rubdocs/selfdocs/self_doc_editor.h"

namespace lv::currency {

namespace {

// Payee accounts must have exactly this many characters, counted with `charCount`, both when the
// box is left and when the order is saved.
constexpr std::size_t kRubPlatAccountLength = 20;
constexpr const char* kRubPlatZeroAccount = "00000000000000000000";
// Shown when a partner picked from the directory has a BIK that the bank table lacks.
constexpr const char* kRubPlatNoBank =
    "Не найдены реквизиты банка! Проверьте справочник партнеров.";

bool rubPlatIsSeparator(char c) {
    return c == '.' || c == ',';
}

bool rubPlatIsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Computes 10^n by repeated multiplication and returns 1 for n <= 0. Here n never exceeds 4, since
// the callers use 2 or 4 decimals.
constexpr std::int64_t rubPlatPow10(int n) {
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// The field's value in units of 10^-scale; an empty field is 0.
std::int64_t rubPlatUnits(const data::Dataset& packet, std::string_view field, int scale) {
    const data::Value v = packet.value(field);
    // For example, 12.5 read at scale 2 gives 1250.
    return v.isNull() ? 0 : v.asDecimal(scale).units;
}

void rubPlatSetUnits(data::Dataset& packet, std::string_view field, std::int64_t units, int scale) {
    packet.setValue(field, data::Value::decimal(units, scale));
}

// Products of an amount and a rate in units need more than 64 bits.
__extension__ typedef __int128 RubPlatWide;

// n / d for positive operands, halves away from zero.
std::int64_t rubPlatDivideRounded(RubPlatWide n, RubPlatWide d) {
    // (2n + d) / (2d) equals floor(n/d + 1/2). For example, n=7, d=2 gives 16/4 = 4 (3.5 rounds
    // up), and n=5, d=2 gives 12/4 = 3 (2.5 rounds up).
    return static_cast<std::int64_t>((2 * n + d) / (2 * d));
}

std::string rubPlatText(const data::Dataset& packet, std::string_view field) {
    return trimmed(packet.text(field));
}

rubdocs::PartnerKey rubPlatPartnerKey(const data::Dataset& packet) {
    // Fields go in the order account, BIK, name, INN, the same order `AddRubPlatPartner` uses for
    // its duplicate check.
    return {rubPlatText(packet, "AccountPol"), rubPlatText(packet, "BicPol"),
            rubPlatText(packet, "NamePol"), rubPlatText(packet, "InnPol")};
}

// The control key is judged for a 9-character BIK and an account other than twenty zeros; text
// that is no BIK or account counts as a wrong key rather than an error.
bool rubPlatKeyWrong(const data::Dataset& packet) {
    const std::string bic = rubPlatText(packet, "BicPol");
    const std::string account = rubPlatText(packet, "AccountPol");
    if (rubdocs::charCount(bic) != 9 || account == kRubPlatZeroAccount) return false;
    // True only when both texts are in place and `AccountKeyMatches` rejects the pair.
    return !rubdocs::AccountKeyMatches(bic, account);
}

}  // namespace

// ---------------------------------------------------------------- keys

bool AllowDecimalKey(std::string_view text, int caret, int maxDecimals, char key) {
    // Keys other than digits and separators, such as control keys, always pass.
    // `AcceptRubPlatAmountKey` refuses the printable ones before calling this.
    const bool separator = rubPlatIsSeparator(key);
    if (!separator && !rubPlatIsDigit(key)) return true;
    const std::string t = trimmed(text);
    const int length = static_cast<int>(t.size());
    const std::size_t at = t.find_first_of(".,");
    // `p` is the one-based position of the existing separator, or 0 when there is none. For
    // example, "12.3" gives at=2 and p=3.
    const int p = at == std::string::npos ? 0 : static_cast<int>(at) + 1;
    // A second separator is refused.
    if (separator && p > 0) return false;
    // A separator typed at the caret would leave `length - caret` digits after it. For example,
    // "12345" with caret 2 and 2 decimals leaves 3 digits, so the key is refused.
    if (separator && maxDecimals < length - caret) return false;
    // A digit typed after the separator is refused once the fraction is full. For example, "1.25"
    // gives p=2, and 4-2+1 = 3 > 2. Digits before the separator are never limited here.
    if (p > 0 && caret >= p && maxDecimals < length - p + 1) return false;
    return true;
}

// Maps a box to its dataset field. `CurrencyDebit`, and any value the switch does not list, falls
// through to the debit field.
const char* RubPlatAmountField(RubPlatAmountBox box) {
    switch (box) {
        case RubPlatAmountBox::Ruble:
            return "PaymentRub";
        case RubPlatAmountBox::Rate:
            return "Kurs";
        case RubPlatAmountBox::CurrencyDebit:
            break;
    }
    return "PaymentValDt";
}

// Formats the value with exactly `scale` fraction digits, or returns an empty string for a null
// field. For example, units -1205 at scale 2 give magnitude 1205, which prints as "-12.05".
std::string RubPlatAmountText(const data::Dataset& packet, std::string_view field, int scale) {
    const data::Value v = packet.value(field);
    if (v.isNull()) return {};
    const std::int64_t units = v.asDecimal(scale).units;
    const std::uint64_t magnitude =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::uint64_t pow = 1;
    for (int i = 0; i < scale; ++i) pow *= 10;
    std::string fraction = std::to_string(magnitude % pow);
    // Left-pads the fraction with zeros: 5 at scale 2 becomes "05".
    fraction.insert(0, static_cast<std::size_t>(scale) - fraction.size(), '0');
    std::string text = units < 0 ? std::string(1, '-') : std::string();
    text += std::to_string(magnitude / pow);
    text += '.';
    text += fraction;
    return text;
}

// The rate takes 4 decimals and the amounts take 2, matching the scales `RecalcAmounts` reads and
// writes.
int RubPlatDecimals(RubPlatAmountBox box) {
    return box == RubPlatAmountBox::Rate ? 4 : 2;
}

bool AcceptRubPlatAmountKey(RubPlatAmountBox box, std::string_view text, int caret, char key) {
    // The boxes hold numbers: no sign, no other printable character.
    const bool printable = key >= ' ' && key != '\x7f';
    if (printable && !rubPlatIsDigit(key) && !rubPlatIsSeparator(key)) return false;
    return AllowDecimalKey(text, caret, RubPlatDecimals(box), key);
}

// Digits pass unchanged. In the payee account box, a '.' or ',' is turned into '.'. Every other
// key, control keys included, is dropped.
std::optional<char> FilterRubPlatKey(RubPlatTextBox box, char key) {
    if (rubPlatIsDigit(key)) return key;
    if (box == RubPlatTextBox::PayeeAccount && rubPlatIsSeparator(key)) return '.';
    return std::nullopt;
}

// ---------------------------------------------------------------- focus

std::string RubPlatNextFocus(std::string_view control, bool saveVisible, bool kppEditVisible) {
    // The tab order of the form. The last control moves to the save button when it is visible,
    // otherwise to cancel. An unknown control yields an empty name.
    static constexpr const char* kChain[] = {
        "edNumber",  "meData", "cbVidPl", "dbeSumma", "DBEdit7", "dbeSchetPol", "dbeInnPol",
        "dbeKppPol", "edPol",  "Ochered", "edNazn",   "edKurs",  "edValDebet",
    };
    // The KPP combo box moves to its edit box only when that box is shown. Otherwise it skips
    // ahead to the amount.
    if (control == "KPPCBox") return kppEditVisible ? "KPPDBEdit" : "dbeSumma";
    if (control == "KPPDBEdit") return "dbeSumma";
    for (std::size_t i = 0; i < std::size(kChain); ++i) {
        if (control != kChain[i]) continue;
        if (i + 1 < std::size(kChain)) return kChain[i + 1];
        return saveVisible ? "btSave" : "btCancel";
    }
    return {};
}

// ---------------------------------------------------------------- amounts

std::optional<std::int64_t> ParseRubPlatAmount(std::string_view text, int decimals) {
    // Accepts an optional leading minus, digits, and at most one '.' or ','. The result is in
    // units of 10^-decimals. For example, "12,5" at 2 decimals reads 125 with one fraction digit
    // and is scaled by 10 to 1250, and "5." gives 500. It refuses any other character, more
    // fraction digits than `decimals`, more than 15 digits in all, and input with no digits such
    // as "-".
    const std::string t = trimmed(text);
    std::size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) ++i;
    std::int64_t units = 0;
    int digits = 0;
    int fraction = -1;  // digits after the separator; -1: none seen
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (rubPlatIsSeparator(c)) {
            if (fraction >= 0) return std::nullopt;
            fraction = 0;
            continue;
        }
        if (!rubPlatIsDigit(c)) return std::nullopt;
        if (fraction >= 0 && ++fraction > decimals) return std::nullopt;
        if (++digits > 15) return std::nullopt;
        units = units * 10 + (c - '0');
    }
    if (digits == 0) return std::nullopt;
    // Scales by the fraction digits that were not typed. With no separator the whole `decimals`
    // power is applied.
    units *= rubPlatPow10(decimals - (fraction < 0 ? 0 : fraction));
    return negative ? -units : units;
}

// Fills whichever of the ruble amount, rate and debit is zero from the other two. The ruble amount
// is tried first, then the rate, then the debit. The rate is in units of 1/10000, hence the 10000
// factor. For example, a debit of 100.00 (10000) at rate 92.5000 (925000) gives
// (10000*925000)/10000 = 925000 kopecks, that is 9250.00.
void RecalcAmounts(data::Dataset& packet) {
    // Leaves the packet untouched outside edit mode.
    if (!packet.isEditing()) return;
    std::int64_t rub = rubPlatUnits(packet, "PaymentRub", 2);
    std::int64_t rate = rubPlatUnits(packet, "Kurs", 4);
    std::int64_t debit = rubPlatUnits(packet, "PaymentValDt", 2);
    if (rub == 0 && debit > 0 && rate > 0) {
        rub = rubPlatDivideRounded(static_cast<RubPlatWide>(debit) * rate, 10000);
        rubPlatSetUnits(packet, "PaymentRub", rub, 2);
    }
    if (rate == 0 && rub > 0 && debit > 0) {
        rate = rubPlatDivideRounded(static_cast<RubPlatWide>(rub) * 10000, debit);
        rubPlatSetUnits(packet, "Kurs", rate, 4);
    }
    if (debit == 0 && rub > 0 && rate > 0) {
        debit = rubPlatDivideRounded(static_cast<RubPlatWide>(rub) * 10000, rate);
        rubPlatSetUnits(packet, "PaymentValDt", debit, 2);
    }
    // `PaymentValCt` is always set to the debit, whether or not one was computed.
    rubPlatSetUnits(packet, "PaymentValCt", debit, 2);
}

namespace {

// An amount box's reading (kopecks): none is no amount; an amount wider than the amount column
// (or with more digits than any amount) is refused as every document editor refuses it.
bool rubPlatAmountFits(const std::optional<std::int64_t>& kopecks, std::string_view text,
                       Prompt& prompt) {
    // A parsed amount is judged by its width. For unparsable text, `JudgeTypedAmount` decides
    // whether it failed for having too many digits, so the user sees the "too large" message
    // instead of the generic one.
    const bool tooWide =
        kopecks ? core::AmountTooWide(Money::fromKopecks(*kopecks))
                : core::JudgeTypedAmount(text).verdict == core::AmountVerdict::TooLarge;
    if (tooWide) {
        prompt.error(kRubPlatAmountCaption, core::kAmountTooLargeText);
        return false;
    }
    if (!kopecks) {
        prompt.error(kRubPlatAmountCaption, kRubPlatBadAmount);
        return false;
    }
    return true;
}

}  // namespace

// Returns false after an error prompt when the typed amount is refused, and leaves the field
// unchanged in that case.
bool RubPlatRubleAmountExit(data::Dataset& packet, std::string_view text, Prompt& prompt) {
    if (!packet.isEditing()) return true;
    // An emptied box is no amount at all, not the amount it showed before.
    if (trimmed(text).empty()) {
        rubPlatSetUnits(packet, "PaymentRub", 0, 2);
        return true;
    }
    const std::optional<std::int64_t> kopecks = ParseRubPlatAmount(text, 2);
    if (!rubPlatAmountFits(kopecks, text, prompt)) return false;
    // A zero amount is accepted here and refused only at save.
    if (*kopecks < 0) {
        prompt.error(kRubPlatAmountCaption, "Сумма не может быть отрицательной !");
        return false;
    }
    // Shows the amount in words before storing it.
    prompt.info(kRubPlatAmountCaption,
                "Сумма прописью: " + core::RubToStr(Money::fromKopecks(*kopecks)));
    rubPlatSetUnits(packet, "PaymentRub", *kopecks, 2);
    // The new ruble amount may let the rate or debit be filled.
    RecalcAmounts(packet);
    return true;
}

bool RubPlatAmountExit(data::Dataset& packet, RubPlatAmountBox box, std::string_view text,
                       Prompt& prompt) {
    if (!packet.isEditing()) return true;
    const int scale = RubPlatDecimals(box);
    // An emptied box stores 0, so `RecalcAmounts` can derive that value from the other two.
    std::optional<std::int64_t> units = std::int64_t{0};
    if (!trimmed(text).empty()) units = ParseRubPlatAmount(text, scale);
    // Only the debit box gets the width check. The rate box only has to parse. Negative rates and
    // debits are stored here and refused at save.
    if (box == RubPlatAmountBox::CurrencyDebit) {
        if (!rubPlatAmountFits(units, text, prompt)) return false;
    } else if (!units) {
        prompt.error(kRubPlatAmountCaption, kRubPlatBadAmount);
        return false;
    }
    rubPlatSetUnits(packet, RubPlatAmountField(box), *units, scale);
    RecalcAmounts(packet);
    return true;
}

// ---------------------------------------------------------------- the payee

void RubPlatState::opened(const data::Dataset& packet) {
    // Remembers the BIK and account shown at opening, so later exits can tell whether they were
    // changed.
    escapePressed = false;
    payee.opened(packet.text("BicPol"));
    accountOnEnter = trimmed(packet.text("AccountPol"));
}

void TakeRubPlatPayeeBank(data::Dataset& packet, const data::Dataset& bank) {
    rubdocs::Party p;
    rubdocs::TakeBankRequisites(bank, p);
    // The BIK is rewritten from the bank row, not left as typed. The bank name is trimmed on the
    // right only.
    packet.setText("BicPol", trimmed(bank.text("MFOPL")));
    packet.setText("BankPol", trimmedRight(p.bankName));
    packet.setText("GorPol", trimmed(p.city));
    packet.setText("RegionPol", trimmed(p.region));
    packet.setText("CorrAccountPol", trimmed(p.corrAccount));
}

bool RubPlatPayeeBicExit(data::Dataset& packet, data::Dataset& bank, RubPlatState& state) {
    const std::string bic = rubPlatText(packet, "BicPol");
    // An empty BIK is accepted without any lookup.
    if (bic.empty()) return true;
    data::OpenForScope open(bank);
    // An unknown BIK returns false and leaves the packet unchanged.
    if (!rubdocs::FindCodeFromFirst(bank, "MFOPL", bic)) return false;
    TakeRubPlatPayeeBank(packet, bank);
    // When `state.payee.bicLeft(bic)` is true, the payee's INN, name and account are cleared.
    if (state.payee.bicLeft(bic)) {
        packet.setText("InnPol", {});
        packet.setText("NamePol", {});
        packet.setText("AccountPol", {});
    }
    return true;
}

RubPlatAccountExit RubPlatPayeeAccountExit(data::Dataset& packet, std::string_view typed,
                                           data::Dataset& sprKlid, data::Dataset& bank,
                                           RubPlatState& state) {
    RubPlatAccountExit out;
    // The expanded account is written back even when its length is wrong.
    const std::string account = rubdocs::ExpandPayeeAccount(typed);
    packet.setText("AccountPol", account);
    // A wrong length stops before the directory lookup, and `accountOnEnter` keeps its old value.
    if (rubdocs::charCount(account) != kRubPlatAccountLength) {
        out.wrongLength = true;
        return out;
    }
    // Directory data overwrites the name and INN only when the account differs from the one held
    // on entry. Leaving the box unchanged therefore keeps any manual edits.
    const bool typedAnew = account != rubdocs::ExpandPayeeAccount(state.accountOnEnter);
    {
        data::OpenForScope openPartners(sprKlid);
        out.found = rubdocs::FindPartner(sprKlid, rubPlatPartnerKey(packet), true);
        // Set from the lookup whether or not the account was retyped.
        state.payee.fromDirectory = out.found;
        if (out.found && typedAnew) {
            packet.setText("NamePol", trimmedRight(sprKlid.text("NAMEPL")));
            packet.setText("InnPol", trimmed(sprKlid.text("INNPL")));
            data::OpenForScope openBanks(bank);
            if (rubdocs::FindCodeFromFirst(bank, "MFOPL", trimmed(sprKlid.text("MFOPL")))) {
                TakeRubPlatPayeeBank(packet, bank);
                // Set only when the partner's bank was also found and copied.
                out.focusToSequence = true;
            }
        }
    }
    // The next exit compares against this account.
    state.accountOnEnter = account;
    // The key check sees the packet after any bank data filled from the directory.
    out.wrongKey = rubPlatKeyWrong(packet);
    return out;
}

bool RubPlatPartnerPicked(data::Dataset& packet, const data::Dataset& sprKlid, data::Dataset& bank,
                          RubPlatState& state, Prompt& prompt) {
    packet.setText("NamePol", trimmedRight(sprKlid.text("NAMEPL")));
    packet.setText("InnPol", trimmed(sprKlid.text("INNPL")));
    packet.setText("KppPol", trimmed(sprKlid.text("KPPPL")));
    packet.setText("AccountPol", trimmed(sprKlid.text("NSCHPL")));
    // Marks the payee as known, so the save does not offer it as a new partner.
    state.payee.fromDirectory = true;
    state.accountOnEnter = trimmed(sprKlid.text("NSCHPL"));
    data::OpenForScope open(bank);
    // The partner fields stay written even when the bank is missing. Only the bank fields are left
    // as they were.
    if (!rubdocs::FindCodeFromFirst(bank, "MFOPL", trimmed(sprKlid.text("MFOPL")))) {
        prompt.error("Ошибка", kRubPlatNoBank);
        return false;
    }
    TakeRubPlatPayeeBank(packet, bank);
    return true;
}

// ---------------------------------------------------------------- save

namespace {

// `control` names the box to focus. `verdict` carries the optional beep, message and caption.
// `paintRed` is set only for a wrong account key.
struct RubPlatFailure {
    const char* control;
    rubdocs::RuleVerdict verdict;
    bool paintRed = false;
};

using Fail = std::optional<RubPlatFailure>;

// Without a verdict, it uses `RuleVerdict::fail()` as given.
Fail rubPlatFail(const char* control, rubdocs::RuleVerdict v = rubdocs::RuleVerdict::fail()) {
    return RubPlatFailure{control, std::move(v)};
}

// The checks of the save, in order; the first failure is returned. Warnings are shown as they
// come.
Fail rubPlatJudge(data::Dataset& packet, std::string_view numberBox, const RubPlatTables& t,
                  RubPlatState& state, Prompt& prompt) {
    using rubdocs::RuleVerdict;
    if (core::JudgeTypedNumber(numberBox, kRubPlatNumberMax).verdict != core::NumberVerdict::Good)
        return rubPlatFail("edNumber");
    // The ruble amount must be positive. Zero or negative fails.
    if (rubPlatUnits(packet, "PaymentRub", 2) <= 0) return rubPlatFail("dbeSumma");
    // The amounts the rate worked out are judged as typed ones: the amount column's width.
    for (const auto& [field, control] :
         {std::pair{"PaymentRub", "dbeSumma"}, std::pair{"PaymentValDt", "edValDebet"}})
        if (core::AmountTooWide(Money::fromKopecks(rubPlatUnits(packet, field, 2))))
            return rubPlatFail(control, rubdocs::RuleVerdict::fail(core::kAmountTooLargeText,
                                                                   kRubPlatAmountCaption));
    const std::string bic = rubPlatText(packet, "BicPol");
    if (bic.empty()) return rubPlatFail("DBEdit7");
    if (!rubdocs::FindCodeFromFirst(t.bank, "MFOPL", bic)) return rubPlatFail("DBEdit7");
    if (RuleVerdict v = rubdocs::JudgePayerAccount(t.sprMain, packet.text("AccountPl")); !v.passed)
        return rubPlatFail("DBEdit3", v);

    const std::string account = rubPlatText(packet, "AccountPol");
    if (account.empty()) return rubPlatFail("dbeSchetPol");
    // Stores the trimmed account before its length is judged.
    packet.setText("AccountPol", account);
    if (rubdocs::charCount(account) != kRubPlatAccountLength) return rubPlatFail("dbeSchetPol");

    // Recomputed from the current fields. A partner picked earlier and then edited counts as not
    // found, so the save offers it as a new partner.
    state.payee.fromDirectory = rubdocs::FindPartner(t.sprKlid, rubPlatPartnerKey(packet));
    // The bank's state is judged for every payee, a partner of the directory or not.
    if (!rubdocs::FindCodeFromFirst(t.bank, "MFOPL", bic)) return rubPlatFail("DBEdit7");
    // A stopping notice fails the save. Any other notice only warns, and the checks go on.
    if (const rubdocs::BankStateNotice* n = rubdocs::FindBankStateNotice(t.bank.text("REAL"))) {
        if (n->stops)
            return rubPlatFail("DBEdit7",
                               RuleVerdict::fail(n->message, rubdocs::BankStateCaption(*n)));
        prompt.warning(rubdocs::BankStateCaption(*n), n->message);
    }

    if (rubPlatKeyWrong(packet)) {
        Fail f = rubPlatFail("dbeSchetPol");
        f->paintRed = true;
        return f;
    }
    if (rubPlatText(packet, "InnPol").empty()) return rubPlatFail("dbeInnPol");
    if (RuleVerdict v = rubdocs::JudgePayeeInn(packet.text("InnPol")); !v.passed)
        return rubPlatFail("dbeInnPol", v);
    if (rubPlatText(packet, "NamePol").empty()) return rubPlatFail("edPol");
    if (RuleVerdict v = rubdocs::JudgePayeeAccountChapter(account); !v.passed)
        return rubPlatFail("dbeSchetPol", v);

    // The purpose is trimmed on the right. A purpose of spaces only fails, and its length is
    // counted in characters.
    const std::string purpose = trimmedRight(packet.text("Notes"));
    if (trimmed(purpose).empty()) return rubPlatFail("edNazn");
    if (rubdocs::charCount(purpose) > kRubPlatPurposeMax)
        return rubPlatFail("edNazn",
                           RuleVerdict::fail("Недопустимая длина назначения платежа!", "Ошибка"));
    // The rate and debit are checked last. Each must be positive.
    if (rubPlatUnits(packet, "Kurs", 4) <= 0) return rubPlatFail("edKurs");
    if (rubPlatUnits(packet, "PaymentValDt", 2) <= 0) return rubPlatFail("edValDebet");
    return std::nullopt;
}

}  // namespace

// All three tables stay open across the checks. On failure it beeps if the verdict asks, shows any
// message with the verdict's caption or a default one, and returns the focus and red flag with
// `saved` left false.
RubPlatSaveOutcome SaveRubPlat(data::Dataset& packet, std::string_view numberBox,
                               const RubPlatTables& tables, RubPlatState& state, Prompt& prompt) {
    RubPlatSaveOutcome out;
    data::OpenForScope sprMainOpen(tables.sprMain);
    data::OpenForScope bankOpen(tables.bank);
    data::OpenForScope sprKlidOpen(tables.sprKlid);
    if (Fail f = rubPlatJudge(packet, numberBox, tables, state, prompt)) {
        const rubdocs::RuleVerdict& v = f->verdict;
        if (v.beep) prompt.beep();
        if (!v.message.empty())
            prompt.error(v.caption.empty() ? std::string("Ошибка") : v.caption, v.message);
        out.focus = f->control;
        out.paintRed = f->paintRed;
        return out;
    }

    // Replaces "№" in the purpose with "N".
    packet.setText("Notes", core::ReplaceAll(trimmedRight(packet.text("Notes")), "№", "N"));
    // `EDNo` takes the digits of the number box, or 0 when there are none.
    packet.setInteger("EDNo", rubdocs::digitsValue(trimmed(numberBox)).value_or(0));
    // `VidOp` is always set to "01".
    packet.setText("VidOp", "01");
    // A new partner is reported only when the payee is not in the directory. Adding it is left to
    // the caller.
    if (!state.payee.fromDirectory)
        out.newPartner = rubdocs::PartnerEntry{packet.text("NamePol"), packet.text("InnPol"),
                                               packet.text("KppPol"),  packet.text("AccountPol"),
                                               packet.text("BicPol"),  {}};
    out.saved = true;
    return out;
}

// Adds nothing if an equal partner already exists. Failures while opening, finding, appending or
// writing end in an error prompt rather than an exception.
void AddRubPlatPartner(data::Dataset& sprKlid, const rubdocs::PartnerEntry& partner,
                       Prompt& prompt) {
    try {
        data::OpenForScope open(sprKlid);
        if (rubdocs::FindPartner(sprKlid, {trimmed(partner.account), trimmed(partner.bic),
                                           trimmed(partner.name), trimmed(partner.inn)}))
            return;
        sprKlid.append();
        try {
            rubdocs::WritePartner(sprKlid, partner);
        } catch (const Error&) {
            // Drops the half-written appended row before the outer handler reports the error.
            if (sprKlid.isEditing()) sprKlid.cancel();
            throw;
        }
    } catch (const Error&) {
        prompt.error("Ошибка записи в SprKlid.Dbf", "Не могу занести нового партнера в справочник");
    }
}

}  // namespace lv::currency
