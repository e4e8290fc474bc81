#include "core/forms/new_shortcut_form.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

TfrmCreateNewShortCut::TfrmCreateNewShortCut(Prompt& prompt, const ShortcutRequest& proposal,
                                             QWidget* parent)
    : QDialog(parent, ui::dialogFlags()),
      prompt_(prompt),
      name_(new QLineEdit(ui::toQString(proposal.name), this)),
      folder_(new QLineEdit(ui::toQString(proposal.dataFolder), this)) {
    setObjectName(QStringLiteral("frmCreateNewShortCut"));
    setWindowTitle(QString::fromUtf8(kNewShortcutCaption));
    name_->setObjectName(QStringLiteral("edShortCut"));
    folder_->setObjectName(QStringLiteral("edWorkDir"));

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("Создать ярлык"), QDialogButtonBox::ActionRole);
    cancel_ = buttons->addButton(QStringLiteral("Прервать"), QDialogButtonBox::RejectRole);
    ok_->setObjectName(QStringLiteral("btnOk"));
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* nameLabel = new QLabel(QStringLiteral("Название ярлыка на рабочем столе"), this);
    nameLabel->setBuddy(name_);
    auto* folderLabel = new QLabel(QStringLiteral("Каталог для данных"), this);
    folderLabel->setBuddy(folder_);
    layout->addWidget(nameLabel);
    layout->addWidget(name_);
    layout->addSpacing(6);
    layout->addWidget(folderLabel);
    layout->addWidget(folder_);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    name_->setFocus();
    setMinimumWidth(460);
    adjustSize();
    setFixedHeight(sizeHint().height());
}

ShortcutRequest TfrmCreateNewShortCut::request() const {
    return {ui::toStd(name_->text()), ui::toStd(folder_->text())};
}

void TfrmCreateNewShortCut::btnOkClick() {
    const std::optional<ShortcutRefusal> refusal = checkShortcutRequest(request());
    if (!refusal) {
        accept();
        return;
    }
    prompt_.warning("Внимание", refusal->text);
    (refusal->nameField ? name_ : folder_)->setFocus();
}

std::optional<ShortcutRequest> showNewShortcutDialog(QWidget* parent, Prompt& prompt,
                                                     const ShortcutRequest& proposal) {
    TfrmCreateNewShortCut dialog(prompt, proposal, parent);
    ui::centreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.request();
}

}  // namespace lv::core
