#pragma once
// What the program sets up around its windows before the program block runs: a clear word when
// there is no graphical session to open windows in, the application's name and locale, Qt's own
// dialogs in Russian. Window titles stay exactly the texts the windows set: no application name
// is appended to them.

#include <QString>
#include <functional>
#include <string>

class QApplication;
class QObject;
class QTranslator;

namespace lv::app {

inline constexpr const char* kNoDisplayText =
    "Программе LV нужен графический сеанс: экран не задан (нет переменных DISPLAY и "
    "WAYLAND_DISPLAY). Запустите программу в графическом сеансе рабочего стола.";
inline constexpr const char* kDisplayFailedText =
    "Программе LV нужен графический сеанс: открыть окно на экране не удалось. Запустите "
    "программу в графическом сеансе рабочего стола.";

// The message to give instead of starting when Qt could not open a window: the window system Qt
// would use (the "-platform" argument, else QT_QPA_PLATFORM, else X11 or Wayland) needs a display
// that the environment does not name. Empty when windows can be tried. `getenv` reads the
// environment (tests give their own).
std::string missingDisplayMessage(const std::function<const char*(const char*)>& getenv,
                                  const QString& platformArgument = {});

// The "-platform" argument of the command line, empty when there is none.
QString platformArgument(int argc, char** argv);

// Until stopped, a fatal message of Qt (the window system could not be opened after all) ends the
// program with kDisplayFailedText on stderr and exit code 1, instead of Qt's own text and an
// abort. Install it before QApplication is created, stop it once it exists.
void reportWindowSystemFailure();
void stopReportingWindowSystemFailure();

// Qt's Russian translations (qtbase_ru from Qt's translations folder), for Qt's own dialogs and
// buttons: the file chooser, printing, colours. Null when the file is not installed.
QTranslator* loadQtTranslations(QObject* parent);

// Names the application "LV", fixes the Russian locale for the run and installs Qt's Russian
// translations.
void setUpApplication(QApplication& application);

}  // namespace lv::app
