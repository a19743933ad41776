// WindowDialogs: the dialogs the main window opens for real (IMainWindowDialogs);
// those not built yet open nothing, as the interface's defaults do.
// User-interface thread only; every dialog is modal over `owner`.
#pragma once

#include "app/IMainWindowDialogs.h"

class QWidget;

class WindowDialogs : public IMainWindowDialogs {
public:
    explicit WindowDialogs(QWidget* owner) : owner_(owner) {}
    void Properties(const PreviewStreamInfo& info) override;
    bool OutputSettings(const ProfileCatalogue& catalogue, OutputProfile& profile) override;

private:
    QWidget* owner_;
};
