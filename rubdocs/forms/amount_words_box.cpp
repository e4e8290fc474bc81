/*
 * A framed panel that shows a document's amount in words, with an OK button that hides it again.
 * It starts hidden. showWords fills the text and sizes the panel. It then places the panel under
 * the anchor's bottom-right corner within the parent widget, moving it left of the anchor if it
 * would cover keepClear. Neither the panel nor its button takes focus, so the keyboard stays with
 * the editing widgets.
 */
#include "rubdocs/forms/amount_words_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace lv::rubdocs {

TAmountWordsBox::TAmountWordsBox(QWidget* owner)
    : QFrame(owner), text_(new QLabel), ok_(new QPushButton(QStringLiteral("OK"))) {
    setObjectName(QStringLiteral("AmountWordsBox"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    auto* caption = new QLabel(QStringLiteral("Ввод суммы документа"));
    caption->setObjectName(QStringLiteral("AmountWordsCaption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    text_->setObjectName(QStringLiteral("AmountWordsText"));
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    text_->setWordWrap(true);
    text_->setMinimumWidth(360);
    text_->setMaximumWidth(600);
    ok_->setObjectName(QStringLiteral("AmountWordsOk"));
    ok_->setFocusPolicy(Qt::NoFocus);
    ok_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &QWidget::hide);
    auto* row = new QHBoxLayout;
    row->addWidget(text_, 1);
    row->addWidget(ok_, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(caption);
    layout->addLayout(row);
    hide();
}

QString TAmountWordsBox::text() const {
    return text_->text();
}

void TAmountWordsBox::showWords(const QString& words, const QWidget* anchor,
                                const QWidget* keepClear) {
    text_->setText(QStringLiteral("Сумма прописью: ") + words);
    // Sizing comes first because the placement below uses width() and height().
    resize(sizeHint());
    const QWidget* owner = parentWidget();
    QPoint at = anchor->mapTo(owner, QPoint(anchor->width(), anchor->height() + 2));
    // Right-aligns the panel with the anchor: an anchor right edge at x 400 and a panel width of
    // 400 give x 0.
    at.rx() -= width();
    // The max(0, ...) keeps the upper bound at or above 0 when the panel is wider than its parent.
    at.setX(std::clamp(at.x(), 0, std::max(0, owner->width() - width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, owner->height() - height())));
    const QRect clear(keepClear->mapTo(owner, QPoint(0, 0)), keepClear->size());
    if (QRect(at, size()).intersects(clear)) {
        // Beside the anchor instead, to its left, level with it.
        at = anchor->mapTo(owner, QPoint(0, 0));
        // Leaves an 8-pixel gap; it stops at 0 on the left.
        at.rx() = std::max(0, at.x() - width() - 8);
    }
    move(at);
    show();
    raise();
}

}  // namespace lv::rubdocs
