#include "platform/ui/gauge.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace lv::ui {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Gauge::setValue(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == value_) return;
    value_ = percent;
    update();
}

QString Gauge::text() const {
    return QString::number(value_) + QLatin1Char('%');
}

QSize Gauge::sizeHint() const {
    const QFontMetrics fm(font());
    return {std::max(280, fm.horizontalAdvance(QStringLiteral("100%")) * 4), fm.height() + 12};
}

QSize Gauge::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("100%")) + 12, fm.height() + 12};
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect outer = rect();
    const QRect inner = outer.adjusted(2, 2, -2, -2);

    p.fillRect(outer, pal.color(QPalette::Base));
    qDrawShadePanel(&p, outer, pal, true, 2);

    const int filled = inner.width() * value_ / 100;
    const QRect done(inner.left(), inner.top(), filled, inner.height());
    const QRect rest(inner.left() + filled, inner.top(), inner.width() - filled, inner.height());
    p.fillRect(done, pal.color(QPalette::Highlight));

    p.setFont(font());
    p.setClipRect(rest);
    p.setPen(pal.color(QPalette::Text));
    p.drawText(inner, Qt::AlignCenter, text());
    p.setClipRect(done);
    p.setPen(pal.color(QPalette::HighlightedText));
    p.drawText(inner, Qt::AlignCenter, text());
}

}  // namespace lv::ui
