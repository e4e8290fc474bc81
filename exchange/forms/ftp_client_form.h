#pragma once
// The FTP session window "САНТ FTP  клиент": the protocol of the exchange (NOTE entries in black,
// ERR entries in bold red), and a transfer panel with a copying picture, the file being moved
// and a progress bar. The exchange runs once, on a worker thread, when the window is first
// shown; the window only displays what the exchange reports, so it stays responsive, and
// "Выход" during a session stops it.
//
// At the end: without errors the window says "Сеанc связи завершен успешно" and closes with
// Accepted; with errors it says how many and stays open for the operator to read the protocol.

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "exchange/transport/ftp_session.h"
#include "platform/base/prompt.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QFrame;

namespace lv::exchange {

// The little picture of a sheet flying from one folder to another.
class CopyAnimation : public QWidget {
    Q_OBJECT
  public:
    explicit CopyAnimation(QWidget* parent = nullptr);
    void start();
    void stop();
    bool isRunning() const { return timer_.isActive(); }
    QSize sizeHint() const override { return {96, 40}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer timer_;
    int frame_ = 0;
};

class TfrmFTPClient : public QDialog {
    Q_OBJECT
  public:
    TfrmFTPClient(FtpSessionSettings settings, Prompt& prompt, QWidget* parent = nullptr);
    ~TfrmFTPClient() override;

    // Valid once sessionFinished() was emitted.
    const FtpResult& sessionResult() const { return result_; }
    bool isRunning() const { return running_; }

    // For tests: the widgets by their names.
    QTextEdit* protocolPane() const { return mProt_; }
    QFrame* transferPanel() const { return pnTransfer_; }

  signals:
    // The exchange ended and its closing message was shown.
    void sessionFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    class Events;
    void start();
    void addEntry(int kind, const QString& line);
    void onTransferStarted(const QString& label, qint64 total);
    void onProgress(qint64 done, qint64 total);
    void onTransferEnded();
    void onConnectionClosed();
    void onFinished();
    void exitClicked();

    FtpSessionSettings settings_;
    Prompt& prompt_;
    QTextEdit* mProt_ = nullptr;
    QFrame* pnTransfer_ = nullptr;
    CopyAnimation* animation_ = nullptr;
    QLabel* lbVidTransfer_ = nullptr;
    QProgressBar* pb_ = nullptr;
    QPushButton* btnExit_ = nullptr;
    QTimer endPause_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    bool started_ = false;
    bool running_ = false;
    bool closeWhenDone_ = false;
    FtpResult result_;
};

}  // namespace lv::exchange
