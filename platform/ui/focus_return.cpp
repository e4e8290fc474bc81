#include "platform/ui/focus_return.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace lv::ui {

FocusReturn* FocusReturn::install() {
    static QPointer<FocusReturn> installed;
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return nullptr;
    if (installed) return installed;
    installed = new FocusReturn(app);
    app->installEventFilter(installed);
    return installed;
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
    auto* closed = static_cast<QWidget*>(watched);
    if (!closed->isWindow()) return false;
    const Qt::WindowType type = closed->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return false;
    QWidget* next = QApplication::activeModalWidget();
    if (next == closed || next == nullptr) {
        next = closed->parentWidget() != nullptr ? closed->parentWidget()->window() : nullptr;
    }
    if (next == nullptr || next == closed) return false;
    // After the hiding is done, and only when no one (a window manager) gave the focus away.
    QTimer::singleShot(0, next, [target = QPointer<QWidget>(next)] {
        if (target && target->isVisible() && QApplication::activeWindow() == nullptr) {
            target->activateWindow();
        }
    });
    return false;
}

}  // namespace lv::ui
