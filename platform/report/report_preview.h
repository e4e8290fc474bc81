#pragma once
// The preview window of a report: the pages at a chosen zoom, moving between them, printing,
// page setup, saving as PDF, closing.

#include <QDialog>

#include "platform/report/prepared_report.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QAction;

namespace lv::report {

class Report;
class PrintSettings;

class ReportPreview : public QDialog {
    Q_OBJECT
  public:
    // Prepares the report (raising what preparing raises) and shows its first page.
    ReportPreview(Report& report, PrintSettings& settings, QWidget* parent = nullptr);

    int pageCount() const { return prepared_.pageCount(); }
    int currentPage() const { return page_; }  // 0-based
    double zoom() const { return zoom_; }
    const PreparedReport& prepared() const { return prepared_; }

    void showPage(int page);
    void setZoom(double zoom);
    // Writes the prepared pages into the file; false (after a message) when that fails.
    bool savePdf(const QString& path);

  private:
    void printReport();
    void pageSetup();
    void askSavePdf();
    void zoomChosen(int index);
    void refresh();
    void render();
    void updateControls();

    Report& report_;
    PrintSettings& settings_;
    PreparedReport prepared_;
    int page_ = 0;
    double zoom_ = 1.0;
    bool fitWidth_ = false;
    QScrollArea* scroll_ = nullptr;
    QLabel* view_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* ofPages_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QAction* first_ = nullptr;
    QAction* prev_ = nullptr;
    QAction* next_ = nullptr;
    QAction* last_ = nullptr;
};

}  // namespace lv::report
