#pragma once
// The print of a text document: the letters to the bank and the texts from the bank print alike,
// on the template "Текстовый документ.frf" beside the program, titled by their window, the text's
// lines (TextDocumentLines) in the memo "Rich1". The printer and the print dialog's choices are
// kept for the run in the one TextDocumentPrint the main window owns, so that the second print
// of a day goes where the first went.

#include <QWidget>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/report/print_settings.h"
#include "platform/report/report.h"

namespace lv::core {

// The report of a text document: the template in `programDir`, the title trimmed. A missing
// template raises "Не найден отчет ...".
report::Report TextDocumentReport(const std::filesystem::path& programDir, std::string_view title,
                                  std::string_view text);

class TextDocumentPrint {
  public:
    // Previews the report (LVMain.ini [Config] Preview or PrevTxt) or prints it after the print
    // dialog, with the settings kept here. Errors are raised as lv::Error.
    void print(QWidget* parent, const std::filesystem::path& programDir,
               const std::filesystem::path& mainIni, std::string_view title, std::string_view text);

    // Tests: takes the report and the preview choice in place of the preview or the printer.
    std::function<void(report::Report&, bool preview)> printOut;

  private:
    report::PrintSettings settings_;
};

}  // namespace lv::core
