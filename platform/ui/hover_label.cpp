#include "platform/ui/hover_label.h"

#include <QApplication>
#include <QEnterEvent>

namespace lv::ui {

HoverLabel::HoverLabel(QWidget* parent) : QLabel(parent) {
    setHighlighted(false);
}

void HoverLabel::enterEvent(QEnterEvent* event) {
    setHighlighted(true);
    QLabel::enterEvent(event);
}

void HoverLabel::leaveEvent(QEvent* event) {
    setHighlighted(false);
    QLabel::leaveEvent(event);
}

void HoverLabel::setHighlighted(bool on) {
    highlighted_ = on;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText,
                 on ? QApplication::palette().color(QPalette::Highlight) : QColor(Qt::black));
    setPalette(pal);
}

}  // namespace lv::ui
