/*
 * Edits a list comment while keeping its leading locked part unchanged. The constructor splits the
 * comment at the length CardListCommentLockLength reports, shows the head in a read-only label and
 * the rest, with CR removed, in the memo. comment() joins the two again and turns LF back into CR
 * LF. OK can also come from Ctrl+Enter through the event filter. accept() stays shut while the
 * code-page guard reports text that does not fit, and the guard exists only when a prompt is
 * passed.
 */
#include "currency/cards/forms/sant_card_comment_dlg.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "currency/cards/card_lists.h"
#include "platform/ui/code_page_guard.h"

namespace lv::currency {

TSantCardEditCommentDlg::TSantCardEditCommentDlg(const std::string& comment, QWidget* parent,
                                                 Prompt* prompt)
    : QDialog(parent) {
    setObjectName("TSantCardEditCommentDlg");
    setWindowTitle("Редактор текста");
    const std::size_t locked = CardListCommentLockLength(comment);
    // prefix_ keeps the head byte for byte, CR LF included, so comment() returns it exactly as it
    // was read.
    prefix_ = comment.substr(0, locked);
    auto* box = new QVBoxLayout(this);
    auto* label = new QLabel("Здесь Вы можете ввести \nкомментарий к файлу", this);
    box->addWidget(label);
    prefixLabel_ = new QLabel(this);
    prefixLabel_->setObjectName("LockedPrefix");
    prefixLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    prefixLabel_->setFrameShape(QFrame::StyledPanel);
    QString shown = QString::fromStdString(prefix_);
    shown.remove(QLatin1Char('\r'));
    // Only the shown copy is trimmed; prefix_ keeps its surrounding whitespace and line ends.
    prefixLabel_->setText(shown.trimmed());
    // With no locked part the label is hidden and the whole comment is editable.
    prefixLabel_->setVisible(locked > 0);
    box->addWidget(prefixLabel_);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("CommentMemo");
    QString text = QString::fromStdString(comment.substr(locked));
    text.remove(QLatin1Char('\r'));
    memo_->setPlainText(text);
    // Enter breaks the line; Tab goes on to the buttons and Ctrl+Enter is OK, so the dialog
    // closes without the mouse.
    memo_->setTabChangesFocus(true);
    memo_->installEventFilter(this);
    box->addWidget(memo_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Ok)->setToolTip("Сохранить комментарий (Ctrl+Enter)");
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    resize(420, 300);
    if (prompt != nullptr) codePage_ = new ui::CodePageGuard(this, CodePage::Cp1251, *prompt);
}

void TSantCardEditCommentDlg::accept() {
    // Returning without closing keeps the dialog open; with no guard, OK always closes.
    if (codePage_ != nullptr && !codePage_->allFit()) return;
    QDialog::accept();
}

bool TSantCardEditCommentDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memo_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            // Calls the overridden accept(), so Ctrl+Enter passes the same code-page check as the
            // OK button. The key is consumed either way and inserts no line break.
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::string TSantCardEditCommentDlg::comment() const {
    QString text = memo_->toPlainText();
    // Example: with the prefix "P" and the memo "a\nb", comment() gives "Pa\r\nb".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return prefix_ + text.toStdString();
}

}  // namespace lv::currency
