#include "core/forms/main_clock.h"

#include <QPainter>
#include <algorithm>

namespace lv::core {

TMainClock::TMainClock(QWidget* parent, Clock clock) : QWidget(parent), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("RxClock1"));
    setToolTip(QStringLiteral("Часы"));
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    timer_.start();
}

void TMainClock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(side / 200.0, side / 200.0);

    p.setPen(QPen(palette().color(QPalette::Dark), 6));
    p.setBrush(palette().color(QPalette::Base));
    p.drawEllipse(QPointF(0, 0), 94, 94);
    p.setPen(QPen(palette().color(QPalette::WindowText), 6));
    for (int i = 0; i < 12; ++i) {
        p.drawLine(QPointF(0, -80), QPointF(0, i % 3 == 0 ? -66 : -72));
        p.rotate(30);
    }

    const QTime t = clock_();
    const auto hand = [&](double degrees, double length, double width, const QColor& colour) {
        p.save();
        p.rotate(degrees);
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, 8), QPointF(0, -length));
        p.restore();
    };
    const QColor text = palette().color(QPalette::WindowText);
    hand(30.0 * ((t.hour() % 12) + t.minute() / 60.0), 48, 10, text);
    hand(6.0 * (t.minute() + t.second() / 60.0), 70, 7, text);
    hand(6.0 * t.second(), 76, 3, QColor(200, 30, 30));
}

}  // namespace lv::core
