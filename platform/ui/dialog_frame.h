#pragma once
// The frame of the program's dialog windows. A dialog is answered, not put away: its frame has a
// title and at most a close button, never the buttons to minimise or maximise. Every dialog of
// the program takes its flags from here, so that all of them tell the window manager the same.

#include <Qt>

namespace lv::ui {

enum class DialogFrame {
    TitleAndClose,  // an ordinary dialog; closing it is cancelling it
    TitleOnly,      // a window answered only by its own buttons (progress, exit question)
};

// The window flags of a dialog with that frame (Qt::Dialog, a title, the close button or not).
Qt::WindowFlags dialogFlags(DialogFrame frame = DialogFrame::TitleAndClose);

}  // namespace lv::ui
