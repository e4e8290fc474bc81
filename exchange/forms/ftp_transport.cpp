/*
 * Runs one FTP exchange behind an optional dial-up connection. transfer reads the dial-up settings
 * from the main ini file and dials when auto-connect is on. Only when dialling succeeds, or is not
 * asked for, does it call runWindow, which builds the FTP settings and shows the FTP window
 * modally. The window's session result is kept in result_ for lastResult and then turned into the
 * TransferOutcome. The hang-up runs after either branch whenever auto-disconnect is set.
 */
#include "exchange/forms/ftp_transport.h"

#include <QCoreApplication>

#include "core/settings/settings.h"
#include "exchange/forms/ftp_client_form.h"
#include "exchange/transport/ftp_session_transport.h"
#include "exchange/transport/ftp_transport_settings.h"
#include "exchange/transport/modem_mailer.h"

namespace lv::exchange {

FtpWindowTransport::FtpWindowTransport(const core::DirectoryLayout& layout, data::Dataset& sprMain,
                                       Prompt& prompt, QWidget* parent)
    : layout_(layout), sprMain_(sprMain), prompt_(prompt), parent_(parent) {}

TransferOutcome FtpWindowTransport::transfer(const TransferRequest& request) {
    // Cleared first, so lastResult reports an empty result rather than the previous session's when
    // the dial-up fails or no settings can be built.
    result_ = FtpResult{};
    const core::DialUpSettings dialUp = core::readDialUpSettings(core::ConfigFile(layout_.mainIni));
    // Keeps the windows painted while the dial-up command runs.
    const auto whileWaiting = [] { QCoreApplication::processEvents(); };
    TransferOutcome outcome;
    std::string error;
    if (dialUp.autoConnect && !DialUpConnect(dialUp, layout_.logDir, error, whileWaiting)) {
        prompt_.error(kFtpClientErrorCaption, kFtpNoInternet + error);
        outcome.failed = true;
    } else {
        outcome = runWindow(request);
    }
    // Runs whatever the branch above did, so a refused dial-up or a missing password still hangs
    // up.
    if (dialUp.autoDisconnect) DialUpDisconnect(dialUp, layout_.logDir);
    return outcome;
}

TransferOutcome FtpWindowTransport::runWindow(const TransferRequest& request) {
    // The exchange runs on the window's worker thread.
    auto settings = ftpSettingsForTransfer(layout_, sprMain_, request, prompt_);
    // No settings means failed with nothing sent, and the FTP window is never created.
    if (!settings) {
        TransferOutcome outcome;
        outcome.failed = true;
        return outcome;
    }
    {
        // The window lives only for this block, and its session result is copied into result_
        // before it is destroyed.
        TfrmFTPClient window(*settings, prompt_, parent_);
        window.exec();
        result_ = window.sessionResult();
    }
    return ftpTransferOutcome(result_, settings->peredDir);
}

}  // namespace lv::exchange
