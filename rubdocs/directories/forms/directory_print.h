#pragma once
// Printing of the partner and bank directories. Every print command of the two directory
// windows goes through printDirectory, the one place that hands a print to the report layer.
//
// What is printed: the whole table when the setting asks for it (KliDAll, default 1; BankAll,
// default 0; any value other than 0 counts), otherwise exactly the row the window stands on.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/report/report.h"

class QWidget;

namespace lv::rubdocs {

enum class DirectoryReport { Partners, Banks };

struct DirectoryPrintRequest {
    DirectoryReport report;
    std::string templateName;  // "Справочник партнеров.frf", "Справочник банков.frf"
    std::string title;  // "Справочник партнеров", "Справочник банков"
    bool wholeTable = true;
    std::string order;  // the order of a whole print: natural (""), banks by BIC ("MFOPL")
    data::Bookmark row = data::kNoBookmark;  // the one row printed otherwise
};

// What a print of the directory asks for, the dataset standing on its current row.
DirectoryPrintRequest directoryPrintRequest(DirectoryReport report, const data::Dataset& ds,
                                            const std::filesystem::path& mainIni);

// What a directory window needs to print: the settings file (KliDAll, BankAll), the folder the
// templates lie in (beside the program) and the program's report functions (BANKNAME).
struct DirectoryPrinting {
    std::filesystem::path mainIni;
    std::filesystem::path programDir;
    const report::FunctionTable* functions = nullptr;
};

// Loads the template the request names and hands the report, its dataset set up, to `out`. For
// the whole table the dataset stands in the print order meanwhile (its controls frozen) and
// comes back to its order and row afterwards, also on failure. A missing template raises
// report::ReportNotFound "Не найден отчет <file name>".
void withDirectoryReport(data::Dataset& ds, const DirectoryPrintRequest& request,
                         const DirectoryPrinting& printing,
                         const std::function<void(report::Report&)>& out);

// The print command of a directory window: the report of `which` in the preview window. Any
// failure (a missing or damaged template among them) is shown in an error box.
void printDirectory(QWidget* parent, Prompt& prompt, DirectoryReport which, data::Dataset& ds,
                    const DirectoryPrinting& printing);

}  // namespace lv::rubdocs
