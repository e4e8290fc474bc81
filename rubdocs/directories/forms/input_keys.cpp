/*
 * Keyboard handling for input forms, done through one event filter installed on every widget the
 * object is given. setChain sets the Enter order; setNext overrides the next widget for one of
 * them; setLeaveCheck stops the focus leaving a widget until its check passes; setArrow sends a
 * plain key from one widget to another; setCharFilter converts or refuses typed characters.
 * Focused edit boxes are painted yellow, and a line edit gets the start of its text selected.
 */
#include "rubdocs/directories/forms/input_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace lv::rubdocs {

InputKeys::InputKeys(Prompt& prompt, QObject* parent) : QObject(parent), prompt_(prompt) {}

void InputKeys::watch(QWidget* w) {
    if (w != nullptr) w->installEventFilter(this);
}

void InputKeys::setChain(std::vector<QWidget*> chain) {
    chain_ = std::move(chain);
    for (QWidget* w : chain_) watch(w);
}

void InputKeys::setNext(QWidget* from, std::function<QWidget*()> next) {
    next_[from] = std::move(next);
}

void InputKeys::setLeaveCheck(QWidget* w, std::function<bool()> check) {
    checks_[w] = std::move(check);
    watch(w);
}

void InputKeys::setArrow(QWidget* from, int key, QWidget* to) {
    arrows_[{from, key}] = to;
    watch(from);
}

void InputKeys::setCharFilter(QLineEdit* edit, std::function<bool(QChar)> takes,
                              std::function<QChar(QChar)> convert) {
    filters_[edit] = {std::move(takes), std::move(convert)};
    watch(edit);
}

QWidget* InputKeys::nextAfter(QWidget* w) const {
    // The override wins unless it returns null; in that case the chain decides.
    if (auto it = next_.find(w); it != next_.end()) {
        if (QWidget* n = it->second()) return n;
    }
    auto at = std::find(chain_.begin(), chain_.end(), w);
    // A widget outside the chain has no next one, so Enter does not move the focus from it.
    if (at == chain_.end()) return nullptr;
    for (auto it = std::next(at); it != chain_.end(); ++it) {
        // Skips widgets that are hidden in their window, disabled or not focusable: in a chain [a,
        // b, c] with b disabled, c comes after a.
        if ((*it)->isVisibleTo((*it)->window()) && (*it)->isEnabled() &&
            (*it)->focusPolicy() != Qt::NoFocus)
            return *it;
    }
    return nullptr;
}

bool InputKeys::advance(QWidget* w) {
    // A failing check beeps and keeps the focus where it is.
    if (auto it = checks_.find(w); it != checks_.end() && !it->second()) {
        prompt_.beep();
        return false;
    }
    QWidget* n = nextAfter(w);
    // The last widget of the chain has nowhere to go, but its check still counts as passed.
    if (n == nullptr) return true;
    // This flag tells the FocusOut handler below that the leave check has already run, so the
    // FocusOut that setFocus raises on w does not run it a second time.
    refocusing_ = true;  // the check has run
    n->setFocus(Qt::TabFocusReason);
    refocusing_ = false;
    return true;
}

void InputKeys::paint(QWidget* w, bool focused) {
    // Only line edits, plain text edits and combos get the colour; buttons and other widgets are
    // left alone.
    if (qobject_cast<QLineEdit*>(w) == nullptr && qobject_cast<QPlainTextEdit*>(w) == nullptr &&
        qobject_cast<QComboBox*>(w) == nullptr)
        return;
    QPalette p = w->palette();
    // On leaving, the colour goes back to the application's Base colour, not to whatever the
    // widget had before.
    p.setColor(QPalette::Base,
               focused ? QColor(Qt::yellow) : QApplication::palette().color(QPalette::Base));
    w->setPalette(p);
}

bool InputKeys::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr) return false;
    switch (event->type()) {
        case QEvent::FocusIn:
            paint(w, true);
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                // The selection is deferred so it comes after Qt's own focus handling, and it
                // happens only if the edit still has focus; it covers 1 character, or 6 when an
                // input mask is set.
                QTimer::singleShot(0, e, [e] {
                    if (e->hasFocus()) e->setSelection(0, e->inputMask().isEmpty() ? 1 : 6);
                });
            }
            break;
        case QEvent::FocusOut: {
            paint(w, false);
            auto it = checks_.find(w);
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // The focus may go freely when there is no check, when advance is moving it, or on a
            // window switch or a popup such as a combo's list.
            if (it == checks_.end() || refocusing_ || reason == Qt::ActiveWindowFocusReason ||
                reason == Qt::PopupFocusReason)
                break;
            QWidget* to = QApplication::focusWidget();
            // Moving to escape_ passes without the check.
            if (to != nullptr && to == escape_) break;
            // A hidden widget, or a check that passes, lets the focus go.
            if (!w->isVisible() || it->second()) break;
            prompt_.beep();
            // Otherwise the focus is taken back once the current change completes; using w as the
            // context drops the call if w is destroyed.
            QTimer::singleShot(0, w, [w] { w->setFocus(Qt::OtherFocusReason); });
            break;
        }
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (auto a = arrows_.find({w, k->key()});
                a != arrows_.end() && k->modifiers() == Qt::NoModifier) {
                a->second->setFocus(Qt::TabFocusReason);
                return true;
            }
            // Return and Enter on the keypad act alike, but only without modifiers and only for
            // widgets in the chain.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                k->modifiers() == Qt::NoModifier &&
                std::find(chain_.begin(), chain_.end(), w) != chain_.end()) {
                // A button of the chain is pressed by Enter; the others pass the focus on.
                if (auto* b = qobject_cast<QPushButton*>(w)) {
                    b->click();
                } else {
                    advance(w);
                }
                // The key is swallowed either way, even when a leave check refused the move.
                return true;
            }
            auto f = filters_.find(w);
            // Only keys that produce a single character are filtered; keys without text and
            // composed strings pass.
            if (f == filters_.end() || k->text().size() != 1) break;
            QChar c = k->text().at(0);
            // Control characters such as Backspace or Tab pass untouched.
            if (c.unicode() < 32) break;
            if (f->second.convert) {
                const QChar to = f->second.convert(c);
                if (to != c) {
                    // The converted character is resent to the same widget and goes through this
                    // filter again, where convert is expected to leave it as it is and takes
                    // decides: 'a' to 'A', then takes('A').
                    QKeyEvent replaced(QEvent::KeyPress, k->key(), k->modifiers(), QString(to));
                    QApplication::sendEvent(w, &replaced);
                    return true;
                }
            }
            // A refused character beeps and never reaches the edit.
            if (!f->second.takes(c)) {
                prompt_.beep();
                return true;
            }
            break;
        }
        default:
            break;
    }
    return false;
}

}  // namespace lv::rubdocs
