/*
 * Edits an AppSettings record held by reference on two skinned pages, General and Options,
 * switched by two tab buttons. The constructor builds every control, fills them from the record
 * and shows the first page. Each control on a page is listed in that page's widget list: ShowPage
 * toggles the list's visibility and paintEvent draws the page's picture behind it. OK builds an
 * edited copy, saves only the fields that differ under the key path, and copies the edit back into
 * the caller's record only when that save succeeds. Cancel and Close leave the record untouched.
 */
#include "app/CPreferencesDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "app/IFileChooser.h"
#include "controls/CMyButton.h"
#include "controls/CMyStatic.h"
#include "controls/ControlId.h"
#include "controls/SkinPictures.h"
#include "platform/win/DebugTrace.h"
#include "platform/win/ShellOpen.h"

namespace {

// The context matches the QT_TRANSLATE_NOOP markers below, so texts marked there are found when
// AddButton and AddLabel pass them through Tr.
QString Tr(const char* text) { return QCoreApplication::translate("CPreferencesDlg", text); }

constexpr QSize kFormSize(580, 445);
constexpr QPoint kPageAt(20, 88);
constexpr int kBoxX = 162, kBoxWidth = 200, kRowHeight = 20, kLabelX = 60;
// Indexed by page number, 0 for General and 1 for Options; paintEvent draws the entry of the
// current page at kPageAt.
const char* const kPagePictures[2] = {"generalbk.png", "optionsbk.png"};

} // namespace

CPreferencesDlg::CPreferencesDlg(AppSettings& settings, std::u16string keyPath,
                                 IFileChooser& chooser, QWidget* parent)
    : SkinnedDialog(parent), m_settings(settings), m_keyPath(std::move(keyPath)), m_chooser(chooser) {
    setWindowTitle(Tr("Preferences"));
    // Without the skin background the dialog still gets the form's fixed size, so the controls
    // placed at absolute coordinates fit.
    if (!LoadBackground(QStringLiteral("ProferencesDlg.png"))) setFixedSize(kFormSize);
    CentreWindow();
    for (int p = 0; p < 2; ++p) m_pagePictures[p] = SkinPictures::Load(QString::fromLatin1(kPagePictures[p]));
    CreateControls();
    // LoadValues must run after CreateControls, because it writes into the boxes created there.
    LoadValues();
    ShowPage(0);
}

QWidget* CPreferencesDlg::Control(int id) const {
    // Searches all descendants and returns the first with a matching id, or null when none has it.
    for (QWidget* w : findChildren<QWidget*>())
        if (ControlIdOf(w) == id) return w;
    return nullptr;
}

CMyButton* CPreferencesDlg::AddButton(int id, const char* picture, int x, int y, const char* tip) {
    auto* button = new CMyButton(this, id);
    button->LoadSkin(QString::fromLatin1(picture), x, y, 0, 0, Background());
    button->SetTip(Tr(tip));
    return button;
}

void CPreferencesDlg::AddLabel(const char* text, int x, int y, int width, int page) {
    auto* label = new QLabel(Tr(text), this);
    label->setGeometry(x, y, width, kRowHeight);
    // Recording the label in its page's list lets ShowPage hide it with the rest of that page.
    m_pages[page] << label;
}

QComboBox* CPreferencesDlg::AddList(int id, const QStringList& entries, QRect place, int page) {
    auto* box = new QComboBox(this);
    SetControlId(box, id);
    box->addItems(entries);
    box->setGeometry(place);
    m_pages[page] << box;
    return box;
}

void CPreferencesDlg::CreateControls() {
    auto* title = new CMyStatic(this, IDC_TITLESTRIP);
    title->setGeometry(16, 6, 300, kRowHeight);
    title->SetBackground(Background());
    title->SetText(Tr("Preferences"));

    m_tabs[0] = AddButton(IDC_GENERAL, "general.png", 20, 50, QT_TRANSLATE_NOOP("CPreferencesDlg", "General"));
    m_tabs[1] = AddButton(IDC_OPTIONS, "options.png", 92, 50, QT_TRANSLATE_NOOP("CPreferencesDlg", "Options"));
    connect(m_tabs[0], &QAbstractButton::clicked, this, [this] { ShowPage(0); });
    connect(m_tabs[1], &QAbstractButton::clicked, this, [this] { ShowPage(1); });

    // -- General
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "OutPut"), kLabelX, 90, 80, 0);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Output Folder"), kLabelX, 114, 100, 0);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "SnapShot Folder"), kLabelX, 142, 100, 0);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Image Type"), kLabelX, 170, 80, 0);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Converting Done"), kLabelX, 218, 100, 0);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Action"), kLabelX, 245, 80, 0);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "CPU Usage"), kLabelX, 296, 80, 0);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Max Usage"), kLabelX, 324, 80, 0);
    struct Folder {
        QLineEdit** box;
        int id, browse, open, y;
    };
    // Each row gives a folder box with its Browse and Open buttons on one line; the lambdas
    // capture the row's own box, so each button acts on that box only.
    const Folder folders[] = {{&m_outFolder, IDC_OUTFOLDER, IDC_BROWSE_OUT, IDC_OPEN_OUT, 114},
                              {&m_snapFolder, IDC_SNAPFOLDER, IDC_BROWSE_SNAP, IDC_OPEN_SNAP, 142}};
    for (const Folder& f : folders) {
        auto* box = new QLineEdit(this);
        SetControlId(box, f.id);
        box->setGeometry(kBoxX, f.y, kBoxWidth, kRowHeight);
        *f.box = box;
        CMyButton* browse = AddButton(f.browse, "browse2.png", 370, f.y, QT_TRANSLATE_NOOP("CPreferencesDlg", "Browse"));
        CMyButton* open = AddButton(f.open, "open2.png", 452, f.y, QT_TRANSLATE_NOOP("CPreferencesDlg", "Open"));
        connect(browse, &QAbstractButton::clicked, this, [this, box] { Browse(box); });
        // Opens the text as it stands in the box, including edits not yet saved.
        connect(open, &QAbstractButton::clicked, this, [box] { ShellOpenPath(box->text().toStdString()); });
        m_pages[0] << box << browse << open;
    }
    m_imageType = AddList(IDC_IMAGETYPE, {"BMP", "JPEG", "GIF", "PNG"}, {kBoxX, 170, kBoxWidth, kRowHeight}, 0);
    m_action = AddList(IDC_ACTION, {"No Action", "Shut Down"}, {kBoxX, 245, kBoxWidth, kRowHeight}, 0);
    m_cpu = AddList(IDC_CPU, {"50%", "60%", "70%", "80%", "90%", "100%"}, {kBoxX, 324, kBoxWidth, kRowHeight}, 0);
    m_cpu->setToolTip(Tr("The share of the processor's cores the encoders use while this window "
                         "converts; 100% converts fastest, less leaves room for other work"));
    auto* cpuNote = new QLabel(Tr("Share of the cores the encoders use while converting"), this);
    cpuNote->setGeometry(kBoxX, 348, 360, kRowHeight);
    m_pages[0] << cpuNote;

    // -- Options
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Language"), kLabelX, 95, 80, 1);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Change Language"), kLabelX, 150, 100, 1);
    // The language and skin lists are kept in no member and Edited never reads them, so they never
    // change the saved record.
    AddList(IDC_LANGUAGE, {"English"}, {160, 150, 150, kRowHeight}, 1)->setCurrentIndex(0);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Deinterlace"), kLabelX, 190, 100, 1);
    // The entry order matters: the selected index itself is stored as the deinterlace value (0
    // Auto, 1 On, 2 Off) and read back the same way.
    m_deinterlace = AddList(IDC_DEINTERLACE, {Tr("Auto"), Tr("On"), Tr("Off")}, {160, 190, 150, kRowHeight}, 1);
    m_deinterlace->setToolTip(Tr("Auto treats interlaced and telecined stretches as it finds them; "
                                 "On deinterlaces every picture; Off keeps the pictures as decoded"));
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Skin"), kLabelX, 230, 80, 1);
    AddLabel(QT_TRANSLATE_NOOP("CPreferencesDlg", "Change Skin"), 70, 280, 80, 1);
    AddList(IDC_SKIN, {"Default"}, {160, 280, 150, kRowHeight}, 1)->setCurrentIndex(0);

    CMyButton* ok = AddButton(IDC_OK, "ok2.png", 405, 405, QT_TRANSLATE_NOOP("CPreferencesDlg", "OK"));
    CMyButton* cancel = AddButton(IDC_CANCEL, "cancel.png", 488, 405, QT_TRANSLATE_NOOP("CPreferencesDlg", "Cancel"));
    CMyButton* close = AddButton(IDC_CLOSE, "close.png", 545, 8, QT_TRANSLATE_NOOP("CPreferencesDlg", "Close"));
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
}

// Selects the first entry whose text begins with the prefix, ignoring case: a stored "jpeg"
// selects "JPEG". With no match the selection is cleared to -1, which Edited takes as keeping the
// stored value.
int CPreferencesDlg::SelectPrefix(QComboBox* box, const QString& prefix) {
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
            box->setCurrentIndex(i);
            return i;
        }
    box->setCurrentIndex(-1);
    return -1;
}

void CPreferencesDlg::LoadValues() {
    m_outFolder->setText(QString::fromStdU16String(m_settings.strOutFolder));
    m_snapFolder->setText(QString::fromStdU16String(m_settings.strSnapFolder));
    SelectPrefix(m_imageType, QString::fromStdU16String(m_settings.strImageType));
    SelectPrefix(m_action, QString::fromStdU16String(m_settings.strAction));
    // A usage of 70 becomes "70%" and selects that entry; 7 becomes "7%", matches no entry and
    // leaves the list unselected.
    SelectPrefix(m_cpu, QStringLiteral("%1%").arg(m_settings.cpu_usage));
    // A stored value above 2 is shown as Auto.
    m_deinterlace->setCurrentIndex(m_settings.deinterlace <= 2 ? int(m_settings.deinterlace) : 0);
}

void CPreferencesDlg::ShowPage(int page) {
    // Out-of-range pages and the page already shown are ignored, so repeated tab clicks repaint
    // nothing.
    if (page == m_page || page < 0 || page > 1) return;
    m_page = page;
    for (int p = 0; p < 2; ++p) {
        for (QWidget* w : m_pages[p]) w->setVisible(p == page);
        // Marks the tab of the visible page as pressed and releases the other.
        m_tabs[p]->SetDown(p == page);
    }
    update();
}

void CPreferencesDlg::paintEvent(QPaintEvent* event) {
    SkinnedDialog::paintEvent(event);
    // A negative page means no page has been shown yet, so no page picture is drawn.
    if (m_page < 0) return;
    QPainter painter(this);
    painter.drawPixmap(kPageAt, m_pagePictures[m_page]);
}

void CPreferencesDlg::Browse(QLineEdit* box) {
    const QString folder = m_chooser.ChooseFolder(nullptr, Tr("Browser"), box->text());
    // An empty result, as when the chooser is cancelled, leaves the box's text unchanged.
    if (!folder.isEmpty()) box->setText(folder);
}

// The record as the controls show it; a list without a selection keeps the
// stored value (an empty image type would name snapshots without a type).
AppSettings CPreferencesDlg::Edited() const {
    AppSettings edited = m_settings;
    edited.strOutFolder = m_outFolder->text().toStdU16String();
    edited.strSnapFolder = m_snapFolder->text().toStdU16String();
    if (m_imageType->currentIndex() >= 0) edited.strImageType = m_imageType->currentText().toStdU16String();
    if (m_action->currentIndex() >= 0) edited.strAction = m_action->currentText().toStdU16String();
    bool ok = false;
    // "80%" loses its trailing percent sign and parses to 80; text that does not parse leaves ok
    // false, so the stored usage stays.
    const int cpu = m_cpu->currentText().chopped(m_cpu->currentText().endsWith('%') ? 1 : 0).toInt(&ok);
    if (m_cpu->currentIndex() >= 0 && ok) edited.cpu_usage = DWORD(cpu);
    if (m_deinterlace->currentIndex() >= 0) edited.deinterlace = DWORD(m_deinterlace->currentIndex());
    return edited;
}

void CPreferencesDlg::OnOk() {
    const AppSettings edited = Edited();
    // Nonzero when any field differs; the value is passed to Save, and with no change nothing is
    // written and the dialog still accepts.
    const unsigned changed = edited.Differences(m_settings);
    // On a failed save the caller's record keeps its old values and the dialog stays open for
    // another try.
    if (changed && !edited.Save(m_keyPath, changed)) {
        DebugTrace("CPreferencesDlg: the settings cannot be written; the dialog stays open\n");
        return;
    }
    // m_settings refers to the caller's record, so this assignment is what hands the edit back.
    m_settings = edited;
    accept();
}
