#pragma once
// The modem mail program as the transport of a session: it sends the files of Pered/ (deleting
// each one delivered) and puts what arrives into Priem/. An error starting or running it is
// shown to the operator; the session then finds every file still in Pered/ and reports it as
// not sent.

#include <functional>

#include "core/settings/directory_layout.h"
#include "exchange/interfaces/session_transport.h"
#include "platform/base/prompt.h"

namespace lv::exchange {

inline constexpr const char* kMailerErrorCaption = "Ошибка почтовой программы";

class MailerTransport : public SessionTransport {
  public:
    MailerTransport(const core::DirectoryLayout& layout, Prompt& prompt,
                    std::function<void()> whileWaiting = {})
        : layout_(layout), prompt_(prompt), whileWaiting_(std::move(whileWaiting)) {}

    TransferOutcome transfer(const TransferRequest& request) override;
    // The mail program deletes each file it delivered, and only those.
    bool removesWhatItDelivered() const override { return true; }

  private:
    const core::DirectoryLayout& layout_;
    Prompt& prompt_;
    std::function<void()> whileWaiting_;
};

}  // namespace lv::exchange
