/*
 * Opens the currency payment order list for the "itCurrencyDoc" command. First the client's
 * currency from CURMAIN is checked: a refusal text gives an info box instead of the list.
 * Otherwise a find form and TfrmCurPlat, configured for the run's work date, are built. The window
 * is run modally or handed to the show seam. Errors become an "Ошибка" box, and dCurDoc is closed
 * afterwards.
 */
#include "app/cur_plat_wiring.h"

#include "currency/orders/cur_plat.h"
#include "currency/orders/forms/cur_plat_form.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "rubdocs/directories/forms/find_form.h"

namespace lv::app {

namespace {

// CURMAIN.CUR as the client's currency requisites hold it; empty when there is no row.
std::string clientCurrency(core::TDM& dm) {
    // CURMAIN is open only for this read.
    data::OpenForScope open(dm.dCurMain);
    dm.dCurMain.first();
    return dm.dCurMain.eof() ? std::string() : trimmed(dm.dCurMain.text("CUR"));
}

}  // namespace

void openCurPlatList(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                     const CurPlatWiringSeams& seams) {
    try {
        // A non-empty refusal means the list is not opened at all.
        const std::string refusal = currency::CurPlatRefusal(clientCurrency(dm));
        if (!refusal.empty()) {
            prompt.info("Сообщение", refusal);
            return;
        }
        // find is declared before w, so it outlives the window that holds a pointer to it.
        rubdocs::TFindForm find(prompt, &form);
        currency::TfrmCurPlat w(dm, prompt, &find,
                                currency::CurPlatConfig::read(dm, form.runState().WorkDate), &form);
        // The editor seam replaces the window's editor only when set.
        if (seams.editor) w.editor = seams.editor;
        // With a show seam the window is handed over instead of executed.
        if (seams.show)
            seams.show(w);
        else
            w.exec();
    } catch (const Error& e) {
        prompt.error("Ошибка", e.what());
    }
    // This runs after the window closes or an Error is caught. The refusal's return skips it,
    // since the document table is not opened before that point.
    if (dm.dCurDoc.isOpen()) dm.dCurDoc.close();
}

void wireCurPlat(core::TStartForm& form, core::TDM& dm, Prompt& prompt, CurPlatWiringSeams seams) {
    // The seams are moved into the command, which keeps them for every later run.
    form.setCommand("itCurrencyDoc", [&form, &dm, &prompt, seams = std::move(seams)] {
        openCurPlatList(form, dm, prompt, seams);
    });
}

}  // namespace lv::app
