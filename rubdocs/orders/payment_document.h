#pragma once
// A ruble payment order is one row of DOK (to the bank), ADOK (its archive), BANKDOK (from the
// bank) or ABDOK (its archive); rubdocs/orders/payment_order.h reads and writes it as a value. This
// unit holds what the processing fields of such a row mean to the documents' windows: how the
// state SOOB1 is shown and what it allows, the document numbers, and the failed-check bits kept
// in NPPWH. The state itself, with the mark POMETKA and the day's sequence number NPPFOR that go
// with it, is core/documents/document_state.h.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/document_state.h"
#include "platform/data/dataset.h"

namespace lv::rubdocs {

// ---- the state SOOB1

using core::DocStatus;
using core::isStatus;
using core::statusCode;

// The state's text in the lists: "Импортирован", "Сформирован", "Отправлен", "Проведён",
// "Отказ", "Из архива", "Плохой", "Плановая очистка"; any other value "Импортирован", an empty
// field nothing.
std::string DocStatusText(std::string_view soob1);

enum class StatusColour { Default, Blue, Grey, Green, Red };
// The font colour of the state column, judged by the state's list text.
StatusColour DocStatusColour(std::string_view soob1);

// The line at the bottom of the payment-order editor.
struct EditorStatusLine {
    std::string text;
    bool red = false;  // red, else the highlight colour
};
// For a refusal, `refusalLine` is RefusalLine's text.
EditorStatusLine EditorStatusLineOf(std::string_view soob1, const std::string& refusalLine = {});

// " Отказ (" + code + "): " followed by Reason1 to Reason4 of the OTKAZ row with that code (found
// from the first row, case ignored; stopping at the first empty reason; the reasons joined by a
// blank), or "Неизвестный тип отказа" when no row has the code; a line longer than 56 characters
// is cut to 53 followed by "...". The OTKAZ dataset is opened when closed and closed again.
std::string RefusalLine(std::string_view kodOtk, data::Dataset& otkaz);

// ---- what each state allows

// The editor saves documents in any state but "0", "2" and "3" (a new row has none yet).
bool CanSaveInEditor(std::string_view soob1);
// The list deletes documents in any state but "2" and "3".
bool CanDelete(std::string_view soob1);
// Only a formed document ("1") can be marked for sending in the to-bank list.
bool CanMark(std::string_view soob1);
// The full check leaves the state of "2", "3", "4" and "5" alone (and gives them no number).
bool FullCheckSetsState(std::string_view soob1);
// The payer requisites of documents in any state but "2" and "3" follow the client.
bool PayerFollowsClient(std::string_view soob1);

// ---- numbers

inline constexpr int kMaxDocNumber = 999999;
// The number a new document proposes after SPRMAIN.NPP: one more, 1 after 999999.
int NextDocumentNumber(int lastNumber);
// Read from the SPRMAIN row (opened for the call when closed).
int ProposeDocumentNumber(data::Dataset& sprMain);

// ---- failed-check bits (NPPWH)

enum class CheckBit : std::uint32_t {
    Number = 1u << 0,
    Amount = 1u << 1,
    PayeeInn = 1u << 2,
    PayeeName = 1u << 3,
    PayeeAccount = 1u << 4,
    PayeeBank = 1u << 5,
    Purpose = 1u << 6,
    Date = 1u << 7,
    PaymentKind = 1u << 8,
    Priority = 1u << 9,
    Term = 1u << 10,
    PayerStatus = 1u << 12,   // field 101
    Okato = 1u << 13,         // field 105
    PaymentBasis = 1u << 14,  // field 106
    TaxPeriod = 1u << 15,     // field 107
    TaxDocDate = 1u << 17,    // field 109
    PaymentType = 1u << 18,   // field 110
};
constexpr std::uint32_t bitValue(CheckBit b) {
    return static_cast<std::uint32_t>(b);
}

// What a failed check names, so that a form can paint and focus it.
struct CheckedField {
    CheckBit bit;
    const char* field;    // the row's field ("NSCHPOL")
    const char* control;  // the editor's control ("dbeSchetPol")
};
// Every bit, in bit order.
const std::vector<CheckedField>& checkedFields();
// The fields of the bits set, in bit order (bits never used are ignored).
std::vector<CheckedField> FailedFields(std::uint32_t bits);

// A copy made in the list starts with these bits: the amount, and the number when it had to be
// reset to 1.
constexpr std::uint32_t CopyCheckBits(bool numberReset) {
    return bitValue(CheckBit::Amount) | (numberReset ? bitValue(CheckBit::Number) : 0u);
}

}  // namespace lv::rubdocs
