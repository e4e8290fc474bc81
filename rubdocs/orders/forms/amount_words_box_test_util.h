#pragma once
// The ways an operator puts the amount in words away, checked alike in every editor that shows
// it: the first key typed into the field the focus went to (the key lands there), Tab moving on,
// Escape (the editor stays open), and the focus coming to a field the box lies over.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <vector>

#include "rubdocs/orders/forms/amount_words_box.h"

namespace lv::rubdocs::testing {

inline QString fieldText(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return memo->toPlainText();
    return {};
}

// Types `amount` into the amount input and presses Enter, as the operator does; the words show
// and the focus is on the next field (nullptr when the words did not show).
inline QWidget* showAmountWords(TAmountWordsBox& box, QLineEdit* amount, const char* typed) {
    amount->setFocus(Qt::OtherFocusReason);
    amount->selectAll();
    QTest::keyClicks(amount, QString::fromLatin1(typed));
    QTest::keyClick(amount, Qt::Key_Return);
    QTest::qWait(20);  // the box looks at the focus once the key is done
    if (!box.isVisible() || QApplication::focusWidget() == amount) return nullptr;
    return QApplication::focusWidget();
}

// Every way of putting the words away, each from the words just shown for `typed`.
inline void expectAmountWordsCloseEachWay(QWidget& editor, TAmountWordsBox& box, QLineEdit* amount,
                                          const char* typed) {
    struct Way {
        const char* what;
        std::function<void(QWidget* next)> act;
        bool focusStays;
    };
    const std::vector<Way> ways = {
        {"a key typed into the next field",
         [](QWidget* next) {
             const QString before = fieldText(next);
             QTest::keyClick(next, Qt::Key_4);
             EXPECT_NE(fieldText(next), before) << "the key goes on into the field";
             EXPECT_TRUE(fieldText(next).contains(QLatin1Char('4')));
         },
         true},
        {"Tab moving on", [](QWidget* next) { QTest::keyClick(next, Qt::Key_Tab); }, false},
        {"Escape", [](QWidget* next) { QTest::keyClick(next, Qt::Key_Escape); }, true},
        {"the focus coming to a field under the box",
         [&box, &editor](QWidget*) {
             QWidget* under = nullptr;
             for (QWidget* w : editor.findChildren<QWidget*>()) {
                 if (w->focusPolicy() == Qt::NoFocus || !w->isVisible() || !w->isEnabled() ||
                     box.isAncestorOf(w) || w == &box)
                     continue;
                 const QRect r(w->mapTo(&editor, QPoint(0, 0)), w->size());
                 if (r.intersects(box.geometry())) {
                     under = w;
                     break;
                 }
             }
             ASSERT_NE(under, nullptr) << "the box lies over no field";
             // As a click on the part of it left in sight gives it the focus.
             under->setFocus(Qt::MouseFocusReason);
         },
         false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        QWidget* next = showAmountWords(box, amount, typed);
        ASSERT_NE(next, nullptr) << "the words did not show";
        way.act(next);
        EXPECT_FALSE(box.isVisible());
        EXPECT_TRUE(editor.isVisible()) << "only the words are put away";
        EXPECT_EQ(QApplication::focusWidget() == next, way.focusStays);
    }
}

}  // namespace lv::rubdocs::testing
