#pragma once
// TOpenSantCardDBFDialog: the file-open dialog of salary-card lists with a preview panel beside
// the file list (DBFPanel: the label DBFLabel with the selected file's name and the read-only
// memo MapMemo with the list's check). Every change of selection checks the file: a DBF list with
// the salary-list check, an INI list with its own; an error is shown in red, a summary in the
// window-text colour. Confirming gives a file only when its check passed.

#include <QFileDialog>
#include <string>

#include "currency/cards/card_lists.h"

class QLabel;
class QPlainTextEdit;
class QWidget;

namespace lv::currency {

class TOpenSantCardDBFDialog : public QFileDialog {
    Q_OBJECT
  public:
    enum class Mode { Dbf, Ini };
    explicit TOpenSantCardDBFDialog(Mode mode, QWidget* parent = nullptr);

    // Shows the dialog modally: true when it was confirmed and the last file selected passed its
    // check; file() and summary() then hold the file and its check's summary.
    bool Execute();
    // Checks `file` as a change of selection does (the preview follows).
    void selectionChanged(const QString& file);

    Mode mode() const { return mode_; }
    const std::filesystem::path& file() const { return file_; }
    const std::string& summary() const { return summary_; }
    bool accepted() const { return accepted_; }

    QWidget* DBFPanel() const { return panel_; }
    QLabel* DBFLabel() const { return label_; }
    QPlainTextEdit* MapMemo() const { return memo_; }
    // Whether MapMemo shows an error (red).
    bool showsError() const { return error_; }

  private:
    Mode mode_;
    QWidget* panel_ = nullptr;
    QLabel* label_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    std::filesystem::path file_;
    std::string summary_;
    bool accepted_ = false;
    bool error_ = false;
};

}  // namespace lv::currency
