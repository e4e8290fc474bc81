#pragma once
// TSrcTableDlg "Импорт документов": the source table of the DBF import, how many of its records
// to take, and which source field feeds which field of the documents to the bank. The dialog
// starts collapsed; the mapping grid (its rows made by dbf_import.h, prefilled by names without
// regard to letter case) shows when expanded, and OK on the collapsed dialog expands it and beeps
// instead of closing, so that the user always sees the mapping before confirming. The last source
// and count are read from Bases/Import.ini [Import] when the dialog is made and written back when
// it goes, also after Cancel.

#include <QDialog>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/import/dbf_import.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QToolButton;
class QWidget;

namespace lv::rubdocs {

// The file dialog's filter of the source.
inline constexpr const char* kSourceFileFilter = "DBase файлы (*.dbf *.DBF);;Все файлы (*)";

class TSrcTableDlg : public QDialog {
    Q_OBJECT
  public:
    // `destination`: the table the records go to (its field names are the choices of
    // "Приемник"); `importIni`: Bases/Import.ini.
    TSrcTableDlg(Prompt& prompt, xbase::DbfTable& destination, std::filesystem::path importIni,
                 QWidget* parent = nullptr);
    ~TSrcTableDlg() override;

    // The handlers, by the names the controls use.
    void SrcNameEditChange();
    void AllRecsBtnClick();
    void MapBtnClick();
    void OkBtnClick();

    bool expanded() const { return expanded_; }
    // What OK gives (the source file found on disk, the count, the mode, the mapping lines).
    ImportRequest request() const;

    QLineEdit* SrcNameEdit() const { return srcName_; }
    QRadioButton* FirstRecsBtn() const { return firstRecs_; }
    QRadioButton* AllRecsBtn() const { return allRecs_; }
    QSpinBox* RecordCntEdit() const { return recordCnt_; }
    QComboBox* ModeCombo() const { return mode_; }
    QPushButton* OkBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }
    QPushButton* MapBtn() const { return map_; }
    QWidget* BottomPanel() const { return bottom_; }
    QTableWidget* MapGrid() const { return grid_; }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void chooseFile();
    bool fillMapping();
    void setExpanded(bool on);
    std::string chosenFile() const;
    std::vector<MappingRow> gridRows() const;

    Prompt& prompt_;
    xbase::DbfTable& destination_;
    std::filesystem::path importIni_;
    QLineEdit* srcName_;
    QToolButton* browse_;
    QGroupBox* recordCount_;
    QRadioButton* firstRecs_;
    QRadioButton* allRecs_;
    QSpinBox* recordCnt_;
    QComboBox* mode_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* map_;
    QWidget* bottom_;
    QTableWidget* grid_;
    bool expanded_ = false;
    bool filled_ = false;
    std::string filledFor_;
};

// Shows the dialog over `destination`; on OK fills `request` and returns true.
bool ExecuteImportDialog(QWidget* parent, Prompt& prompt, xbase::DbfTable& destination,
                         const std::filesystem::path& importIni, ImportRequest& request);

}  // namespace lv::rubdocs
