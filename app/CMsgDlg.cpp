/*
 * Builds the end-of-batch message in one of two layouts, chosen by whether the problem list is
 * empty. The picture form has a skinned OK button. The list form is a fixed-size window with a
 * title strip, a translated heading, read-only text of the problems and OK. The constructor
 * creates the OK button first so that both builders can skin and place it, and it centres the
 * window last, once the size is known.
 */
#include "app/CMsgDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include "controls/CMyButton.h"
#include "controls/CMyStatic.h"
#include "controls/ControlId.h"
#include "platform/win/UserText.h"

namespace {
QString Tr(const char* text) { return QCoreApplication::translate("CMsgDlg", text); }
} // namespace

CMsgDlg::CMsgDlg(const QStringList& problems, QWidget* parent)
    : SkinnedDialog(parent), m_problems(problems) {
    // This window is not dragged by its picture.
    SetDraggable(false);
    m_ok = new CMyButton(this, IDC_OK);
    m_ok->SetTip(Tr("OK"));
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
    if (m_problems.isEmpty())
        BuildPictureForm();
    else
        BuildListForm();
    CentreWindow();
}

void CMsgDlg::BuildPictureForm() {
    setWindowTitle(Tr("Conversion finished"));
    LoadBackground(QStringLiteral("converterok_bg.png"));
    // The fallback size is chosen by whether Background() is null, not by the return value of
    // LoadBackground.
    if (!Background()) setFixedSize(330, 180); // the form's own size
    m_ok->LoadSkin(QStringLiteral("ok2.png"), 240, 140, 72, 24, Background());
}

void CMsgDlg::BuildListForm() {
    setWindowTitle(Tr("Conversion finished"));
    setFixedSize(kListWidth, kListHeight);
    auto* title = new CMyStatic(this, IDC_TITLESTRIP);
    title->setGeometry(16, 8, kListWidth - 32, 20);
    title->SetText(Tr("Conversion finished"));
    // The heading is translated in the "UserText" context, the same one the message service's
    // translator uses.
    auto* heading = new QLabel(QCoreApplication::translate("UserText", UserText(UserMessage::ConversionProblems)), this);
    heading->setGeometry(20, 40, kListWidth - 40, 20);
    auto* list = new QPlainTextEdit(this);
    SetControlId(list, IDC_PROBLEMS);
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Each problem becomes one line of the read-only text.
    list->setPlainText(m_problems.join(QLatin1Char('\n')));
    // The height is 300 - 64 - 46 = 190, leaving 46 pixels below the list for the OK button.
    list->setGeometry(20, 64, kListWidth - 40, kListHeight - 64 - 46);
    // The button lands at x 386 and y 264; at 72 by 24 it ends 22 pixels from the right edge and
    // 12 pixels from the bottom. The list form has no picture, so the skin gets a null background.
    m_ok->LoadSkin(QStringLiteral("ok2.png"), kListWidth - 94, kListHeight - 36, 72, 24, nullptr);
    m_ok->setFocus();
}
