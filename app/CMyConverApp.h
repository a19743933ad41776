// CMyConverApp: the window's start-up. Installs the window's message box and
// translations, shows the splash picture for 1.5 s, then runs the main window
// until it closes (optionally with a disc loaded). Main thread only, with a
// QApplication already made.
#pragma once

#include <string>

class CMyConverApp {
public:
    // How long the splash picture stays, in milliseconds.
    static constexpr int kSplashMs = 1500;

    // Runs the start-up sequence and the main window; the process exit status.
    int InitInstance(const std::string& disc);

private:
    static void ShowSplash();
};
