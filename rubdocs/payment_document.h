#pragma once
// A ruble payment order is one row of DOK (to the bank), ADOK (its archive), BANKDOK (from the
// bank) or ABDOK (its archive). This unit holds what the fields of such a row mean: the state
// SOOB1 and how it is shown, the sending mark POMETKA, the day's sequence number NPPFOR, the
// failed-check bits kept in NPPWH, the payer requisites that follow the client, the controller's
// signature, and the way long texts are cut into the row's fixed-width pieces.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"

namespace lv::rubdocs {

// ---- the state SOOB1

enum class DocStatus : char {
    Imported = '0',        // from a DBF table or a 1C file
    Formed = '1',          // saved or checked, may be marked and sent
    Sent = '2',            // left with an exchange session
    Processed = '3',       // confirmed by the bank
    Refused = '4',         // refused by the bank (KODOTK holds the reason)
    FromArchive = '5',     // taken back from an archive or the own-documents book
    Bad = '6',             // failed the full check, or a fresh copy
    PlannedCleanup = '7',  // registers only
};
// The one-character value written to SOOB1.
std::string statusCode(DocStatus s);
// The field's text is exactly that state's code.
bool isStatus(std::string_view soob1, DocStatus s);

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

// ---- the sending mark POMETKA

inline constexpr const char* kMarkOn = "1";
inline constexpr const char* kMarkOff = " ";
bool IsMarked(std::string_view pometka);

// ---- numbers

inline constexpr int kMaxDocNumber = 999999;
// The number a new document proposes after SPRMAIN.NPP: one more, 1 after 999999.
int NextDocumentNumber(int lastNumber);
// Read from the SPRMAIN row (opened for the call when closed).
int ProposeDocumentNumber(data::Dataset& sprMain);

inline constexpr int kMaxDaySequence = 120;
// The day's next sequence number after SPRMAIN.NDOK: one more, 1 again after 120.
int NextDaySequenceNumber(int lastGiven);
// Writes the row being edited or inserted in `doc` with the day's next sequence number in
// NPPFOR and returns the number. The number is taken (SPRMAIN.NDOK written) together with the
// row: when the row cannot be written, NDOK is given back and the error raised.
//
// Order: NDOK is posted first, the row second. A crash between the two loses the number (NDOK
// advanced, no row carries it); the other order could leave a row with the number while NDOK
// still stands before it, and the next document would get the same NPPFOR. For the same reason
// the number is given back only when the row is known not to carry it: a row re-read without
// it, or an insert that added no record, and only while NDOK still holds it (another program
// may have taken the next one meanwhile). Otherwise the number stays taken and is lost.
int PostWithDaySequenceNumber(data::Dataset& doc, data::Dataset& sprMain);
// A sequence number counts as assigned when NPPFOR is neither empty nor 0.
bool HasDaySequenceNumber(const data::Dataset& doc);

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

// ---- payer requisites

// The payer fields of a row and, for each, the SPRMAIN field it comes from.
inline constexpr std::array<const char*, 10> kPayerFields{"INNPL",  "PLAT1",   "PLAT2", "NSCHPL",
                                                          "BANKPL", "BANKPL1", "MFOPL", "KSRPL",
                                                          "GORPL",  "REGIONPL"};
// True when any payer field of the row differs from the client's requisites (PLAT1 and PLAT2
// against characters 1-35 and 36-160 of SPRMAIN.PLAT1).
bool PayerDiffersFromClient(const data::Dataset& doc, const data::Dataset& sprMain);
// Writes the client's requisites into the payer fields of the row, which is being edited.
void CopyPayerFromClient(data::Dataset& doc, const data::Dataset& sprMain);

// ---- the controller's signature (two-signature mode, TypeKey = 1)

// KLUCH2 not empty and IDKLUCH2 not 0.
bool IsSignedByController(const data::Dataset& doc);
// With TypeKey 1 a row with a signature (KLUCH2 not empty, IDKLUCH2 above 0) is only viewed.
bool OpensOnlyForViewing(int typeKey, const data::Dataset& doc);
// The to-bank list's column "ЭЦП контролера": "Подписан № " + IDKLUCH2, or "Не подписан".
std::string ControllerSignatureText(const data::Dataset& doc);
// Every save in the editor asks for the controller's signature again: KLUCH2 "0", IDKLUCH2 0.
void ClearControllerSignature(data::Dataset& doc);

// ---- fixed-width pieces of long texts

inline constexpr std::size_t kNameFirstPiece = 35;    // PLAT1, POL1
inline constexpr std::size_t kNameSecondPiece = 125;  // PLAT2, POL2
inline constexpr std::size_t kBankNamePiece = 35;     // BANKPL/BANKPL1, BANKPOL/BANKPOL1
inline constexpr std::size_t kPurposePiece = 63;      // INFO1, INFO2, INFO3

// Characters 1-35 and 36-160 of a name.
std::array<std::string, 2> SplitName(std::string_view name);
// Characters 1-35 and 36-70 of a bank's name.
std::array<std::string, 2> SplitBankName(std::string_view name);
// Characters 1-63, 64-126 and 127-189 of a purpose.
std::array<std::string, 3> SplitPurpose(std::string_view purpose);
// The pieces joined back (a piece followed by others keeps its full width, so a blank at a cut
// survives; trailing blanks of the whole removed).
std::string JoinName(const data::Dataset& row, std::string_view first, std::string_view second);
std::string JoinPurpose(const data::Dataset& row);

// ---- budget fields of a tax payment

// POLE101 blank: POLE104 to POLE110 emptied; otherwise a blank POLE105 to POLE110 becomes "0".
// The row is being edited.
void NormalizeBudgetFields(data::Dataset& doc);

}  // namespace lv::rubdocs
