#pragma once
// TFrmSPlt "Платежное поручение": the editor of the own-documents book (SELFDOK). The twin of
// the to-bank editor TFrmPlt, sharing its parts (payment_editor_parts.h): both parties are typed
// freely, each with its partner (account button) and bank (BIC button) lookup and an "Изменить"
// box that opens its bank requisites for typing; the document has no state, mark, key or packet;
// the queue position runs from 1 to 6; the save checks only that the fields are filled
// (self_doc_editor.h) and then adds the parties the partner directory does not know.
//
// How the book uses it. One editor lives as long as the book's list and serves it (serve()):
// the list positions SELFDOK (a row appended for a new document or a copy, the current row put
// into edit) and has the editor fill its controls (fillForNew, fillFromRow) and show modally;
// the editor posts the row when it saves, and cancelling leaves SELFDOK without a pending edit.
//
// The pickers from the keyboard: F2 payer status (101), F3 the bank of the side whose fields
// have the focus, F5 its partner, F6 budget code (104), F7 payment basis (106), F8 payment type
// (110), F9 payment purpose; Shift+F9 stores the purpose typed.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/storage/data_module.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "rubdocs/directories/partner_directory.h"
#include "rubdocs/orders/forms/payment_editor_parts.h"
#include "rubdocs/selfdocs/forms/self_plateg_form.h"
#include "rubdocs/selfdocs/self_doc_editor.h"

// The Qt classes, InputKeys, TAmountWordsBox and TFindForm are declared by the editor parts.
namespace lv::rubdocs {

struct SelfDocEditorConfig {
    bool showSrokPlt = false;  // LVMain.ini [Config] NeedSrokPlt = 1: the term field is shown
    int ndsRate = 18;          // the workspace settings' [Config] NDS
};

class TFrmSPlt : public editor::PaymentEditorDialog {
    Q_OBJECT
  public:
    TFrmSPlt(core::TDM& dm, Prompt& prompt, TFindForm* findForm, SelfDocEditorConfig config,
             QWidget* parent = nullptr);
    ~TFrmSPlt() override;

    // Becomes the editor of the book's list: its new, edit and copy commands fill this editor
    // and show it modally; `workDate` is what a new document is dated.
    void serve(TfrmSPlateg& list, Date workDate);
    // Fill the controls only (see the unit's comment).
    void fillForNew(Date workDate);
    void fillFromRow();

    void btSaveClick();
    // What the controls hold now.
    SelfDocTyped typed() const;

    // The controls, by their names.
    QWidget* control(const char* name) const;
    QLineEdit* edNumber() const { return edNumber_; }
    QLineEdit* dbeSumma() const { return summa_; }
    QLineEdit* NDSEdit() const { return vat_.line; }
    QCheckBox* NDSCheckBox() const { return vat_.box; }
    QGroupBox* NalogPanel() const { return budget_.panel; }

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // One side of the payment: the payer (…Pl controls) or the payee (…Pol controls).
    struct Side {
        bool payer = true;
        QLineEdit* bic = nullptr;
        QLineEdit* account = nullptr;
        QLineEdit* inn = nullptr;
        QLineEdit* kpp = nullptr;  // the payee's own; the payer's is KPPDBEdit
        QPlainTextEdit* name = nullptr;
        QCheckBox* change = nullptr;  // "Изменить"
        QLineEdit* bankName = nullptr;
        QLineEdit* city = nullptr;
        QLineEdit* region = nullptr;
        QLineEdit* corrAccount = nullptr;
        QToolButton* bicButton = nullptr;
        QToolButton* accountButton = nullptr;
        QGroupBox* box = nullptr;
        // From the directory (no partner row at the save) and the BIC held when entered.
        DirectoryParty directory;
        bool lookupDone = false;  // the last account lookup found the partner and its bank

        editor::SideBank bank() const { return {bic, corrAccount, city, region, bankName}; }
        std::vector<QLineEdit*> bankFields() const { return {bankName, city, region, corrAccount}; }
    };

    void build();
    QGroupBox* buildSide(Side& side);
    void wireKeys();
    void fill(const SelfDocTyped& doc);
    void updateVat();
    void updatePurposeHint();
    void setTaxPanel(bool visible);
    void setChangeBox(Side& side, bool on);
    bool numberExit();
    bool amountExit();
    bool accountExit(Side& side);
    bool bicExit(Side& side);
    bool showBankOf(Side& side, const std::string& bic);
    void pickPartnerFor(Side& side);
    void pickBankFor(Side& side);
    Side& focusedSide();
    void pickStatus();
    void cancelRowEdit();

    SelfDocEditorConfig config_;

    Side payer_;
    Side payee_;
    QLineEdit* edNumber_ = nullptr;
    QLineEdit* meData_ = nullptr;
    QComboBox* cbVidPl_ = nullptr;
    QLineEdit* summa_ = nullptr;
    QLineEdit* dbe101_ = nullptr;
    QToolButton* b101_ = nullptr;
    QCheckBox* kppBox_ = nullptr;
    QLineEdit* kppEdit_ = nullptr;
    QLineEdit* meSrok_ = nullptr;
    QLabel* srokLabel_ = nullptr;
    QComboBox* ochered_ = nullptr;
    editor::BudgetPanel budget_;
    editor::VatRow vat_;
};

}  // namespace lv::rubdocs
