#pragma once
// TfrmRubPlat: the window of the ruble payment order paid from a currency account (EDKV15),
// opened by the currency register's operations on the order's packet.
//
// The rules live in currency/control/rub_plat.h; the window moves texts between its controls and
// the packet and calls them: the Enter chain, the keys the boxes take, the three amounts kept
// consistent as a box is left, the payee filled from the partner and bank directories, and the
// save's checks with the focus on the control of the first one that fails.
//
// The controls are not bound to the packet: what the user types goes into it when a control is
// left and when the order is saved, and a handler shows back only the fields it changed. So a
// message box or a picker, which take the window's activation away and give it back, never
// refill or wipe what was typed meanwhile.
//
// A payee the partner directory does not know is added only in stored(), which the register
// calls once the order is in it: a refused or cancelled order adds nobody.

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "currency/control/cur_operations.h"
#include "currency/control/rub_plat.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace lv::ui {
class CodePageGuard;
}  // namespace lv::ui

namespace lv::core {
class TDM;
}

namespace lv::rubdocs {
class InputKeys;
class TFindForm;
}  // namespace lv::rubdocs

namespace lv::currency {

// The tables the window reads and writes besides the packet.
struct RubPlatDirectories {
    data::Dataset& sprMain;   // the client's requisites
    data::Dataset& bank;      // the bank directory
    data::Dataset& sprKlid;   // the partner directory
    data::Dataset& purposes;  // the payment purposes (TEXTLINE)

    static RubPlatDirectories of(core::TDM& dm);
};

class TfrmRubPlat : public QDialog, public CurDocDialog {
    Q_OBJECT

  public:
    TfrmRubPlat(RubPlatDirectories dirs, Prompt& prompt, QWidget* parent = nullptr);
    ~TfrmRubPlat() override;

    bool exec(data::Dataset& packet, const CurDocKind& kind, const CurDialogSetup& setup) override;
    // Adds the payee the save found unknown to the partner directory (once).
    void stored() override;

    // Shows the packet in the controls without showing the window (exec() calls it; tests use
    // it alone).
    void build(data::Dataset& packet, const CurDialogSetup& setup);

    // Ticks the KPP box when the payer's KPP is filled, and applies the box.
    void SyncKppBox();
    // "Запомнить": the checks; on success the order is written into the packet and the window
    // closes with the result 1.
    void btSaveClick();
    void reject() override;

    // A control by its name (edNumber, dbeSumma, DBEdit7, ...).
    QWidget* control(const char* name) const;
    QPushButton* btSave() const { return save_; }
    QPushButton* btCancel() const { return cancel_; }
    const RubPlatState& state() const { return state_; }

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void buildControls();
    void wireKeys();
    // The texts of the controls that need no check into the packet.
    void takeTyped();
    // Shows these fields of the packet in their controls.
    void showFields(std::initializer_list<const char*> fields);
    void showAmounts();
    void kppClicked(bool on);

    bool numberExit();
    bool dateExit();
    bool amountExit(RubPlatAmountBox box);
    bool bicExit();
    bool accountExit();
    void takeBankOfBic();
    // Each amount box whose text is not yet the packet's is left as by Enter; false when one
    // does not take its text (the focus is on it).
    bool takeAmounts();
    void pickPartnerForPayee();
    void pickBankForPayee();
    void pickPurpose();
    void savePurpose();

    QLineEdit* amountBox(RubPlatAmountBox box) const;
    bool amountKey(QLineEdit* box, RubPlatAmountBox kind, const QString& text);
    // Runs a handler of a control; what it throws is shown, never passed on.
    template <class Body>
    bool guarded(Body body);

    RubPlatDirectories dirs_;
    Prompt& prompt_;
    ui::CodePageGuard* codePage_ = nullptr;
    std::unique_ptr<rubdocs::TFindForm> findForm_;
    data::Dataset* packet_ = nullptr;
    RubPlatState state_;
    std::optional<rubdocs::PartnerEntry> newPartner_;
    rubdocs::InputKeys* keys_ = nullptr;

    QWidget* mainPanel_ = nullptr;
    QLineEdit* edNumber_ = nullptr;
    QLineEdit* meData_ = nullptr;
    QComboBox* cbVidPl_ = nullptr;
    QLineEdit* dbeSumma_ = nullptr;
    QLineEdit* edKurs_ = nullptr;
    QLineEdit* edValDebet_ = nullptr;
    QLineEdit* edValCredit_ = nullptr;
    QLabel* curDt_ = nullptr;
    QLabel* curKt_ = nullptr;
    QLabel* curKurs_ = nullptr;
    QLineEdit* edPlat_ = nullptr;
    QLineEdit* dbeInnPl_ = nullptr;
    QCheckBox* kppBox_ = nullptr;
    QLineEdit* kppEdit_ = nullptr;
    QLineEdit* bnkPl_ = nullptr;
    QLineEdit* gorodPl_ = nullptr;
    QLineEdit* regionPl_ = nullptr;
    QLineEdit* schetPl_ = nullptr;
    QLineEdit* bicPl_ = nullptr;
    QLineEdit* ksrPl_ = nullptr;
    QLineEdit* innPol_ = nullptr;
    QLineEdit* kppPol_ = nullptr;
    QPlainTextEdit* edPol_ = nullptr;
    QLineEdit* bicPol_ = nullptr;
    QLineEdit* schetPol_ = nullptr;
    QLineEdit* bnkPol_ = nullptr;
    QLineEdit* gorodPol_ = nullptr;
    QLineEdit* regionPol_ = nullptr;
    QLineEdit* ksrPol_ = nullptr;
    QLabel* vidOp_ = nullptr;
    QComboBox* ochered_ = nullptr;
    QPlainTextEdit* edNazn_ = nullptr;
    QToolButton* btnNotes_ = nullptr;
    QToolButton* saveNaznBtn_ = nullptr;
    QToolButton* bicBtn_ = nullptr;
    QToolButton* accountBtn_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace lv::currency
