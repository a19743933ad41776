/*
 * Connects the message service to Qt message boxes, a yes/no question box and translations in the
 * "UserText" context. It then shows the splash picture and runs the main dialog modally. The three
 * hooks are installed before the splash and the dialog, so any message raised from then on reaches
 * a box. They are cleared in reverse order once the dialog's exec returns.
 */
#include "app/CMyConverApp.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include "app/CMyConverDlg.h"
#include "app/CSplashWnd.h"
#include "platform/win/MessageService.h"

namespace {

// Fixed texts reach the user as message boxes over the window in front.
void ShowMessageBox(MessageKind kind, const std::string& text) {
    // With no active window the owner is null: the box then has no parent and takes the
    // application name as its title.
    QWidget* owner = QApplication::activeWindow();
    const QString title = owner ? owner->windowTitle() : QApplication::applicationName();
    const QString body = QString::fromStdString(text);
    switch (kind) {
    case MessageKind::Error: QMessageBox::critical(owner, title, body); break;
    case MessageKind::Warning: QMessageBox::warning(owner, title, body); break;
    case MessageKind::Information: QMessageBox::information(owner, title, body); break;
    }
}

bool AskYesNo(const std::string& text) {
    QWidget* owner = QApplication::activeWindow();
    const QString title = owner ? owner->windowTitle() : QApplication::applicationName();
    // No is the default button, so pressing Enter declines; the result is true only for Yes.
    return QMessageBox::question(owner, title, QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

std::string Translate(const char* english) {
    return QCoreApplication::translate("UserText", english).toStdString();
}

} // namespace

void CMyConverApp::ShowSplash() {
    CSplashWnd splash(QStringLiteral("starup.jpg"));
    // If the splash cannot be created, its text is skipped but the wait below still runs for the
    // full time.
    if (splash.Create()) {
        splash.DrawText(QObject::tr("dvdconv - a DVD converter for Linux"), 40, 215, Qt::black);
        splash.DrawText(QObject::tr("Version 2.01"), 160, 232, QColor(255, 255, 0));
    }
    // The splash paints while it waits; clicks and keys wait for the window.
    QEventLoop wait;
    QTimer::singleShot(kSplashMs, &wait, &QEventLoop::quit);
    // Paint and timer events are processed during the wait. Clicks and key presses are held back
    // until the main window's own loop runs.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

int CMyConverApp::InitInstance(const std::string& disc) {
    MessageService::SetSink(ShowMessageBox);
    MessageService::SetAsker(AskYesNo);
    MessageService::SetTranslator(Translate);
    ShowSplash();

    CMyConverDlg dialog;
    // The single-shot timer with a delay of 0 runs only once exec's event loop has started, so the
    // disc loads into a window that is already shown. The path is captured by value, and because
    // the dialog is the timer's context, Qt drops the call if the dialog is destroyed first.
    if (!disc.empty()) QTimer::singleShot(0, &dialog, [&dialog, disc] { dialog.LoadDisc(disc); });
    dialog.exec();
    MessageService::SetTranslator({});
    MessageService::SetAsker({});
    MessageService::SetSink({});
    // The exit status is 0 whatever the dialog returned.
    return 0;
}
