/*
 * Runs the output settings dialog over the owner and replaces the caller's profile with the edited
 * copy only on Accept.
 */
#include "app/QtMainWindowDialogs.h"

#include "app/CSettingsDlg.h"

bool QtMainWindowDialogs::OutputSettings(const ProfileCatalogue& catalogue, OutputProfile& profile) {
    CSettingsDlg dialog(catalogue, profile, m_owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    profile = dialog.Edited();
    return true;
}
