#pragma once
// Paints prepared pages on any Qt paint device: images (preview, tests), PDF files and printers.

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <filesystem>

#include "platform/report/prepared_report.h"

namespace lv::report {

// Paints one page with the paper's top left corner at the painter's origin; pxPerMm is the
// device's resolution.
void paintPage(QPainter& painter, const PreparedPage& page, double pxPerMm);

// The page as a white image at that resolution (dots per inch).
QImage renderPage(const PreparedReport& report, int page, double dpi);

// Writes every page into a PDF file (the paper of the template, text kept as text). Raises
// lv::Error when the file cannot be written.
void writePdf(const PreparedReport& report, const std::filesystem::path& path);

// Prints the pages fromPage..toPage (1-based; 0 and 0 for all) on the printer as it is set up;
// the printer's copies and collation apply. Raises lv::Error when printing fails.
void printPages(const PreparedReport& report, QPrinter& printer, int fromPage = 0, int toPage = 0);

// The page size of the template for a printer or PDF writer.
QPageLayout pageLayout(const PageSetup& page);

}  // namespace lv::report
