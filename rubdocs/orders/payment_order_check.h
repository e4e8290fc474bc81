#pragma once
// The full check of a document to the bank: it reads the current row of DOK as a payment order,
// runs the rules of the full check on it (payment_order_rules.h), and writes the row once: what
// the rules repaired, the failed items in NPPWH and the row's state (with the day's sequence
// number of a passed document). It shows no messages; the list and the editor show its findings
// from the row and from the result.

#include <cstdint>
#include <string>
#include <vector>

#include "core/storage/data_module.h"
#include "platform/base/date.h"
#include "platform/data/dataset.h"
#include "rubdocs/orders/payment_document.h"

namespace lv::rubdocs {

// The tables the check reads. The document table stands on the row to check; the others are
// opened when closed (and closed again afterwards).
struct PaymentOrderTables {
    data::Dataset& dok;
    data::Dataset& sprMain;   // the client's requisites and the day's sequence counter
    data::Dataset& bank;      // bank directory
    data::Dataset& sprStat;   // payer statuses (field 101)
    data::Dataset& sprOsnov;  // payment basis (field 106)
    data::Dataset& sprTip;    // payment types (field 110)

    // The data module's datasets DDok, DSprMain, DBank, DSprStat, DSprOsnov, DSprTip.
    static PaymentOrderTables of(core::TDM& dm);
};

struct PaymentOrderCheckSettings {
    Date workDate;             // repairs an unreadable document date and the payment term
    bool showSrokPlt = false;  // the payment term counts (LVMain.ini NeedSrokPlt = 1)
};

struct PaymentOrderCheckResult {
    bool passed = false;            // the rules' verdict on the document
    std::uint32_t bits = 0;         // the failed items (NPPWH, when written)
    bool budgetCodeFailed = false;  // field 104 is neither empty nor 20 characters (no bit)
    // The row holds the verdict: the state the check gives (or, for a state it leaves alone,
    // the corrections and bits). False when the row keeps what it had: then `passed` is only
    // what the row would have become, and the list must not count it as checked.
    bool written = false;
    bool heldByOther = false;   // not written because another program holds the row
    std::string writeError;     // what kept the row from being written in full; empty when it was
    std::string state;          // the state written ("1", "6"), empty when none was
    int daySequenceNumber = 0;  // NPPFOR given to a passed document, else 0

    // The fields that failed, in bit order, and then POLE104 when it failed.
    std::vector<std::string> failedFields() const;
};

// Checks the current row of tables.dok (see the unit's comment). Each rule runs on its own: a
// failed table (lv::Error) inside one counts as that rule's failure, while a logic error leaves
// the check with the row as it was. A requisites table or bank directory that is missing or
// cannot be opened fails the rules that read it (the payer, which has no bit, and the payee's
// bank); the other rules run as usual. When the row cannot be written, its state alone is written
// (with the companions the state requires); when not even that can be written (most often
// because another program holds the row), the row keeps what it had and the result says so
// (`written` false).
PaymentOrderCheckResult CheckPaymentOrder(const PaymentOrderTables& tables,
                                          const PaymentOrderCheckSettings& settings);

}  // namespace lv::rubdocs
