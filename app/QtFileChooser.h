// The real choosers: QFileDialog and QInputDialog, modal over the window.
#pragma once

#include "app/IFileChooser.h"

class QtFileChooser : public IFileChooser {
public:
    QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    QString ChooseFile(QWidget* parent, const QString& title) override;
    int ChooseItem(QWidget* parent, const QString& title, const QString& label,
                   const QStringList& labels) override;
};
