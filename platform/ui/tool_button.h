#pragma once
// The buttons of a window's tool bar: flat until hovered and never taking the focus, so that the
// keys keep working in the grid below them.

class QToolButton;
class QWidget;

namespace lv::ui {

// A tool bar's button named `name`, showing `text` beside the picture of its command when the
// name has one (toolButtonIcon), with `hint` as its tooltip (UTF-8).
QToolButton* toolBarButton(QWidget* parent, const char* name, const char* text, const char* hint);

}  // namespace lv::ui
