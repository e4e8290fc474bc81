#pragma once
// Where a new window appears.

class QWidget;

namespace lv::ui {

// Centres a top-level window on the screen it is on (the primary screen before it is shown),
// at its current size. Call it when the window's size is known, e.g. from showEvent.
void centreOnScreen(QWidget* window);

}  // namespace lv::ui
