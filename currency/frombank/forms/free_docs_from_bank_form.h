#pragma once
// TfrmFreeDocsFromBank ("Документы произвольного типа из банка"): the free-form documents the
// bank sent (FREEDOCSFROMBANK) on the list of the documents from the bank; "Обработать документ "
// hands the current row to the reception's ProcessFreeDocFromBank (installing a plug-in,
// replacing a table or saving the file) and shows its message.

#include <filesystem>

#include "currency/frombank/cur_from_bank.h"
#include "currency/frombank/forms/cur_from_bank_form.h"

namespace lv::currency {

class TfrmFreeDocsFromBank : public FromBankListWindow {
    Q_OBJECT
  public:
    // `process` acts on the row the register stands on (ProcessFreeDocFromBank).
    TfrmFreeDocsFromBank(data::Register& freeDocsFromBank, Prompt& prompt,
                         std::filesystem::path mainIni, FreeDocFromBankProcessor process,
                         QWidget* parent = nullptr);

    void btWorkClick() override;

  private:
    FreeDocFromBankProcessor process_;
};

}  // namespace lv::currency
