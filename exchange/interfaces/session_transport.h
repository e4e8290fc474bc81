#pragma once
// How the files of one exchange session reach the bank. The session prepares Pered/, writes its
// sending record (session_record.h), asks the transport to move the files, and then decides file
// by file what went. Received files land in Priem/. Implementations: the modem mail program,
// the FTP session, and in tests transports that hand Pered/ to the bank simulator.
//
// What "delivered" means is the transport's own contract:
//   - the modem mail program removes from Pered/ every file it delivered and nothing else: a
//     listed file gone from Pered/ went (removesWhatItDelivered);
//   - the FTP session tells the session through TransferRequest::delivered the moment the bank
//     took a file (the 200 to SITE COPY_POST), before the local file is deleted; only that
//     counts, also after a crash. A file the bank confirmed whose local delete then failed is
//     named in deliveredButPresent as well.

#include <functional>
#include <string>
#include <vector>

namespace lv::exchange {

struct TransferRequest {
    // "Запросить спр-к банков" was ticked in the summary window (FTP only).
    bool requestBankDirectory = false;
    // Records durably that the bank took the file of that name (a plain name in Pered/). Called
    // before anything else happens to the file; an exception means the delivery could not be
    // recorded, and the transport must then stop sending. Unset: nothing to record.
    std::function<void(const std::string& name)> delivered;
};

struct TransferOutcome {
    // Files the bank confirmed although they are still in Pered/; the session records them as
    // sent and deletes them, so that they never go a second time.
    std::vector<std::string> deliveredButPresent;
    // The transport could not run at all (its error was already shown to the operator).
    bool failed = false;
    // The transport ran but its own protocol counted errors (the FTP session's); the session's
    // summary then says that the exchange had errors.
    bool errors = false;
};

class SessionTransport {
  public:
    virtual ~SessionTransport() = default;
    virtual TransferOutcome transfer(const TransferRequest& request) = 0;
    // Whether a listed file gone from Pered/ was delivered (see above). A transport that cannot
    // promise it reports deliveries through TransferRequest::delivered.
    virtual bool removesWhatItDelivered() const = 0;
};

}  // namespace lv::exchange
