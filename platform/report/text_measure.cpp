#include "platform/report/text_measure.h"

#include <QString>
#include <cmath>

#include "platform/report/prepared_report.h"

namespace lv::report {

namespace {
constexpr double kMeasureMmPerInch = 25.4;
}

QFont qtFont(const FontChoice& request) {
    QFont f(QString::fromStdString(request.family));
    f.setPointSizeF(request.size);
    f.setBold(request.bold);
    f.setItalic(request.italic);
    // Metrics must not depend on the screen's hinting: the page is the same on paper and PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

TextMeasure::TextMeasure() : device_(1, 1, QImage::Format_ARGB32) {
    const int dpm = static_cast<int>(std::lround(kMeasureDpi / kMeasureMmPerInch * 1000));
    device_.setDotsPerMeterX(dpm);
    device_.setDotsPerMeterY(dpm);
}

const QFontMetricsF& TextMeasure::metrics(const FontChoice& font) {
    const std::string key = font.family + '|' + std::to_string(font.size) + '|' +
                            (font.bold ? 'b' : '-') + (font.italic ? 'i' : '-');
    auto& m = metrics_[key];
    if (!m) m = std::make_unique<QFontMetricsF>(qtFont(font), &device_);
    return *m;
}

double TextMeasure::height(const std::string& text, const FontChoice& font, double widthMm) {
    const double pxPerMm = kMeasureDpi / kMeasureMmPerInch;
    const double w = std::max(1.0, (widthMm - 2 * kTextPadX) * pxPerMm);
    const QRectF r = metrics(font).boundingRect(
        QRectF(0, 0, w, 1e7), Qt::TextWordWrap | Qt::AlignLeft, QString::fromStdString(text));
    // A screen renders the same font a little larger than its outlines measure: leave room, so
    // that the preview does not cut the last line that paper shows.
    return r.height() * 1.05 / pxPerMm + 2 * kTextPadY + 0.2;
}

bool TextMeasure::fits(const std::string& text, const FontChoice& font, double widthMm,
                       double heightMm, bool wrap) {
    const double pxPerMm = kMeasureDpi / kMeasureMmPerInch;
    const double w = (widthMm - 2 * kTextPadX) * pxPerMm;
    if (w <= 0) return text.empty();
    const QRectF r = metrics(font).boundingRect(QRectF(0, 0, w, 1e7),
                                                (wrap ? Qt::TextWordWrap : 0) | Qt::AlignLeft,
                                                QString::fromStdString(text));
    // The same allowance for a screen's larger rendering as height() leaves.
    return r.width() <= w + 1e-6 &&
           r.height() * 1.05 / pxPerMm + 2 * kTextPadY + 0.2 <= heightMm + 1e-6;
}

FontChoice TextMeasure::shrunk(const std::string& text, const FontChoice& font, double minSize,
                               double widthMm, double heightMm, bool wrap) {
    FontChoice f = font;
    while (f.size > minSize && !fits(text, f, widthMm, heightMm, wrap))
        f.size = std::max(minSize, f.size - 0.5);
    return f;
}

std::vector<std::string> TextMeasure::wrapped(const std::string& line, const FontChoice& font,
                                              double widthMm) {
    const double pxPerMm = kMeasureDpi / kMeasureMmPerInch;
    const double w = (widthMm - 2 * kTextPadX) * pxPerMm;
    const QFontMetricsF& m = metrics(font);
    QString rest = QString::fromStdString(line);
    std::vector<std::string> out;
    while (w > 0 && m.horizontalAdvance(rest) > w + 1e-6) {
        // The longest start that fits, at least one character so that the text moves on.
        qsizetype fit = 1;
        while (fit < rest.size() && m.horizontalAdvance(rest.left(fit + 1)) <= w + 1e-6) ++fit;
        const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), fit);
        const qsizetype at = blank > 0 && blank < fit + 1 ? blank + 1 : fit;
        out.push_back(rest.left(at).toStdString());
        rest = rest.mid(at);
    }
    out.push_back(rest.toStdString());
    return out;
}

double TextMeasure::lineHeight(const FontChoice& font) {
    return metrics(font).lineSpacing() / (kMeasureDpi / kMeasureMmPerInch);
}

}  // namespace lv::report
