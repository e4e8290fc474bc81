/*
 * Edits a comment whose leading part, as long as CardListCommentLockLength gives for the text, is
 * shown read-only in a label and kept byte for byte. Only the rest goes into the memo. comment()
 * joins the kept prefix with the memo text after restoring CRLF line ends.
 */
#include "currency/forms/sant_card_comment_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "currency/card_lists.h"

namespace lv::currency {

TSantCardEditCommentDlg::TSantCardEditCommentDlg(const std::string& comment, QWidget* parent)
    : QDialog(parent) {
    setObjectName("TSantCardEditCommentDlg");
    setWindowTitle("Редактор текста");
    const std::size_t locked = CardListCommentLockLength(comment);
    prefix_ = comment.substr(0, locked);
    auto* box = new QVBoxLayout(this);
    auto* label = new QLabel("Здесь Вы можете ввести \nкомментарий к файлу", this);
    box->addWidget(label);
    prefixLabel_ = new QLabel(this);
    prefixLabel_->setObjectName("LockedPrefix");
    prefixLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    prefixLabel_->setFrameShape(QFrame::StyledPanel);
    QString shown = QString::fromStdString(prefix_);
    // Carriage returns are removed only for display; the stored prefix_ keeps them.
    shown.remove(QLatin1Char('\r'));
    prefixLabel_->setText(shown.trimmed());
    // A lock length of 0 hides the label, and the whole comment goes to the memo.
    prefixLabel_->setVisible(locked > 0);
    box->addWidget(prefixLabel_);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("CommentMemo");
    QString text = QString::fromStdString(comment.substr(locked));
    // The memo works with bare \n. comment() turns each \n back into \r\n, so "a\nb" is returned
    // as "a\r\nb" after the prefix.
    text.remove(QLatin1Char('\r'));
    memo_->setPlainText(text);
    box->addWidget(memo_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    resize(420, 300);
}

std::string TSantCardEditCommentDlg::comment() const {
    QString text = memo_->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return prefix_ + text.toStdString();
}

}  // namespace lv::currency
