// WindowDialogs: the dialogs the main window opens for real (IMainWindowDialogs):
// properties, preferences, about box and the conversion dialog; those not
// built yet open nothing, as the interface's defaults do.
// User-interface thread only; every dialog is modal over `owner`.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/IMainWindowDialogs.h"

class IFileChooser;

class WindowDialogs : public IMainWindowDialogs {
public:
    // `chooser` answers the preferences' Browse buttons (not owned; null: the
    // real file dialogs).
    explicit WindowDialogs(QWidget* owner, IFileChooser* chooser = nullptr);
    ~WindowDialogs() override;
    void SetOwner(QWidget* owner) { m_owner = owner; }

    void Properties(const PreviewStreamInfo& info) override;
    bool Preferences(AppSettings& settings, const std::u16string& keyPath) override;
    void About(std::u16string& homePageUrl) override;
    void Convert(const ConversionRequest& request) override;
    bool OutputSettings(const ProfileCatalogue& catalogue, OutputProfile& profile) override;

private:
    QPointer<QWidget> m_owner;
    std::unique_ptr<IFileChooser> m_ownChooser;
    IFileChooser* m_chooser;
};
