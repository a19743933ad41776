// QtMainWindowDialogs: the real dialogs behind the main window's commands.
// Commands whose dialog is not written yet keep the interface's default
// (nothing opens). Each call runs its dialog modally over the owner window.
// User-interface thread only.
#pragma once

#include "app/IMainWindowDialogs.h"

class QWidget;

class QtMainWindowDialogs : public IMainWindowDialogs {
public:
    explicit QtMainWindowDialogs(QWidget* owner) : m_owner(owner) {}

    bool OutputSettings(const ProfileCatalogue& catalogue, OutputProfile& profile) override;

private:
    QWidget* m_owner;
};
