#include "app/application_setup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <map>
#include <memory>
#include <string>

namespace lv::app {
namespace {

TEST(ApplicationSetup, NoDisplayIsToldInRussianBeforeQtTries) {
    struct Case {
        std::map<std::string, std::string> env;
        QString argument;
        bool refused;
    };
    const Case cases[] = {
        {{}, {}, true},
        {{{"DISPLAY", ""}}, {}, true},
        {{{"DISPLAY", ":0"}}, {}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":1"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, QStringLiteral("xcb"), true},
        {{}, QStringLiteral("offscreen"), false},
    };
    for (const Case& c : cases) {
        const auto getenv = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const std::string message = missingDisplayMessage(getenv, c.argument);
        const std::string where =
            (c.env.empty() ? std::string("(empty)")
                           : c.env.begin()->first + "=" + c.env.begin()->second) +
            " " + c.argument.toStdString();
        EXPECT_EQ(message, c.refused ? kNoDisplayText : "") << where;
    }
    char program[] = "LV";
    char option[] = "-platform";
    char value[] = "offscreen";
    char root[] = "/data/ws";
    char* argv[] = {program, root, option, value};
    EXPECT_EQ(platformArgument(4, argv), QStringLiteral("offscreen"));
    EXPECT_EQ(platformArgument(2, argv), QString());
}

TEST(ApplicationSetup, TitlesGetNoNameAppendedAndQtSpeaksRussian) {
    const QLocale locale;
    setUpApplication(*qApp);
    // Qt appends a display name, when one is set, to every window title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("LV"));
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // Qt's own dialogs and buttons.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Перейти к:"));
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    QLocale::setDefault(locale);
}

}  // namespace
}  // namespace lv::app
