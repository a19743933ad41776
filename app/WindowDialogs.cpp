#include "app/WindowDialogs.h"

#include "app/CAboutDlg.h"
#include "app/CPreferencesDlg.h"
#include "convert/CConverDlg.h"

WindowDialogs::WindowDialogs(IFileChooser& chooser, QWidget* owner)
    : m_chooser(chooser), m_owner(owner) {}

bool WindowDialogs::Preferences(AppSettings& settings, const std::u16string& keyPath) {
    CPreferencesDlg dialog(settings, keyPath, m_chooser, m_owner);
    return dialog.exec() == QDialog::Accepted;
}

void WindowDialogs::About(std::u16string& homePageUrl) {
    CAboutDlg dialog(&homePageUrl, m_owner);
    dialog.exec();
}

void WindowDialogs::Convert(const ConversionRequest& request) {
    const QString title = m_owner ? m_owner->windowTitle() : QString();
    CConverDlg dialog(request, request.settings, title, m_owner);
    // "No" to replacing existing files cancels the start.
    if (!dialog.ConfirmReplace()) return;
    dialog.exec();
}
