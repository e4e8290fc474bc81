#pragma once
// The buttons of a window's tool bar: flat until hovered and never taking the focus, so that the
// keys keep working in the grid below them. So each command has a key of its own instead, named
// in the button's hint.

#include <QKeySequence>

class QToolButton;
class QWidget;

namespace lv::ui {

// A tool bar's button named `name`, showing `text` beside the picture of its command when the
// name has one (toolButtonIcon), with `hint` as its tooltip (UTF-8). With a key, the key
// presses the button anywhere in its window and the hint ends with the key's name
// ("Пометить (F2)").
QToolButton* toolBarButton(QWidget* parent, const char* name, const char* text, const char* hint,
                           const QKeySequence& key = {});

// Lets the keys of the window's tool buttons press them while `focus` (a grid, which takes
// most keys for itself) has the focus.
void passToolKeys(QWidget* focus, QWidget* window);

}  // namespace lv::ui
