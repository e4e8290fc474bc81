#pragma once
// The window that shows progress for QtPrompt. The application supplies it (the shared progress
// window of the core forms); QtPrompt creates one for each progress and frees it at the end,
// unless its parent window has freed it first.

#include <QString>
#include <functional>

class QWidget;

namespace lv::ui {

class ProgressWindow {
  public:
    virtual ~ProgressWindow() = default;
    // Each setter shows the change at once (the caller is usually busy and does not return to
    // the event loop until the work is done).
    virtual void setProgressCaption(const QString& caption) = 0;
    virtual void setProgressLabel(const QString& label) = 0;
    virtual void setProgressPercent(int percent) = 0;
    virtual void showProgress() = 0;
    // The window itself; deleting it deletes the ProgressWindow.
    virtual QWidget* progressWidget() = 0;
};

using ProgressWindowFactory = std::function<ProgressWindow*(QWidget* parent)>;

}  // namespace lv::ui
