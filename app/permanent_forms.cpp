#include "app/permanent_forms.h"

#include "rubdocs/directories/forms/find_form.h"

namespace lv::app {

PermanentForms::PermanentForms(Prompt& prompt) : prompt_(prompt) {}

PermanentForms::~PermanentForms() = default;

void PermanentForms::create() {
    if (!findForm_) findForm_ = std::make_unique<rubdocs::TFindForm>(prompt_);
}

}  // namespace lv::app
