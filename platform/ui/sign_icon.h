#pragma once
// Pictures drawn from a sign on a coloured plate: the main window's speed bar and the tool bars
// of the lists use them, so that the program carries no picture files of its own for them.

#include <QColor>
#include <QIcon>
#include <QString>

namespace lv::ui {

// A rounded plate of `colour` with `sign` (one to three characters) in white, 32 pixels square.
QIcon signIcon(const QString& sign, const QColor& colour);

// The picture of a list window's tool button, by the button's name ("btIns", "btDel",
// "btPrint", ...): the same picture for the same command in every list. A null icon for a name
// without one.
QIcon toolButtonIcon(const char* buttonName);

}  // namespace lv::ui
