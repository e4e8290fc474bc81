#include "core/forms/new_user_form.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/hover_label.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

TNewUserForm::TNewUserForm(xbase::DbfTable& users, Prompt& prompt, QWidget* parent)
    // Modal above the main window, but not "stays on top": such a window covers the message
    // boxes it raises itself, and the user would face a dialog that no longer answers.
    : QDialog(parent, ui::dialogFlags(ui::DialogFrame::TitleOnly)), users_(users), prompt_(prompt) {
    setObjectName(QStringLiteral("NewUserForm"));
    setWindowTitle(QString::fromUtf8(kNewUserCaption));

    const char* const captions[3] = {"Новый пользователь", "Пароль", "Подтверждение"};
    const char* const names[3] = {"Edit1", "Edit2", "Edit3"};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        edits_[i] = new QLineEdit(this);
        edits_[i]->setObjectName(QString::fromLatin1(names[i]));
        edits_[i]->setMaxLength(kMaxUserNameLength);
        edits_[i]->installEventFilter(this);
        connect(edits_[i], &QLineEdit::textChanged, this, [this] { updateOk(); });
        labels_[i] = new ui::HoverLabel(this);
        labels_[i]->setText(QString::fromUtf8(captions[i]));
        labels_[i]->setObjectName(QStringLiteral("RxLabel%1").arg(i + 1));
        labels_[i]->setBuddy(edits_[i]);
        grid->addWidget(labels_[i], i, 0);
        grid->addWidget(edits_[i], i, 1);
    }
    edits_[0]->setToolTip(QStringLiteral("Только буквы и цифры"));
    edits_[1]->setEchoMode(QLineEdit::Password);
    edits_[2]->setEchoMode(QLineEdit::Password);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::ActionRole);
    cancel_ = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    ok_->setObjectName(QStringLiteral("OkBtn"));
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    ok_->setEnabled(false);
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    adjustSize();
    setFixedHeight(sizeHint().height());
    edits_[0]->setFocus();
}

NewUserEntries TNewUserForm::entries() const {
    return {ui::toStd(edits_[0]->text()), ui::toStd(edits_[1]->text()),
            ui::toStd(edits_[2]->text())};
}

void TNewUserForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TNewUserForm::FormShow() {
    updateOk();
}

// OK is offered only when all three entries are filled in. Besides the moments the dialog is
// shown and an edit is left, typing updates it too, so that the mouse can reach OK at once.
void TNewUserForm::updateOk() {
    bool filled = true;
    for (QLineEdit* e : edits_) filled = filled && !e->text().isEmpty();
    ok_->setEnabled(filled);
}

bool TNewUserForm::eventFilter(QObject* watched, QEvent* event) {
    int i = 0;
    while (i < 3 && watched != edits_[i]) ++i;
    if (i == 3) return QDialog::eventFilter(watched, event);
    QLineEdit* edit = edits_[i];
    switch (event->type()) {
        case QEvent::FocusIn: {  // Edit1Enter
            QPalette p = edit->palette();
            p.setColor(QPalette::Base, QColor(Qt::yellow));
            edit->setPalette(p);
            break;
        }
        case QEvent::FocusOut: {  // Edit1Exit
            QPalette p = edit->palette();
            p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
            edit->setPalette(p);
            updateOk();
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Edit1KeyDown .. Edit3KeyDown: on along the chain; the name's own filter
                // beeps at the Enter it drops.
                if (i == 0) prompt_.beep();
                edits_[(i + 1) % 3]->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (i == 0 && !key->text().isEmpty()) {  // Edit1KeyPress
                const QString text = key->text();
                const char32_t ch = text.toUcs4().value(0);
                if (!key->modifiers().testFlag(Qt::ControlModifier) &&
                    nameKeyVerdict(ch) == NameKey::Drop) {
                    prompt_.beep();
                    return true;
                }
            }
            break;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void TNewUserForm::OkBtnClick() {
    const std::optional<UserRefusal> refusal = AddUser(users_, prompt_, entries());
    if (!refusal) {
        accept();
        return;
    }
    QLineEdit* edit = refusal->focus == UserField::Name ? edits_[0] : edits_[1];
    edit->setFocus();
    edit->selectAll();
}

bool showNewUserDialog(QWidget* parent, xbase::DbfTable& users, Prompt& prompt) {
    TNewUserForm dialog(users, prompt, parent);
    ui::centreOnScreen(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace lv::core
