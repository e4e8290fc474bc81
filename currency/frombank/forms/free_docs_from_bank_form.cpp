/*
 * Specialises the shared bank-document list for free-form documents: it keeps a processor, and the
 * work button passes the register, prompt and processor to ProcessFreeDocsFromBankRow.
 */
#include "currency/frombank/forms/free_docs_from_bank_form.h"

namespace lv::currency {

TfrmFreeDocsFromBank::TfrmFreeDocsFromBank(data::Register& freeDocsFromBank, Prompt& prompt,
                                           std::filesystem::path mainIni,
                                           FreeDocFromBankProcessor process, QWidget* parent)
    : FromBankListWindow(freeDocsFromBank, prompt, std::move(mainIni), "frmFreeDocsFromBank",
                         kFreeDocsFromBankCaption, parent),
      process_(std::move(process)) {}

void TfrmFreeDocsFromBank::btWorkClick() {
    ProcessFreeDocsFromBankRow(reg_, prompt_, process_);
}

}  // namespace lv::currency
