#include "core/forms/login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

TLoginDialog::TLoginDialog(Mode mode, const std::string& userName, QWidget* parent)
    : QDialog(parent, ui::dialogFlags()),
      userName_(new QLineEdit(this)),
      password_(new QLineEdit(this)) {
    setObjectName(mode == Mode::Login ? "LoginDialog" : "UnlockDialog");
    setWindowTitle(QString::fromUtf8(mode == Mode::Login ? kLoginCaption : kUnlockCaption));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    userName_->setObjectName("UserNameEdit");
    userName_->setText(ui::toQString(userName));
    userName_->setMaxLength(20);  // the users table keeps 20 characters
    password_->setObjectName("PasswordEdit");
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(64);

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Имя пользователя:"), userName_);
    form->addRow(QString::fromUtf8("Пароль:"), password_);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QString::fromUtf8("OK"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
    ok->setObjectName("OkBtn");
    cancel->setObjectName("CancelBtn");
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(form, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    if (mode == Mode::Unlock) {
        userName_->setReadOnly(true);
        userName_->setFocusPolicy(Qt::NoFocus);
        password_->setFocus();
    } else if (userName.empty()) {
        userName_->setFocus();
    } else {
        password_->setFocus();
    }
    setMinimumWidth(360);
    adjustSize();
    setFixedHeight(sizeHint().height());
}

LoginCredentials TLoginDialog::credentials() const {
    return {ui::toStd(userName_->text().trimmed()), ui::toStd(password_->text())};
}

namespace {
std::optional<LoginCredentials> run(TLoginDialog::Mode mode, QWidget* parent,
                                    const std::string& userName) {
    TLoginDialog dialog(mode, userName, parent);
    ui::centreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.credentials();
}
}  // namespace

std::optional<LoginCredentials> showLoginDialog(QWidget* parent, const std::string& userName) {
    return run(TLoginDialog::Mode::Login, parent, userName);
}

std::optional<LoginCredentials> showUnlockDialog(QWidget* parent, const std::string& userName) {
    return run(TLoginDialog::Mode::Unlock, parent, userName);
}

}  // namespace lv::core
