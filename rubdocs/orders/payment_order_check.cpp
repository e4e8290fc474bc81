#include "rubdocs/orders/payment_order_check.h"

#include <exception>
#include <string_view>
#include <utility>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "platform/base/error.h"
#include "rubdocs/orders/payment_order_rules.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

namespace {

// Opens a table for the check when it is closed, and closes it again afterwards. A table that
// is missing or cannot be opened stays closed: the items that read it fail, the others run.
class OpenIfPossible {
  public:
    explicit OpenIfPossible(data::Dataset& ds) : ds_(ds), wasOpen_(ds.isOpen()) {
        if (wasOpen_) return;
        try {
            ds_.open();
        } catch (const Error&) {
            // ds_ stays closed; available() says so.
        }
    }
    ~OpenIfPossible() {
        if (!wasOpen_ && ds_.isOpen()) ds_.close();
    }
    OpenIfPossible(const OpenIfPossible&) = delete;
    OpenIfPossible& operator=(const OpenIfPossible&) = delete;
    bool available() const { return ds_.isOpen(); }

  private:
    data::Dataset& ds_;
    bool wasOpen_;
};

// Runs every rule of the full check on the order, each on its own: a failed table inside a rule
// fails it and drops what it corrected.
class Checker {
  public:
    Checker(const RuleInputs& in, PaymentOrder& order) : ctx_{in}, order_(order) {}

    void run(PaymentOrderCheckResult& r) {
        for (const PaymentOrderRule& rule : FullCheckRules()) {
            if (judge(rule)) continue;
            failed_ = true;
            if (rule.bit) {
                r.bits |= bitValue(*rule.bit);
            } else if (rule.field != nullptr && std::string_view(rule.field) == dokf::POLE104) {
                r.budgetCodeFailed = true;
            }
        }
    }
    bool failed() const { return failed_; }

  private:
    bool judge(const PaymentOrderRule& rule) {
        PaymentOrder trial = order_;
        try {
            const bool passed = rule.judge(trial, ctx_).passed;
            order_ = std::move(trial);
            return passed;
        } catch (const Error&) {
            return false;
        }
    }

    RuleContext ctx_;
    PaymentOrder& order_;
    bool failed_ = false;
};

// Writes the corrected order, its bits and, unless the state is one the check leaves alone, the
// new state with what goes with it (a passed document takes the day's next number with this
// write), in one post. When that write fails, the state is written on its own, so that a failed
// document never stays marked for sending. The result tells what reached the row: a row that
// another program holds keeps what it had, and must not be reported as checked.
void writeOutcome(const PaymentOrderTables& t, const PaymentOrder& order, bool failed,
                  PaymentOrderCheckResult& r) {
    data::Dataset& doc = t.dok;
    const bool setsState = FullCheckSetsState(order.state);
    const DocStatus newState = failed ? DocStatus::Bad : DocStatus::Formed;
    try {
        // The row is locked before a number is taken.
        if (!doc.isEditing()) doc.edit();
        writePaymentOrder(order, doc);
        if (setsState) {
            r.daySequenceNumber =
                core::SetDocumentState(doc, newState, core::DaySequence::TakeNew, t.sprMain);
            r.state = statusCode(newState);
        } else {
            doc.post();
        }
        r.written = true;
        return;
    } catch (const SharingError& e) {
        r.writeError = e.what();
        r.heldByOther = true;
    } catch (const Error& e) {
        r.writeError = e.what();
    }
    if (doc.isEditing()) doc.cancel();
    if (!setsState) return;
    try {
        core::SetDocumentState(doc, newState);
        r.state = statusCode(newState);
        r.written = true;
        r.heldByOther = false;
    } catch (const SharingError& e) {
        // The row cannot be written at all: it keeps what it had.
        r.heldByOther = true;
        r.writeError = e.what();
    } catch (const Error&) {
        // As above; the first error says why.
    }
}

}  // namespace

PaymentOrderTables PaymentOrderTables::of(core::TDM& dm) {
    return {dm.DDok, dm.DSprMain, dm.DBank, dm.DSprStat, dm.DSprOsnov, dm.DSprTip};
}

std::vector<std::string> PaymentOrderCheckResult::failedFields() const {
    std::vector<std::string> r;
    for (const CheckedField& f : FailedFields(bits)) r.emplace_back(f.field);
    if (budgetCodeFailed) r.emplace_back(dokf::POLE104);
    return r;
}

PaymentOrderCheckResult CheckPaymentOrder(const PaymentOrderTables& tables,
                                          const PaymentOrderCheckSettings& settings) {
    const OpenIfPossible sprMainOpen(tables.sprMain);
    const OpenIfPossible bankOpen(tables.bank);
    tables.dok.checkBrowseMode();
    PaymentOrder order = readPaymentOrder(tables.dok);
    const RuleInputs in{
        tables.sprMain,      tables.bank,       tables.sprStat,       tables.sprOsnov,
        tables.sprTip,       settings.workDate, settings.showSrokPlt, sprMainOpen.available(),
        bankOpen.available()};
    PaymentOrderCheckResult r;
    Checker checker(in, order);
    checker.run(r);
    order.checkBits = r.bits;
    writeOutcome(tables, order, checker.failed(), r);
    r.passed = !checker.failed();
    return r;
}

}  // namespace lv::rubdocs
