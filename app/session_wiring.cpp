/*
 * Registers the "LinkBankMItem" command on the main window. Each run builds a fresh SessionContext
 * from the data module's layout and tables, the prompt, the key globals, the form's run state and
 * its error list. It then fills the context's services with closures and hands the context to
 * LinkBankMItemClick. The closures keep references to the form, data module, prompt and run state,
 * so these must outlive the session call. The hooks are copied into the command when it is wired,
 * so later changes to the caller's hooks have no effect.
 */
#include "app/session_wiring.h"

#include <QCoreApplication>

#include "app/key_medium_wiring.h"
#include "core/startup/not_built.h"
#include "core/text/text_helpers.h"
#include "exchange/forms/priem_form.h"
#include "exchange/session/session.h"
#include "exchange/transport/mailer_transport.h"

namespace lv::app {

void wireSession(core::TStartForm& form, core::TDM& dm, Prompt& prompt, SessionWiringHooks hooks) {
    auto run = [&form, &dm, &prompt, hooks] {
        core::RunState& state = form.runState();
        // The context binds a reference to *state.FilesToSend, so an empty optional is given an
        // empty list first rather than being dereferenced empty.
        if (!state.FilesToSend) state.FilesToSend.emplace();
        exchange::KeyGlobals& keys = exchange::keyGlobals();
        exchange::SessionContext ctx{
            dm.layout(),        exchange::sessionTablesOf(dm), prompt, keys, state.WorkDate,
            *state.FilesToSend, form.ExchangeErrors,           {}};
        exchange::SessionServices& s = ctx.services;
        // After the medium check, the crypto mode that the check leaves in the key globals is
        // copied into the run state. The returned flag tells the session whether to go on.
        s.checkKeyDiskette = [&dm, &prompt, &state, &keys] {
            const bool goOn = checkKeyMedium(dm, prompt);
            state.CryptoMode = keys.CryptoMode;
            return goOn;
        };
        // The summary window is parented to the main form and gets both viewer hooks as they are,
        // possibly empty.
        s.createSummary = [&form, hooks]() -> std::unique_ptr<exchange::SessionSummary> {
            auto w = std::make_unique<exchange::TPriemForm>(&form);
            w->showTextDoc = hooks.showTextDoc;
            w->showBankDocs = hooks.showBankDocs;
            return w;
        };
        s.createTransport =
            [&form, &dm, &prompt,
             hooks](core::Transport kind) -> std::unique_ptr<exchange::SessionTransport> {
            // Modem builds a mailer transport whose callback processes pending Qt events. Ftp uses
            // the hook if one is set; otherwise it tells the user that the step is not built and
            // returns null. None and any value not listed also return null.
            switch (kind) {
                case core::Transport::Modem:
                    return std::make_unique<exchange::MailerTransport>(
                        dm.layout(), prompt, [] { QCoreApplication::processEvents(); });
                case core::Transport::Ftp:
                    if (hooks.ftpTransport) return hooks.ftpTransport(form);
                    core::sayNotBuilt(prompt);
                    return nullptr;
                case core::Transport::None:
                    break;
            }
            return nullptr;
        };
        s.processReceived = hooks.processReceived;
        s.minimiseMain = [&form](bool minimised) {
            if (minimised) {
                form.showMinimized();
            } else {
                form.showNormal();
            }
        };
        s.clientVersion = core::GetProgramVersion();
        exchange::LinkBankMItemClick(ctx);
    };
    form.setCommand("LinkBankMItem", run);
}

}  // namespace lv::app
