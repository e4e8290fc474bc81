/*
 * Runs one FTP exchange per window on a worker thread and shows its progress. The first showEvent
 * queues start, which launches the thread. The thread reports through Events, whose calls are all
 * queued onto the window's thread, and hands back its FtpResult the same way to onFinished, which
 * joins the thread and then closes or keeps the window. stop_ is the one flag the worker and the
 * window share directly; running_, started_, closeWhenDone_ and result_ are touched only on the
 * window's thread.
 */
#include "exchange/forms/ftp_client_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"

namespace lv::exchange {

using ui::toQString;

CopyAnimation::CopyAnimation(QWidget* parent) : QWidget(parent) {
    // Sixteen frames at 80 ms each, so one flight of the sheet takes about 1.3 s before it starts
    // over.
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % 16;
        update();
    });
    setFixedSize(sizeHint());
}

void CopyAnimation::start() {
    frame_ = 0;
    timer_.start();
}

void CopyAnimation::stop() {
    timer_.stop();
    // Repaints once so the sheet disappears, since paintEvent draws only the folders while the
    // timer is inactive.
    update();
}

void CopyAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor folder(0xE8, 0xB8, 0x3A);
    auto drawFolder = [&](int x) {
        p.setPen(QPen(folder.darker(140), 1));
        p.setBrush(folder);
        p.drawRect(x, 16, 26, 18);
        p.drawRect(x, 12, 11, 5);
    };
    drawFolder(4);
    drawFolder(66);
    if (!timer_.isActive()) return;
    // A sheet on its arc from the left folder to the right one.
    const double t = frame_ / 15.0;
    // t runs from 0 to 1 over frames 0 to 15, so x moves from 12 to 72 while y follows a parabola
    // that is 14 at both ends and smallest mid-flight. For frame 8, t≈0.533, x=44 and y=14−11=3.
    const int x = 12 + static_cast<int>(t * 60);
    const int y = 14 - static_cast<int>(12 * 4 * t * (1 - t));
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::white);
    p.drawRect(x, y, 12, 15);
    p.drawLine(x + 3, y + 4, x + 9, y + 4);
    p.drawLine(x + 3, y + 7, x + 9, y + 7);
    p.drawLine(x + 3, y + 10, x + 9, y + 10);
}

// Carries the exchange's reports from the worker thread into the window's thread.
class TfrmFTPClient::Events : public FtpEvents {
  public:
    explicit Events(TfrmFTPClient* form) : form_(form) {}
    void entry(FtpLogKind kind, const std::string& line) override {
        // Each report is converted and copied into the lambda on the worker thread and then run on
        // the window's thread, so the worker never touches widgets.
        post([f = form_, k = static_cast<int>(kind), l = toQString(line)] { f->addEntry(k, l); });
    }
    void transferStarted(const std::string& label, std::int64_t total) override {
        post([f = form_, l = toQString(label), total] { f->onTransferStarted(l, total); });
    }
    void transferProgress(std::int64_t done, std::int64_t total) override {
        post([f = form_, done, total] { f->onProgress(done, total); });
    }
    void transferEnded() override {
        post([f = form_] { f->onTransferEnded(); });
    }
    void connectionClosed() override {
        post([f = form_] { f->onConnectionClosed(); });
    }

  private:
    template <typename F>
    void post(F&& fn) {
        // Queued, so the worker does not wait for the window to handle the report.
        QMetaObject::invokeMethod(form_, std::forward<F>(fn), Qt::QueuedConnection);
    }
    TfrmFTPClient* form_;
};

TfrmFTPClient::TfrmFTPClient(FtpSessionSettings settings, Prompt& prompt, QWidget* parent)
    : QDialog(parent, ui::dialogFlags()), settings_(std::move(settings)), prompt_(prompt) {
    setObjectName(QStringLiteral("frmFTPClient"));
    setWindowTitle(QStringLiteral("САНТ FTP  клиент"));
    auto* layout = new QVBoxLayout(this);
    mProt_ = new QTextEdit(this);
    mProt_->setObjectName(QStringLiteral("mProt"));
    mProt_->setReadOnly(true);
    mProt_->setLineWrapMode(QTextEdit::WidgetWidth);
    layout->addWidget(mProt_, 1);

    pnTransfer_ = new QFrame(this);
    pnTransfer_->setObjectName(QStringLiteral("pnTransfer"));
    pnTransfer_->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QHBoxLayout(pnTransfer_);
    animation_ = new CopyAnimation(pnTransfer_);
    panel->addWidget(animation_);
    auto* right = new QVBoxLayout;
    lbVidTransfer_ = new QLabel(pnTransfer_);
    lbVidTransfer_->setObjectName(QStringLiteral("lbVidTransfer"));
    pb_ = new QProgressBar(pnTransfer_);
    pb_->setObjectName(QStringLiteral("pb"));
    right->addWidget(lbVidTransfer_);
    right->addWidget(pb_);
    panel->addLayout(right, 1);
    pnTransfer_->hide();
    layout->addWidget(pnTransfer_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnExit_ = new QPushButton(QStringLiteral("Выход"), this);
    btnExit_->setObjectName(QStringLiteral("btnExit"));
    buttons->addWidget(btnExit_);
    layout->addLayout(buttons);
    connect(btnExit_, &QPushButton::clicked, this, &TfrmFTPClient::exitClicked);

    endPause_.setSingleShot(true);
    endPause_.setInterval(1000);
    connect(&endPause_, &QTimer::timeout, animation_, &CopyAnimation::stop);
    resize(640, 420);
}

TfrmFTPClient::~TfrmFTPClient() {
    stop_ = true;
    // Tells the exchange to stop and waits for the thread, which uses this window, to end before
    // the members are destroyed.
    if (worker_.joinable()) worker_.join();
}

void TfrmFTPClient::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!started_) {
        started_ = true;
        // Deferred by a zero-length timer so the window is on screen before the exchange starts;
        // started_ keeps a second show from starting another exchange.
        QTimer::singleShot(0, this, &TfrmFTPClient::start);
    }
}

void TfrmFTPClient::start() {
    running_ = true;
    // The operator's question about a server key not known yet is asked by the window's thread;
    // the exchange waits for the answer.
    if (settings_.confirmServerKey) {
        settings_.confirmServerKey = [this,
                                      ask = settings_.confirmServerKey](const FtpServerKey& key) {
            bool yes = false;
            // BlockingQueuedConnection makes the worker wait until ask has run on the window's
            // thread and set yes, which is what keeps the reference capture valid.
            QMetaObject::invokeMethod(
                this, [&] { yes = ask(key); }, Qt::BlockingQueuedConnection);
            return yes;
        };
    }
    worker_ = std::thread([this] {
        Events events(this);
        // The exchange reads stop_ to end early; events lives on the worker's stack for the whole
        // exchange.
        FtpResult r = runFtpExchange(settings_, events, stop_);
        // The result is moved into a queued lambda, so result_ is assigned only on the window's
        // thread.
        QMetaObject::invokeMethod(
            this,
            [this, r = std::move(r)]() mutable {
                result_ = std::move(r);
                onFinished();
            },
            Qt::QueuedConnection);
    });
}

void TfrmFTPClient::addEntry(int kind, const QString& line) {
    const bool error = kind == static_cast<int>(FtpLogKind::Err);
    QTextCharFormat format;
    format.setForeground(error ? QColor(Qt::red) : QColor(Qt::black));
    format.setFontWeight(error ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(mProt_->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is started only after existing text, so the protocol begins without an empty
    // line.
    if (!mProt_->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(line, format);
    mProt_->setTextCursor(cursor);
    mProt_->ensureCursorVisible();
}

void TfrmFTPClient::onTransferStarted(const QString& label, qint64 total) {
    // A pause left over from the previous transfer would stop this animation a second later, so it
    // is cancelled.
    endPause_.stop();
    pnTransfer_->show();
    lbVidTransfer_->setText(label);
    animation_->start();
    // The bar counts in kilobytes so that large files stay within its int range.
    pb_->setMaximum(static_cast<int>(std::max<qint64>(total / 1024, 1)));
    // Starts the bar at one hundredth of its maximum; a 48 MiB file gives a maximum of 49152 and a
    // start value of 491.
    pb_->setValue(pb_->maximum() / 100);
}

void TfrmFTPClient::onProgress(qint64 done, qint64 total) {
    pb_->setMaximum(static_cast<int>(std::max<qint64>(total / 1024, 1)));
    // Clamped so that a done count above the total does not overfill the bar.
    pb_->setValue(static_cast<int>(std::min<qint64>(done / 1024, pb_->maximum())));
}

void TfrmFTPClient::onTransferEnded() {
    pb_->setValue(pb_->maximum());
    // The full bar and the moving sheet stay for one second, after which endPause_ stops the
    // animation.
    endPause_.start();
}

void TfrmFTPClient::onConnectionClosed() {
    pnTransfer_->hide();
    animation_->stop();
}

void TfrmFTPClient::onFinished() {
    // The worker has already posted its last call, so the join only waits for the thread to
    // finish.
    if (worker_.joinable()) worker_.join();
    running_ = false;
    pnTransfer_->hide();
    animation_->stop();
    // Set by exitClicked: a stop requested by the operator closes the window without the closing
    // message, with Accepted only for an ok result.
    if (closeWhenDone_) {
        done(result_.ok() ? QDialog::Accepted : QDialog::Rejected);
        emit sessionFinished();
        return;
    }
    PromptMessage m;
    m.icon = result_.ok() ? PromptIcon::Information : PromptIcon::Warning;
    m.caption = "САНТ FTP  клиент";
    m.text = result_.message;
    prompt_.message(m);
    // A failed session keeps the window open so the protocol can be read.
    if (result_.ok()) accept();
    emit sessionFinished();
}

void TfrmFTPClient::exitClicked() {
    if (running_) {
        // Stopping: the exchange ends its transfer, says goodbye and reports.
        closeWhenDone_ = true;
        stop_ = true;
        btnExit_->setEnabled(false);
        return;
    }
    // Accepted only after a started session ended ok; closing before a start or after a failure
    // gives Rejected.
    done(result_.ok() && started_ ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmFTPClient::reject() {
    // Escape during a session requests a stop instead of closing.
    if (running_) {
        exitClicked();
        return;
    }
    QDialog::reject();
}

void TfrmFTPClient::closeEvent(QCloseEvent* event) {
    // The window cannot be closed during a session; the close request becomes a stop request.
    if (running_) {
        exitClicked();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace lv::exchange
