// Draws the title picture shown while the program starts: an evening sky over a bank's
// colonnade with the names of the three towns. Usage: lv_draw_titul <out.png>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 300;

void drawSky(QPainter& p) {
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(14, 34, 74));
    sky.setColorAt(0.55, QColor(38, 84, 140));
    sky.setColorAt(1.0, QColor(214, 170, 104));
    p.fillRect(0, 0, kWidth, kHeight, sky);

    QRadialGradient glow(QPointF(kWidth * 0.5, 178), 190);
    glow.setColorAt(0.0, QColor(255, 214, 140, 170));
    glow.setColorAt(1.0, QColor(255, 214, 140, 0));
    p.fillRect(0, 0, kWidth, kHeight, glow);

    // Thin orbits: the connection between the client and the bank.
    p.setPen(QPen(QColor(255, 255, 255, 46), 1.2));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.drawEllipse(QPointF(kWidth * 0.5, 150), 150.0 + i * 34, 58.0 + i * 16);
    }
}

void drawBank(QPainter& p) {
    const QColor stone(244, 238, 226);
    const QColor shade(196, 184, 164);
    const double left = 170;
    const double right = 310;
    const double base = 196;

    p.setPen(Qt::NoPen);
    // Pediment.
    QPainterPath roof;
    roof.moveTo(left - 12, 112);
    roof.lineTo((left + right) / 2, 78);
    roof.lineTo(right + 12, 112);
    roof.closeSubpath();
    p.setBrush(stone);
    p.drawPath(roof);
    p.setBrush(shade);
    p.drawRect(QRectF(left - 12, 112, right - left + 24, 8));
    // Columns.
    p.setBrush(stone);
    const int columns = 6;
    const double step = (right - left) / (columns - 1);
    for (int i = 0; i < columns; ++i) {
        const double x = left + i * step;
        p.drawRect(QRectF(x - 6, 124, 12, base - 130));
        p.setBrush(shade);
        p.drawRect(QRectF(x - 8, 120, 16, 4));
        p.drawRect(QRectF(x - 8, base - 8, 16, 4));
        p.setBrush(stone);
    }
    // Steps.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i % 2 == 0 ? stone : shade);
        p.drawRect(QRectF(left - 18 - i * 8, base - 4 + i * 5, right - left + 36 + i * 16, 5));
    }
}

void drawNames(QPainter& p) {
    const QString names = QStringLiteral("Ларвит • Сантрекс • Велигорск");
    QFont title(QStringLiteral("DejaVu Serif"));
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    // The largest size that leaves a margin at both sides.
    for (int px = 26; px > 10; --px) {
        title.setPixelSize(px);
        if (QFontMetrics(title).horizontalAdvance(names) <= kWidth - 56) break;
    }
    p.setFont(title);
    const QRectF band(0, 222, kWidth, 34);
    p.setPen(QColor(40, 30, 20, 120));
    p.drawText(band.translated(1.5, 1.5), Qt::AlignCenter, names);
    p.setPen(QColor(255, 252, 244));
    p.drawText(band, Qt::AlignCenter, names);

    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(13);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    p.setFont(sub);
    p.setPen(QColor(60, 40, 20));
    p.drawText(QRectF(0, 258, kWidth, 22), Qt::AlignCenter, QStringLiteral("КЛИЕНТ — БАНК"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lv_draw_titul <out.png>\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawSky(p);
        drawBank(p);
        drawNames(p);
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
