/*
 * Joins a template with the data given to it and routes printToPdf and print through prepare(), so
 * each of these calls lays the report out afresh and shows data changed since the last call.
 */
#include "platform/report/report.h"

#include "platform/base/text.h"
#include "platform/report/report_painter.h"
#include "platform/report/report_preview.h"

namespace lv::report {

Report Report::load(const std::filesystem::path& path) {
    return Report(ReportTemplate::load(path));
}

Report::Report(ReportTemplate t) : template_(std::move(t)) {}

void Report::setVariable(std::string_view name, Value value) {
    // Keys are upper-cased here, and the engine upper-cases the name it looks up, so [dstart] and
    // [DStart] find the same value.
    data_.variables[upperUtf8(name)] = std::move(value);
}

void Report::addDataset(std::string name, data::Dataset& dataset, Range range) {
    // A name already given (case ignored) is replaced in place, so the source keeps its position.
    // Only a new name is appended.
    for (auto& s : data_.sources)
        if (equalNoCase(s.name, name)) {
            s = ReportSource{std::move(name), &dataset, range};
            return;
        }
    data_.sources.push_back(ReportSource{std::move(name), &dataset, range});
}

void Report::addUserDataset(std::string name) {
    data_.sources.push_back(ReportSource{std::move(name), nullptr, Range::OneRecord});
}

void Report::setMemoLines(std::string object, std::vector<std::string> lines) {
    data_.memoLines[std::move(object)] = std::move(lines);
}

PreparedReport Report::prepare() const {
    // Without the report's own table, the function names are checked against a default-constructed
    // table, which is the same fallback the layout uses.
    const FunctionTable builtins;
    template_.check(data_.functions ? *data_.functions : builtins);
    return prepareReport(template_, data_);
}

void Report::printToPdf(const std::filesystem::path& path) const {
    writePdf(prepare(), path);
}

void Report::preview(QWidget* parent, PrintSettings& settings) {
    ReportPreview window(*this, settings, parent);
    window.exec();
}

// This window gets a fresh PrintSettings, so whatever is chosen in it is dropped when the preview
// closes.
void Report::preview(QWidget* parent) {
    PrintSettings settings;
    preview(parent, settings);
}

void Report::previewOrPrint(QWidget* parent, PrintSettings& settings, bool preview) {
    if (preview) {
        this->preview(parent);
        return;
    }
    print(parent, settings, PrintOptions{});
}

bool Report::print(QWidget* parent, PrintSettings& settings, const PrintOptions& options) {
    const PreparedReport prepared = prepare();
    // A report without pages returns before the dialog, so nothing is asked.
    if (prepared.pageCount() == 0) return false;
    if (options.askDialog && !settings.ask(parent, prepared.pageCount(), options.allowPageRange))
        return false;
    // Without the dialog, the range last chosen in `settings` still applies. With 0 and 0, every
    // page prints.
    printPages(prepared, settings.printer(), settings.fromPage(), settings.toPage());
    return true;
}

}  // namespace lv::report
