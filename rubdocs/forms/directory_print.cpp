/*
 * Builds what a print of the partner or bank directory asks for, from a setting in the main ini
 * file and the row the dataset stands on, and hands the print itself to core::sayNotBuilt through
 * the prompt.
 */
#include "rubdocs/forms/directory_print.h"

#include "core/not_built.h"
#include "platform/base/ini.h"

namespace lv::rubdocs {

DirectoryPrintRequest directoryPrintRequest(DirectoryReport report, const data::Dataset& ds,
                                            const std::filesystem::path& mainIni) {
    // Starts as a whole-table print with no row; the branches below fill in the template, title
    // and order, or narrow the request to one row.
    DirectoryPrintRequest r{report, {}, {}, true, {}, data::kNoBookmark};
    int all = 0;
    // An ini file that cannot be read gives the same defaults as a missing key, so partners print
    // whole and banks print one row.
    try {
        const IniFile ini(mainIni);
        all = report == DirectoryReport::Partners ? ini.readInteger("Config", "KliDAll", 1)
                                                  : ini.readInteger("Config", "BankAll", 0);
    } catch (const std::exception&) {
        all = report == DirectoryReport::Partners ? 1 : 0;
    }
    if (report == DirectoryReport::Partners) {
        r.templateName = "Справочник партнеров.frf";
        r.title = "Справочник партнеров";
    } else {
        r.templateName = "Справочник банков.frf";
        r.title = "Справочник банков";
        r.order = "MFOPL";
    }
    // Any value other than 0 asks for the whole table: KliDAll=2 prints it whole, BankAll=0 prints
    // one row.
    r.wholeTable = all != 0;
    if (!r.wholeTable) {
        // A single row has no order, so the bank order MFOPL is dropped here.
        r.order.clear();
        // The row the window stands on, not a neighbour of it.
        r.row = ds.isOpen() && !ds.isEmpty() ? ds.bookmark() : data::kNoBookmark;
    }
    return r;
}

void printDirectory(QWidget* /*parent*/, Prompt& prompt, const DirectoryPrintRequest& /*request*/) {
    core::sayNotBuilt(prompt);
}

}  // namespace lv::rubdocs
