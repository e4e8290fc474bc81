#pragma once
// TNewUserForm "Введите имя и пароль": the name of a new user, the password and its
// confirmation. "OK" is enabled only while all three are filled in; it runs the checks and adds
// the user (AddUser), closing the dialog only when the user was added. The name takes only
// letters and digits as it is typed (nameKeyVerdict); Enter moves name -> password ->
// confirmation -> name; the edit with the focus is yellow. It is modal above the main window
// rather than on top of every window, so that its message boxes are never hidden behind it.

#include <QDialog>
#include <optional>

#include "core/users/users_table.h"
#include "platform/base/prompt.h"
#include "platform/xbase/dbf_table.h"

class QLineEdit;
class QPushButton;

namespace lv::ui {
class HoverLabel;
}

namespace lv::core {

inline constexpr const char* kNewUserCaption = "Введите имя и пароль";

class TNewUserForm : public QDialog {
    Q_OBJECT
  public:
    // `users`: the data module's users table (closed).
    TNewUserForm(xbase::DbfTable& users, Prompt& prompt, QWidget* parent = nullptr);

    QLineEdit* Edit1() const { return edits_[0]; }
    QLineEdit* Edit2() const { return edits_[1]; }
    QLineEdit* Edit3() const { return edits_[2]; }
    QPushButton* OkBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }
    lv::ui::HoverLabel* label(int i) const { return labels_[i]; }

    NewUserEntries entries() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();
    void updateOk();
    void OkBtnClick();

    xbase::DbfTable& users_;
    Prompt& prompt_;
    QLineEdit* edits_[3];
    lv::ui::HoverLabel* labels_[3];
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Shows the dialog modally, centred; true when a user was added.
bool showNewUserDialog(QWidget* parent, xbase::DbfTable& users, Prompt& prompt);

}  // namespace lv::core
