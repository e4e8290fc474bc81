/*
 * Shows one information message through the shared prompt and returns QDialog::Rejected. It
 * touches no dataset, so callers always see a cancelled edit.
 */
#include "currency/forms/cur_plat_edit_form.h"

namespace lv::currency {

TfrmCurPlatEdit::TfrmCurPlatEdit(core::TDM& dm, Prompt& prompt, QWidget* parent)
    : QDialog(parent), dm_(dm), prompt_(prompt) {}

TfrmCurPlatEdit::~TfrmCurPlatEdit() = default;

int TfrmCurPlatEdit::execFor(const CurPlatEditSetup&) {
    prompt_.message({PromptIcon::Information, "Сообщение",
                     "Редактор валютного платежного поручения еще не готов.", PromptButton::Ok});
    return QDialog::Rejected;
}

}  // namespace lv::currency
