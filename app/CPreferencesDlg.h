// CPreferencesDlg: the preferences ("ProferencesDlg.png") on two pages,
// switched by the tab buttons General (1065) and Options (1075). General: the
// output and snapshot folders with Browse and Open buttons, the snapshot
// image type, the action when a batch has converted ("No Action", "Shut
// Down") and the CPU usage, the share of the cores the encoders use while the
// window converts. Options: the language and skin lists (one entry each,
// without effect) and "Deinterlace" (Auto, On, Off).
//
// The lists select the first entry that begins with the stored value, case
// ignored ("jpeg" selects "JPEG"). OK writes only the values that changed
// (strings compared case-sensitively) and ends the dialog; when the settings
// cannot be written the dialog stays open with the edits. A list left without
// a selection (a stored value matching no entry) keeps its stored value.
// Cancel and the close button discard every edit. Modal; user-interface
// thread only.
#pragma once

#include <string>

#include <QPixmap>

#include "app/AppSettings.h"
#include "controls/SkinnedDialog.h"

class CMyButton;
class IFileChooser;
class QComboBox;
class QLineEdit;

class CPreferencesDlg : public SkinnedDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDC_GENERAL = 1065, IDC_OPTIONS = 1075, IDC_TITLESTRIP = 1070, IDC_OK = 1073,
        IDC_CANCEL = 1074, IDC_CLOSE = 1031, IDC_OUTFOLDER = 1076, IDC_BROWSE_OUT = 1077,
        IDC_OPEN_OUT = 1078, IDC_SNAPFOLDER = 1079, IDC_BROWSE_SNAP = 1080, IDC_OPEN_SNAP = 1081,
        IDC_IMAGETYPE = 1082, IDC_ACTION = 1083, IDC_CPU = 1084, IDC_LANGUAGE = 1094,
        IDC_SKIN = 1097, IDC_DEINTERLACE = 1098,
    };

    // `settings` is the program's record, changed on OK; `keyPath` the
    // settings key written; `chooser` answers the Browse buttons (not owned).
    CPreferencesDlg(AppSettings& settings, std::u16string keyPath, IFileChooser& chooser,
                    QWidget* parent = nullptr);

    int Page() const { return m_page; }
    void ShowPage(int page);
    QWidget* Control(int id) const;

    // Selects the first entry of `box` that begins with `prefix`, case
    // ignored; none (-1) when no entry does. Returns the index.
    static int SelectPrefix(QComboBox* box, const QString& prefix);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateControls();
    CMyButton* AddButton(int id, const char* picture, int x, int y, const char* tip);
    void AddLabel(const char* text, int x, int y, int width, int page);
    QComboBox* AddList(int id, const QStringList& entries, QRect place, int page);
    void LoadValues();
    void Browse(QLineEdit* box);
    void OnOk();
    AppSettings Edited() const;

    AppSettings& m_settings;
    std::u16string m_keyPath;
    IFileChooser& m_chooser;
    int m_page = -1;
    QList<QWidget*> m_pages[2];
    QLineEdit* m_outFolder = nullptr;
    QLineEdit* m_snapFolder = nullptr;
    QComboBox* m_imageType = nullptr;
    QComboBox* m_action = nullptr;
    QComboBox* m_cpu = nullptr;
    QComboBox* m_deinterlace = nullptr;
    CMyButton* m_tabs[2] = {nullptr, nullptr};
    QPixmap m_pagePictures[2]; // General, Options
};
