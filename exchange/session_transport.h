#pragma once
// How the files of one exchange session reach the bank. The session prepares Pered/, asks the
// transport to move them, and then decides file by file what went: a transport removes from
// Pered/ every file it delivered, and a file still there afterwards was not sent, unless the
// transport names it as delivered (an FTP upload confirmed by the bank whose local delete then
// failed). Received files land in Priem/. Implementations: the modem mail program, the FTP
// session, and in tests a transport that hands Pered/ to the bank simulator.

#include <string>
#include <vector>

namespace lv::exchange {

struct TransferRequest {
    // "Запросить спр-к банков" was ticked in the summary window (FTP only).
    bool requestBankDirectory = false;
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
};

}  // namespace lv::exchange
