#include "core/forms/text_document_print.h"

#include <string>

#include "core/documents/report_files.h"
#include "core/settings/settings.h"
#include "core/text/text_document.h"
#include "platform/base/text.h"

namespace lv::core {

report::Report TextDocumentReport(const std::filesystem::path& programDir, std::string_view title,
                                  std::string_view text) {
    report::Report r = report::Report::load(reportPath(programDir, kTextDocumentReport));
    r.setTitle(std::string(trim(title)));
    r.addUserDataset("TEXT");
    r.setMemoLines("Rich1", TextDocumentLines(text));
    return r;
}

void TextDocumentPrint::print(QWidget* parent, const std::filesystem::path& programDir,
                              const std::filesystem::path& mainIni, std::string_view title,
                              std::string_view text) {
    report::Report r = TextDocumentReport(programDir, title, text);
    const bool preview = previewTexts(mainIni);
    if (printOut) {
        printOut(r, preview);
        return;
    }
    r.previewOrPrint(parent, settings_, preview);
}

}  // namespace lv::core
