#pragma once
// The login dialog: user name and password, OK and "Отмена". At start it asks for both; when the
// locked program is restored it shows the logged-in user's name read-only and asks only for the
// password.

#include <QDialog>
#include <optional>
#include <string>

#include "core/storage/data_module.h"

class QLineEdit;
class QLabel;

namespace lv::core {

class TLoginDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Mode { Login, Unlock };
    explicit TLoginDialog(Mode mode, const std::string& userName, QWidget* parent = nullptr);

    QLineEdit* UserNameEdit() const { return userName_; }
    QLineEdit* PasswordEdit() const { return password_; }

    LoginCredentials credentials() const;

  private:
    QLineEdit* userName_;
    QLineEdit* password_;
};

inline constexpr const char* kLoginCaption = "Вход в программу";
inline constexpr const char* kUnlockCaption = "Разблокировка программы";

// The dialog with the user name filled in; nullopt when it is cancelled.
std::optional<LoginCredentials> showLoginDialog(QWidget* parent, const std::string& userName);
// The unlock dialog for the logged-in user; nullopt when it is cancelled.
std::optional<LoginCredentials> showUnlockDialog(QWidget* parent, const std::string& userName);

}  // namespace lv::core
