#pragma once
// Printing of the partner and bank directories. Every print command of the two directory
// windows goes through printDirectory, the one place that hands a print to the report layer.
//
// What is printed: the whole table when the setting asks for it (KliDAll, default 1; BankAll,
// default 0; any value other than 0 counts), otherwise exactly the row the window stands on.

#include <filesystem>
#include <string>

#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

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

// Prints; until the report layer is in place it says that printing is not yet available.
void printDirectory(QWidget* parent, Prompt& prompt, const DirectoryPrintRequest& request);

}  // namespace lv::rubdocs
