#include "platform/ui/dialog_frame.h"

namespace lv::ui {

Qt::WindowFlags dialogFlags(DialogFrame frame) {
    // CustomizeWindowHint: exactly the hints named here (Qt itself gives a window with any
    // button the system menu as well).
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (frame == DialogFrame::TitleAndClose) {
        flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    }
    return flags;
}

}  // namespace lv::ui
