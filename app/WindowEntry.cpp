// Entry point of the window module (dvdconv-window.so), which the dvdconv
// program loads when it is started without a command.
#include <QApplication>

#include "app/CMyConverApp.h"
#include "platform/win/DebugTrace.h"

extern "C" __attribute__((visibility("default"))) int dvdconv_window_run(const char* program,
                                                                         const char* disc) {
    RouteLibraryLogsToTrace();
    int argc = 1;
    char* argv[] = {const_cast<char*>(program), nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dvdconv"));
    QApplication::setDesktopFileName(QStringLiteral("dvdconv"));
    CMyConverApp theApp;
    return theApp.InitInstance(disc ? disc : "");
}
