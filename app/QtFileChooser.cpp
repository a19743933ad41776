/*
 * Implements IFileChooser with Qt's static modal dialogs. Each method returns what its dialog
 * gives, which is an empty string or -1 when the user cancels.
 */
#include "app/QtFileChooser.h"

#include <QFileDialog>
#include <QInputDialog>

QString QtFileChooser::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
}

QString QtFileChooser::ChooseFile(QWidget* parent, const QString& title) {
    return QFileDialog::getOpenFileName(parent, title, QString(), QObject::tr("All files (*)"));
}

int QtFileChooser::ChooseItem(QWidget* parent, const QString& title, const QString& label,
                              const QStringList& labels) {
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, title, label, labels, 0, false, &ok);
    // getItem returns the chosen text, so its position in labels is looked up; with duplicate
    // labels this gives the first match's index.
    return ok ? int(labels.indexOf(chosen)) : -1;
}
