/*
 * Places windows. One call centres a window on the usable area of its screen. Two others read and
 * write a window's left, top, width and height as integers in one section of an ini settings file.
 * Any failure to read or write that file is swallowed rather than reported.
 */
#include "platform/ui/window_position.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/base/error.h"
#include "platform/base/ini.h"

namespace lv::ui {

void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    // With no screen of its own and no primary screen, there is nothing to centre on, so the
    // window stays where it is.
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    // The frame rectangle includes the title bar and borders, so the whole window is centred, and
    // moveCenter keeps its size.
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

void restoreWindowPlacement(QWidget& window, const std::filesystem::path& settingsFile,
                            std::string_view section) {
    IniFile ini;
    try {
        ini.load(settingsFile);
    } catch (const Error&) {
        return;
    }
    const int w = static_cast<int>(ini.readInteger(section, "Width", 0));
    const int h = static_cast<int>(ini.readInteger(section, "Height", 0));
    // A missing or non-positive size leaves the whole placement alone; a missing Left or Top keeps
    // the window's current coordinate.
    if (w > 0 && h > 0)
        window.setGeometry(static_cast<int>(ini.readInteger(section, "Left", window.x())),
                           static_cast<int>(ini.readInteger(section, "Top", window.y())), w, h);
}

void saveWindowPlacement(const QWidget& window, const std::filesystem::path& settingsFile,
                         std::string_view section) {
    try {
        // The file is loaded first so that other sections and keys already in it survive the save.
        IniFile ini;
        ini.load(settingsFile);
        const QRect g = window.geometry();
        ini.writeInteger(section, "Left", g.x());
        ini.writeInteger(section, "Top", g.y());
        ini.writeInteger(section, "Width", g.width());
        ini.writeInteger(section, "Height", g.height());
        ini.save(settingsFile);
    } catch (const Error&) {
    }
}

}  // namespace lv::ui
