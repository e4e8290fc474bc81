#include "platform/ui/tool_button.h"

#include "platform/ui/sign_icon.h"

#include <QKeyEvent>
#include <QString>
#include <QToolButton>

namespace lv::ui {

QToolButton* toolBarButton(QWidget* parent, const char* name, const char* text, const char* hint,
                           const QKeySequence& key) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(QString::fromUtf8(text));
    QString tip = QString::fromUtf8(hint);
    if (!key.isEmpty()) {
        b->setShortcut(key);
        tip += QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
    }
    b->setToolTip(tip);
    if (const QIcon icon = toolButtonIcon(name); !icon.isNull()) {
        b->setIcon(icon);
        b->setIconSize(QSize(20, 20));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

namespace {

class ToolKeys : public QObject {
  public:
    ToolKeys(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (QToolButton* b : window_->findChildren<QToolButton*>()) {
            if (b->shortcut().isEmpty() || b->shortcut() != pressed) continue;
            if (!b->isVisible() || !b->isEnabled()) continue;
            event->accept();
            // The override only claims the key; the press that follows runs the command.
            if (event->type() == QEvent::KeyPress) b->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* window_;
};

}  // namespace

void passToolKeys(QWidget* focus, QWidget* window) {
    focus->installEventFilter(new ToolKeys(window, focus));
}

}  // namespace lv::ui
