#pragma once
// The checks of a ruble payment order as one table of rules. A rule judges one thing about the
// order and names what a window needs to show its failure: the failed-check bit it sets in NPPWH,
// the field and the editor's control to paint and focus, and, in its verdict, the message and
// caption the editor's save shows. A rule that can correct what it judges (the full check's
// repairs) does so on the order it is given.
//
// Two runs use the rules:
//   - the full check (payment_order_check.h) runs every rule of FullCheckRules(), in order, each
//     on its own: a failed table (lv::Error) inside a rule fails that rule and drops its
//     corrections. It then writes the corrected order, the bits and the state to the row in one
//     post;
//   - the editor's save runs its own ordered list of rules and stops at the first that fails:
//     the focus goes to the rule's control, a beep sounds unless the verdict says otherwise, and
//     the verdict's message is shown with its caption. Every rule of the editor's list fails with
//     a message that names the field and the fault, so that no refusal is silent. A verdict that
//     passes with a message is a warning: it is shown and the save goes on.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/data/dataset.h"
#include "rubdocs/orders/payment_document.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs {

struct RuleVerdict {
    bool passed = true;
    std::string message;  // shown by the editor's save; empty: none
    std::string caption;
    bool beep = true;

    static RuleVerdict pass() { return {}; }
    static RuleVerdict fail(std::string message = {}, std::string caption = {}, bool beep = true) {
        return {false, std::move(message), std::move(caption), beep};
    }
    static RuleVerdict warn(std::string message, std::string caption) {
        return {true, std::move(message), std::move(caption), true};
    }
    static RuleVerdict of(bool passed) { return passed ? pass() : fail(); }
};

// What the rules read besides the order. The directories are searched where they stand; a table
// that is not available fails the rules that read it.
struct RuleInputs {
    data::Dataset& sprMain;    // the client's requisites
    data::Dataset& bank;       // bank directory
    data::Dataset& sprStat;    // payer statuses (field 101)
    data::Dataset& sprOsnov;   // payment basis (field 106)
    data::Dataset& sprTip;     // payment types (field 110)
    Date workDate;             // what an unreadable document date and payment term become
    bool showSrokPlt = false;  // the payment term counts (LVMain.ini NeedSrokPlt = 1)
    bool sprMainAvailable = true;
    bool bankAvailable = true;

    // Read only by the editor's save.
    data::Dataset* sprKlid = nullptr;  // partner directory: is the payee a known partner?
    std::filesystem::path dokPath{};   // DOK, searched for a duplicate on its own
    std::int64_t recNo = 0;            // the row being saved (0: a new one)
};

// One run of the rules over one order.
struct RuleContext {
    const RuleInputs& in;
    // The payee's bank was found and works: set by that rule, read by the account's key rule.
    bool bankPassed = false;
    // The payee's account and BIC belong to a partner of the directory: set by the editor's
    // partner lookup; an unknown payee is added to the directory when the save writes.
    bool payeeFromDirectory = false;
};

struct PaymentOrderRule {
    const char* what;               // what it checks, for readers and test traces
    std::optional<CheckBit> bit;    // the failed-check bit it sets; none for the rules without one
    const char* field = nullptr;    // for a rule without a bit: the row field it judges, if any
    const char* control = nullptr;  // ... and the editor's control for it
    RuleVerdict (*judge)(PaymentOrder& order, RuleContext& ctx) = nullptr;

    // The field and the control to paint and focus: the bit's (checkedFields) or the rule's own;
    // null when the rule names none.
    const char* fieldName() const;
    const char* controlName() const;
};

// Runs one rule of the editor's save on the order. A table the rule reads that fails (lv::Error)
// fails the rule, the error's text as its message; any other exception is a fault of the rule
// itself and leaves this function, so that it reaches a test run instead of becoming a
// document's verdict. The full check treats a rule's exceptions the same way.
RuleVerdict RunRule(const PaymentOrderRule& rule, PaymentOrder& order, RuleContext& ctx);

// The rules of the full check, in its order.
const std::vector<PaymentOrderRule>& FullCheckRules();

// The rules of the editor's save, in its order: its own tests of what it takes typed (number,
// date, amount, BIC, accounts), then the rules it shares with the full check (the same entries,
// so one document gets one verdict from both), the duplicate test, the purpose's length, and
// last the budget fields of a tax payment. The save stops at the first failure.
const std::vector<PaymentOrderRule>& EditorSaveRules();

// The longest purpose a row stores (INFO1 to INFO3); the VAT line is stored apart in INFO4.
inline constexpr std::size_t kMaxPurposeLength = 189;

// What the bank directory's state REAL means for payments to the bank: the message the editor
// shows and whether payments stop ("Ошибка") or are only warned about ("Внимание").
struct BankStateNotice {
    const char* real;
    const char* message;
    bool stops;
};
// The notice of a state (blanks around it ignored); null for a state that needs none.
const BankStateNotice* FindBankStateNotice(std::string_view real);
// The caption of a notice: "Ошибка" when payments stop, else "Внимание".
const char* BankStateCaption(const BankStateNotice& notice);

// The judgements the ruble editors share, each with the message and caption its failure shows.
// The payee INN: not empty, 10 or 12 characters (refused without a beep), CheckInn.
RuleVerdict JudgePayeeInn(std::string_view inn);
// The payee account belongs to chapter 1 of the chart of accounts (first digit 0 to 7); judged
// only for 20 characters.
RuleVerdict JudgePayeeAccountChapter(std::string_view account);
// The payer account is the client's own (SPRMAIN.NSCHPL of its first row).
RuleVerdict JudgePayerAccount(data::Dataset& sprMain, std::string_view account);

}  // namespace lv::rubdocs
