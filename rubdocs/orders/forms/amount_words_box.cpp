#include "rubdocs/orders/forms/amount_words_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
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
    resize(sizeHint());
    const QWidget* owner = parentWidget();
    QPoint at = anchor->mapTo(owner, QPoint(anchor->width(), anchor->height() + 2));
    at.rx() -= width();
    at.setX(std::clamp(at.x(), 0, std::max(0, owner->width() - width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, owner->height() - height())));
    const QRect clear(keepClear->mapTo(owner, QPoint(0, 0)), keepClear->size());
    if (QRect(at, size()).intersects(clear)) {
        // Beside the anchor instead, to its left, level with it.
        at = anchor->mapTo(owner, QPoint(0, 0));
        at.rx() = std::max(0, at.x() - width() - 8);
    }
    move(at);
    show();
    raise();
    if (!focusWatch_)
        focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget*, QWidget* now) { focusMoved(now); });
    // Shown as the amount is left by a click or Tab, the focus may already be in the next field,
    // and no further change will name it. Looked at once the event being delivered is done: a
    // filter put on its receiver now would be run for that very event, and the owner may still
    // move the box.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible()) focusMoved(QApplication::focusWidget());
        },
        Qt::QueuedConnection);
}

TAmountWordsBox::~TAmountWordsBox() {
    stopWatching();
}

void TAmountWordsBox::focusMoved(QWidget* now) {
    if (field_ != nullptr) field_->removeEventFilter(this);
    field_ = nullptr;
    if (!isVisible() || now == nullptr) return;
    const QWidget* owner = parentWidget();
    // A dialog opened over the editor, or the box's own button: nothing to watch until the focus
    // comes back.
    if (owner == nullptr || !owner->isAncestorOf(now) || isAncestorOf(now)) return;
    const QRect field(now->mapTo(owner, QPoint(0, 0)), now->size());
    if (geometry().intersects(field)) {
        hide();
        return;
    }
    field_ = now;
    now->installEventFilter(this);
}

bool TAmountWordsBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_ || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            // Half of a key yet to come.
            return QFrame::eventFilter(watched, event);
        default:
            break;
    }
    hide();
    // Escape only puts the box away; any other key goes on into its field.
    return key->key() == Qt::Key_Escape &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void TAmountWordsBox::hideEvent(QHideEvent* event) {
    stopWatching();
    QFrame::hideEvent(event);
}

void TAmountWordsBox::stopWatching() {
    if (focusWatch_) disconnect(focusWatch_);
    focusWatch_ = {};
    if (field_ != nullptr) field_->removeEventFilter(this);
    field_ = nullptr;
}

}  // namespace lv::rubdocs
