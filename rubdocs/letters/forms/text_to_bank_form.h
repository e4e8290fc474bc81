#pragma once
// TTextToBankForm "Текстовые документы в банк": the letters to the bank in Doc/. The grid lists
// them (a letter whose file is missing in red, a protected one in green), the text field shows
// the current one, editable only when nobody else holds it; the buttons create, view, delete,
// print and save ("Записать", also F2). The rules live in rubdocs::LetterEditor; this window binds
// its widgets to it. Shown modally by the main window's command.

#include <QDialog>
#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "core/forms/text_document_print.h"
#include "platform/base/prompt.h"
#include "rubdocs/letters/letter_editor.h"

class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace lv::rubdocs {

struct TextToBankPlaces {
    LetterPlaces letters;
    std::filesystem::path programDir;  // the report templates
    Date workDate;
};

class TTextToBankForm : public QDialog {
    Q_OBJECT
  public:
    // `print` is the program's print of text documents.
    TTextToBankForm(TextToBankPlaces places, Prompt& prompt, core::TextDocumentPrint& print,
                    QWidget* parent = nullptr);

    void RefreshBtnClick();
    void InsBtnClick();
    void ViewBtnClick();
    void DelBtnClick();
    void PrintBtnClick();
    // Moves to a row of the grid (the scroll of the list).
    void selectRow(int row);

    LetterEditor& editor() { return editor_; }
    QTableWidget* RxDBGrid1() const { return grid_; }
    QPlainTextEdit* FileMemo() const { return memo_; }
    QPushButton* InsBtn() const { return ins_; }
    QPushButton* ViewBtn() const { return view_; }
    QPushButton* DelBtn() const { return del_; }
    QPushButton* PrintBtn() const { return print_; }
    QPushButton* RefreshBtn() const { return refresh_; }
    QPushButton* btClose() const { return close_; }
    // The pop-up menu as it is shown now (items of disabled buttons hidden).
    QMenu* TextToBankPMenu();

    void done(int result) override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void showEditor();
    void fillGrid();

    TextToBankPlaces places_;
    core::TextDocumentPrint& textPrint_;
    LetterEditor editor_;
    bool filling_ = false;
    QTableWidget* grid_;
    QPlainTextEdit* memo_;
    QPushButton* ins_;
    QPushButton* view_;
    QPushButton* del_;
    QPushButton* print_;
    QPushButton* refresh_;
    QPushButton* close_;
    QMenu* menu_;
};

}  // namespace lv::rubdocs
