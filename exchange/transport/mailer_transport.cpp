#include "exchange/transport/mailer_transport.h"

#include "exchange/transport/modem_mailer.h"
#include "platform/base/error.h"

namespace lv::exchange {

TransferOutcome MailerTransport::transfer(const TransferRequest& request) {
    (void)request;  // the bank directory is asked for over FTP only
    TransferOutcome outcome;
    try {
        RunModemMailer(layout_, whileWaiting_);
    } catch (const Error& e) {
        prompt_.error(kMailerErrorCaption, e.what());
        outcome.failed = true;
    }
    return outcome;
}

}  // namespace lv::exchange
