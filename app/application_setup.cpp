#include "app/application_setup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/focus_return.h"

namespace lv::app {

namespace {

bool named(const std::function<const char*(const char*)>& getenv, const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

QtMessageHandler previousHandler = nullptr;

void windowSystemFailure(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", kDisplayFailedText);
        std::_Exit(1);
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

}  // namespace

std::string missingDisplayMessage(const std::function<const char*(const char*)>& getenv,
                                  const QString& platformArgument) {
    QString platforms = platformArgument;
    if (platforms.isEmpty()) platforms = QString::fromLocal8Bit(getenv("QT_QPA_PLATFORM"));
    const bool x11 = named(getenv, "DISPLAY");
    const bool wayland = named(getenv, "WAYLAND_DISPLAY");
    if (platforms.trimmed().isEmpty()) return x11 || wayland ? std::string() : kNoDisplayText;
    // A list of platforms to try in turn ("wayland;xcb"), each with its options after ':'.
    for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb")) {
            if (x11) return {};
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (wayland) return {};
        } else {
            return {};  // offscreen, vnc, a framebuffer: no display variable needed
        }
    }
    return kNoDisplayText;
}

QString platformArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    return {};
}

void reportWindowSystemFailure() {
    previousHandler = qInstallMessageHandler(windowSystemFailure);
}

void stopReportingWindowSystemFailure() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

QTranslator* loadQtTranslations(QObject* parent) {
    auto* translator = new QTranslator(parent);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return translator;
    }
    delete translator;
    return nullptr;
}

void setUpApplication(QApplication& application) {
    // The name only: a display name would be appended to every window title.
    QApplication::setApplicationName(QStringLiteral("LV"));
    // Dates are shown dd.mm.yyyy for the whole run, whatever the system's regional settings.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (QTranslator* russian = loadQtTranslations(&application)) {
        QApplication::installTranslator(russian);
    }
    ui::FocusReturn::install();
}

}  // namespace lv::app
