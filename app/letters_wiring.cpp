#include "app/letters_wiring.h"

#include "platform/base/text.h"
#include "rubdocs/letters/forms/text_to_bank_form.h"

namespace lv::app {

void wireLetters(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    form.setCommand("TextDocsToBankMItem", [&form, &dm, &prompt] {
        rubdocs::TextToBankPlaces places;
        {
            // SPRMAIN gives the mailbox code that names the letters.
            data::OpenForScope open(dm.DSprMain);
            dm.DSprMain.first();
            places.letters.kodb =
                dm.DSprMain.isEmpty() ? std::string() : trimmed(dm.DSprMain.text("KODB"));
        }
        places.letters.docDir = dm.layout().docDir;
        places.letters.mainIni = dm.layout().mainIni;
        places.programDir = dm.layout().programDir;
        places.workDate = form.runState().WorkDate;
        rubdocs::TTextToBankForm window(std::move(places), prompt, form.textDocumentPrint(), &form);
        window.exec();
    });
}

}  // namespace lv::app
