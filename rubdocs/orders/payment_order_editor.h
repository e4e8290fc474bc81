#pragma once
// The rules of the payment order editor that need no window: the shorthand payee account, the
// VAT line, how field 107 follows the payer status, the payment kind's code, and the save, which
// runs the editor's rules (payment_order_rules.h) on the order typed and writes the row.
//
// The save judges the whole order before it writes anything: a refused save leaves the row as
// the editor found it, and a write that fails is reported and ends the editor with a result the
// list tells apart from a save (it then cancels the row).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/data_module.h"
#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs {

// ---- payee account

// The account as typed, blanks removed. A point marks shorthand: the points are removed and, at
// the last one, zeros are put in so that the account has 20 characters ("12345.678" gives
// "12345" + twelve zeros + "678"). A comma counts as a point.
std::string ExpandPayeeAccount(std::string_view typed);

// ---- VAT line (INFO4)

struct VatSettings {
    bool taxPayment = false;         // field 101 is filled
    bool ndsForTaxPayments = false;  // LVMain.ini NDSNalog = 1
    bool ticked = false;             // "Рассчитать НДС"
    int rate = 18;                   // percent
};
// Emptied for a tax payment (unless NDSNalog); ticked, with a rate and an amount above zero:
// "НДС 152.54 р." (VAT in the amount, amount × rate / (100 + rate), two decimals, a point
// whatever the locale); otherwise "НДС не предусмотрен.".
std::string VatLine(const VatSettings& s, std::optional<Money> amount);

// The purpose's hint: the purpose, and on a new line the VAT line when it is shown, cut to 210
// characters and broken into lines of 70.
std::string PurposeHint(std::string_view purpose, std::string_view vatLine, bool vatShown);

// ---- field 107 and the payer status

enum class TaxPeriodKind { None, Tax, Customs };
// "06", "16", "17", "18", "19": customs; any other non-empty status: tax; empty: none.
TaxPeriodKind TaxPeriodKindOf(std::string_view payerStatus);

inline constexpr const char* kTaxPeriodMask = "!>AA.##.####;1; ";
inline constexpr const char* kCustomsCodeMask = "!>##########;1; ";

// What the editor does when the payer status changes (SetTaxPeriodMask).
struct TaxPeriodMaskChange {
    bool clearPeriod = false;  // the kind changed: ME107 emptied
    const char* mask = kTaxPeriodMask;
    bool clearVat = false;     // a tax payment without NDSNalog: the VAT line emptied
    bool clearBudget = false;  // no status: 104 to 110 emptied
};
TaxPeriodMaskChange SetTaxPeriodMask(std::string_view oldStatus, std::string_view newStatus,
                                     bool ndsForTaxPayments);

// ---- payment kind and priority

// The drop-down's items; KODPL is "00" + the 1-based position.
inline constexpr const char* kPaymentKinds[] = {"Почта", "Телеграф", "Электронно", ""};
std::string PaymentKindCode(int position);
// The 1-based position of a KODPL, 0 when none.
int PaymentKindPosition(std::string_view code);

// ---- the window's caption

enum class EditorMode { New, Edit, View };
// "Платежное поручение (новый документ)", "... (редактирование)", "... (просмотр)".
std::string EditorCaption(EditorMode mode);

// ---- save

struct EditorTables {
    data::Dataset& dok;  // stands on the row being edited or inserted
    data::Dataset& sprMain;
    data::Dataset& bank;
    data::Dataset& sprStat;
    data::Dataset& sprOsnov;
    data::Dataset& sprTip;
    data::Dataset& sprKlid;
    std::filesystem::path dokPath;  // for the duplicate test

    static EditorTables of(core::TDM& dm);
};

struct EditorSettings {
    Date workDate;
    bool showSrokPlt = false;
};

enum class EditorSaveResult {
    Saved,        // written with state "1"
    Cancelled,    // a state the editor cannot save ("0", "2", "3"): edits cancelled
    Refused,      // a check failed: the editor stays open on `focus`
    WriteFailed,  // the row could not be written: reported with its reason; the row stays in its
                  // edit and the editor open with what was typed
};

struct EditorSaveOutcome {
    EditorSaveResult result = EditorSaveResult::Refused;
    std::string focus;          // the control of a failed check
    bool paintRed = false;      // the account's control key: painted red, no message
    int daySequenceNumber = 0;  // NPPFOR taken by this save, 0 when none
};

// Saves `order` (what the editor holds) into the current row of tables.dok. The state checked
// is the row's. Messages, warnings and beeps go through `prompt`.
EditorSaveOutcome SavePaymentOrder(const EditorTables& tables, const EditorSettings& settings,
                                   PaymentOrder order, Prompt& prompt);

}  // namespace lv::rubdocs
