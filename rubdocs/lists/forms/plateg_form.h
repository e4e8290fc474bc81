#pragma once
// TfrmPlateg: the list of ruble payment orders in one of its four modes (document_list_modes.h):
// documents to the bank, from the bank, and the archives of both. The grid is bound to the
// table's dataset (observers: the grid reads only the rows it shows); the rules live in
// document_list.h, document_list_ops.h and archive_transfer.h, and the editor TFrmPlt opens for
// a new document, a copy, editing or viewing. The tool bar, the grid, searching, the pop-up menu
// and printing are the ones every payment order list shares (doc_list_window.h). The grid's
// layout is kept in LVMain.ini, section "plategka".
//
// The table is opened by the list (the archive opener opens and filters its archive first) and
// closed when the list goes.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "core/storage/data_module.h"
#include "platform/base/prompt.h"
#include "platform/report/print_settings.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/lists/document_list.h"
#include "rubdocs/lists/document_list_ops.h"
#include "rubdocs/lists/forms/doc_list_window.h"
#include "rubdocs/orders/forms/payment_order_form.h"

class QPushButton;

namespace lv::rubdocs {

struct PlategConfig {
    Date workDate;
    bool showSrokPlt = false;        // LVMain.ini NeedSrokPlt
    int typeKey = 0;                 // LVMain.ini TypeKey
    bool multiSelect = false;        // LVMain.ini MultiSelect
    bool ndsForTaxPayments = false;  // LVMain.ini NDSNalog
    int ndsRate = 18;                // the workspace settings' NDS

    // Read from the settings files of the data module's layout.
    static PlategConfig read(const core::TDM& dm, Date workDate, bool showSrokPlt);
};

class TfrmPlateg : public ModeListWindow {
    Q_OBJECT
  public:
    // The result of an archive list that moved documents to the list of documents to the bank.
    static constexpr int kTransferred = 4;

    TfrmPlateg(core::TDM& dm, Prompt& prompt, TFindForm* findForm, DocListMode mode,
               PlategConfig config, QWidget* parent = nullptr);
    ~TfrmPlateg() override;

    // The archive's caption counts the rows of its period.
    void setArchiveRows(std::int64_t rows);

    // The handlers, by the names the buttons and keys use (the shared ones in ModeListWindow).
    void btInsClick() override;
    void btEditClick() override;
    void btViewClick() override;
    void CopyPltBtnClick() override;
    void btDelClick() override;
    void btFindClick() override;
    void btPrintClick() override;
    void btReportClick();
    void SendBtnClick();
    void CheckImportBtnClick();
    // Ctrl+Alt+Shift+F6 (to-bank list) and Ctrl+Alt+Shift+F8 (archives).
    void ForceToArchive() override;
    void DeleteFromArchive();

    // Tests act on the editor when it is shown.
    std::function<void(TFrmPlt&)> editorShown;

  protected:
    bool handleKey(QKeyEvent* event) override;
    void markConfirmed(MarkOutcome outcome) override;

  private:
    void build();
    std::vector<ui::DatasetColumn> columns() const;
    PaymentEditorConfig editorConfig() const;
    TFrmPlt::Result runEditor(bool newRow, bool editable);
    int ViewEdit(int mode);

    core::TDM& dm_;
    PlategConfig config_;

    QPushButton* sendBtn_ = nullptr;
};

}  // namespace lv::rubdocs
