#pragma once
// TSantCardForm "Файлы со списком зачисления  на счета "САНТ-КАРТ"": the salary-card lists
// waiting to be sent (SCard.z#z) and those sent (ASCard.z#z), each in a one-column grid whose
// cells show the entry's date and time on two lines, with the selected entry's comment below.
// Lists are added through the open dialog with its check (DBF lists) or imported from INI lists,
// their comments edited and pending ones deleted. The rules are in currency/cards/card_lists.h.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "currency/cards/card_lists.h"
#include "platform/base/prompt.h"

class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace lv::currency {

inline constexpr const char* kSantCardCaption =
    "Файлы со списком зачисления  на счета \"САНТ-КАРТ\"";
inline constexpr const char* kSantCardNotFound = "\r\n      Документ не найден    ";

// A list chosen in the open dialog: the file and its check's summary.
struct ChosenCardList {
    std::filesystem::path file;
    std::string summary;
};

class TSantCardForm : public QDialog {
    Q_OBJECT
  public:
    TSantCardForm(CardListSetup setup, Prompt& prompt, QWidget* parent = nullptr);

    // The open dialog (DBF or INI list) and the comment editor; tests replace them.
    std::function<std::optional<ChosenCardList>(bool ini)> chooseList;
    std::function<std::optional<std::string>(const std::string& comment)> editComment;

    void FormShow();
    void FillFileGrid(bool sent);
    void AddSBtnClick();
    void ImportSBtnClick();
    void DelSBtnClick();
    void EditCommentSBtnClick();
    void CloseSBtnClick() { reject(); }
    void StringGridSelectCell(bool sent, int row);
    void headerClicked(bool sent);

    QTabWidget* PageControl() const { return pages_; }
    QTableWidget* StringGrid() const { return grid_; }
    QTableWidget* ArxStringGrid() const { return arxGrid_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QPlainTextEdit* ArxMemo() const { return arxMemo_; }
    QToolButton* button(const char* name) const;
    // The selected row's entry name of a grid, "" for none.
    std::string selectedName(bool sent) const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QTableWidget* gridOf(bool sent) const { return sent ? arxGrid_ : grid_; }
    void run(const std::function<void()>& action);

    CardListSetup setup_;
    Prompt& prompt_;
    QTabWidget* pages_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QTableWidget* arxGrid_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QPlainTextEdit* arxMemo_ = nullptr;
    // No sort direction until the header is clicked; then ascending and descending in turn.
    int sortState_[2] = {0, 0};
    bool shown_ = false;
};

}  // namespace lv::currency
