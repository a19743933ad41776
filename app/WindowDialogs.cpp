/*
 * Opens the main window's dialogs modally over the owner widget. Each dialog is built on the stack
 * and destroyed when exec returns. When no chooser is given, the constructor creates a
 * QtFileChooser that it owns, so the preferences dialog always has a chooser to use.
 */
#include "app/WindowDialogs.h"

#include "app/CAboutDlg.h"
#include "app/CPreferencesDlg.h"
#include "app/CProperties.h"
#include "app/CSettingsDlg.h"
#include "app/QtFileChooser.h"
#include "convert/CConverDlg.h"

WindowDialogs::WindowDialogs(QWidget* owner, IFileChooser* chooser) : m_owner(owner), m_chooser(chooser) {
    // m_chooser points at either the caller's chooser or the owned one; in the first case
    // m_ownChooser stays empty.
    if (!m_chooser) {
        m_ownChooser = std::make_unique<QtFileChooser>();
        m_chooser = m_ownChooser.get();
    }
}

WindowDialogs::~WindowDialogs() = default;

void WindowDialogs::Properties(const PreviewStreamInfo& info) {
    CProperties dialog(&info, m_owner);
    dialog.exec();
}

bool WindowDialogs::Preferences(AppSettings& settings, const std::u16string& keyPath) {
    CPreferencesDlg dialog(settings, keyPath, *m_chooser, m_owner);
    // True only when the dialog was accepted.
    return dialog.exec() == QDialog::Accepted;
}

void WindowDialogs::About(std::u16string& homePageUrl) {
    CAboutDlg dialog(&homePageUrl, m_owner);
    dialog.exec();
}

void WindowDialogs::Convert(const ConversionRequest& request) {
    // m_owner is a QPointer, so a destroyed owner reads as null and the title falls back to empty.
    const QString title = m_owner ? m_owner->windowTitle() : QString();
    CConverDlg dialog(request, request.settings, title, m_owner);
    // "No" to replacing existing files cancels the start.
    if (!dialog.ConfirmReplace()) return;
    dialog.exec();
}

bool WindowDialogs::OutputSettings(const ProfileCatalogue& catalogue, OutputProfile& profile) {
    CSettingsDlg dialog(catalogue, profile, m_owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    // As in QtMainWindowDialogs, the profile is replaced only when the dialog is accepted.
    profile = dialog.Edited();
    return true;
}
