#pragma once
// Window tests: the texts of a window that do not fit where they are shown (a label, a check
// box, a button, a group's title or a page's tab narrower or lower than its text), one line
// each as "objectName: text". Only what is visible counts; labels that wrap are left out.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace lv::core::testing {

inline QStringList clippedTexts(QWidget* window) {
    QStringList out;
    const auto add = [&](const QWidget* w, const QString& text) {
        out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                          : w->objectName()) +
                   QStringLiteral(": ") + text;
    };
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(window) || l->wordWrap() || l->text().isEmpty()) continue;
        const QSize need = l->sizeHint();
        if (need.width() > l->width() || need.height() > l->height()) add(l, l->text());
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->text().isEmpty()) continue;
        if (qobject_cast<QTabBar*>(b->parentWidget())) continue;  // the tab bar's scroll arrows
        const QSize need = b->sizeHint();
        if (need.width() > b->width() || need.height() > b->height()) add(b, b->text());
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
        if (!g->isVisibleTo(window) || g->title().isEmpty()) continue;
        if (g->fontMetrics().horizontalAdvance(g->title()) + 16 > g->width()) add(g, g->title());
    }
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        if (!bar->isVisibleTo(window)) continue;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i)) continue;
            if (bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + 8 > bar->tabRect(i).width())
                add(bar, bar->tabText(i));
        }
    }
    return out;
}

}  // namespace lv::core::testing
