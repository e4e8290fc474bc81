#include "core/forms/password_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

TPasswordDlg::TPasswordDlg(Prompt& prompt, std::string storedDigest, QWidget* parent)
    : QDialog(parent, ui::dialogFlags()),
      prompt_(prompt),
      storedDigest_(std::move(storedDigest)),
      oldPass_(new QLineEdit(this)),
      newPass_(new QLineEdit(this)),
      ready_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QString::fromUtf8(kPasswordDlgCaption));

    const std::pair<QLineEdit*, const char*> edits[] = {
        {oldPass_, "OldPass"}, {newPass_, "NewPass"}, {ready_, "Ready"}};
    for (const auto& [edit, name] : edits) {
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(64);
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Старый пароль"), oldPass_);
    form->addRow(QStringLiteral("Новый пароль"), newPass_);
    form->addRow(QStringLiteral("Подтверждение"), ready_);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("Запомнить"), QDialogButtonBox::ActionRole);
    cancel_ = buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    ok_->setObjectName(QStringLiteral("OKBtn"));
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    oldPass_->setFocus();
    setMinimumWidth(380);
    adjustSize();
    setFixedHeight(sizeHint().height());
}

PasswordEntries TPasswordDlg::entries() const {
    return {ui::toStd(oldPass_->text()), ui::toStd(newPass_->text()), ui::toStd(ready_->text())};
}

void TPasswordDlg::OKBtnClick() {
    const std::optional<PasswordRefusal> refusal = checkPasswordEntries(storedDigest_, entries());
    if (!refusal) {
        accept();
        return;
    }
    prompt_.message(
        {PromptIcon::Error, "Ошибка", refusal->text, PromptButton::Ok, PromptButton::Ok});
    QLineEdit* edit = refusal->focus == PasswordField::Old ? oldPass_ : newPass_;
    edit->setFocus();
    edit->selectAll();
}

std::optional<std::string> showPasswordDialog(QWidget* parent, Prompt& prompt,
                                              const std::string& storedDigest) {
    TPasswordDlg dialog(prompt, storedDigest, parent);
    ui::centreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.entries().newPassword;
}

}  // namespace lv::core
