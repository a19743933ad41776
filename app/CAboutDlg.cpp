/*
 * Builds the about box as a skinned dialog with OK and close picture buttons, a title strip, a
 * selectable label of version lines and two labelled links built from a table. The constructor
 * loads the background before it creates the controls, because the buttons and the title strip
 * take Background() for their skins. It centres the window, creates the controls, and only then
 * overwrites the caller's home-page string. OK accepts the dialog and close rejects it.
 */
#include "app/CAboutDlg.h"

#include <QCoreApplication>
#include <QLabel>

extern "C" {
#include <libavutil/avutil.h>
}
#include <dvdread/version.h>

#include "controls/CHyperLink.h"
#include "controls/CMyButton.h"
#include "controls/CMyStatic.h"
#include "controls/ControlId.h"

#ifndef DVDCONV_VERSION
// Used when the build does not define a version of its own.
#define DVDCONV_VERSION "unknown"
#endif

namespace {
QString Tr(const char* text) { return QCoreApplication::translate("CAboutDlg", text); }
// Applied only when aboutdlg.png does not load; otherwise the picture sets the size.
constexpr QSize kFormSize(432, 352); // the form's size without its picture
} // namespace

CAboutDlg::CAboutDlg(std::u16string* homePageUrl, QWidget* parent) : SkinnedDialog(parent) {
    setWindowTitle(Tr("About"));
    if (!LoadBackground(QStringLiteral("aboutdlg.png"))) setFixedSize(kFormSize);
    CentreWindow();
    CreateControls();
    // A null pointer leaves nothing written. Otherwise the string is replaced with the built-in
    // address, whatever it held before.
    if (homePageUrl) *homePageUrl = QString::fromLatin1(kHomePageUrl).toStdU16String();
}

QString CAboutDlg::VersionText() {
    // FFmpeg and Qt report their versions at run time. The libdvdread version comes from its
    // compile-time macros, joined as major.minor.micro, so 6, 1 and 3 become "6.1.3".
    return Tr("dvdconv %1\nFFmpeg %2 (running)\nQt %3 (running)\nlibdvdread %4 (built against)")
        .arg(QStringLiteral(DVDCONV_VERSION), QString::fromLatin1(av_version_info()),
             QString::fromLatin1(qVersion()),
             QStringLiteral("%1.%2.%3")
                 .arg(DVDREAD_VERSION_MAJOR)
                 .arg(DVDREAD_VERSION_MINOR)
                 .arg(DVDREAD_VERSION_MICRO));
}

void CAboutDlg::CreateControls() {
    auto* ok = new CMyButton(this, IDC_OK);
    // The skin is cut from Background(), so it depends on the picture loaded in the constructor
    // before CreateControls runs.
    ok->LoadSkin(QStringLiteral("ok2.png"), 340, 315, 0, 0, Background());
    ok->SetTip(Tr("OK"));
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    auto* close = new CMyButton(this, IDC_CLOSE);
    close->LoadSkin(QStringLiteral("close.png"), 410, 8, 0, 0, Background());
    close->SetTip(Tr("Close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    auto* title = new CMyStatic(this, IDC_TITLESTRIP);
    title->setGeometry(16, 6, 300, 20);
    title->SetBackground(Background());
    title->SetText(Tr("About"));

    auto* versions = new QLabel(VersionText(), this);
    SetControlId(versions, IDC_VERSIONS);
    versions->setGeometry(120, 52, 290, 90);
    versions->setTextInteractionFlags(Qt::TextSelectableByMouse);

    struct Link {
        int id;
        const char* label;
        const char* url;
        int y;
    };
    // QT_TRANSLATE_NOOP stores the untranslated label but marks it for extraction; Tr translates
    // it when each label is created. The rows sit 40 pixels apart, at y 180 and 220.
    const Link links[] = {{IDC_SUPPORT, QT_TRANSLATE_NOOP("CAboutDlg", "Support:"), kSupportUrl, 180},
                          {IDC_HOMEPAGE, QT_TRANSLATE_NOOP("CAboutDlg", "HomePage:"), kHomePageUrl, 220}};
    for (const Link& l : links) {
        auto* label = new QLabel(Tr(l.label), this);
        label->setGeometry(36, l.y, 80, 20);
        auto* link = new CHyperLink(this, l.id);
        link->setGeometry(120, l.y, 280, 20);
        link->SetURL(QString::fromLatin1(l.url));
        // The link shows its own address as its text.
        link->SetText(QString::fromLatin1(l.url));
    }
}
