#pragma once
// The operations of the ruble document lists that need no window: the check of one or of all
// documents to the bank with the line each leaves in the outside accounting program's import
// result table, the copy of a document, the templates of the printed order and of the list
// reports, the archive's opening over its period, and telling whether another program changed a
// table since the list read it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/archive_period.h"
#include "core/settings/directory_layout.h"
#include "platform/base/date.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/lists/document_list.h"
#include "rubdocs/orders/payment_order_check.h"

namespace lv::rubdocs {

// ---- the import result line (ImportOut)

// "Импортирован" for "0", "Сформирован" for "1", "Плохой" for "6"; nullopt for a state that
// leaves no line.
std::optional<std::string> ImportResultStateText(std::string_view soob1);

// The values of the line for the current DOK row, in the order the outside program's table
// holds its fields: Npp, DatFor, SumDok, NSchPl, NSchPol, MfoPl, MfoPol, Plat1, Plat2, INNPl,
// BankPl, BankPl1, KSRPl, GorPl, RegionPl, Pol1, Pol2, INNPol, BankPol, BankPol1, KSRPol,
// GorPol, RegionPol, Info1..Info4, KodPl, KodDok, OchPl, SrokPl, the state text and, with
// `withStateCode`, the state's character. Empty when the state leaves no line.
std::vector<data::Value> ImportResultValues(const data::Dataset& dok, bool withStateCode);

// Appends the line to `importOut` (opened for the call when closed): the values go into its
// fields by position, as the outside program reads them. False when the state leaves no line
// or the line could not be written (the table is the other program's: its errors are not the
// user's to handle, and the check goes on).
bool AppendImportResult(data::Dataset& importOut, const data::Dataset& dok, bool withStateCode);

// Checks the current DOK row (CheckPaymentOrder) and, when `importOut` is given and the row
// was written, appends its line.
PaymentOrderCheckResult CheckOneDocument(const PaymentOrderTables& tables,
                                         const PaymentOrderCheckSettings& settings,
                                         data::Dataset* importOut);

// A row whose check could not be written: it keeps what it had.
struct UnwrittenCheck {
    std::string number;  // NPP as the row holds it
    bool heldByOther = false;
    std::string error;
};

struct CheckAllSummary {
    std::int64_t checked = 0;               // rows that hold their check's outcome
    std::int64_t passed = 0;                // of those, the ones that passed
    std::int64_t lines = 0;                 // import result lines written
    std::vector<UnwrittenCheck> unwritten;  // rows checked but not written, in the list's order
};
// Checks every row of DOK in its order, each followed by its line with the state's character
// when `importOut` is given; comes back to the row it stood on. A row that cannot be written
// (another program holds it) is not counted as checked and leaves no line: its state is not the
// check's.
CheckAllSummary CheckAllDocuments(const PaymentOrderTables& tables,
                                  const PaymentOrderCheckSettings& settings,
                                  data::Dataset* importOut);

// What the list shows when a check could not be written; empty when every row was. One
// document: "Результат проверки документа № 12 не записан: ...". Several: their numbers.
std::string UnwrittenCheckText(const std::vector<UnwrittenCheck>& rows);
// The same for the current row after CheckOneDocument; empty when `r` was written.
std::string UnwrittenCheckText(const data::Dataset& dok, const PaymentOrderCheckResult& r);
inline constexpr const char* kUnwrittenCheckCaption = "Проверка документов";

// The import result record of a document (found by NPP, DATFOR, SUMDOK and NSCHPOL from the
// first record) gets RezObr `text`: "Удален", "Принудительно перенесен в архив". False when
// there is none or it could not be written.
bool MarkImportResult(data::Dataset& importOut, const data::Dataset& dok, std::string_view text);

// ---- copy (Ctrl+F4)

// Appends to `dok` a copy of its current row as a new document and posts it: the payee, the
// purpose, the priority and the budget fields of a tax payment from the source; the payer from
// SPRMAIN (its KPP when the source had one); a number after SPRMAIN.NPP with NPPWH 2, or 1 with
// NPPWH 3 after 999998; date and term the working date; payment kind "003"; no amount, no VAT
// line, no day's number; state "6", so that the editor's save checks it before it can be sent.
// The dataset stands on the copy. SPRMAIN.NPP itself is advanced by the editor's save.
void AppendCopy(data::Dataset& dok, data::Dataset& sprMain, Date workDate);

// ---- printing

// The payment order's template: the bank's print form named by the workspace settings'
// [Config] Plategka in Doc/ (a plain file name only), else the one beside the program.
std::filesystem::path PaymentOrderTemplate(const core::DirectoryLayout& layout);

inline constexpr const char* kPaymentOrderTitle = "Платежное поручение";
inline constexpr const char* kPrintTermVariable = "Печатать срок платежа";
inline constexpr const char* kListReportTitle = "Список документов";

// The F11 report of a list.
struct ListReportPlan {
    std::filesystem::path templatePath;
    bool onlyMarked = false;  // the list shows its marked rows in NPP order meanwhile
    std::string error;        // not empty: nothing to print, show this ("Ошибка")
};
// The archive prints the whole (filtered) archive with "Список документов из архива.frf"; the
// other lists print their marked documents with "Список документов.frf", refused when none is
// marked.
ListReportPlan PlanListReport(DocListMode mode, const std::filesystem::path& programDir,
                              data::Dataset& list);
inline constexpr const char* kNothingMarkedText =
    "Невозможно сформировать отчет.\nНи один документ не помечен !!!";

// Whether the archive list offers its report: only when its template is there.
bool ArchiveReportAvailable(const std::filesystem::path& programDir);

// ---- the archive's opening

// Opens the archive table over the chosen period: with `takeMarksOff` the rows of the period
// lose their marks (in the archive of documents to the bank a mark selects rows to take back,
// and one left from an earlier showing must not), the period's filter is set, the order is NPP.
// Returns how many rows the period holds. The period's rows are found by one pass over the file
// in its own order (a filtered scan), and the grid then reads only the rows it shows.
std::int64_t OpenArchiveList(xbase::DbfTable& archive, const core::ArchivePeriodFilter& period,
                             bool takeMarksOff = true);

// ---- changes by another program

// What a list remembers of its table's file to tell later whether another program wrote it.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& file);

// Re-reads `table` when its file changed since `stamp` (which is then renewed), keeping the
// current row; true when it did.
bool RefreshWhenChanged(xbase::DbfTable& table, FileStamp& stamp);

}  // namespace lv::rubdocs
