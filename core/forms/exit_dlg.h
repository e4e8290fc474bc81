#pragma once
// TExitDlg "Выход из программы": three big buttons. "Сделать копию" gives Yes (leave after the
// backup), "Выйти без создания копии" No, "Отмена" and Escape Cancel (stay in the program).
// The caption of the focused button takes the highlight colour, and while the mouse follows the
// focus, hovering a button focuses it.

#include <QDialog>

#include "platform/base/prompt.h"

class QPushButton;

namespace lv::core {

class TExitDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TExitDlg(QWidget* parent = nullptr);
    ~TExitDlg() override;

    // exec() returns static_cast<int>(PromptButton::Yes / No / Cancel); choice() says the same.
    PromptButton choice() const { return choice_; }

    QPushButton* DoCopyBtn() const { return doCopy_; }
    QPushButton* NoCopyBtn() const { return noCopy_; }
    QPushButton* CancelBtn() const { return cancel_; }

    bool mouseFollowsFocus() const { return mouseFollow_; }
    // The object name of the last button that the mouse focused, for the whole run.
    static QString lastMouseFocused();

    void done(int result) override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void finish(PromptButton choice);
    void paintFocus(QPushButton* focused);

    QPushButton* doCopy_;
    QPushButton* noCopy_;
    QPushButton* cancel_;
    PromptButton choice_ = PromptButton::Cancel;
    bool mouseFollow_ = false;
};

}  // namespace lv::core
