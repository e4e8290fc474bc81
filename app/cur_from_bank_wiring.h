#pragma once
// The lists of documents from the bank of the main window: "Валютные документы из банка"
// (itCurFromBank, TfrmCurFromBank over CURFROMBANK) and "Документы из банка" (nFreeDocsFromBank,
// TfrmFreeDocsFromBank over FREEDOCSFROMBANK, whose documents are acted on by the reception's
// ProcessFreeDocFromBank). Each is shown modally.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "currency/frombank/forms/cur_from_bank_form.h"
#include "platform/base/prompt.h"

namespace lv::app {

struct CurFromBankWiringSeams {
    currency::CurFromBankSeams curFromBank;
};

void wireCurFromBank(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                     CurFromBankWiringSeams seams = {});

}  // namespace lv::app
