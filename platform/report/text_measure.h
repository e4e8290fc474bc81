#pragma once
// Measures texts in millimetres the way the painter sets them, for bands that grow with their
// texts. Fonts and their metrics are kept per font request: a list of thousands of rows measures
// with a handful of fonts.

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/model/report_template.h"

namespace lv::report {

// The font of a request, its size in points (so that every device scales it by its own resolution).
QFont qtFont(const FontChoice& request);

class TextMeasure {
  public:
    TextMeasure();
    // The height a wrapped text needs in a box of that width, padding included.
    double height(const std::string& text, const FontChoice& font, double widthMm);
    // Whether a text prints whole in a box: no line wider than the box, all lines within its
    // height (padding included). Without wrapping only the text's own line breaks count.
    bool fits(const std::string& text, const FontChoice& font, double widthMm, double heightMm,
              bool wrap);
    // The font a shrinking text is set in: the request's size, or the largest size down to
    // `minSize` in half-point steps at which the text fits (`minSize` when none does).
    FontChoice shrunk(const std::string& text, const FontChoice& font, double minSize,
                      double widthMm, double heightMm, bool wrap);
    // One line of text as it goes over lines of a box of that width: broken after the last blank
    // that fits, or inside a word longer than the box.
    std::vector<std::string> wrapped(const std::string& line, const FontChoice& font,
                                     double widthMm);
    // The distance between two lines of a font.
    double lineHeight(const FontChoice& font);

  private:
    const QFontMetricsF& metrics(const FontChoice& font);
    QImage device_;  // a fine resolution, so that rounding to its pixels stays small
    std::map<std::string, std::unique_ptr<QFontMetricsF>> metrics_;
};

// The resolution texts are measured at.
inline constexpr double kMeasureDpi = 1200;

}  // namespace lv::report
