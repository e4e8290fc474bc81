#pragma once
// The rules of the currency payment order editor that need no window: what leaving the number,
// the date, the amount and the debited account says, the Enter chain of the inputs by the
// client's type, and the save, which judges what was typed once more and writes the row.
//
// The save runs every field's check again: a window closed by Save straight after a change never
// passed the field's own exit, so a number, date, amount or account it would refuse could
// otherwise reach the table. A row that cannot be written is reported and ends the editor with a
// result the list tells apart from a save (it then cancels the row): the document is never
// counted as saved when the table did not take it. A saved edit clears the controller's
// signature, which covered the document as it was before.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/document_amount.h"
#include "platform/base/money.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::currency {

// The client type of a credit institution (SPRMAIN.TYPECL): it types its customers' payer block.
inline constexpr int kCreditInstitutionType = 3;
// SPRMAIN.TYPECL (0 when SPRMAIN is empty or cannot be read); the table is opened for the call
// when closed.
int CurPlatClientType(data::Dataset& sprMain);

// ---- the number

// The number input takes five digits; it is judged as every editor's (core::JudgeTypedNumber).
inline constexpr long long kCurNumberMax = 99999;

// ---- the date

// The date input's text "dd.mm.yyyy" is a valid date.
bool CurPlatDateGood(std::string_view text);

// ---- the amount

inline constexpr const char* kCurAmountCaption = "Ввод суммы документа";
inline constexpr const char* kCurAmountZero = core::kAmountZeroText;
inline constexpr const char* kCurAmountNegative = core::kAmountNegativeText;

using CurAmountVerdict = core::AmountVerdict;
using CurAmountCheck = core::TypedAmount;
// The amount input's text, judged as every document editor judges it (core::JudgeTypedAmount):
// empty, unreadable or 0 is Zero, more than the amount column holds TooLarge.
CurAmountCheck JudgeCurPlatAmount(std::string_view text);
// What the amount in words shows after a good amount: CurrencyInWord and the currency's Latin
// code, "Двадцать один  50/100 USD".
std::string CurPlatAmountWords(Money amount, std::string_view curLat);
// The Latin code the amount in words ends with: the client's currency (CURMAIN.CURLAT of its one
// row, the table opened for the call when closed), else the document's own CURLAT when CURMAIN
// has no row, no code or cannot be read. CURMAIN's cursor is left where it stood: the settings
// window may be showing or editing that row.
std::string CurPlatWordsCurrency(data::Dataset& curMain, const data::Dataset& curDoc);

// ---- the debited account (credit institution only)

inline constexpr const char* kCurAccountBadKey = "Недопустимый контрольный разряд!";
inline constexpr const char* kCurAccountOtherCurrency = "Не совпадают коды валют в счетах!";
// The message that refuses CLACC, nullopt when it is right: its control key with the BIC
// CODEBIC (an account or BIC that is not all digits of the right length counts as a wrong key),
// then its currency code (characters 6 to 8) against that of the client's own account NSCHPL.
std::optional<std::string> JudgeCurPlatClientAccount(std::string_view clacc,
                                                     std::string_view codeBic,
                                                     std::string_view nschpl);

// ---- the Enter chain

// The inputs Enter walks, by name: number, date, amount, the payer block for a credit
// institution only, the intermediary, the beneficiary's bank, the beneficiary, the details and
// the charges.
std::vector<std::string> CurPlatEnterChain(bool creditInstitution);
// The seven payer inputs a credit institution types.
const std::vector<std::string>& CurPlatPayerInputs();

// ---- save

// What the inputs that are not bound to the row hold.
struct CurPlatTyped {
    std::string number;  // edNumber
    std::string date;    // meData, "dd.mm.yyyy"
    std::string amount;  // dbeSumma
    int charges = 0;     // GrCharges' item
    bool creditInstitution = false;
};

enum class CurPlatSaveResult {
    Saved,        // written with state "1"
    Cancelled,    // sent or processed: nothing saved, the edits cancelled
    Refused,      // a check failed: the editor stays open on `focus`
    WriteFailed,  // the row could not be written: reported with its reason; the row stays in its
                  // edit and the editor open with what was typed
};

struct CurPlatSaveOutcome {
    CurPlatSaveResult result = CurPlatSaveResult::Refused;
    std::string focus;          // the input of a failed check
    bool numberDialog = false;  // the number ends in "000": the window shows the number dialog
    long long number = 0;       // the refused number, for the dialog
    int daySequenceNumber = 0;  // NPPFOR taken by this save, 0 when the row kept its own
};

inline constexpr const char* kCurDocWriteError = "Ошибка при записи данных CurDoc.dbf";

// Saves the current row of `curDoc` (being edited or inserted) with what the window typed.
// Messages and beeps go through `prompt`.
CurPlatSaveOutcome SaveCurPlat(data::Dataset& curDoc, data::Dataset& sprMain,
                               const CurPlatTyped& typed, Prompt& prompt);

}  // namespace lv::currency
