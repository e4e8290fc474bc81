/*
 * Registers two main-window commands, each of which builds its list window on the stack when
 * invoked and runs it modally, turning any Error into an "Ошибка" box. "itCurFromBank" shows
 * TfrmCurFromBank over dCurFromBank, with the report seams passed through. "nFreeDocsFromBank"
 * first sets up the reception's FreeDocServices. Their save dialog offers only the base of the
 * bank's file name. Processing a row of TfrmFreeDocsFromBank goes through ProcessFreeDocFromBank
 * with those services.
 */
#include "app/cur_from_bank_wiring.h"

#include "currency/frombank/forms/free_docs_from_bank_form.h"
#include "exchange/reception/bank_documents.h"
#include "platform/base/error.h"
#include "platform/ui/file_pick.h"
#include "platform/ui/qt_text.h"

namespace lv::app {

namespace fs = std::filesystem;

// Each lambda holds its own copy of seams, so the caller's struct may go away. form, dm and prompt
// are captured by reference and must outlive the form's commands.
void wireCurFromBank(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                     CurFromBankWiringSeams seams) {
    form.setCommand("itCurFromBank", [&form, &dm, &prompt, seams] {
        // An Error thrown while building or running the window ends that command with a box, not
        // an exception out of the menu handler.
        try {
            currency::TfrmCurFromBank w(dm.dCurFromBank, prompt, dm.layout().mainIni,
                                        dm.layout().programDir, &dm.reportFunctions(),
                                        seams.curFromBank, &form);
            w.exec();
        } catch (const Error& e) {
            prompt.error("Ошибка", e.what());
        }
    });
    form.setCommand("nFreeDocsFromBank", [&form, &dm, &prompt, seams] {
        try {
            exchange::FreeDocServices services(dm.layout(), prompt);
            // The save dialog captures this pointer by reference. It starts as the main form and
            // is switched to the list window once that exists, so dialogs opened during processing
            // sit over the list.
            QWidget* parent = &form;
            // The name from the bank is offered as a base name only: the dialog never starts in
            // a folder the bank chose.
            services.saveFileDialog = [&parent, seams](
                                          const std::string& fileName,
                                          const std::string& title) -> std::optional<fs::path> {
                // Only the base name is offered: the tests see "../../список.txt" offered as
                // "список.txt" and "..\\..\\Ведомость.xls" as "Ведомость.xls".
                const std::string offered = currency::BankFileBaseName(fileName, 0);
                const auto picked =
                    lv::ui::pickSaveFile(parent, ui::toQString(title),
                                         {QStringLiteral("Все файлы (*)")}, ui::toQString(offered));
                // A cancelled dialog hands the services no path.
                if (!picked) return std::nullopt;
                return picked->path;
            };
            currency::TfrmFreeDocsFromBank w(
                dm.dFreeDocsFromBank, prompt, dm.layout().mainIni,
                [&dm, &services](std::int64_t number, std::string& msg) {
                    // services is declared before w in this scope, so it is destroyed after the
                    // window whose callback refers to it.
                    return exchange::ProcessFreeDocFromBank(dm.dFreeDocsFromBank, number, services,
                                                            msg);
                },
                &form);
            // This must come after w is built and before exec, the only point where the list
            // window exists but no dialog has yet been opened.
            parent = &w;
            w.exec();
        } catch (const Error& e) {
            prompt.error("Ошибка", e.what());
        }
    });
}

}  // namespace lv::app
