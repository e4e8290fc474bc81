/*
 * Paints prepared report pages with QPainter and sends them to three kinds of targets: a white
 * QImage, a PDF file written at 1200 dpi, or a QPrinter over a chosen page range. Every target
 * goes through paintPage, which turns each item's millimetre box into device pixels using a
 * pixels-per-millimetre factor taken from that target's resolution. pageLayout turns the
 * template's oriented width and height back into an upright paper size plus an orientation, with
 * zero margins. Because the margins are zero, the painter's origin sits at the paper's corner for
 * both the PDF writer and the full-page printer.
 */
#include "platform/report/report_painter.h"

#include <QPdfWriter>
#include <QString>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/base/error.h"
#include "platform/report/text_measure.h"

namespace lv::report {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kPdfDpi = 1200;

// Maps an item's horizontal and vertical alignment to Qt alignment flags. Only Text items with
// wrap set get the word-wrap flag; Memo items never get it here, whatever their wrap field holds.
int flagsOf(const DrawItem& it) {
    int f = 0;
    switch (it.align) {
        case HAlign::Left:
            f |= Qt::AlignLeft;
            break;
        case HAlign::Center:
            f |= Qt::AlignHCenter;
            break;
        case HAlign::Right:
            f |= Qt::AlignRight;
            break;
    }
    switch (it.valign) {
        case VAlign::Top:
            f |= Qt::AlignTop;
            break;
        case VAlign::Center:
            f |= Qt::AlignVCenter;
            break;
        case VAlign::Bottom:
            f |= Qt::AlignBottom;
            break;
    }
    if (it.wrap && it.kind == ObjectKind::Text) f |= Qt::TextWordWrap;
    return f;
}

QPen pen(double widthMm, double pxPerMm) {
    QPen p(Qt::black);
    // Keeps every stroke at least one device pixel wide. For example, 0.2 mm at 96 dpi is about
    // 0.76 px and becomes 1, while at 1200 dpi it is about 9.45 px.
    p.setWidthF(std::max(1.0, widthMm * pxPerMm));
    p.setCapStyle(Qt::SquareCap);
    return p;
}

}  // namespace

QPageLayout pageLayout(const PageSetup& page) {
    // PageSetup holds the width and height as the page lies, so landscape swaps them back to the
    // upright paper size. For example, 297 x 210 landscape becomes a 210 x 297 size with the
    // Landscape orientation.
    const QPageSize size(QSizeF(page.landscape ? page.height : page.width,
                                page.landscape ? page.width : page.height),
                         QPageSize::Millimeter);
    return QPageLayout(size, page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void paintPage(QPainter& painter, const PreparedPage& page, double pxPerMm) {
    // A list page sets one or two fonts hundreds of times: make each QFont once.
    std::map<std::tuple<std::string, double, bool, bool>, QFont> fonts;
    // std::map nodes never move, so the returned reference stays valid as later fonts are added.
    // Key parts that match reuse the same QFont.
    const auto font = [&fonts](const FontChoice& f) -> const QFont& {
        auto [it, fresh] = fonts.try_emplace({f.family, f.size, f.bold, f.italic});
        if (fresh) it->second = qtFont(f);
        return it->second;
    };
    // Saving and restoring the painter state keeps the pen, brush, font and hints from leaking to
    // the caller, and writePdf reuses one painter for every page.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const auto& it : page.items) {
        const QRectF box(it.x * pxPerMm, it.y * pxPerMm, it.w * pxPerMm, it.h * pxPerMm);
        switch (it.kind) {
            case ObjectKind::Line:
                painter.setPen(pen(it.lineWidth, pxPerMm));
                // A line runs from its box's top left corner by its width and height, so h = 0
                // gives a horizontal line and w = 0 a vertical one.
                painter.drawLine(box.topLeft(), box.topLeft() + QPointF(box.width(), box.height()));
                break;
            case ObjectKind::Rect:
                painter.setPen(pen(it.lineWidth, pxPerMm));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box);
                break;
            case ObjectKind::Text:
            case ObjectKind::Memo: {
                if (!it.text.empty()) {
                    painter.setPen(Qt::black);
                    painter.setFont(font(it.font));
                    // Text is inset by the padding on each side, while the frame below is drawn on
                    // the unpadded box. The frame is drawn after the text, so its lines lie over
                    // it.
                    const QRectF inner = box.adjusted(kTextPadX * pxPerMm, kTextPadY * pxPerMm,
                                                      -kTextPadX * pxPerMm, -kTextPadY * pxPerMm);
                    painter.drawText(inner, flagsOf(it), QString::fromStdString(it.text));
                }
                if (it.frame) {
                    painter.setPen(pen(it.lineWidth, pxPerMm));
                    if (it.frame & kFrameLeft) painter.drawLine(box.topLeft(), box.bottomLeft());
                    if (it.frame & kFrameTop) painter.drawLine(box.topLeft(), box.topRight());
                    if (it.frame & kFrameRight) painter.drawLine(box.topRight(), box.bottomRight());
                    if (it.frame & kFrameBottom)
                        painter.drawLine(box.bottomLeft(), box.bottomRight());
                }
                break;
            }
        }
    }
    painter.restore();
}

QImage renderPage(const PreparedReport& report, int page, double dpi) {
    const double pxPerMm = dpi / kMmPerInch;
    QImage img(static_cast<int>(std::lround(report.page.width * pxPerMm)),
               static_cast<int>(std::lround(report.page.height * pxPerMm)), QImage::Format_RGB32);
    // Dots per metre are dpi / 25.4 * 1000; for example, 96 dpi gives 3779.5, which rounds to
    // 3780.
    const int dpm = static_cast<int>(std::lround(dpi / kMmPerInch * 1000));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    // A page number out of range gives a blank white image of the paper's size.
    if (page >= 0 && page < report.pageCount()) {
        QPainter p(&img);
        paintPage(p, report.pages[static_cast<std::size_t>(page)], pxPerMm);
    }
    return img;
}

void writePdf(const PreparedReport& report, const std::filesystem::path& path) {
    const QString file = QString::fromStdString(path.string());
    QPdfWriter writer(file);
    writer.setResolution(kPdfDpi);
    writer.setTitle(QString::fromStdString(report.title));
    writer.setCreator(QStringLiteral("LV"));
    writer.setPageLayout(pageLayout(report.page));
    QPainter painter;
    if (!painter.begin(&writer)) throw Error("Не удалось записать файл " + path.string());
    // 1200 / 25.4 gives about 47.24 device pixels per millimetre.
    const double pxPerMm = kPdfDpi / kMmPerInch;
    for (int i = 0; i < report.pageCount(); ++i) {
        // painter.begin already opened the first page, so a new page is started only before each
        // page after it.
        if (i > 0) writer.newPage();
        paintPage(painter, report.pages[static_cast<std::size_t>(i)], pxPerMm);
    }
    if (!painter.end()) throw Error("Не удалось записать файл " + path.string());
}

void printPages(const PreparedReport& report, QPrinter& printer, int fromPage, int toPage) {
    if (report.pageCount() == 0) return;
    if (fromPage <= 0) fromPage = 1;
    // Page numbers are 1-based. For example, 0 and 0 on five pages prints 1..5, and a toPage of 9
    // is cut to 5. When fromPage ends up above toPage, the loop prints nothing.
    if (toPage <= 0 || toPage > report.pageCount()) toPage = report.pageCount();
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(report.page));
    printer.setDocName(QString::fromStdString(report.title));
    QPainter painter;
    if (!painter.begin(&printer)) throw Error("Не удалось начать печать");
    // Uses the printer's own resolution, so millimetres map to its device pixels.
    const double pxPerMm = printer.resolution() / kMmPerInch;
    for (int i = fromPage; i <= toPage; ++i) {
        if (i > fromPage) printer.newPage();
        // Turns the 1-based page number into a 0-based index.
        paintPage(painter, report.pages[static_cast<std::size_t>(i - 1)], pxPerMm);
    }
    if (!painter.end()) throw Error("Ошибка печати");
}

}  // namespace lv::report
