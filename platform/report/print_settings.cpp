/*
 * Keeps one high-resolution printer for the life of the settings and runs the print dialog over
 * it, so the printer, copies and collation picked there stay on it for later reports; ask() also
 * records the page range.
 */
#include "platform/report/print_settings.h"

#include <QPrintDialog>

namespace lv::report {

PrintSettings::PrintSettings() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    printer_->setCopyCount(1);
}

PrintSettings::~PrintSettings() = default;

bool PrintSettings::ask(QWidget* parent, int pageCount, bool allowPageRange) {
    // Until a dialog has been accepted, the copies are reset to 1 each time. After that, the
    // dialog opens with the copies last chosen.
    if (!chosen_) printer_->setCopyCount(1);
    QPrintDialog dialog(printer_.get(), parent);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    // std::max keeps the range at least 1..1 for a report without pages.
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, allowPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted) return false;
    chosen_ = true;
    // A range is kept only when the dialog offered it; otherwise 0 and 0 stand for all pages.
    if (allowPageRange && printer_->printRange() == QPrinter::PageRange) {
        fromPage_ = printer_->fromPage();
        toPage_ = printer_->toPage();
    } else {
        fromPage_ = toPage_ = 0;
    }
    return true;
}

}  // namespace lv::report
