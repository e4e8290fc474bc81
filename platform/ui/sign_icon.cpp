#include "platform/ui/sign_icon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cstring>

namespace lv::ui {

QIcon signIcon(const QString& sign, const QColor& colour) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, colour.lighter(135));
    g.setColorAt(1, colour.darker(115));
    p.fillPath(plate, g);
    p.setPen(QPen(colour.darker(160), 1));
    p.drawPath(plate);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(sign.size() > 2 ? 11 : sign.size() > 1 ? 13 : 18);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, sign);
    return QIcon(pm);
}

QIcon toolButtonIcon(const char* buttonName) {
    struct ToolSign {
        const char* name;
        const char* sign;
        QColor colour;
    };
    const QColor blue(36, 104, 178), green(46, 139, 87), red(190, 40, 40), grey(96, 104, 112),
        violet(120, 96, 168), amber(196, 120, 24);
    // The document pictures of the main window: mark, copy, insert, edit, delete, print, exit,
    // and the few commands some lists add to them.
    const ToolSign signs[] = {
        {"btCheck", "»", blue},
        {"btAllReady", "»»", blue},
        {"btIns", "+", green},
        {"btEdit", "✎", blue},
        {"btView", "◉", grey},
        {"CopyPltBtn", "❐", violet},
        {"btCopy", "❐", violet},
        {"btDel", "✕", red},
        {"btFind", "?", amber},
        {"btFindAgain", "?»", amber},
        {"btPrint", "▤", grey},
        {"btReport", "Σ", violet},
        {"btRefresh", "⟳", green},
        {"btClose", "↩", grey},
        {"btLoadFromFile", "⇩", green},
        {"btWork", "⚙", blue},
        // The letters' window names its buttons in its own way.
        {"RefreshBtn", "✓", green},
        {"InsBtn", "+", green},
        {"ViewBtn", "◉", grey},
        {"DelBtn", "✕", red},
        {"PrintBtn", "▤", grey},
    };
    for (const ToolSign& s : signs) {
        if (std::strcmp(s.name, buttonName) == 0)
            return signIcon(QString::fromUtf8(s.sign), s.colour);
    }
    return {};
}

}  // namespace lv::ui
