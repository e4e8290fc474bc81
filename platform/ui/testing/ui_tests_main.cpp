// The test program of the Qt layers: GoogleTest inside a QApplication. Windows are drawn
// offscreen unless QT_QPA_PLATFORM says otherwise (set it to xcb to watch a test).

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

// The offscreen platform says so for every window that asks for a raise or size hints.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return RUN_ALL_TESTS();
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
