#pragma once
// TPasswordDlg "Изменение пароля пользователя": the old password, the new one and its
// confirmation, all masked. "Запомнить" closes it with OK only when the entries pass the checks
// (checkPasswordEntries); otherwise it says what is wrong and puts the focus on the entry to
// correct. Storing the new digest is the caller's (ChangePassword).

#include <QDialog>
#include <optional>
#include <string>

#include "core/users/user_rules.h"
#include "platform/base/prompt.h"

class QLineEdit;
class QPushButton;

namespace lv::core {

inline constexpr const char* kPasswordDlgCaption = "Изменение пароля пользователя";

class TPasswordDlg : public QDialog {
    Q_OBJECT
  public:
    // `storedDigest`: the logged-in user's row's digest, which the old password must match.
    TPasswordDlg(Prompt& prompt, std::string storedDigest, QWidget* parent = nullptr);

    QLineEdit* OldPass() const { return oldPass_; }
    QLineEdit* NewPass() const { return newPass_; }
    QLineEdit* Ready() const { return ready_; }
    QPushButton* OKBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }

    PasswordEntries entries() const;

  private:
    void OKBtnClick();

    Prompt& prompt_;
    std::string storedDigest_;
    QLineEdit* oldPass_;
    QLineEdit* newPass_;
    QLineEdit* ready_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Shows the dialog modally; the new password after "Запомнить", nullopt when cancelled.
std::optional<std::string> showPasswordDialog(QWidget* parent, Prompt& prompt,
                                              const std::string& storedDigest);

}  // namespace lv::core
