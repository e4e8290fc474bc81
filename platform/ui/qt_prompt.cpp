#include "platform/ui/qt_prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <thread>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"

namespace lv::ui {

namespace {

QMessageBox::StandardButton standardButton(PromptButton b) {
    switch (b) {
        case PromptButton::Ok:
            return QMessageBox::Ok;
        case PromptButton::Cancel:
            return QMessageBox::Cancel;
        case PromptButton::Yes:
            return QMessageBox::Yes;
        case PromptButton::No:
            return QMessageBox::No;
        case PromptButton::Abort:
            return QMessageBox::Abort;
        case PromptButton::Retry:
            return QMessageBox::Retry;
        case PromptButton::Ignore:
            return QMessageBox::Ignore;
        case PromptButton::All:
            return QMessageBox::YesToAll;
        case PromptButton::None:
            break;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon boxIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Escape presses Cancel, else No, else OK. Boxes with none of them (Abort/Retry/Ignore) leave
// the choice to QMessageBox, which takes the button with the reject role (Abort).
PromptButton escapeButton(PromptButtons buttons) {
    if (buttons.has(PromptButton::Cancel)) return PromptButton::Cancel;
    if (buttons.has(PromptButton::No)) return PromptButton::No;
    if (buttons.has(PromptButton::Ok)) return PromptButton::Ok;
    return PromptButton::None;
}

// Keeps input from the windows while long work goes on, except from the progress window and
// from the boxes the work shows (the active modal window), so that no command starts beside it.
class InputGate : public QObject {
  public:
    explicit InputGate(const QPointer<QWidget>& progress) : progress_(progress) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::Close:
                return !allowed(watched);
            default:
                return false;
        }
    }

  private:
    bool allowed(QObject* watched) const {
        QWidget* widget = nullptr;
        for (QObject* o = watched; o != nullptr && widget == nullptr; o = o->parent()) {
            widget = qobject_cast<QWidget*>(o);
        }
        // Events of the window system's own objects reach the widgets next, and are judged there.
        if (widget == nullptr)
            return !watched->inherits("QAction") && !watched->inherits("QShortcut");
        QWidget* window = widget->window();
        if (progress_ && window == progress_.data()) return true;
        QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr && modal != progress_.data() &&
               (window == modal || modal->isAncestorOf(widget));
    }

    const QPointer<QWidget>& progress_;
};

}  // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const PromptMessage& m, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString(), QString(),
                                             QMessageBox::NoButton, parent, dialogFlags());
    box->setIcon(boxIcon(m.icon));
    box->setWindowTitle(toQString(m.caption));
    box->setText(toQString(m.text));
    box->setTextFormat(Qt::PlainText);
    const auto buttons = m.buttons.empty() ? std::vector{PromptButton::Ok} : m.buttons.list();
    for (auto b : buttons) {
        QAbstractButton* button = box->addButton(standardButton(b));
        button->setText(toQString(promptButtonText(b)));
    }
    PromptButton def = m.defaultButton;
    if (std::find(buttons.begin(), buttons.end(), def) == buttons.end()) def = buttons.front();
    box->setDefaultButton(standardButton(def));
    const PromptButton esc = escapeButton(m.buttons);
    if (esc != PromptButton::None) box->setEscapeButton(box->button(standardButton(esc)));
    return box;
}

PromptButton messageBoxResult(const QMessageBox& box, const PromptMessage& m) {
    const QAbstractButton* clicked = box.clickedButton();
    for (auto b : m.buttons.list()) {
        if (clicked != nullptr && clicked == box.button(standardButton(b))) return b;
    }
    if (m.buttons.empty() && clicked != nullptr) return PromptButton::Ok;
    return m.buttons.has(PromptButton::Cancel) ? PromptButton::Cancel : PromptButton::None;
}

QtPrompt::QtPrompt(ProgressWindowFactory progressFactory, QWidget* parent)
    : parent_(parent), factory_(std::move(progressFactory)) {}

QtPrompt::~QtPrompt() {
    progressEnd();
}

bool QtPrompt::onWindowThread() const {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

PromptButton QtPrompt::message(const PromptMessage& m) {
    if (!onWindowThread()) {
        PromptButton answer = PromptButton::None;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { answer = message(m); },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    auto box = makeMessageBox(m, parent_);
    box->exec();
    return messageBoxResult(*box, m);
}

void QtPrompt::beep() {
    if (!onWindowThread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QApplication::beep(); });
        return;
    }
    QApplication::beep();
}

void QtPrompt::progressBegin(const std::string& caption, const std::string& label) {
    if (!onWindowThread()) {
        std::lock_guard hold(relay_.lock);
        relay_.active = true;
        ++relay_.begun;
        relay_.caption = caption;
        relay_.label = label;
        relay_.percent = 0;
        return;
    }
    showBegin(caption, label);
}

void QtPrompt::progressPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (!onWindowThread()) {
        std::lock_guard hold(relay_.lock);
        relay_.percent = percent;
        return;
    }
    if (ProgressWindow* w = progressWindow()) w->setProgressPercent(percent);
}

void QtPrompt::progressLabel(const std::string& label) {
    if (!onWindowThread()) {
        std::lock_guard hold(relay_.lock);
        relay_.label = label;
        return;
    }
    if (ProgressWindow* w = progressWindow()) w->setProgressLabel(toQString(label));
}

void QtPrompt::progressEnd() {
    if (!onWindowThread()) {
        std::lock_guard hold(relay_.lock);
        relay_.active = false;
        return;
    }
    showEnd();
}

void QtPrompt::showBegin(const std::string& caption, const std::string& label) {
    showEnd();
    if (!factory_) return;
    progress_ = factory_(parent_);
    if (progress_ == nullptr) return;
    progressWidget_ = progress_->progressWidget();
    // While long work goes on, the progress window is the one the user can reach.
    if (runningLong_) progressWidget_->setWindowModality(Qt::ApplicationModal);
    progress_->setProgressCaption(toQString(caption));
    progress_->setProgressLabel(toQString(label));
    progress_->setProgressPercent(0);
    progress_->showProgress();
}

void QtPrompt::showEnd() {
    delete progressWidget_.data();
    progress_ = nullptr;
}

void QtPrompt::applyRelayed() {
    bool active = false;
    std::uint64_t begun = 0;
    std::string caption;
    std::optional<std::string> label;
    std::optional<int> percent;
    {
        std::lock_guard hold(relay_.lock);
        active = relay_.active;
        begun = relay_.begun;
        caption = relay_.caption;
        label = relay_.label;
        percent = relay_.percent;
    }
    if (begun != shownBegun_) {
        // A window begun since the last look (perhaps also ended since): show it anew.
        shownBegun_ = begun;
        if (active) {
            showBegin(caption, label.value_or(std::string()));
            shownLabel_ = label.value_or(std::string());
            shownPercent_ = 0;
        } else {
            showEnd();
        }
    } else if (!active) {
        if (progressWindow() != nullptr) showEnd();
    }
    ProgressWindow* w = progressWindow();
    if (!active || w == nullptr) return;
    if (label && *label != shownLabel_) {
        shownLabel_ = *label;
        w->setProgressLabel(toQString(*label));
    }
    if (percent && *percent != shownPercent_) {
        shownPercent_ = *percent;
        w->setProgressPercent(*percent);
    }
}

void QtPrompt::runLong(const std::function<void()>& work) {
    if (runningLong_ || !onWindowThread() || QCoreApplication::instance() == nullptr) {
        work();  // already on the work's thread, or no event loop to keep
        return;
    }
    {
        // The window open before (if any) is what the relay starts from.
        std::lock_guard hold(relay_.lock);
        relay_.active = progressWindow() != nullptr;
        relay_.label.reset();
        relay_.percent.reset();
        shownBegun_ = relay_.begun;
        shownLabel_.clear();
        shownPercent_ = -1;
    }
    runningLong_ = true;
    InputGate gate(progressWidget_);
    QCoreApplication::instance()->installEventFilter(&gate);
    QApplication::setOverrideCursor(Qt::BusyCursor);

    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [this] { applyRelayed(); });
    tick.start();
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    tick.stop();
    applyRelayed();

    QApplication::restoreOverrideCursor();
    QCoreApplication::instance()->removeEventFilter(&gate);
    runningLong_ = false;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace lv::ui
