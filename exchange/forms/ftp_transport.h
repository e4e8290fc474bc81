#pragma once
// The FTP session as the transport of an exchange session: the dial-up connection opened first
// when AutoInterConnect = 1, the settings read from SPRMAIN and LVMain.ini, the FTP window
// TfrmFTPClient shown modally (it runs the exchange and shows its protocol), and the dial-up
// connection closed afterwards when AutoInterDisConnect = 1, whatever happened before.
//
// An error that keeps the session from running (the dial-up failed, no FTP password stored) is
// shown with the caption "Ошибка FTP клиента" and the outcome says `failed`: nothing was sent.
// The TLS library is a piece of the program (libcurl with OpenSSL), so there is no library file to
// look for before the session.

#include <QPointer>
#include <QWidget>

#include "core/settings/directory_layout.h"
#include "exchange/interfaces/session_transport.h"
#include "exchange/transport/ftp_session.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::exchange {

class FtpWindowTransport : public SessionTransport {
  public:
    // `sprMain` is the SPRMAIN dataset of the data module: opened to read the connection and
    // closed again when it was closed. `parent` is the window the FTP window is modal to.
    FtpWindowTransport(const core::DirectoryLayout& layout, data::Dataset& sprMain, Prompt& prompt,
                       QWidget* parent = nullptr);

    TransferOutcome transfer(const TransferRequest& request) override;
    // Deliveries are reported through the request (the bank's 200 to SITE COPY_POST).
    bool removesWhatItDelivered() const override { return false; }

    // What the last FTP session reported (empty when none ran).
    const FtpResult& lastResult() const { return result_; }

  private:
    TransferOutcome runWindow(const TransferRequest& request);

    core::DirectoryLayout layout_;
    data::Dataset& sprMain_;
    Prompt& prompt_;
    QPointer<QWidget> parent_;
    FtpResult result_;
};

}  // namespace lv::exchange
