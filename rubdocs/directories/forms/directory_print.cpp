/*
 * Builds and runs the print of the partner and bank directories. directoryPrintRequest reads the
 * setting and fixes the template, title, order and single row; withDirectoryReport loads the
 * template, attaches the dataset for either the current row or all rows and calls the given
 * function while the dataset is held open and, for the whole table, in the print order.
 * printDirectory joins the two with a preview and turns an Error into an error box.
 */
#include "rubdocs/directories/forms/directory_print.h"

#include "core/documents/report_files.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/data/order_scope.h"

namespace lv::rubdocs {

DirectoryPrintRequest directoryPrintRequest(DirectoryReport report, const data::Dataset& ds,
                                            const std::filesystem::path& mainIni) {
    // The values follow the struct's field order: report, templateName, title, wholeTable, order,
    // row.
    DirectoryPrintRequest r{report, {}, {}, true, {}, data::kNoBookmark};
    int all = 0;
    // If reading the settings file raises Error, the catch uses the same defaults the reads use: 1
    // for partners, 0 for banks.
    try {
        const IniFile ini(mainIni);
        all = report == DirectoryReport::Partners ? ini.readInteger("Config", "KliDAll", 1)
                                                  : ini.readInteger("Config", "BankAll", 0);
    } catch (const Error&) {
        all = report == DirectoryReport::Partners ? 1 : 0;
    }
    if (report == DirectoryReport::Partners) {
        r.templateName = core::kPartnersReport;
        r.title = "Справочник партнеров";
    } else {
        r.templateName = core::kBanksReport;
        r.title = "Справочник банков";
        r.order = "MFOPL";
    }
    // For example, BankAll=2 prints the whole table, while BankAll=0 prints the current row only.
    r.wholeTable = all != 0;
    if (!r.wholeTable) {
        // A one-row print needs no order, so the bank order "MFOPL" set above is dropped here.
        r.order.clear();
        // The row the window stands on, not a neighbour of it.
        r.row = ds.isOpen() && !ds.isEmpty() ? ds.bookmark() : data::kNoBookmark;
    }
    return r;
}

namespace {

const char* datasetName(DirectoryReport report) {
    return report == DirectoryReport::Partners ? "SPRKLID" : "BANK";
}

}  // namespace

void withDirectoryReport(data::Dataset& ds, const DirectoryPrintRequest& request,
                         const DirectoryPrinting& printing,
                         const std::function<void(report::Report&)>& out) {
    report::Report r =
        report::Report::load(core::reportPath(printing.programDir, request.templateName));
    r.setTitle(request.title);
    r.setFunctions(printing.functions);
    // The scope objects are created before `out` runs, so their restoring happens when the
    // function returns or throws.
    data::OpenForScope open(ds);
    if (!request.wholeTable) {
        r.addDataset(datasetName(request.report), ds, report::Range::CurrentRow);
        out(r);
        return;
    }
    r.addDataset(datasetName(request.report), ds, report::Range::AllRows);
    // The print order is set only after the dataset is attached, and it is undone when `order`
    // leaves scope after `out`.
    const data::OrderForScope order(ds, request.order);
    out(r);
}

void printDirectory(QWidget* parent, Prompt& prompt, DirectoryReport which, data::Dataset& ds,
                    const DirectoryPrinting& printing) {
    try {
        withDirectoryReport(ds, directoryPrintRequest(which, ds, printing.mainIni), printing,
                            [parent](report::Report& r) { r.preview(parent); });
    } catch (const Error& e) {
        prompt.error("Ошибка", e.what());
    }
}

}  // namespace lv::rubdocs
