#include "platform/ui/search_animation.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace lv::ui {

SearchAnimation::SearchAnimation(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void SearchAnimation::start() {
    if (running_) return;
    running_ = true;
    clock_.start();
    timer_.start();
    update();
}

void SearchAnimation::stop() {
    if (!running_) return;
    stoppedFrame_ = frame();
    running_ = false;
    timer_.stop();
    update();
}

int SearchAnimation::frame() const {
    if (!running_) return stoppedFrame_;
    return static_cast<int>((clock_.elapsed() / kFrameMs + stoppedFrame_) % kFrames);
}

void SearchAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 72x64 grid, scaled to the widget.
    p.scale(width() / 72.0, height() / 64.0);

    // Three papers, the front one with lines of text.
    const QColor paperEdge(110, 110, 120);
    for (int i = 2; i >= 0; --i) {
        const QRectF sheet(10 + i * 4, 6 + i * 3, 34, 44);
        p.setPen(QPen(paperEdge, 1));
        p.setBrush(i == 0 ? QColor(255, 255, 255) : QColor(236, 236, 240));
        p.drawRect(sheet);
    }
    p.setPen(QPen(QColor(150, 160, 185), 1.6));
    for (int line = 0; line < 7; ++line) {
        const double y = 13 + line * 5;
        const double right = line % 3 == 2 ? 30 : 38;
        p.drawLine(QPointF(15, y), QPointF(right, y));
    }

    // The glass moves on an ellipse over the papers.
    const double angle = 2 * std::numbers::pi * frame() / kFrames;
    const QPointF centre(30 + 11 * std::cos(angle), 28 + 8 * std::sin(angle));
    const double r = 10;
    const QPointF handleFrom = centre + QPointF(r * 0.72, r * 0.72);
    const QPointF handleTo = centre + QPointF(r * 1.9, r * 1.9);
    p.setPen(QPen(QColor(90, 60, 30), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleFrom, handleTo);
    QRadialGradient lens(centre - QPointF(3, 3), r * 1.4);
    lens.setColorAt(0, QColor(230, 245, 255, 150));
    lens.setColorAt(1, QColor(150, 200, 235, 110));
    p.setBrush(lens);
    p.setPen(QPen(QColor(70, 80, 95), 2.4));
    p.drawEllipse(centre, r, r);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(centre.x() - r + 3, centre.y() - r + 3, 2 * r - 6, 2 * r - 6), 100 * 16,
              60 * 16);
}

}  // namespace lv::ui
