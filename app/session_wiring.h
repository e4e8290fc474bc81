#pragma once
// The exchange session of the main window: "Связь с банком" in the menu (LinkBankMItem) and on
// the speed bar (LinkBankSItem), with the summary window TPriemForm and the transport the
// settings choose.

#include <functional>
#include <memory>
#include <string>

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "exchange/interfaces/session_summary.h"
#include "exchange/interfaces/session_transport.h"
#include "platform/base/prompt.h"

namespace lv::app {

// What other units of the program give the session. Unset: that step is not available (the
// FTP transport then says so and nothing is transferred; received files are not processed;
// the row buttons do nothing).
struct SessionWiringHooks {
    // The FTP session as a transport ([Config] UseFTP = 1 and UseBink not 1).
    std::function<std::unique_ptr<exchange::SessionTransport>(core::TStartForm&)> ftpTransport;
    // The processing of received files into the summary window.
    std::function<void(exchange::SessionSummary&)> processReceived;
    // The viewer of a stored text document, and the list of payment documents from the bank.
    std::function<void(const std::string& fileRef)> showTextDoc;
    std::function<void()> showBankDocs;
};

void wireSession(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                 SessionWiringHooks hooks = {});

}  // namespace lv::app
