// WindowDialogs: the real dialogs behind the main window's commands
// (IMainWindowDialogs): preferences, about box and the conversion dialog.
// The edit, output settings and properties dialogs are not here yet and open
// nothing. User-interface thread only; every dialog is modal over `owner`.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/IMainWindowDialogs.h"

class IFileChooser;

class WindowDialogs : public IMainWindowDialogs {
public:
    // `chooser` answers the preferences' Browse buttons (not owned).
    WindowDialogs(IFileChooser& chooser, QWidget* owner = nullptr);
    void SetOwner(QWidget* owner) { m_owner = owner; }

    bool Preferences(AppSettings& settings, const std::u16string& keyPath) override;
    void About(std::u16string& homePageUrl) override;
    void Convert(const ConversionRequest& request) override;

private:
    IFileChooser& m_chooser;
    QPointer<QWidget> m_owner;
};
