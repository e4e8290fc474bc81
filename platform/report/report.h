#pragma once
// A report as the program's windows use it: a template loaded by file name, the data it prints
// (datasets, variables, the lines of memo objects, the title), and the ways out: preview,
// printer, PDF file, image.
//
//   auto r = report::Report::load(programDir / "Реестр платежей.frf");
//   r.setTitle("Реестр платежей");
//   r.addDataset("REESTR", table);                    // the master band's source="REESTR"
//   r.setVariable("DStart", Value::date(start));     // printed as [DStart]
//   r.setFunctions(&functions);                      // the program's report functions
//   r.preview(parent, settings);                     // or r.printToPdf(path)
//
// load() of a missing file raises ReportNotFound "Не найден отчет <file name>"; a template that
// cannot be read raises lv::CorruptFileError with its line. Preparing raises lv::Error naming
// the template and the object whose expression failed.

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/model/report_template.h"
#include "platform/report/prepared_report.h"
#include "platform/report/print_settings.h"
#include "platform/report/report_engine.h"

class QWidget;

namespace lv::report {

class Report {
  public:
    static Report load(const std::filesystem::path& path);
    explicit Report(ReportTemplate t);

    const ReportTemplate& reportTemplate() const { return template_; }

    void setTitle(std::string title) { data_.title = std::move(title); }
    const std::string& title() const { return data_.title; }
    // A variable the texts print by name (case ignored); set again to change it.
    void setVariable(std::string_view name, Value value);
    // The source a master band names (source="DOK"); the dataset must outlive the report's use.
    void addDataset(std::string name, data::Dataset& dataset, Range range = Range::AllRows);
    // A source of one record without a dataset: its band prints once.
    void addUserDataset(std::string name);
    // The lines a memo object (by its name, "Rich1") prints in place of its own text.
    void setMemoLines(std::string object, std::vector<std::string> lines);
    // The functions the texts may call besides the built-in ones; must outlive the report.
    void setFunctions(const FunctionTable* functions) { data_.functions = functions; }
    // Another paper, orientation or margins (the page setup of the preview).
    void setPageSetup(const PageSetup& page) { template_.page = page; }

    // Lays the report out (checks every function name first).
    PreparedReport prepare() const;

    // Prepares the report and writes it into a PDF file, without any window.
    void printToPdf(const std::filesystem::path& path) const;
    // Prepares the report and shows it in the preview window (modal).
    void preview(QWidget* parent, PrintSettings& settings);
    void preview(QWidget* parent);

    struct PrintOptions {
        bool askDialog = true;        // false: print with the settings chosen before
        bool allowPageRange = false;  // the dialog offers the choice of pages
    };
    // Prepares the report and prints it. With askDialog the print dialog comes first (and a
    // report without pages prints nothing, asking nothing); without it the settings are used as
    // they are. False when the user cancelled or there was nothing to print.
    bool print(QWidget* parent, PrintSettings& settings, const PrintOptions& options);
    // A text's way out: the preview, or the print dialog (all pages) on `settings`, which keep
    // the printer and paper chosen for the next time.
    void previewOrPrint(QWidget* parent, PrintSettings& settings, bool preview);

  private:
    ReportTemplate template_;
    ReportData data_;
};

}  // namespace lv::report
