/*
 * Holds the payment order editor's logic that needs no window: expanding a shorthand payee
 * account, building the VAT line and the purpose hint, choosing field 107's mask from the payer
 * status, the payment kind codes, the caption, and the save. SavePaymentOrder first tests the
 * row's state. It then runs every editor rule through judge before anything is written, normalises
 * the order in completeForWrite, and writes the row and its state. Only after that write succeeds
 * does it update SprMain's number and add a payee not found in the directory to SprKlid. A failure
 * in these two follow-up writes is reported but the result stays Saved.
 */
#include "rubdocs/orders/payment_order_editor.h"

#include <exception>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "core/text/text_helpers.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/partner_directory.h"
#include "rubdocs/orders/payment_document.h"
#include "rubdocs/orders/payment_order_rules.h"

namespace lv::rubdocs {

namespace {

constexpr std::size_t kAccountLength = 20;

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    s = core::ReplaceAll(s, from, to);
}

}  // namespace

std::string ExpandPayeeAccount(std::string_view typed) {
    std::string s = withoutBlanks(typed);
    replaceAll(s, ",", ".");
    // Only the last point marks where zeros go; earlier points are simply dropped. For "123.45.6"
    // the head becomes "12345" and the tail "6", so 6 characters get 14 zeros. Input already 20
    // characters or longer gets no zeros and is not cut.
    const std::size_t lastPoint = s.rfind('.');
    if (lastPoint == std::string::npos) return s;
    std::string head = s.substr(0, lastPoint);
    std::string tail = s.substr(lastPoint + 1);
    replaceAll(head, ".", "");
    replaceAll(tail, ".", "");
    const std::size_t have = charCount(head) + charCount(tail);
    if (have < kAccountLength) head.append(kAccountLength - have, '0');
    return head + tail;
}

std::string VatLine(const VatSettings& s, std::optional<Money> amount) {
    if (s.taxPayment && !s.ndsForTaxPayments) return {};
    // The VAT test comes after the tax test, so a tax payment without NDSNalog gives an empty line
    // even when ticked.
    if (!s.ticked || s.rate == 0 || !amount || *amount <= Money()) return "НДС не предусмотрен.";
    // Rounded half away from zero to whole kopecks, as the amount's own rounding.
    const std::int64_t k = amount->kopecks() * s.rate;
    // The VAT is taken out of the amount in kopecks. For 1000.00 at 18%: k = 100000 × 18 =
    // 1800000, d = 118, and (3600000 + 118) / 236 = 15254, giving "НДС 152.54 р.".
    const std::int64_t d = 100 + s.rate;
    const Money vat = Money::fromKopecks((2 * k + d) / (2 * d));
    return "НДС " + vat.format() + " р.";
}

std::string PurposeHint(std::string_view purpose, std::string_view vatLine, bool vatShown) {
    std::string text(purpose);
    if (vatShown) {
        text += '\n';
        text += vatLine;
    }
    // charSlice counts characters from 1, so this keeps the first 210 characters, the VAT line
    // included.
    text = charSlice(text, 1, 210);
    std::string out;
    for (const std::string_view line : split(text, '\n')) {
        std::size_t from = 1;
        const std::size_t n = charCount(line);
        // The do-while emits at least one slice for every line, even an empty one. A 150-character
        // line is cut at 1, 71 and 141 into three lines, while a 70-character line stops after
        // one.
        do {
            if (!out.empty()) out += '\n';
            out += charSlice(line, from, 70);
            from += 70;
        } while (from <= n);
    }
    return out;
}

TaxPeriodKind TaxPeriodKindOf(std::string_view payerStatus) {
    // A status of blanks only counts as empty, so it gives None.
    const std::string s = trimmed(payerStatus);
    if (s.empty()) return TaxPeriodKind::None;
    for (const char* c : {"06", "16", "17", "18", "19"}) {
        if (s == c) return TaxPeriodKind::Customs;
    }
    return TaxPeriodKind::Tax;
}

TaxPeriodMaskChange SetTaxPeriodMask(std::string_view oldStatus, std::string_view newStatus,
                                     bool ndsForTaxPayments) {
    TaxPeriodMaskChange c;
    const TaxPeriodKind to = TaxPeriodKindOf(newStatus);
    // The period is cleared only when the kind changes: "01" to "02" keeps it, but "01" to "06"
    // clears it.
    c.clearPeriod = TaxPeriodKindOf(oldStatus) != to;
    c.mask = to == TaxPeriodKind::Customs ? kCustomsCodeMask : kTaxPeriodMask;
    c.clearVat = to != TaxPeriodKind::None && !ndsForTaxPayments;
    c.clearBudget = to == TaxPeriodKind::None;
    return c;
}

std::string PaymentKindCode(int position) {
    return "00" + std::to_string(position);
}

int PaymentKindPosition(std::string_view code) {
    const std::string c = trimmed(code);
    // Codes are built for positions 1 to 4, so "003" gives 3, while "3" or any code not built here
    // gives 0.
    for (int i = 1; i <= static_cast<int>(std::size(kPaymentKinds)); ++i) {
        if (c == PaymentKindCode(i)) return i;
    }
    return 0;
}

std::string EditorCaption(EditorMode mode) {
    switch (mode) {
        case EditorMode::New:
            return "Платежное поручение (новый документ)";
        case EditorMode::Edit:
            return "Платежное поручение (редактирование)";
        case EditorMode::View:
            // View, and any value outside the three cases, reaches the view caption after the
            // switch.
            break;
    }
    return "Платежное поручение (просмотр)";
}

EditorTables EditorTables::of(core::TDM& dm) {
    // The initialisers must follow EditorTables' member order: dok, sprMain, bank, sprStat,
    // sprOsnov, sprTip, sprKlid, dokPath.
    return {dm.DDok,      dm.DSprMain, dm.DBank,    dm.DSprStat,
            dm.DSprOsnov, dm.DSprTip,  dm.dSprKlid, dm.DDok.path()};
}

namespace {

// Shows a verdict's message as an error box or, for a verdict that passed, a warning.
void show(const RuleVerdict& v, Prompt& prompt) {
    // A verdict with no message shows nothing, whether it passed or failed.
    if (v.message.empty()) return;
    const std::string caption = v.caption.empty() ? std::string("Ошибка") : v.caption;
    if (v.passed) {
        prompt.warning(caption, v.message);
    } else {
        prompt.error(caption, v.message);
    }
}

// Runs the editor's rules; the first failure is shown and named.
std::optional<EditorSaveOutcome> judge(PaymentOrder& order, RuleContext& ctx, Prompt& prompt) {
    // Rules run in EditorSaveRules' order. Passing rules may still show a warning, and the first
    // failure stops the loop, so later rules never run.
    for (const PaymentOrderRule& rule : EditorSaveRules()) {
        const RuleVerdict v = RunRule(rule, order, ctx);
        if (v.passed) {
            show(v, prompt);
            continue;
        }
        if (v.beep) prompt.beep();
        show(v, prompt);
        EditorSaveOutcome out;
        out.result = EditorSaveResult::Refused;
        const char* control = rule.controlName();
        out.focus = control != nullptr ? control : "";
        // Only the account's control-key rule asks for the red paint; other failures just move the
        // focus.
        out.paintRed = rule.bit == CheckBit::PayeeAccount &&
                       std::string_view(rule.what) == "payee account: control key";
        return out;
    }
    return std::nullopt;
}

// What every save writes besides what was typed.
void completeForWrite(PaymentOrder& o) {
    replaceAll(o.purpose, "№", "N");
    o.purpose = trimmedRight(o.purpose);
    o.vatLine = trimmed(o.vatLine);
    ClearControllerSignature(o);
    o.refusalCode.clear();
    // Every written order gets kind "01" and cleared check bits, and a term that was left empty
    // takes the order's date.
    o.docKind = "01";
    if (o.term.isNull()) o.term = o.date;
    NormalizeBudgetFields(o.budget);
    o.checkBits = 0;
}

}  // namespace

EditorSaveOutcome SavePaymentOrder(const EditorTables& t, const EditorSettings& settings,
                                   PaymentOrder order, Prompt& prompt) {
    EditorSaveOutcome out;
    const std::string state = trimmed(t.dok.text(core::dokf::SOOB1));
    // An inserted row skips the state test. An existing row whose state cannot be saved has its
    // edit cancelled before any rule runs.
    if (t.dok.state() != data::DatasetState::Insert && !CanSaveInEditor(state)) {
        if (t.dok.isEditing()) t.dok.cancel();
        out.result = EditorSaveResult::Cancelled;
        return out;
    }
    // Replaced before the rules, so they judge the purpose as it will be stored.
    replaceAll(order.purpose, "№", "N");

    data::OpenForScope sprMainOpen(t.sprMain);
    data::OpenForScope bankOpen(t.bank);
    data::OpenForScope sprKlidOpen(t.sprKlid);
    const RuleInputs in{t.sprMain,
                        t.bank,
                        t.sprStat,
                        t.sprOsnov,
                        t.sprTip,
                        settings.workDate,
                        settings.showSrokPlt,
                        true,
                        true,
                        &t.sprKlid,
                        t.dokPath,
                        t.dok.state() == data::DatasetState::Insert ? 0 : t.dok.recNo()};
    RuleContext ctx{in};
    // A refusal returns before anything is written, leaving the row as it was.
    if (std::optional<EditorSaveOutcome> refused = judge(order, ctx, prompt)) return *refused;

    completeForWrite(order);
    try {
        if (!t.dok.isEditing()) t.dok.edit();
        writePaymentOrder(order, t.dok);
        // Written even where the row's blank already reads as 0: the controller's program sees
        // a number, not an empty field.
        if (t.dok.hasField(core::dokf::IDKLUCH2)) t.dok.setInteger(core::dokf::IDKLUCH2, 0);
        out.daySequenceNumber = core::SetDocumentState(
            t.dok, core::DocStatus::Formed, core::DaySequence::TakeWhenMissing, t.sprMain);
    } catch (const Error& e) {
        // On a failed write the row is not cancelled, and the SprMain and SprKlid updates are
        // skipped.
        prompt.error("Ошибка", std::string("Ошибка при записи данных Dok.dbf\n") + e.what());
        out.result = EditorSaveResult::WriteFailed;
        return out;
    }
    out.result = EditorSaveResult::Saved;

    // NPP is updated only when this save took a day sequence number. An order with no number
    // writes 0.
    if (out.daySequenceNumber != 0) {
        try {
            t.sprMain.first();
            t.sprMain.edit();
            t.sprMain.setInteger("NPP", order.number.value_or(0));
            t.sprMain.post();
        } catch (const Error&) {
            // The document is already written, so this failure is only reported and the result
            // stays Saved.
            if (t.sprMain.isEditing()) t.sprMain.cancel();
            prompt.error("Ошибка записи в SprMain.Dbf", "Не могу обновить номер документа");
        }
    }
    // payeeFromDirectory is set by the rules. A payee they did not find there is appended with its
    // name, INN, KPP, account and BIC, and the last value is left empty.
    if (!ctx.payeeFromDirectory) {
        try {
            t.sprKlid.append();
            WritePartner(t.sprKlid, {order.payee.name,
                                     order.payee.inn,
                                     order.payee.kpp,
                                     order.payee.account,
                                     order.payee.bic,
                                     {}});
        } catch (const Error&) {
            if (t.sprKlid.isEditing()) t.sprKlid.cancel();
            prompt.error("Ошибка записи в SprKlid.Dbf",
                         "Не могу занести нового партнера в справочник");
        }
    }
    return out;
}

}  // namespace lv::rubdocs
