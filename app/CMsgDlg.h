// CMsgDlg: the message shown when a conversion batch has finished. Form 0,
// the only one, is the picture "converterok_bg.png" with its OK button
// (1065): the message is part of the picture. When some items failed or were
// skipped, the same dialog lists each of them with its file and reason
// instead of the picture's "all done" (a plain skinned window with a title
// strip, the list and OK). Unlike the other skinned windows it is not
// dragged by its picture. Modal; user-interface thread only.
#pragma once

#include <QStringList>

#include "controls/SkinnedDialog.h"

class CMyButton;
class QPlainTextEdit;

class CMsgDlg : public SkinnedDialog {
    Q_OBJECT
public:
    enum ControlId { IDC_OK = 1065, IDC_TITLESTRIP = 1070, IDC_PROBLEMS = 1134 };
    // Size of the problem list's window.
    static constexpr int kListWidth = 480, kListHeight = 300;

    // `problems`: one line per item that failed or was skipped; empty for
    // the picture-only form.
    explicit CMsgDlg(const QStringList& problems = {}, QWidget* parent = nullptr);

    int Form() const { return m_form; }
    QStringList Problems() const { return m_problems; }
    CMyButton* OkButton() const { return m_ok; }

private:
    void BuildPictureForm();
    void BuildListForm();

    int m_form = 0;
    QStringList m_problems;
    CMyButton* m_ok = nullptr;
};
