#include "platform/ui/tool_button.h"

#include "platform/ui/sign_icon.h"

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

}  // namespace lv::ui
