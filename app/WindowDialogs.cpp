#include "app/WindowDialogs.h"

#include "app/CProperties.h"
#include "app/CSettingsDlg.h"
#include "edit/CCropDlg.h"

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

void WindowDialogs::Edit(ConvertTask& task, const EncodeParams& params, EditPage page,
                         DvdHandle disc, int audioId, int subtitleId) {
    CCropDlg dialog(&task, params, static_cast<CCropDlg::Page>(page),
                    CCropDlg::Source{disc, audioId, subtitleId}, owner_);
    dialog.exec();
}
