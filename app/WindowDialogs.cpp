#include "app/WindowDialogs.h"

#include "app/CProperties.h"
#include "app/CSettingsDlg.h"

void WindowDialogs::Properties(const PreviewStreamInfo& info) {
    CProperties dialog(&info, owner_);
    dialog.exec();
}

bool WindowDialogs::OutputSettings(const ProfileCatalogue& catalogue, OutputProfile& profile) {
    CSettingsDlg dialog(catalogue, profile, owner_);
    if (dialog.exec() != QDialog::Accepted) return false;
    profile = dialog.Edited();
    return true;
}
