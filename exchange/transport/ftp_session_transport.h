#pragma once
// The FTP session as the transport of an exchange session, without a window: the settings read
// from SPRMAIN and LVMain.ini, the exchange run on the calling thread, its reports given to the
// FtpEvents the caller passes. The window transport (forms/ftp_transport.h) runs the same
// exchange behind its window and shares the outcome rule below.
//
// Delivered files are reported to the session through TransferRequest::delivered, called by the
// exchange right after the bank's 200 to SITE COPY_POST and before the local file is deleted; a
// file gone from Pered/ is not by itself taken for delivered.

#include <functional>
#include <optional>

#include "core/settings/directory_layout.h"
#include "exchange/interfaces/session_transport.h"
#include "exchange/transport/ftp_session.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::exchange {

// The session's view of a finished FTP exchange: errors counted, and the files the bank took
// that are still in `peredDir` (their local delete failed).
TransferOutcome ftpTransferOutcome(const FtpResult& result, const std::filesystem::path& peredDir);

// The settings of the FTP exchange for one transfer, with the session's delivery record hooked
// in and a server key not known yet asked of the operator through `prompt` (on the thread that
// runs the exchange); nullopt (the reason shown under "Ошибка FTP клиента") when the connection
// is not set up.
std::optional<FtpSessionSettings> ftpSettingsForTransfer(const core::DirectoryLayout& layout,
                                                         data::Dataset& sprMain,
                                                         const TransferRequest& request,
                                                         Prompt& prompt);

class FtpSessionTransport : public SessionTransport {
  public:
    // `sprMain` is opened to read the connection when closed; `events` may be null.
    FtpSessionTransport(const core::DirectoryLayout& layout, data::Dataset& sprMain, Prompt& prompt,
                        FtpEvents* events = nullptr);

    // Changes the settings before the exchange runs (tests: the kill points).
    std::function<void(FtpSessionSettings&)> adjustSettings;

    TransferOutcome transfer(const TransferRequest& request) override;
    bool removesWhatItDelivered() const override { return false; }

    const FtpResult& lastResult() const { return result_; }

  private:
    core::DirectoryLayout layout_;
    data::Dataset& sprMain_;
    Prompt& prompt_;
    FtpEvents* events_;
    FtpResult result_;
};

}  // namespace lv::exchange
