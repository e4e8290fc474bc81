#pragma once
// TfrmSPlateg: the own-documents book (SELFDOK), the organisation's stock of payment orders kept
// apart from the documents to the bank. The list adds, edits, copies, deletes, finds, orders and
// prints them with the tool bar, grid, search and printing every payment order list shares
// (doc_list_window.h); the documents stay in the book, nothing moves them to the bank.
//
// The book's editor is reached through `editor`: the list positions SELFDOK on the row (appended
// or put into edit), has the editor fill its controls and shows it. Until an editor is given the
// list says that it is not available and changes nothing.

#include <QDialog>
#include <functional>
#include <memory>

#include "core/storage/data_module.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "rubdocs/lists/forms/doc_list_window.h"

namespace lv::rubdocs {

struct SPlategConfig {
    Date workDate;
    bool showSrokPlt = false;  // LVMain.ini NeedSrokPlt: the term is printed
    bool multiSelect = false;  // LVMain.ini MultiSelect

    // Read from the settings files of the data module's layout.
    static SPlategConfig read(const core::TDM& dm, Date workDate, bool showSrokPlt);
};

inline constexpr const char* kSelfNewCaption = "Платежное поручение (новый документ)";
inline constexpr const char* kSelfEditCaption = "Платежное поручение (редактирование)";
inline constexpr const char* kSelfEditorMissingText =
    "Редактор собственных документов недоступен. Документ не изменен.";

// The editor as the list sees it. Each fill runs with the book standing on the row in insert
// (new) or edit state; exec shows the editor modally and returns QDialog::Accepted once the row
// is saved. A table error of the editor's save may leave exec: the list shows it and drops the
// row.
struct SelfDocEditor {
    // A new document: caption kSelfNewCaption, the working date, "Электронно", priority "5",
    // everything else empty, the VAT rate of the settings.
    std::function<void(data::Dataset& book)> fillForNew;
    // The current row, caption kSelfEditCaption.
    std::function<void(data::Dataset& book)> fillFromRow;
    // A copy just appended (AppendSelfCopy); fillFromRow when unset.
    std::function<void(data::Dataset& book)> fillForCopy;
    std::function<int()> exec;

    bool available() const { return fillForNew && fillFromRow && exec; }
};

class TfrmSPlateg : public DocListWindow {
    Q_OBJECT
  public:
    TfrmSPlateg(core::TDM& dm, Prompt& prompt, TFindForm* findForm, SPlategConfig config,
                QWidget* parent = nullptr);
    ~TfrmSPlateg() override;

    SelfDocEditor editor;

    // The handlers, by the names the buttons and keys use.
    void btInsClick();
    void btEditClick();
    void CopyPltBtnClick();
    void btDelClick();
    void btFindClick();
    void btFindAgainClick();
    void btPrintClick();
    void cbIndexChange(int item);
    // Fills and shows the editor on the current row; its modal result, 0 for an empty book.
    int ViewEdit();

  protected:
    std::vector<MenuItem> popupItems() const override;

  private:
    void build();
    bool editorReady();
    int showEditor(const std::function<void(data::Dataset&)>& fill);
    void dropCopy(data::Bookmark copy);

    core::TDM& dm_;
    SPlategConfig config_;
    bool openedBook_ = false;
    bool openedPartners_ = false;
};

// Makes the book's editor for a list being opened: sets `list.editor` and returns the window that
// serves it, kept for as long as the list is shown.
using SelfDocEditorMaker = std::function<std::unique_ptr<QDialog>(TfrmSPlateg& list)>;

}  // namespace lv::rubdocs
