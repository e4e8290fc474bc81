#pragma once
// TfrmCurPlatEdit ("Платежное поручение"): the editor of one currency payment order, the current
// row of CURDOC. The list puts the row into edit or insert state (or leaves it browsing for a
// view), opens SPRMAIN and CURMAIN, and shows the editor with execFor(); the editor never opens
// or closes CURDOC itself.
//
// The inputs are bound to the row; the number, the date and the charges are not, and the save
// writes them (cur_plat_editor.h). A save the table does not take ends the editor with Rejected,
// as a cancel does, so that the list cancels the row and never counts it as saved.

#include <QDialog>
#include <QString>

#include "core/storage/data_module.h"
#include "currency/orders/cur_plat_edit.h"
#include "platform/base/prompt.h"

class QButtonGroup;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace lv::ui {
class CodePageGuard;
}  // namespace lv::ui

namespace lv::ui {
class FieldBinding;
}
namespace lv::rubdocs {
class InputKeys;
class TAmountWordsBox;
}  // namespace lv::rubdocs

namespace lv::currency {

class TfrmCurPlatEdit : public QDialog {
    Q_OBJECT
  public:
    TfrmCurPlatEdit(core::TDM& dm, Prompt& prompt, QWidget* parent = nullptr);
    ~TfrmCurPlatEdit() override;

    // Shows the editor modally as the setup says; QDialog::Accepted or QDialog::Rejected.
    int execFor(const CurPlatEditSetup& setup);

    // The client is a credit institution (SPRMAIN.TYPECL 3): it types the payer block.
    bool creditInstitution() const { return creditInstitution_; }
    // An input by its name ("edNumber", "dbeCLACC", "GrCharges", ...), null when none.
    QWidget* control(const char* name) const;
    QLabel* bottomPanel() const { return bottom_; }
    QPushButton* btSave() const { return save_; }
    QPushButton* btCancel() const { return cancel_; }
    rubdocs::TAmountWordsBox* amountWords() const { return amountWords_; }

    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void build();
    QWidget* buildPayerPanel();
    QWidget* buildOrderingPanel();
    QWidget* buildBankPanel(const char* title, const char* suffix, bool withAccount);
    QWidget* buildBeneficiaryPanel();
    QGroupBox* buildCharges();
    void wireKeys();
    void applySetup(const CurPlatEditSetup& setup);

    bool edNumberExit();
    bool meDataExit();
    void dbeSummaEnter();
    bool dbeSummaExit();
    bool dbeCLACCExit();
    void btSaveClick();
    void btCancelClick();

    core::TDM& dm_;
    Prompt& prompt_;
    ui::CodePageGuard* codePage_ = nullptr;
    ui::FieldBinding* binding_ = nullptr;
    rubdocs::InputKeys* keys_ = nullptr;
    rubdocs::TAmountWordsBox* amountWords_ = nullptr;
    bool creditInstitution_ = false;
    bool escapePressed_ = false;

    QWidget* mainPanel_ = nullptr;
    QLineEdit* edNumber_ = nullptr;
    QLineEdit* meData_ = nullptr;
    QLineEdit* dbeSumma_ = nullptr;
    QLineEdit* dbeCLACC_ = nullptr;
    QPlainTextEdit* dbeNamePol_ = nullptr;
    QGroupBox* grCharges_ = nullptr;
    QButtonGroup* charges_ = nullptr;
    QLabel* bottom_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace lv::currency
