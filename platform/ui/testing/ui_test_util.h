#pragma once
// Helpers of the window tests.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/base/testing/build_paths.h"

namespace lv::ui::testing {

// Runs `act` on the modal window that the next blocking call opens (a message box, a dialog's
// exec()), once it is up and active (for at most about five seconds). `act` must close it.
inline void onNextModal(std::function<void(QWidget*)> act, int triesLeft = 500) {
    QTimer::singleShot(10, [act = std::move(act), triesLeft]() mutable {
        QWidget* w = QApplication::activeModalWidget();
        if (w != nullptr && w->isVisible() && (w->isActiveWindow() || triesLeft == 0)) {
            act(w);
        } else if (triesLeft > 0) {
            onNextModal(std::move(act), triesLeft - 1);
        }
    });
}

// Saves a picture of the window as <screenshotDir()>/<name>.png and returns the path
// (empty when it could not be written).
inline QString saveScreenshot(QWidget* w, const QString& name) {
    const QString dir = QString::fromUtf8(lv::test::screenshotDir());
    if (!QDir().mkpath(dir)) return {};
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return w->grab().save(path) ? path : QString();
}

// Types the text into the widget as key presses, any letters (QTest::keyClicks knows ASCII).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Presses Enter in the focused control and returns the control that has the focus then (null:
// nothing has it).
inline QWidget* pressEnter() {
    QWidget* w = QApplication::focusWidget();
    if (w == nullptr) return nullptr;
    QTest::keyClick(w, Qt::Key_Return);
    QTest::qWait(0);
    return QApplication::focusWidget();
}

// Types into a file dialog's name box as the user does (what was there cleared first) and presses
// Enter: a file name picks the file, a folder's name opens the folder. A dialog without the box
// is cancelled, so that nothing is picked.
inline void typeFileName(QFileDialog* dialog, const QString& text) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) {
        dialog->reject();
        return;
    }
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    typeText(name, text);
    QTest::keyClick(name, Qt::Key_Return);
}

// Runs `act` on the file dialog that comes up next as a modal window, found by its object name
// ("OD" to open, "SD" to save); a modal window of another kind or name is rejected, and `act`
// hears null.
inline void onNextFileDialog(const QString& objectName, std::function<void(QFileDialog*)> act) {
    onNextModal([objectName, act = std::move(act)](QWidget* top) {
        auto* dialog = qobject_cast<QFileDialog*>(top);
        if (dialog == nullptr || dialog->objectName() != objectName) {
            if (auto* other = qobject_cast<QDialog*>(top)) other->reject();
            act(nullptr);
            return;
        }
        act(dialog);
    });
}

}  // namespace lv::ui::testing
