#pragma once
// New, edit, copy and print of the typed currency-control documents of the register CURFILES.
//
// A document is one data packet, kept whole in its row's FILECONTEXT. An operation hands the
// packet to the kind's dialog through a working file: the packet (the kind's template for a new
// document, the row's FILECONTEXT otherwise) is written to the file, a packet dataset is opened
// on it and put into insert or edit state, filled, and shown in the dialog; on OK the dataset is
// posted (which writes the file) and closed, and the file's bytes become the row's FILECONTEXT.
//
// Invariants, on every path (OK, cancel, a refusal, an exception):
//   - the working file lives in a private folder (mode 0700) under an unpredictable name
//     (mkstemp), and is gone when the operation returns;
//   - a new or copied row exists only once its dialog ended with OK; the number drawn from
//     CurFilesNo stays used either way;
//   - an edited row changes only on OK;
//   - SPRMAIN and CURMAIN are closed again when the operation opened them.
// Printing reads the packet in memory and writes no file at all.
//
// The dialogs are reached through CurDocDialog, made for a kind by the factory the window is
// given; the deal passports' detail packets (bin.hex blobs) move between the packet and the
// dialog's detail datasets through one call, transferDetail, that the packet layer provides.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "currency/control/cur_doc_kinds.h"
#include "currency/control/cur_prefill.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::currency {

enum class CurDocMode { New, Edit, Copy };

// What the dialog is told besides its packet.
struct CurDialogSetup {
    CurDocMode mode = CurDocMode::New;
    // The tab page to make visible and active (the applications and the orders), else "".
    std::string tabPage;
    CurDialogDetails details;
};

// The dialog of one kind, as the operations use it.
class CurDocDialog {
  public:
    virtual ~CurDocDialog() = default;
    // Shows the dialog modally on the packet, which stands on the document's row in insert
    // (new) or edit state with its nested detail table open. True when the dialog closed with
    // OK after its own checks; the packet is still in insert or edit state then, and the
    // operation posts it.
    virtual bool exec(data::Dataset& packet, const CurDocKind& kind,
                      const CurDialogSetup& setup) = 0;
    // The detail dataset of that name (dContragent, dContract, ...), null when there is none.
    virtual data::Dataset* detailDataset(std::string_view /*name*/) { return nullptr; }
    // Called once the document the dialog accepted is stored in the register, for what may
    // happen only then (a new partner of a saved order); never after a cancel or a failed store.
    virtual void stored() {}
};

// Moves a detail packet between a blob field of the document packet and a detail dataset.
// toDataSet: the blob's XML text becomes the detail dataset's data (not bound to any file) and
// the dataset is opened. Otherwise: the detail dataset is posted when it is being edited, its
// whole packet stored as XML text in the blob field, and it is closed.
using CurDetailTransfer = std::function<void(data::Dataset& detail, data::Dataset& packet,
                                             std::string_view blobField, bool toDataSet)>;

// A print of one document: the report template, the packet (one row) and its tables by the
// names the dialogs give them (the nested rows of the certificates as dOper, dDoc or dPlat; the
// deal passports' detail packets as dContragent, dContract, ...), all valid during the call.
struct CurPrintJob {
    std::filesystem::path reportTemplate;
    const CurDocKind* kind = nullptr;
    data::Dataset* packet = nullptr;
    std::map<std::string, data::Dataset*> details;
};

struct CurOperationsEnv {
    data::Dataset& curFiles;  // dCurFiles, open
    data::Dataset& sprMain;
    data::Dataset& curMain;
    Prompt& prompt;
    std::filesystem::path mainIni;     // CurFilesNo and the bank's requisites
    std::filesystem::path programDir;  // the print templates
    Date workDate;

    // The folder of the working files; the process's private temporary folder when empty.
    std::filesystem::path workDir = {};
    // The computer's date, for DATFOR.
    std::function<Date()> today = [] { return Date::today(); };
    // The type chooser: nullopt when cancelled; an index outside the table when it was closed
    // with OK and no item chosen.
    std::function<std::optional<int>()> chooseKind = {};
    // The kind's dialog; null when there is none (the maker has said why).
    std::function<std::unique_ptr<CurDocDialog>(const CurDocKind&)> makeDialog = {};
    // The bytes of a packet template by name; the program's own templates when unset.
    std::function<std::string(std::string_view name)> templateText = {};
    CurDetailTransfer transferDetail = {};
    // Shows the report (the preview).
    std::function<void(const CurPrintJob&)> showReport = {};
};

// Each shows what stopped it (an exception's text, caption "Ошибка") and returns whether the
// register changed (printing: whether a report was shown).
bool NewCurDoc(CurOperationsEnv& env);
// Only for a row in state "1" of a typed kind; other rows: nothing happens.
bool EditCurDoc(CurOperationsEnv& env);
// For a row of a typed kind in any state; attached files: nothing happens.
bool CopyCurDoc(CurOperationsEnv& env);
// For a row of a typed kind in any state. A missing report template stops with
// "Не найден отчет <name>" (caption "Ошибка") and shows nothing.
bool PrintCurDoc(CurOperationsEnv& env);

inline constexpr const char* kCurReportNotFound = "Не найден отчет ";

}  // namespace lv::currency
