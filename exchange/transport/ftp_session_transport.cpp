#include "exchange/transport/ftp_session_transport.h"

#include <atomic>

#include "exchange/transport/ftp_transport_settings.h"

namespace lv::exchange {

TransferOutcome ftpTransferOutcome(const FtpResult& result, const std::filesystem::path& peredDir) {
    TransferOutcome outcome;
    outcome.errors = !result.ok();
    // Confirmed by the bank although the local delete failed: the session must not send them
    // again.
    for (const std::string& name : result.sent) {
        std::error_code ec;
        if (std::filesystem::exists(peredDir / name, ec)) {
            outcome.deliveredButPresent.push_back(name);
        }
    }
    return outcome;
}

std::optional<FtpSessionSettings> ftpSettingsForTransfer(const core::DirectoryLayout& layout,
                                                         data::Dataset& sprMain,
                                                         const TransferRequest& request,
                                                         Prompt& prompt) {
    std::string error;
    auto settings = readFtpSessionSettings(layout, sprMain, request.requestBankDirectory, error);
    if (!settings) {
        prompt.error(kFtpClientErrorCaption, error);
        return std::nullopt;
    }
    // The exchange records each delivery before the local file goes.
    settings->delivered = request.delivered;
    // A server not known yet is shown to the operator before it gets the password.
    settings->confirmServerKey = [&prompt](const FtpServerKey& key) {
        return askToTrustServerKey(prompt, key);
    };
    return settings;
}

FtpSessionTransport::FtpSessionTransport(const core::DirectoryLayout& layout,
                                         data::Dataset& sprMain, Prompt& prompt, FtpEvents* events)
    : layout_(layout), sprMain_(sprMain), prompt_(prompt), events_(events) {}

TransferOutcome FtpSessionTransport::transfer(const TransferRequest& request) {
    result_ = FtpResult{};
    auto settings = ftpSettingsForTransfer(layout_, sprMain_, request, prompt_);
    if (!settings) {
        TransferOutcome failed;
        failed.failed = true;
        return failed;
    }
    if (adjustSettings) adjustSettings(*settings);
    FtpEvents silent;
    const std::atomic<bool> stop{false};
    result_ = runFtpExchange(*settings, events_ != nullptr ? *events_ : silent, stop);
    return ftpTransferOutcome(result_, settings->peredDir);
}

}  // namespace lv::exchange
