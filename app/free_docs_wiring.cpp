/*
 * Binds "nFreeDocsToBank" to a modal window of free documents to the bank over dFreeDocsToBank.
 * The window is given today's date and writes plugin log lines to the log folder. An Error thrown
 * while the window is built or run is shown as an error message instead of leaving the command.
 */
#include "app/free_docs_wiring.h"

#include "currency/freedocs/forms/free_docs_form.h"
#include "platform/base/error.h"

namespace lv::app {

void wireFreeDocs(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    form.setCommand("nFreeDocsToBank", [&form, &dm, &prompt] {
        try {
            const core::DirectoryLayout& layout = dm.layout();
            // The log folder is copied so that the logging lambda keeps its own path.
            const std::filesystem::path logDir = layout.logDir;
            currency::TfrmFreeDocsToBank window(
                dm.dFreeDocsToBank, prompt, {layout.mainIni, layout.pluginsDir},
                [] { return Date::today(); },
                [logDir](const std::string& line) {
                    currency::appendPluginLog(logDir, DateTime::now(), line);
                },
                &form);
            window.exec();
        } catch (const Error& e) {
            prompt.error("Ошибка", e.what());
        }
    });
}

}  // namespace lv::app
