// The file and folder choosers the main window asks (Load DVD, Load DVD
// Folder, Load ISO File, Browse), behind one interface so that tests answer
// them instead of real dialogs. Each returns an empty text when cancelled.
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // A folder browser titled `title`, starting at `start`.
    virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    // An open-file dialog listing all files.
    virtual QString ChooseFile(QWidget* parent, const QString& title) = 0;
    // One of `labels` (the discs Load DVD offers); its index, or -1.
    virtual int ChooseItem(QWidget* parent, const QString& title, const QString& label,
                           const QStringList& labels) = 0;
};
