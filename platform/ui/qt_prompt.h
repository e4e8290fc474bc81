#pragma once
// Prompt on the screen: message boxes with Russian button captions, the system beep and the
// progress window supplied by the application.

#include <QPointer>
#include <QWidget>
#include <memory>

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

    // The open progress window, null when none is open.
    ProgressWindow* progressWindow() const { return progressWidget_ ? progress_ : nullptr; }

  private:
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
