#pragma once
// TfrmCurFiles ("Произвольные валютные документы"): the currency-control register CURFILES in a
// grid, newest first by number or by creation date, with the state colours and the sending mark;
// its buttons mark, add, attach a file, edit, copy, delete and print a document.
//
// The rules live in currency/control/cur_files.h and currency/control/cur_operations.h; the window
// binds them. The type chooser, the documents' dialogs and the detail-packet transfer are given to
// it (CurFilesSeams) by whoever opens it; a missing one makes its command say so and change
// nothing.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QColor>

#include "core/storage/data_module.h"
#include "currency/control/cur_files.h"
#include "currency/control/cur_operations.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/report/print_settings.h"

class QComboBox;
class QToolButton;

namespace lv::report {
class Report;
}
namespace lv::ui {
class DatasetGrid;
class DatasetTableModel;
}  // namespace lv::ui

namespace lv::currency {

inline constexpr const char* kCurFilesCaption = "Произвольные валютные документы";
inline constexpr const char* kCurFilesSection = "CurFiles";
inline constexpr const char* kCurOpenFileTitle = "Выберите файл с документом";

// The font colour of a state colour (invalid for the column's own), shared by the grids of the
// currency register, the free-form documents and the lists of documents from the bank.
QColor curStateQColor(CurStateColour c);

struct CurFilesSeams {
    // The type chooser TfrmSelectCurDoc: nullopt when cancelled, -1 for OK without an item.
    std::function<std::optional<int>(QWidget* parent)> chooseKind;
    // The dialog of a kind; null when it has none (the maker has said why).
    std::function<std::unique_ptr<CurDocDialog>(QWidget* parent, const CurDocKind& kind)>
        makeDialog;
    CurDetailTransfer transferDetail;
    // The open dialog: the chosen file and the 1-based filter index, nullopt when cancelled.
    std::function<std::optional<std::pair<std::filesystem::path, int>>(QWidget* parent)> openFile;
    // Tests take the report in place of its preview.
    std::function<void(report::Report&)> showReport;
};

class TfrmCurFiles : public QDialog {
    Q_OBJECT
  public:
    // Opens dCurFiles (closed again with the window) in the order "NPPFOR" on its first row,
    // and the placement of [CurFiles] of LVMain.ini.
    TfrmCurFiles(core::TDM& dm, Prompt& prompt, Date workDate, CurFilesSeams seams,
                 QWidget* parent = nullptr);
    ~TfrmCurFiles() override;

    // The handlers, by the names of the buttons.
    void btCheckClick();
    void btInsClick();
    void btLoadFromFileClick();
    void btEditClick();
    void btCopyClick();
    void btDelClick();
    void btPrintClick();
    void cbIndexChange(int item);

    ui::DatasetGrid* grdPlateg() const { return grid_; }
    ui::DatasetTableModel* model() const { return model_.get(); }
    QComboBox* cbIndex() const { return cbIndex_; }
    QToolButton* button(const char* name) const;

  protected:
    void done(int result) override;

  private:
    void build();
    CurOperationsEnv operationsEnv();
    void printJob(const CurPrintJob& job);
    void restorePlacement();
    void savePlacement() const;
    void afterChange();

    core::TDM& dm_;
    Prompt& prompt_;
    Date workDate_;
    CurFilesSeams seams_;
    report::PrintSettings printSettings_;
    std::unique_ptr<ui::DatasetTableModel> model_;
    ui::DatasetGrid* grid_ = nullptr;
    QComboBox* cbIndex_ = nullptr;
    bool placementSaved_ = false;
};

}  // namespace lv::currency
