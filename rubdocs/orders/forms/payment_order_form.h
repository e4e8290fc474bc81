#pragma once
// TFrmPlt "Платежное поручение": the editor of one ruble payment order of DOK. The list opens it
// on a new row or on the row it stands on (run()), and learns from the result whether the row
// was saved, left alone, or could not be written. The rules live in payment_order_editor.h and
// payment_order_rules.h; this window binds its controls to them: the Enter chain, the exit
// handlers of the number, amount, BIC and payee account, the pickers, the VAT line and the tax
// fields' panel. What it shares with the own-documents book's editor (TFrmSPlt) is in
// payment_editor_parts.h.
//
// The pickers from the keyboard (each also named in its field's tooltip): F2 payer status (101),
// F3 bank of the payee (BIC), F5 partner (payee account), F6 budget code (104), F7 payment basis
// (106), F8 payment type (110), F9 payment purpose; Shift+F9 stores the purpose typed.
// A refused save names the field and the reason and puts the focus on that field.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/data_module.h"
#include "platform/base/prompt.h"
#include "rubdocs/directories/forms/bank_directory_form.h"
#include "rubdocs/directories/partner_directory.h"
#include "rubdocs/orders/forms/payment_editor_parts.h"
#include "rubdocs/orders/payment_order.h"
#include "rubdocs/orders/payment_order_editor.h"

// The Qt classes, InputKeys, TAmountWordsBox and TFindForm are declared by the editor parts.
namespace lv::rubdocs {

struct PaymentEditorConfig {
    EditorSettings settings;         // working date, NeedSrokPlt
    bool editable = true;            // MainPanel enabled and "Запомнить" shown
    bool ndsForTaxPayments = false;  // LVMain.ini NDSNalog = 1
    int ndsRate = 18;                // the document settings' [Config] NDS
    int typeKey = 0;                 // two signatures: a signed row opens for viewing only
};

class TFrmPlt : public editor::PaymentEditorDialog {
    Q_OBJECT
  public:
    TFrmPlt(core::TDM& dm, Prompt& prompt, TFindForm* findForm, PaymentEditorConfig config,
            QWidget* parent = nullptr);
    ~TFrmPlt() override;

    // What the list calls: a new document (appended to DOK, numbered after SPRMAIN.NPP, dated
    // the working date, the payer from SPRMAIN) or the row DOK stands on. Shows the editor
    // modally; whatever is not Saved leaves DOK without a pending edit.
    Result run(bool newRow);
    // Shows the current row of another table of documents (from the bank, an archive) for
    // viewing only: nothing can be saved and the table is not touched.
    Result view(const data::Dataset& row);
    // Tests call this before run() to act on the shown editor.
    std::function<void(TFrmPlt&)> whenShown;

    // The public operation of field 107 (called by the payer-status picker and the list).
    void SetTaxPeriodMask(const std::string& oldStatus, const std::string& newStatus);
    void btSaveClick();

    // The controls, by their names.
    QWidget* control(const char* name) const;
    QLineEdit* edNumber() const { return edNumber_; }
    QLineEdit* meData() const { return meData_; }
    QComboBox* cbVidPl() const { return cbVidPl_; }
    QLineEdit* DBE101() const { return dbe101_; }
    QCheckBox* KPPCBox() const { return kppBox_; }
    QLineEdit* KPPDBEdit() const { return kppEdit_; }
    QLineEdit* dbeSumma() const { return summa_; }
    QLineEdit* DBEdit7() const { return bicPol_; }
    QLineEdit* dbeSchetPol() const { return schetPol_; }
    QLineEdit* dbeInnPol() const { return innPol_; }
    QLineEdit* dbeKppPol() const { return kppPol_; }
    QPlainTextEdit* edPol() const { return edPol_; }
    QLineEdit* meSrok() const { return meSrok_; }
    QComboBox* Ochered() const { return ochered_; }
    QGroupBox* NalogPanel() const { return nalogPanel_; }
    QLineEdit* DBE104() const { return dbe104_; }
    QLineEdit* DBE105() const { return dbe105_; }
    QLineEdit* DBE106() const { return dbe106_; }
    QLineEdit* ME107() const { return me107_; }
    QLineEdit* DBE108() const { return dbe108_; }
    QLineEdit* ME109() const { return me109_; }
    QLineEdit* DBE110() const { return dbe110_; }
    QPlainTextEdit* edNazn() const { return edNazn_; }
    QCheckBox* NDSCheckBox() const { return ndsBox_; }
    QSpinBox* SpinEdit1() const { return ndsRate_; }
    QLineEdit* NDSEdit() const { return ndsEdit_; }
    QLabel* BottomPanel() const { return bottom_; }
    QLineEdit* edBnkPol() const { return bnkPol_; }

    // Escape and closing: the row's edits are cancelled.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    void wireKeys();
    void updatePurposeHint();
    void fill(const PaymentOrder& order);
    PaymentOrder collect() const;
    void showBank(const BankPick& bank);
    void updateVat();
    void setTaxPanel(bool visible);
    bool numberExit();
    bool dateExit(QLineEdit* edit);
    bool amountExit();
    void bicEnter();
    void bicExit();
    void accountExit();
    void paintRed(QWidget* w, bool red);
    void pickStatus();
    void pickPartnerForPayee();
    void pickBankForPayee();

    PaymentEditorConfig config_;
    PaymentOrder base_;
    DirectoryParty payee_;

    QWidget* mainPanel_ = nullptr;
    QLineEdit* edNumber_ = nullptr;
    QLineEdit* meData_ = nullptr;
    QComboBox* cbVidPl_ = nullptr;
    QLineEdit* dbe101_ = nullptr;
    QLineEdit* innPl_ = nullptr;
    QLineEdit* edPlat_ = nullptr;
    QCheckBox* kppBox_ = nullptr;
    QLineEdit* kppEdit_ = nullptr;
    QLineEdit* bnkPl_ = nullptr;
    QLineEdit* gorodPl_ = nullptr;
    QLineEdit* schetPl_ = nullptr;
    QLineEdit* bicPl_ = nullptr;
    QLineEdit* ksrPl_ = nullptr;
    QLineEdit* summa_ = nullptr;
    QLineEdit* bicPol_ = nullptr;
    QLineEdit* schetPol_ = nullptr;
    QLineEdit* ksrPol_ = nullptr;
    QLineEdit* bnkPol_ = nullptr;
    QLineEdit* gorodPol_ = nullptr;
    QLineEdit* regionPol_ = nullptr;
    QLineEdit* innPol_ = nullptr;
    QLineEdit* kppPol_ = nullptr;
    QPlainTextEdit* edPol_ = nullptr;
    QLineEdit* meSrok_ = nullptr;
    QComboBox* ochered_ = nullptr;
    QGroupBox* nalogPanel_ = nullptr;
    QLineEdit* dbe104_ = nullptr;
    QLineEdit* dbe105_ = nullptr;
    QLineEdit* dbe106_ = nullptr;
    QLineEdit* me107_ = nullptr;
    QLineEdit* dbe108_ = nullptr;
    QLineEdit* me109_ = nullptr;
    QLineEdit* dbe110_ = nullptr;
    QCheckBox* ndsBox_ = nullptr;
    QSpinBox* ndsRate_ = nullptr;
    QLabel* percent_ = nullptr;
    QLineEdit* ndsEdit_ = nullptr;
    QLabel* bottom_ = nullptr;
    QLabel* kodDok_ = nullptr;
    editor::VatRow vat_;
};

}  // namespace lv::rubdocs
