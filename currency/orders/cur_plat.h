#pragma once
// The rules of the currency payment order list (TfrmCurPlat over CURDOC) that need no window: a
// new document and a copy with the fields they take from SPRMAIN and CURMAIN, the editor's setup
// for a new, edited or viewed row, the check of an imported or bad row (CheckImportDoc), the
// forced move to the archive, the printed order's template, and who may open the list at all.
// Marking, the count of the marked orders, deleting and the order box are the document lists'
// shared rules (rubdocs/lists/document_list.h, mode CurrencyToBank).

#include <filesystem>
#include <string>
#include <string_view>

#include "core/settings/directory_layout.h"
#include "currency/orders/cur_plat_edit.h"
#include "platform/base/date.h"
#include "platform/data/dataset.h"

namespace lv::core {
class TDM;
}

namespace lv::currency {

// The tables an operation of the list works on: CURDOC (open, standing on the row), and the
// client's requisites SPRMAIN and CURMAIN (opened for the call when closed).
struct CurPlatTables {
    data::Dataset& curDoc;
    data::Dataset& sprMain;
    data::Dataset& curMain;
    static CurPlatTables of(core::TDM& dm);
};

inline constexpr const char* kCurPlatNewCaption = "Валютное платежное поручение (новый документ)";
inline constexpr const char* kCurPlatEditCaption = "Валютное платежное поручение (редактирование)";
inline constexpr const char* kCurPlatViewCaption = "Валютное платежное поручение (просмотр)";

// ---- who may open the list

// The list is for a client whose currency requisites name a foreign currency: empty when CUR (as
// CURMAIN holds it) allows it, else the message that says why the list does not open.
std::string CurPlatRefusal(std::string_view cur);

// ---- new document, copy, the editor's setup

// Appends a row to CURDOC as a new document (left in insert state for the editor): the client's
// bank and currency from SPRMAIN and CURMAIN, the payer block (a credit institution, TYPECL 3,
// is the ordering institution itself and types its customer's payer fields in the editor).
// Returns the editor's setup: the number after SPRMAIN.NPP, the working date, no amount, charges
// "OUR".
CurPlatEditSetup AppendNewDocument(const CurPlatTables& t, Date workDate);

// The editor's setup for the current row (edit: `edit`, else view): the number, the charges
// (0 when unreadable), the date (none when unreadable), the amount's text cleared for 0, and
// the status line by SOOB1 with the inputs a failed check named painted red for "6".
CurPlatEditSetup RowSetup(const data::Dataset& curDoc, bool edit);

// Appends and posts a copy of the current row as a new document in state "6" with NPPWH 2 (no
// amount yet): the payer fields, CODEBIC, the ordering, intermediary, beneficiary's-bank and
// beneficiary blocks, INFO1 and CHARGES from the source; the number after SPRMAIN.NPP, the
// working date, the client's bank and currency from SPRMAIN and CURMAIN; no day's number.
// CURDOC stands on the copy.
void AppendCopy(const CurPlatTables& t, Date workDate);

// ---- the check (CheckImportDoc)

struct CurCheckResult {
    bool good = false;
    unsigned badInputs = 0;  // NPPWH: kCurPlatBadNumber, kCurPlatBadAmount, kCurPlatBadPayee
    int daySequence = 0;     // the NPPFOR the row holds after the check (0: none)
};
// Checks the current row: the number (not negative, not a multiple of 1000, readable), the
// amount (above 0), the beneficiary's name (not blank). A row not yet sent or processed gets the
// client's requisites again when they changed (a credit institution keeps the payer fields it
// typed for its customer). NPPWH takes the failed checks. Unless the row is "5", "2", "3" or
// "4", a bad row becomes "6" without day's number or mark, and a good one "1" with the day's
// number from SPRMAIN.NDOK; a row that already has its day's number keeps it.
CurCheckResult CheckImportDoc(const CurPlatTables& t);

// ---- the forced move to the archive

enum class ForceMoveRefusal { None, NotAdmin };
// Only the administrator moves an order by force, in whatever state it is: the currency orders
// have no archiving step of their own and delete refuses sent and processed ones, so this is
// the way out of the list for an order whose answer never came or that the bank has processed.
ForceMoveRefusal ForceMoveAllowed(std::string_view userName);
// The message for a refusal; empty for None.
std::string ForceMoveRefusalText(ForceMoveRefusal r);
inline constexpr const char* kForceMoveQuestion = "Перенести платежку принудительно в архив?";
inline constexpr const char* kForceMoveCaption = "Внимание: опасная операция!";

// Copies the current row of CURDOC whole into `archive` (CURDOC's own layout, open) and then
// deletes it from CURDOC; the line for the program's log. The archive row is written first, so
// that a failed delete leaves the order in both tables, never in neither.
std::string ForceMoveToArchive(data::Dataset& curDoc, data::Dataset& archive,
                               std::string_view userName);
// Appends a line to the currency documents' log (Log/CurDoc.log); a log that cannot be written
// is skipped.
void AppendCurDocLog(const std::filesystem::path& logDir, std::string_view line);
inline constexpr const char* kCurDocLogName = "CurDoc.log";

// ---- printing

inline constexpr const char* kCurPaymentOrderReport = "ВалютноеПлатежноеПоручение.frf";
// The bank's print form named by [Config] Plategka in Doc/, else the template beside the program.
std::filesystem::path CurPaymentOrderTemplate(const core::DirectoryLayout& layout);

}  // namespace lv::currency
