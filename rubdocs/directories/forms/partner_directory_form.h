#pragma once
// TSprClt "Справочник деловых партнеров" (the partner directory SPRKLID) and its edit form
// TSprCltRed "Информация о партнере". As a directory a double click edits; as a picker the
// opener decides which commands it offers, and a double click picks only when editing is off.
// The edit form writes the partner only when every check passes (partner_directory.h); a table
// error is shown and the form stays open with nothing written.

#include <QDialog>
#include <filesystem>
#include <optional>
#include <string>

#include "rubdocs/directories/forms/directory_form.h"
#include "rubdocs/directories/forms/directory_print.h"
#include "rubdocs/directories/forms/input_keys.h"
#include "rubdocs/directories/partner_directory.h"

class QLineEdit;
class QPushButton;

namespace lv::ui {
class CodePageGuard;
}  // namespace lv::ui
class QToolButton;

namespace lv::rubdocs {

class TSprCltRed : public QDialog {
    Q_OBJECT
  public:
    // `partners` stands on the row being added or edited; `bank` is searched for the BIC.
    TSprCltRed(data::Dataset& partners, data::Dataset& bank, Prompt& prompt, TFindForm* findForm,
               QWidget* parent = nullptr);
    ~TSprCltRed() override;

    // Fills the edits from the row (editing) or empties them (adding).
    void fill(bool fromRow);
    void btSaveClick();

    QLineEdit* Edit1() const { return name_; }
    QLineEdit* DBEdit3() const { return inn_; }
    QLineEdit* DBEdit1() const { return kpp_; }
    QLineEdit* DBEdit4() const { return account_; }
    QLineEdit* DBEdit5() const { return bic_; }
    QLineEdit* dbOkato() const { return okato_; }
    QPushButton* btSave() const { return save_; }
    QPushButton* btCancel() const { return cancel_; }

    // Escape and "Отмена": the row's pending edit is cancelled.
    void reject() override;

  private:
    PartnerEntry entry() const;
    bool bicKnown();

    data::Dataset& partners_;
    data::Dataset& bank_;
    Prompt& prompt_;
    TFindForm* findForm_;
    QLineEdit* name_;
    QLineEdit* inn_;
    QLineEdit* kpp_;
    QLineEdit* account_;
    QLineEdit* bic_;
    QLineEdit* okato_;
    QToolButton* bicButton_;
    QPushButton* save_;
    QPushButton* cancel_;
    InputKeys* keys_;
    lv::ui::CodePageGuard* codePage_ = nullptr;
};

class TSprClt : public DirectoryForm {
    Q_OBJECT
  public:
    TSprClt(data::Dataset& partners, data::Dataset& bank, DirectoryMode mode, Prompt& prompt,
            TFindForm* findForm, DirectoryPrinting printing, QWidget* parent = nullptr);

    void btInsClick();
    void btEditClick();
    void btDelClick();

    // Runs the edit form modally; tests reach it through this hook before it is shown.
    std::function<void(TSprCltRed&)> beforeEditForm;

  protected:
    void rowDoubleClicked() override;

  private:
    void runEditForm(bool adding);

    data::Dataset& bank_;
    TFindForm* findForm_;
    DirectorySearch search_;
    DirectoryPrinting printing_;
};

// The partner's requisites as the payment order editor takes them.
using PartnerPick = PartnerEntry;

// The partner directory as a picker (adding and editing allowed, deleting and printing not),
// standing on the partner with `account` (else the first). An empty directory is refused with
// "Не заполнен справочник партнеров." without showing the window.
std::optional<PartnerPick> pickPartner(QWidget* parent, data::Dataset& partners,
                                       data::Dataset& bank, Prompt& prompt, TFindForm* findForm,
                                       const std::string& account);

}  // namespace lv::rubdocs
