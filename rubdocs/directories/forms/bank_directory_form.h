#pragma once
// TfrmSprBnk "Справочник банков": the bank directory BANK, read-only here (the bank's updates
// fill it). As a directory it searches and prints; as a picker its OK and a double click choose
// the current bank after the judgement of its state REAL (bank_choice.h): a stopped bank is
// refused with its message and the picker stays open.

#include <filesystem>
#include <optional>
#include <string>

#include "rubdocs/directories/forms/directory_form.h"
#include "rubdocs/directories/forms/directory_print.h"

namespace lv::rubdocs {

class TfrmSprBnk : public DirectoryForm {
    Q_OBJECT
  public:
    TfrmSprBnk(data::Dataset& bank, DirectoryMode mode, Prompt& prompt, TFindForm* findForm,
               DirectoryPrinting printing, QWidget* parent = nullptr);

    // The chosen bank passed the state check (picker, OK or double click).
    void btSaveClick();

  protected:
    void rowDoubleClicked() override;
    void okClicked() override { btSaveClick(); }

  private:
    DirectorySearch search_;
    DirectoryPrinting printing_;
};

// The bank's requisites as a picker's opener takes them.
struct BankPick {
    std::string bic;  // MFOPL
    std::string corrAccount;
    std::string city;
    std::string region;
    std::string name;  // BANKPL followed by BANKPL1
};
BankPick readBank(const data::Dataset& bank);

// The bank directory as a picker, standing on the bank with `bic` (else the first); the bank
// chosen, or nullopt when cancelled.
std::optional<BankPick> pickBank(QWidget* parent, data::Dataset& bank, Prompt& prompt,
                                 TFindForm* findForm, const std::string& bic);

}  // namespace lv::rubdocs
