#pragma once
// Where a new window appears, and where a list window comes back to.

#include <filesystem>
#include <string_view>

class QWidget;

namespace lv::ui {

// Centres a top-level window on the screen it is on (the primary screen before it is shown),
// at its current size. Call it when the window's size is known, e.g. from showEvent.
void centreOnScreen(QWidget* window);

// The window's last placement (Left, Top, Width, Height) from `section` of the settings file; the
// window keeps its own when the file cannot be read or holds no size.
void restoreWindowPlacement(QWidget& window, const std::filesystem::path& settingsFile,
                            std::string_view section);
// Writes the window's placement there. The placement is a convenience: a settings file that
// cannot be read or written keeps what it had, and nothing is reported.
void saveWindowPlacement(const QWidget& window, const std::filesystem::path& settingsFile,
                         std::string_view section);

}  // namespace lv::ui
