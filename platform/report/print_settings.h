#pragma once
// The printer and the choices of the print dialog, kept across reports: a list that prints
// several documents asks once and prints the others with the same printer, copies and
// collation.

#include <QPrinter>
#include <memory>

class QWidget;

namespace lv::report {

class PrintSettings {
  public:
    PrintSettings();
    ~PrintSettings();
    PrintSettings(const PrintSettings&) = delete;
    PrintSettings& operator=(const PrintSettings&) = delete;

    QPrinter& printer() { return *printer_; }
    // Whether the user has confirmed a print dialog with these settings.
    bool chosen() const { return chosen_; }

    // Shows the print dialog: the printer, the copies (1 the first time) and the collation; the
    // choice of pages only when allowPageRange. False when the user cancels.
    bool ask(QWidget* parent, int pageCount, bool allowPageRange);

    // The pages chosen (1-based, 0 and 0 for all).
    int fromPage() const { return fromPage_; }
    int toPage() const { return toPage_; }

  private:
    std::unique_ptr<QPrinter> printer_;
    bool chosen_ = false;
    int fromPage_ = 0;
    int toPage_ = 0;
};

}  // namespace lv::report
