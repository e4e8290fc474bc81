#pragma once
// TfrmTextDocs: the statements, receipts and letters from the bank stored in Doc/TextDocs.z#z.
// The caller chooses the kinds and period (or one document alone) and shows it modally; the list
// gives each document's date, newest first, and the one selected is shown with its kind and the
// state of its checksum trailer. "Кодировка" switches a DOS-coded text to Windows and back to
// the stored text; F5 prints through the report "Текстовый документ.frf".

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/forms/text_document_print.h"
#include "core/text/text_document.h"
#include "exchange/reception/text_docs.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTextEdit;

namespace lv::report {
class Report;
}

namespace lv::exchange {

inline constexpr const char* kNewTextDocCaption = "Пришел новый текстовый документ";
inline constexpr const char* kDocumentNotFound = "      Документ не найден    ";

struct TextDocsPlaces {
    std::filesystem::path docDir;      // holds TextDocs.z#z
    std::filesystem::path programDir;  // the report templates
    std::filesystem::path mainIni;     // [Config] Preview, PrevTxt
};

class TfrmTextDocs : public QDialog {
    Q_OBJECT
  public:
    // `print` is the program's print of text documents.
    TfrmTextDocs(TextDocsPlaces places, core::TextDocumentPrint& print, QWidget* parent = nullptr);

    // Inputs set before showing.
    TextDocsFilter filter;
    int workingYear = 0;  // 0: this year

    // FormShow: reads the list and selects its first row.
    void FormShow();
    // StringGridSelectCell for a document row (from 0).
    void selectRow(int row);
    // A click on the header cell.
    void toggleSort();
    void btnAnsiClick();
    void PrintBtnClick();

    QLabel* Panel1() const { return panel_; }
    QTableWidget* StringGrid() const { return grid_; }
    QTextEdit* RxRichEdit() const { return text_; }
    QPushButton* btnAnsi() const { return ansi_; }
    QPushButton* PrintBtn() const { return print_; }
    const std::vector<std::string>& names() const { return names_; }
    // The plain text shown.
    const std::string& shownText() const { return shown_.text; }

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void fillGrid(int selected);
    void showNotFound();
    void showDocument(const std::string& name, bool convertDos);
    void setShown(const core::ShownTextDocument& doc, bool rich);
    int selectedRow() const;

    TextDocsPlaces places_;
    core::TextDocumentPrint& textPrint_;
    std::vector<std::string> names_;
    int sortState_ = 0;  // 0 none, 1 descending, 2 ascending
    std::string current_;
    core::ShownTextDocument shown_{};
    bool convertNext_ = true;
    QLabel* panel_;
    QPushButton* ansi_;
    QPushButton* print_;
    QPushButton* close_;
    QTableWidget* grid_;
    QTextEdit* text_;
};

}  // namespace lv::exchange
