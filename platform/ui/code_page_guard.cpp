#include "platform/ui/code_page_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace lv::ui {

std::string CodePageRefusal(std::string_view utf8, CodePage cp) {
    const std::string bad = charsOutsideText(utf8, cp);
    if (bad.empty()) return {};
    return "В тексте есть символы, которые нельзя сохранить (замените их): " + bad;
}

CodePageGuard::CodePageGuard(QWidget* form, CodePage cp, Prompt& prompt)
    : QObject(form), form_(form), cp_(cp), prompt_(prompt) {
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const bool text = (qobject_cast<QLineEdit*>(w) != nullptr &&
                           qobject_cast<QLineEdit*>(w)->echoMode() == QLineEdit::Normal) ||
                          qobject_cast<QPlainTextEdit*>(w) != nullptr ||
                          qobject_cast<QTextEdit*>(w) != nullptr ||
                          qobject_cast<QComboBox*>(w) != nullptr;
        // An editable combo box's own line edit is watched through the box.
        if (!text || qobject_cast<QComboBox*>(w->parentWidget()) != nullptr) continue;
        w->installEventFilter(this);
        watched_.emplace_back(w);
    }
}

bool CodePageGuard::typedText(const QWidget* w, std::string& text) {
    if (!w->isEnabled()) return false;
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (e->isReadOnly()) return false;
        text = e->text().toStdString();
    } else if (const auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
        if (p->isReadOnly()) return false;
        text = p->toPlainText().toStdString();
    } else if (const auto* t = qobject_cast<const QTextEdit*>(w)) {
        if (t->isReadOnly()) return false;
        text = t->toPlainText().toStdString();
    } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        if (!c->isEditable()) return false;
        text = c->currentText().toStdString();
    } else {
        return false;
    }
    return true;
}

bool CodePageGuard::refuse(QWidget* w) {
    std::string text;
    if (!typedText(w, text)) return false;
    const std::string message = CodePageRefusal(text, cp_);
    if (message.empty()) return false;
    // The widget the focus is taken from is not left by the user: it is not judged.
    speaking_ = true;
    prompt_.error(kCodePageCaption, message);
    w->setFocus(Qt::OtherFocusReason);
    speaking_ = false;
    return true;
}

bool CodePageGuard::allFit() {
    for (const QPointer<QWidget>& w : watched_)
        if (w != nullptr && refuse(w)) return false;
    return true;
}

void CodePageGuard::left(QWidget* w) {
    // Giving the form up says nothing; a widget the save has judged and focused again is not
    // left any more.
    if (!form_->isVisible() || !w->isVisible() || w->hasFocus()) return;
    if (const auto* b = qobject_cast<const QAbstractButton*>(QApplication::focusWidget()))
        if (b->objectName().contains(QStringLiteral("ancel"), Qt::CaseInsensitive) ||
            b->text() == QStringLiteral("Отменить"))
            return;
    refuse(w);
}

bool CodePageGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && !speaking_) {
        // A pop-up of the widget itself (a combo box's list, a menu) is no leaving.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            QPointer<QWidget> w = qobject_cast<QWidget*>(watched);
            // After the focus has moved: the button that took it is known then.
            QTimer::singleShot(0, this, [this, w] {
                if (w != nullptr) left(w);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lv::ui
