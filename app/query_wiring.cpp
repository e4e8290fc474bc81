/*
 * Binds the QueryDocMItem command to a modal archive-request window over dm.dQueryDoc, which is
 * held open only while that window runs.
 */
#include "app/query_wiring.h"

#include "core/forms/view_query_form.h"
#include "platform/data/dataset.h"

namespace lv::app {

void wireQuery(core::TStartForm& form, core::TDM& dm, Prompt& prompt, std::function<Date()> today) {
    form.setCommand("QueryDocMItem", [&form, &dm, &prompt, today] {
        data::OpenForScope open(dm.dQueryDoc);
        core::TfrmViewQuery window(dm.dQueryDoc, prompt, today, &form);
        window.exec();
    });
}

}  // namespace lv::app
