#pragma once
// TfrmCurPlat ("Валютные документы в банк"): the list of currency payment orders over CURDOC. It
// is the document lists' shared window (rubdocs/lists/forms/doc_list_window.h) in the mode
// CurrencyToBank: the same tool bar, keys, grid, order box, search, pop-up menu and printing as
// the ruble list, the columns, captions and rules of that mode, and the currency list's own
// steps (cur_plat.h). The editor TfrmCurPlatEdit opens through `editor` for a new document, a
// copy, editing and viewing; CURDOC stands on the row in insert or edit state (browsing for a
// view) with SPRMAIN and CURMAIN open while it is shown. The window's placement and the grid's
// layout are kept in LVMain.ini, section "Valplateg".

#include <functional>
#include <string>

#include "core/storage/data_module.h"
#include "currency/orders/cur_plat.h"
#include "currency/orders/cur_plat_edit.h"
#include "platform/base/prompt.h"
#include "rubdocs/lists/document_list_modes.h"
#include "rubdocs/lists/document_list_ops.h"
#include "rubdocs/lists/forms/doc_list_window.h"

namespace lv::currency {

struct CurPlatConfig {
    Date workDate;
    int typeKey = 0;           // LVMain.ini TypeKey
    bool multiSelect = false;  // LVMain.ini MultiSelect
    std::string userName;      // the logged-in user (the forced move is the administrator's)

    // Read from the settings files of the data module's layout.
    static CurPlatConfig read(const core::TDM& dm, Date workDate);
};

class TfrmCurPlat : public rubdocs::ModeListWindow {
    Q_OBJECT
  public:
    TfrmCurPlat(core::TDM& dm, Prompt& prompt, rubdocs::TFindForm* findForm, CurPlatConfig config,
                QWidget* parent = nullptr);
    ~TfrmCurPlat() override;

    // Shows the editor for the current row as the setup says and returns its modal result
    // (QDialog::Accepted when it saved). Unset: TfrmCurPlatEdit.
    std::function<int(const CurPlatEditSetup&)> editor;

    // The handlers, by the names the buttons and keys use (the shared ones in ModeListWindow).
    void btInsClick() override;
    void btEditClick() override;
    void btViewClick() override;
    void CopyPltBtnClick() override;
    void btDelClick() override;
    void btFindClick() override;
    void btPrintClick() override;
    // Ctrl+Shift+Alt+F6 in the grid.
    void ForceToArchive() override;
    // Opens the current row in the editor (edit or view); the editor's result, 0 on an empty list.
    int ViewEdit(bool edit);

  protected:
    void markConfirmed(rubdocs::MarkOutcome outcome) override;

  private:
    void build();
    std::vector<ui::DatasetColumn> columns() const;
    int runEditor(const CurPlatEditSetup& setup);
    CurPlatTables tables();

    core::TDM& dm_;
    CurPlatConfig config_;
};

// The column's index of a field in the list's grid (the order of rubdocs::DocListColumn).
int curPlatColumn(rubdocs::DocListColumn c);

}  // namespace lv::currency
