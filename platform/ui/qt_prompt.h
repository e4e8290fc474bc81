#pragma once
// Prompt on the screen: message boxes with Russian button captions, the system beep and the
// progress window supplied by the application.
//
// Long work (runLong) goes on a thread of its own while this thread waits in an event loop: the
// windows keep painting and the progress window shows what the work last reported, at most a
// tenth of a second late. The work's progress calls only note what to show; its messages and
// beeps are shown on this thread while the work waits for the answer. Meanwhile no window takes
// input but the progress window and the boxes the work shows.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/prompt.h"
#include "platform/ui/progress_window.h"

class QMessageBox;

namespace lv::ui {

class QtPrompt : public Prompt {
  public:
    // Message boxes and the progress window are owned by parent (may be null).
    explicit QtPrompt(ProgressWindowFactory progressFactory, QWidget* parent = nullptr);
    ~QtPrompt() override;

    void setParentWidget(QWidget* parent) { parent_ = parent; }

    PromptButton message(const PromptMessage& m) override;
    void beep() override;
    void progressBegin(const std::string& caption, const std::string& label) override;
    void progressPercent(int percent) override;
    void progressLabel(const std::string& label) override;
    void progressEnd() override;
    void runLong(const std::function<void()>& work) override;
    // True while runLong's work goes on.
    bool runningLong() const { return runningLong_; }

    // The open progress window, null when none is open.
    ProgressWindow* progressWindow() const { return progressWidget_ ? progress_ : nullptr; }

  private:
    bool onWindowThread() const;
    void showBegin(const std::string& caption, const std::string& label);
    void showEnd();
    // Shows what the long work last reported.
    void applyRelayed();

    // What the long work reports, taken over by the window thread.
    struct Relay {
        std::mutex lock;
        bool active = false;
        std::uint64_t begun = 0;  // progressBegin calls so far
        std::string caption;
        // Unset until the work says: a window open before the work keeps what it shows.
        std::optional<std::string> label;
        std::optional<int> percent;
    };
    Relay relay_;
    std::uint64_t shownBegun_ = 0;
    std::string shownLabel_;
    int shownPercent_ = -1;
    bool runningLong_ = false;

    QPointer<QWidget> parent_;
    ProgressWindowFactory factory_;
    ProgressWindow* progress_ = nullptr;
    QPointer<QWidget> progressWidget_;
};

// The message box QtPrompt shows, built but not executed (tests look at it).
std::unique_ptr<QMessageBox> makeMessageBox(const PromptMessage& m, QWidget* parent);
// The button of a finished box: the one clicked, or the Escape button when the box was closed.
PromptButton messageBoxResult(const QMessageBox& box, const PromptMessage& m);

}  // namespace lv::ui
