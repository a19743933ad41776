/*
 * The main window builds its skinned controls from tables and registers each one in m_controls by
 * id, so that RunCommand, the tab order and the layout code can reach it. Every button and menu
 * action goes through RunCommand. Loading a disc closes the previous one, adds one ConvertTask per
 * listed title to the TitleList, fills the audio and subtitle lists and builds the PreviewPlayer.
 * The stream choice and the single m_pictureSettings are shared by the preview, the edit dialogs
 * and Start, which hands a ConversionRequest to the dialogs service. The preview is stopped before
 * the disc closes and before an edit or a conversion begins. Services left null are replaced by
 * owned Qt implementations.
 */
#include "app/CMyConverDlg.h"

#include <QAction>
#include <QPainter>
#include <QTimer>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "app/DiscChoices.h"
#include "app/IFileChooser.h"
#include "app/IMainWindowDialogs.h"
#include "app/ProfileBox.h"
#include "app/QtFileChooser.h"
#include "app/HelpPage.h"
#include "app/PreviewPlayer.h"
#include "app/PreviewVideoArea.h"
#include "app/WindowDialogs.h"
#include "app/TitleList.h"
#include "app/TitleListText.h"
#include "controls/CColumnTreeCtrl.h"
#include "controls/CMyButton.h"
#include "controls/CMyCheckBox.h"
#include "controls/CMySliderCtrl.h"
#include "controls/CMyStatic.h"
#include "controls/ControlId.h"
#include "controls/SkinPictures.h"
#include "platform/dshow/GraphNotifyEvent.h"
#include "platform/dshow/VfwCodes.h"
#include "platform/win/DataFiles.h"
#include "platform/win/DebugTrace.h"
#include "platform/win/MessageService.h"
#include "platform/win/ShellOpen.h"
#include "platform/win/TextConvert.h"

namespace {

// The window's size when skin/maindlg.png is missing.
constexpr QSize kFallbackSize(820, 540);
// Dialog units of the window's form to pixels (its font's base units, 7 x 15).
QRect Dlu(int x, int y, int w, int h) { return QRect(x * 7 / 4, y * 15 / 8, w * 7 / 4, h * 15 / 8); }
// Drop-down lists show one line of this height; the form's height counts the open list.
constexpr int kBoxHeight = 22;
// Left edge, in pixels of the window picture, of the Start button.
constexpr int kStartLeft = 674;
// How far the labelled boxes move right of the form's places; CreateBoxes applies it.
constexpr int kLabelRoom = 12;
// "Merge into one file", right under the title list (pixels).
constexpr QRect kMergePlace(340, 356, 200, 22);

// The picture buttons, in tab order.
constexpr CMyButton::Entry kButtons[] = {
    {CMyConverDlg::IDC_MENU_FILE, "file.png", 414, 0, QT_TRANSLATE_NOOP("CMyConverDlg", "File")},
    {CMyConverDlg::IDC_MENU_EDIT, "edit.png", 468, 0, QT_TRANSLATE_NOOP("CMyConverDlg", "Edit")},
    {CMyConverDlg::IDC_MENU_CLIP, "clip.png", 524, 0, QT_TRANSLATE_NOOP("CMyConverDlg", "Clip")},
    {CMyConverDlg::IDC_MENU_OPTION, "option.png", 585, 0, QT_TRANSLATE_NOOP("CMyConverDlg", "Option")},
    {CMyConverDlg::IDC_MENU_HELP, "help.png", 658, 0, QT_TRANSLATE_NOOP("CMyConverDlg", "Help")},
    {CMyConverDlg::IDC_MINIMIZE, "min.png", 755, 9, QT_TRANSLATE_NOOP("CMyConverDlg", "Minimise")},
    {CMyConverDlg::IDC_CLOSE, "close.png", 787, 9, QT_TRANSLATE_NOOP("CMyConverDlg", "Close")},
    {CMyConverDlg::IDC_ADDFILE, "addfile.png", 19, 40, QT_TRANSLATE_NOOP("CMyConverDlg", "Load a DVD, a DVD folder or a disc image")},
    {CMyConverDlg::IDC_EFFECT, "effect.png", 134, 40, QT_TRANSLATE_NOOP("CMyConverDlg", "Effect: brightness, saturation, hue and volume")},
    {CMyConverDlg::IDC_CROP, "crop.png", 248, 40, QT_TRANSLATE_NOOP("CMyConverDlg", "Crop the picture")},
    {CMyConverDlg::IDC_TRIM, "trim.png", 363, 40, QT_TRANSLATE_NOOP("CMyConverDlg", "Trim the part to convert")},
    {CMyConverDlg::IDC_PREFERENCES, "Preferences.png", 477, 40, QT_TRANSLATE_NOOP("CMyConverDlg", "Preferences")},
    {CMyConverDlg::IDC_BACK, "back.png", 39, 356, QT_TRANSLATE_NOOP("CMyConverDlg", "Previous title")},
    {CMyConverDlg::IDC_PLAY, "play.png", 80, 356, QT_TRANSLATE_NOOP("CMyConverDlg", "Play")},
    {CMyConverDlg::IDC_PAUSE, "pause.png", 80, 356, QT_TRANSLATE_NOOP("CMyConverDlg", "Pause")},
    {CMyConverDlg::IDC_STOP, "stop.png", 121, 356, QT_TRANSLATE_NOOP("CMyConverDlg", "Stop")},
    {CMyConverDlg::IDC_NEXT, "next.png", 162, 356, QT_TRANSLATE_NOOP("CMyConverDlg", "Next title")},
    {CMyConverDlg::IDC_SNAP, "snap.png", 224, 356, QT_TRANSLATE_NOOP("CMyConverDlg", "Save a snapshot of the picture")},
    {CMyConverDlg::IDC_OPENSNAP, "open.png", 265, 356, QT_TRANSLATE_NOOP("CMyConverDlg", "Open the snapshot folder")},
    {CMyConverDlg::IDC_SETTINGS, "settings.png", 428, 456, QT_TRANSLATE_NOOP("CMyConverDlg", "Output settings of the profile")},
    {CMyConverDlg::IDC_BROWSE, "browse.png", 428, 491, QT_TRANSLATE_NOOP("CMyConverDlg", "Choose the output folder")},
    {CMyConverDlg::IDC_OPENFOLDER, "openfolder.png", 532, 491, QT_TRANSLATE_NOOP("CMyConverDlg", "Open the output folder")},
    {CMyConverDlg::IDC_START, "star.png", kStartLeft, 416, QT_TRANSLATE_NOOP("CMyConverDlg", "Start converting the checked titles")},
};

// One line of a pop-up menu; a command of 0 with null text adds a separator instead of an action.
struct MenuEntry {
    int command; // 0: separator
    const char* text;
};
// The pop-up menu opened by the picture button with id buttonId; RunCommand checks for one before
// anything else.
struct MenuSpec {
    int buttonId;
    std::vector<MenuEntry> entries;
};

// Pairs a command id with its untranslated text, marked for extraction in the "CMyConverDlg"
// context.
#define ENTRY(id, text) MenuEntry{CMyConverDlg::id, QT_TRANSLATE_NOOP("CMyConverDlg", text)}
const MenuSpec kMenus[] = {
    {CMyConverDlg::IDC_MENU_FILE,
     {ENTRY(ID_LOAD_DVD, "Load DVD"), ENTRY(ID_LOAD_FOLDER, "Load DVD Folder"),
      ENTRY(ID_LOAD_ISO, "Load ISO File"), ENTRY(ID_FILE_PROPERTIES, "Properties"),
      ENTRY(ID_EXIT, "Exit")}},
    {CMyConverDlg::IDC_MENU_EDIT,
     {ENTRY(ID_PROPERTIES, "Properties"), ENTRY(ID_CLEAR_ALL, "Clear All"), MenuEntry{0, nullptr},
      ENTRY(ID_CHECK_ALL, "Check All"), ENTRY(ID_UNCHECK_ALL, "UnCheck All")}},
    {CMyConverDlg::IDC_MENU_CLIP,
     {ENTRY(ID_TRIM, "Trim"), ENTRY(ID_CROP, "Crop"), ENTRY(ID_EFFECT, "Effect")}},
    {CMyConverDlg::IDC_MENU_OPTION, {ENTRY(ID_PREFERENCES, "Preferences")}},
    {CMyConverDlg::IDC_MENU_HELP,
     {ENTRY(ID_HELP_CONTENT, "Help Content"), ENTRY(ID_SUPPORT, "Support"), MenuEntry{0, nullptr},
      ENTRY(ID_HOME_PAGE, "Home Page"), MenuEntry{0, nullptr}, ENTRY(ID_ABOUT, "About")}},
    {CMyConverDlg::IDC_ADDFILE,
     {ENTRY(ID_ADD_LOAD_DVD, "Load DVD"), ENTRY(ID_ADD_LOAD_FOLDER, "Load DVD Folder"),
      ENTRY(ID_ADD_LOAD_ISO, "Load ISO File")}},
};
#undef ENTRY

// Translates in the same "CMyConverDlg" context used by the QT_TRANSLATE_NOOP marks in the tables
// above.
QString Tr(const char* text) { return QCoreApplication::translate("CMyConverDlg", text); }

// The subtitle list's entry for pictures without subtitles.
const char* const kNoSubtitles = QT_TRANSLATE_NOOP("CMyConverDlg", "No subtitles");
// Item data of the "No subtitles" entry; it is stored as the selected subtitle id whenever that
// entry is chosen.
constexpr int kNoSubtitleId = -1;

} // namespace

// All services are left null, so the delegated constructor creates its own chooser and dialogs.
CMyConverDlg::CMyConverDlg() : CMyConverDlg(Services{}) {}

CMyConverDlg::CMyConverDlg(Services services, QWidget* parent)
    : SkinnedDialog(parent), m_services(services) {
    // The chooser is settled first because WindowDialogs is given the chooser in use.
    if (!m_services.chooser) {
        m_ownChooser = std::make_unique<QtFileChooser>();
        m_services.chooser = m_ownChooser.get();
    }
    if (!m_services.dialogs) {
        m_ownDialogs = std::make_unique<WindowDialogs>(this, m_services.chooser);
        m_services.dialogs = m_ownDialogs.get();
    }
    // The background has to load before CreateControls, because the buttons and the title strip
    // are skinned from Background().
    if (!LoadBackground(QStringLiteral("maindlg.png"))) setFixedSize(kFallbackSize);
    CentreWindow();
    setWindowIcon(QIcon::fromTheme(QStringLiteral("dvdconv")));
    CreateControls();

    // Shared state: Set.xml, the settings, then the profile list.
    m_state.ReadSetXml(m_services.setXml);
    // The title read from Set.xml names both the window and its title strip.
    setWindowTitle(QString::fromStdU16String(m_state.appTitle));
    m_titleStrip->SetText(windowTitle());
    m_state.ReadSettings();
    // The output box starts with the stored output folder, or with the Videos folder if none is
    // stored.
    m_output->setText(QString::fromStdU16String(m_state.settings.strOutFolder));
    const std::filesystem::path formatXml =
        m_services.formatXml.empty() ? FindDataFile("Format.xml") : m_services.formatXml;
    // If the profile catalogue fails to load, the output Settings button is disabled; the rest of
    // the window still works.
    if (!m_profiles->Load(formatXml)) Control(IDC_SETTINGS)->setEnabled(false);
}

CMyConverDlg::~CMyConverDlg() {
    // The preview stops first, then the list frees its tasks, then the disc closes.
    m_player->Release();
    m_titles->Clear();
    CloseDisc();
}

// -- layout

void CMyConverDlg::CreateControls() {
    // Each control goes into m_controls under its id; Control() returns null for any id that was
    // never registered.
    m_titleStrip = new CMyStatic(this, IDC_TITLESTRIP);
    m_titleStrip->setGeometry(Dlu(11, 6, 165, 8));
    m_titleStrip->SetBackground(Background());
    m_controls[IDC_TITLESTRIP] = m_titleStrip;

    auto* gettingStarted = new QLabel(this);
    gettingStarted->setGeometry(335, 110, 454, 238);
    // The getting-started picture takes the title list's place; ShowTitleList shows one of the two
    // at a time.
    gettingStarted->setPixmap(SkinPictures::Load(QStringLiteral("getting started.bmp")));
    SetControlId(gettingStarted, IDC_GETTINGSTARTED);
    gettingStarted->setScaledContents(true);
    m_controls[IDC_GETTINGSTARTED] = gettingStarted;
    m_player = std::make_unique<PreviewPlayer>();
    m_videoArea = new PreviewVideoArea(this);
    m_videoArea->setGeometry(kVideoArea);
    // The video area calls PaintVideo for each repaint.
    m_videoArea->SetPainter([this](QPainter& p, const QRect& dirty) { PaintVideo(p, dirty); });
    m_playTimer = new QTimer(this);
    m_playTimer->setInterval(kPlayTimerMs);
    connect(m_playTimer, &QTimer::timeout, this, [this] { OnPlayTimer(); });
    // The placeholder picture is hidden by Play and shown again by StopPreview.
    auto* videoArea = new QLabel(this); // the placeholder, over the video area
    videoArea->setGeometry(kVideoArea);
    videoArea->setPixmap(SkinPictures::Load(QStringLiteral("video.bmp")));
    SetControlId(videoArea, IDC_VIDEOAREA);
    videoArea->setScaledContents(true);
    m_controls[IDC_VIDEOAREA] = videoArea;

    m_tree = new CColumnTreeCtrl(this, IDC_TITLELIST);
    m_tree->setGeometry(335, 110, 454, 238);
    m_controls[IDC_TITLELIST] = m_tree;
    m_titles = std::make_unique<TitleList>(m_tree);
    m_titles->AddColumns();
    connect(m_tree, &CColumnTreeCtrl::ItemClicked, this,
            [this](int, QTreeWidgetItem* item, int) { OnItemClicked(item); });
    // The title list stays hidden, with the getting-started picture in its place, until a disc
    // loads.
    ShowTitleList(false);

    auto* seek = new CMySliderCtrl(this, IDC_SEEK);
    seek->setGeometry(Dlu(18, 175, 162, 13));
    seek->SetImages(QStringLiteral("sliderbk_main1.png"), QStringLiteral("sliderbk_main2.png"),
                    QStringLiteral("thumb.png"));
    // The slider counts in thousandths of the title's length; see OnPlayTimer and OnSeekReleased.
    seek->SetRange(0, 1000);
    seek->SetPos(0);
    seek->setToolTip(Tr("Position in the title"));
    m_controls[IDC_SEEK] = seek;
    connect(seek, &CMySliderCtrl::ThumbReleased, this, [this] { OnSeekReleased(); });

    CreateButtons();
    CreateMenus();
    CreateBoxes();
    SetTabOrder();
}

void CMyConverDlg::CreateButtons() {
    for (const CMyButton::Entry& b : kButtons) {
        // The id is copied into each lambda, so every click reaches RunCommand with its own
        // button's id.
        auto* button = CMyButton::Create(this, b, Background(), QSize(32, 30), Tr(b.tip));
        const int id = b.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { RunCommand(id); });
        m_controls[id] = button;
    }
    // Play and Pause share one place (80, 356); Pause stays hidden until something plays.
    Control(IDC_PAUSE)->hide();
}

void CMyConverDlg::CreateMenus() {
    for (const MenuSpec& m : kMenus) {
        auto* menu = new QMenu(this);
        for (const MenuEntry& e : m.entries) {
            if (!e.command) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(Tr(e.text));
            const int id = e.command;
            connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
            // Actions are kept by command id for MenuAction.
            m_actions[id] = action;
        }
        // Each menu is keyed by the button that opens it. IDC_ADDFILE is a button with a menu, so
        // a click on it pops up the three load commands.
        m_menus[m.buttonId] = menu;
    }
}

void CMyConverDlg::CreateBoxes() {
    struct Labelled {
        int id;
        QRect place;
        const char* label;
    };
    const Labelled boxes[] = {
        {IDC_AUDIO, Dlu(57, 224, 106, 12), QT_TRANSLATE_NOOP("CMyConverDlg", "Audio Track:")},
        {IDC_SUBTITLE, Dlu(225, 224, 106, 12), QT_TRANSLATE_NOOP("CMyConverDlg", "SubTitle:")},
        {IDC_PROFILE, Dlu(57, 243, 182, 12), QT_TRANSLATE_NOOP("CMyConverDlg", "Profile:")},
        {IDC_OUTPUT, Dlu(57, 262, 183, 12), QT_TRANSLATE_NOOP("CMyConverDlg", "Output:")},
    };
    for (const Labelled& b : boxes) {
        // Only the output box is a line edit; the other three are drop-down lists.
        QWidget* box = b.id == IDC_OUTPUT ? static_cast<QWidget*>(new QLineEdit(this))
                                          : static_cast<QWidget*>(new QComboBox(this));
        // A little right of the form's place, so the labels clear the panel's
        // edge; the boxes still end before the Settings and Browse buttons.
        const bool beforeButton = b.id == IDC_PROFILE || b.id == IDC_OUTPUT;
        // Audio at Dlu(57, 224, 106, 12) is (99, 420, 185) in pixels; both of its edges move right
        // by 12, giving x 111 with the width still 185. For Profile only the left edge moves: (99,
        // 455, 318) becomes x 111 with width 306, ending at 417, before the Settings button at
        // 428.
        const QRect place = b.place.adjusted(kLabelRoom, 0, beforeButton ? 0 : kLabelRoom, 0);
        // The 12-unit form height is 12 * 15 / 8 = 22 pixels, the same as kBoxHeight.
        box->setGeometry(place.x(), place.y(), place.width(), kBoxHeight);
        SetControlId(box, b.id);
        auto* label = new QLabel(Tr(b.label), this);
        label->setBuddy(box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The label is 86 pixels wide, so it ends 4 pixels left of its box.
        label->setGeometry(place.x() - 90, place.y(), 86, kBoxHeight);
        m_controls[b.id] = box;
    }
    // These casts hold because the loop above made IDC_OUTPUT a QLineEdit and the other three ids
    // QComboBoxes.
    m_audio = static_cast<QComboBox*>(Control(IDC_AUDIO));
    m_subtitle = static_cast<QComboBox*>(Control(IDC_SUBTITLE));
    m_profileBox = static_cast<QComboBox*>(Control(IDC_PROFILE));
    m_output = static_cast<QLineEdit*>(Control(IDC_OUTPUT));
    m_output->setToolTip(Tr("The folder the converted files go into"));
    // activated is emitted only for the user's picks, so the setCurrentIndex calls in
    // FillStreamLists do not trigger these handlers. The profile box, by contrast, reacts to every
    // index change.
    connect(m_audio, &QComboBox::activated, this, [this] { OnAudioChanged(); });
    connect(m_subtitle, &QComboBox::activated, this, [this] { OnSubtitleChanged(); });
    m_profiles = std::make_unique<ProfileBox>(m_profileBox);
    connect(m_profileBox, &QComboBox::currentIndexChanged, this, [this] { OnProfileChanged(); });

    // Below the title list it merges: the form's place, between Settings and
    // Start, leaves its text too little room at any legible size.
    m_merge = new CMyCheckBox(Tr("Merge into one file"), this, IDC_MERGE);
    m_merge->setGeometry(kMergePlace.x(), kMergePlace.y(),
                         std::max(kMergePlace.width(), m_merge->sizeHint().width()), kBoxHeight);
    m_merge->setToolTip(Tr("Convert all checked titles into one file"));
    m_controls[IDC_MERGE] = m_merge;
}

void CMyConverDlg::SetTabOrder() {
    const int order[] = {IDC_ADDFILE, IDC_EFFECT, IDC_CROP, IDC_TRIM, IDC_PREFERENCES,
                         IDC_MENU_FILE, IDC_MENU_EDIT, IDC_MENU_CLIP, IDC_MENU_OPTION,
                         IDC_MENU_HELP, IDC_TITLELIST, IDC_BACK, IDC_PLAY, IDC_PAUSE, IDC_STOP,
                         IDC_NEXT, IDC_SNAP, IDC_OPENSNAP, IDC_AUDIO, IDC_SUBTITLE, IDC_PROFILE,
                         IDC_SETTINGS, IDC_MERGE, IDC_OUTPUT, IDC_BROWSE, IDC_OPENFOLDER,
                         IDC_START, IDC_MINIMIZE, IDC_CLOSE};
    // Links each id to the next one: the 29 ids give 28 setTabOrder calls.
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(Control(order[i]), Control(order[i + 1]));
}

void CMyConverDlg::ShowTitleList(bool shown) {
    m_tree->setVisible(shown);
    Control(IDC_GETTINGSTARTED)->setVisible(!shown);
}

// Returns null for an unknown id, and so do the two lookups below.
QWidget* CMyConverDlg::Control(int id) const { return m_controls.value(id, nullptr); }
QAction* CMyConverDlg::MenuAction(int id) const { return m_actions.value(id, nullptr); }
QMenu* CMyConverDlg::MenuOfButton(int buttonId) const { return m_menus.value(buttonId, nullptr); }

// -- commands

void CMyConverDlg::RunCommand(int id) {
    // A button that owns a menu only pops the menu up; its id never reaches the switch below.
    if (QMenu* menu = MenuOfButton(id)) {
        // Below the button, its top-left corner at the button's bottom-left.
        QWidget* button = Control(id);
        // The menu's top-left corner goes to the button's bottom-left corner, mapped to screen
        // coordinates.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        return;
    }
    switch (id) {
    case ID_LOAD_DVD: case ID_ADD_LOAD_DVD:
    case ID_LOAD_FOLDER: case ID_ADD_LOAD_FOLDER:
    // The menu versions and the Add-file versions share one handler, which tells the three kinds
    // apart by id.
    case ID_LOAD_ISO: case ID_ADD_LOAD_ISO: ChooseAndLoad(id); break;
    case ID_PROPERTIES: case ID_FILE_PROPERTIES: Properties(); break;
    // Rejecting the dialog ends its exec in CMyConverApp::InitInstance.
    case ID_EXIT: case IDC_CLOSE: reject(); break;
    case IDC_MINIMIZE: showMinimized(); break;
    case ID_CLEAR_ALL: ClearAll(); break;
    case ID_CHECK_ALL: m_titles->SetAllChecked(true); break;
    case ID_UNCHECK_ALL: m_titles->SetAllChecked(false); break;
    case ID_TRIM: case IDC_TRIM: EditItem(IMainWindowDialogs::TrimPage); break;
    case ID_CROP: case IDC_CROP: EditItem(IMainWindowDialogs::CropPage); break;
    case ID_EFFECT: case IDC_EFFECT: EditItem(IMainWindowDialogs::EffectPage); break;
    case ID_PREFERENCES: case IDC_PREFERENCES: Preferences(); break;
    case IDC_SETTINGS: OutputSettings(); break;
    case IDC_BROWSE: Browse(); break;
    case IDC_OPENFOLDER: OpenOutputFolder(); break;
    case IDC_START: Start(); break;
    case ID_HELP_CONTENT: HelpContent({}); break;
    case ID_SUPPORT: HelpContent("support"); break;
    case ID_HOME_PAGE:
        // When the home-page address is empty, nothing opens.
        if (!m_state.homePageUrl.empty()) OpenURL(Utf16ToUtf8(m_state.homePageUrl));
        break;
    // The About box may replace homePageUrl with its built-in address, which later Home Page
    // commands then use.
    case ID_ABOUT: m_services.dialogs->About(m_state.homePageUrl); break;
    case IDC_PLAY: Play(); break;
    case IDC_PAUSE: PausePreview(); break;
    case IDC_STOP: StopPreview(); break;
    case IDC_BACK: StepTitle(-1); break;
    case IDC_NEXT: StepTitle(+1); break;
    case IDC_SNAP: Snapshot(); break;
    case IDC_OPENSNAP: OpenSnapshotFolder(); break;
    default: DebugTrace("CMyConverDlg: command %d has nothing to do yet\n", id); break;
    }
}

void CMyConverDlg::ChooseAndLoad(int command) {
    std::string path;
    if (command == ID_LOAD_DVD || command == ID_ADD_LOAD_DVD) {
        const std::vector<DiscChoice> discs = DiscChoices::Find();
        if (discs.empty()) {
            // No drive to offer: a mounted disc can still be chosen as a folder.
            path = m_services.chooser->ChooseFolder(this, Tr("Please Select DVD Folder"), {}).toStdString();
        } else {
            QStringList labels;
            for (const DiscChoice& d : discs) labels << QString::fromStdString(d.label);
            const int chosen = m_services.chooser->ChooseItem(this, Tr("Load DVD"), Tr("Disc:"), labels);
            // A cancel (a negative index) or an index out of range leaves the path empty, so
            // nothing loads.
            if (chosen >= 0 && chosen < int(discs.size())) path = discs[size_t(chosen)].path;
        }
    } else if (command == ID_LOAD_FOLDER || command == ID_ADD_LOAD_FOLDER) {
        path = m_services.chooser->ChooseFolder(this, Tr("Please Select DVD Folder"), {}).toStdString();
    } else {
        path = m_services.chooser->ChooseFile(this, Tr("Load ISO File")).toStdString();
    }
    // An empty path means the choice was cancelled; the current disc stays open.
    if (!path.empty()) LoadDisc(path);
}

// -- disc loading and the title list

void CMyConverDlg::CloseDisc() {
    StopPreview();
    m_player->Release(); // its source reads the disc
    // m_disc is reset, so a second call, such as the one in the destructor, does not close the
    // disc again.
    if (m_disc) MyDVDClose(m_disc);
    m_disc = 0;
}

bool CMyConverDlg::LoadDisc(const std::string& path) {
    CloseDisc();
    m_disc = MyDVDOpen(path.c_str());
    auto info = std::make_unique<DvdDiscInfo>();
    // If the disc opens but its information cannot be read, CloseDisc resets m_disc, and the
    // branch below then handles both failures alike.
    if (m_disc && MyDVDGetInfo(m_disc, info.get()) != 0) CloseDisc();
    if (!m_disc) {
        // The old items came from the disc just closed: they could be neither
        // played nor converted, so the list is emptied with it.
        ClearAll();
        MessageService::Show(UserMessage::OpenDvdError, path);
        return false;
    }
    m_discInfo = std::move(info);

    ClearAll();
    TitleList::Item root = m_titles->AddRoot();
    const std::string ext = m_profiles->Extension();
    int firstTitle = -1;
    // The loop is bounded by both the disc's title count and the fixed array size.
    for (int t = 0; t < m_discInfo->titleCount && t < kDvdMaxTitles; ++t) {
        const DvdTitleInfo& title = m_discInfo->titles[t];
        if (!TitleListText::IsListed(title)) continue;
        ConvertTask task;
        task.titleIndex = t;
        task.chapterIndex = -1;
        // The length is cut to whole milliseconds, and the trim initially covers the whole title.
        task.titleLengthMs = std::trunc(title.durationMs);
        task.trimStartMs = 0;
        task.trimLengthMs = task.titleLengthMs;
        const std::string length = TitleListText::LengthText(title.durationMs);
        TitleList::Item item = m_titles->AddTitle(root, TitleListText::ItemName(t), length,
                                                  TitleListText::OutputName(t, -1, ext), task);
        // The first listed title is selected and supplies the picture settings. firstTitle keeps
        // the disc's title index, not the title's position in the list.
        if (firstTitle < 0) {
            firstTitle = t;
            m_pictureSettings = task.picture;
            m_titles->Select(item);
        }
    }
    m_titles->Expand(root);
    ShowTitleList(true);
    // If no title is listed, firstTitle stays -1: the stream lists stay empty and the preview is
    // built without a title.
    if (firstTitle >= 0) FillStreamLists(firstTitle);
    BuildPreview(firstTitle);
    return true;
}

void CMyConverDlg::FillStreamLists(int title) {
    // The same bounds as in LoadDisc; an invalid index leaves both lists untouched.
    if (!m_discInfo || title < 0 || title >= m_discInfo->titleCount || title >= kDvdMaxTitles) return;
    const DvdTitleInfo& t = m_discInfo->titles[title];
    m_audio->clear();
    for (int i = 0; i < t.audioCount && i < kDvdMaxStreams; ++i)
        m_audio->addItem(QString::fromStdString(TitleListText::AudioEntry(
                             t.audioLanguages[i], t.audioFormats[i], t.audioChannels[i])),
                         t.audioIds[i]);
    // The first audio stream becomes the selection. A title with no audio leaves selectedAudioId
    // at its previous value.
    if (m_audio->count() > 0) {
        m_audio->setCurrentIndex(0);
        m_state.selectedAudioId = m_audio->itemData(0).toInt();
    }
    // "No subtitles" comes first and is the choice until another is made:
    // a chosen subtitle is burned into the converted picture for good.
    m_subtitle->clear();
    m_subtitle->addItem(Tr(kNoSubtitles), kNoSubtitleId);
    for (int i = 0; i < t.subtitleCount && i < kDvdMaxStreams; ++i)
        m_subtitle->addItem(QString::fromStdString(TitleListText::LanguageOf(t.subtitleLanguages[i])),
                            t.subtitleIds[i]);
    m_subtitle->setCurrentIndex(0);
    m_state.selectedSubtitleId = kNoSubtitleId;
}

void CMyConverDlg::OnItemClicked(QTreeWidgetItem* item) {
    // A second click on the same item is ignored, so the streams already picked for it are not
    // reset to the defaults.
    if (!item || item == m_lastClicked) return;
    m_lastClicked = item;
    const ConvertTask* task = m_titles->TaskOf(item);
    if (task) FillStreamLists(task->titleIndex);
}

// A pick takes the whole stream id (0xC100 and 0xC200 share their low byte),
// for audio and subtitles alike; the preview enables the stream with that id.
// A pick made while the title plays switches the playing stream at once.
void CMyConverDlg::OnAudioChanged() {
    // The index is -1 when the list is empty.
    if (m_audio->currentIndex() < 0) return;
    m_state.selectedAudioId = m_audio->currentData().toInt();
    ApplyStreamChoice();
}

void CMyConverDlg::OnSubtitleChanged() {
    if (m_subtitle->currentIndex() < 0) return;
    m_state.selectedSubtitleId = m_subtitle->currentData().toInt();
    ApplyStreamChoice();
}

// The playing title is joined again with the new streams and goes on from the
// place played. Switching in place is not enough: the demultiplexer has read
// well ahead, and what it queued of the old stream would play on for seconds;
// a new join starts clean, with a decoder for the new stream's type (AC-3 to
// MPEG audio), and its seek is made while the pipeline is stopped.
void CMyConverDlg::ApplyStreamChoice() {
    // When the preview is stopped there is nothing to switch; Play passes the stored choice to the
    // player the next time.
    if (m_player->IsStopped() || m_playingTitle < 0) return;
    double at = 0;
    // The position is read before SelectTitle rejoins the title, so playback resumes where it was.
    m_player->GetCurrentPosition(at);
    const bool paused = m_player->IsPaused();
    m_player->SetStreamChoice(m_state.selectedAudioId, m_state.selectedSubtitleId);
    // If the rejoin fails, the preview is stopped.
    if (!m_player->SelectTitle(m_playingTitle, -1)) return StopPreview();
    m_player->SeekTo(at);
    if (paused) m_player->Pause();
    else m_player->Play();
}

void CMyConverDlg::ClearAll() {
    m_titles->Clear();
    m_lastClicked = nullptr; // the item it named is gone; a new one may reuse its address
    m_audio->clear();
    m_subtitle->clear();
    ShowTitleList(false);
}

void CMyConverDlg::OnProfileChanged() {
    // Output names are renamed only when ProfileBox reports a real change, and only when the root
    // has titles under it.
    if (!m_profiles->OnProfileChanged()) return;
    if (TitleList::Item root = m_titles->Root(); root && !m_titles->Children(root).empty())
        m_titles->RenameOutputs(root, m_profiles->Extension());
}

// -- commands that hand over to dialogs

void CMyConverDlg::EditItem(int page) {
    TitleList::Item item = m_titles->Selected();
    if (!item) {
        TitleList::Item root = m_titles->Root();
        // With nothing selected, the first title is edited.
        const auto children = root ? m_titles->Children(root) : std::vector<TitleList::Item>{};
        if (!children.empty()) item = children.front();
    }
    if (!item) return MessageService::Show(UserMessage::PleaseSelectOneFirst);
    ConvertTask* task = m_titles->TaskOf(item);
    if (!task) return MessageService::Show(UserMessage::GetItemDataError);
    StopPreview(); // the edit dialog plays the title itself
    // The window's single picture setting goes into the task before the dialog and is read back
    // afterwards, so a crop or an effect made on one title applies to all of them.
    task->picture = m_pictureSettings;
    m_services.dialogs->Edit(*task, m_profiles->Current().EncodeParams,
                             static_cast<IMainWindowDialogs::EditPage>(page), m_disc,
                             m_state.selectedAudioId, m_state.selectedSubtitleId);
    m_pictureSettings = task->picture;
}

void CMyConverDlg::Preferences() {
    // The output box is refreshed only when the dialog reports true.
    if (m_services.dialogs->Preferences(m_state.settings, m_state.SettingsKeyPath()))
        m_output->setText(QString::fromStdU16String(m_state.settings.strOutFolder));
}

// The dialog cannot change the extension, so the output names stay as they are.
void CMyConverDlg::OutputSettings() {
    if (!m_services.dialogs->OutputSettings(m_profiles->Catalogue(), m_profiles->Current())) return;
    OutputProfile entry = EmptyProfile();
    // The current profile is looked up again by its index, and a failure is only reported to the
    // user.
    if (!m_profiles->Catalogue().FindByIndex(m_profiles->Current().Index, entry))
        MessageService::Show(UserMessage::GetFormatError);
}

// The streams of the title connected in the preview; nothing opens without one.
void CMyConverDlg::Properties() {
    PreviewStreamInfo info;
    if (!m_player->GetStreamInfo(info)) return;
    m_services.dialogs->Properties(info);
}

void CMyConverDlg::Browse() {
    const QString folder = m_services.chooser->ChooseFolder(this, Tr("Browser"), m_output->text());
    if (folder.isEmpty()) return;
    // Only the OutFolder bit is written, so any other unsaved changes in the record stay
    // unwritten.
    m_state.settings.strOutFolder = folder.toStdU16String();
    m_output->setText(folder);
    // The window keeps the new folder even when the settings cannot be written.
    if (!m_state.settings.Save(m_state.SettingsKeyPath(), AppSettings::OutFolder))
        DebugTrace("CMyConverDlg: the output folder could not be stored\n");
}

void CMyConverDlg::OpenOutputFolder() { ShellOpenPath(m_output->text().toStdString()); }

void CMyConverDlg::Start() {
    const QString folder = m_output->text();
    std::error_code ec;
    // The error_code overload reports a missing folder as false instead of throwing, so an empty
    // or missing folder, or a path that is not a directory, is rejected.
    if (folder.isEmpty() || !std::filesystem::is_directory(folder.toStdString(), ec))
        return MessageService::Show(UserMessage::InvalidOutputDirectory);
    // A folder typed into the box becomes the stored output folder before the conversion starts.
    if (folder.toStdU16String() != m_state.settings.strOutFolder) {
        m_state.settings.strOutFolder = folder.toStdU16String();
        if (!m_state.settings.Save(m_state.SettingsKeyPath(), AppSettings::OutFolder))
            DebugTrace("CMyConverDlg: the output folder could not be stored\n");
    }
    TitleList::Item root = m_titles->Root();
    // With no disc loaded there is nothing to convert, although a new folder has already been
    // saved.
    if (!root) return;
    StopPreview(); // the conversion reads the same disc
    ConversionRequest request;
    request.disc = m_disc;
    request.discInfo = m_discInfo.get();
    // Every title is sent with its checked flag, unchecked ones included, each under the output
    // name shown in the list.
    for (TitleList::Item item : m_titles->Children(root))
        if (const ConvertTask* task = m_titles->TaskOf(item))
            request.items.push_back({m_titles->Text(item, TitleList::OutputColumn).toStdString(), *task,
                                     m_titles->IsChecked(item)});
    request.params = m_profiles->Current().EncodeParams;
    request.merge = m_merge->isChecked();
    request.outputFolder = folder.toStdString();
    // One picture setting and one stream choice apply to every item in the request.
    request.picture = m_pictureSettings;
    request.audioId = m_state.selectedAudioId;
    request.subtitleId = m_state.selectedSubtitleId;
    request.settings = m_state.settings;
    m_services.dialogs->Convert(request);
}

// The support page is the help page's section on getting help.
void CMyConverDlg::HelpContent(const std::string& section) {
    const QString page = HelpPagePath();
    if (page.isEmpty()) return MessageService::Show(UserMessage::HelpNotFound);
    if (section.empty()) {
        ShellOpenPath(page.toStdString());
        return;
    }
    // The help page's file URL, with "#" and the section appended, such as "#support".
    OpenURL(QUrl::fromLocalFile(page).toString().toStdString() + "#" + section);
}

// -- the preview

// The pipeline is built once per disc and joined for its first title, so the
// properties of that title can be shown before anything plays.
void CMyConverDlg::BuildPreview(int firstTitle) {
    // If the pipeline cannot be built, no title is joined.
    if (!m_player->Build(m_disc, this, m_videoArea, nullptr)) return;
    if (firstTitle >= 0) m_player->SelectTitle(firstTitle, -1);
}

// Play and Pause share one place: the one shown takes the focus from the one
// hidden, so the focus stays put instead of moving on to Stop as if by Tab
// (which would ring Stop after a mouse click on Play).
void CMyConverDlg::ShowPlaying(bool playing) {
    QWidget* shown = Control(playing ? IDC_PAUSE : IDC_PLAY);
    QWidget* hidden = Control(playing ? IDC_PLAY : IDC_PAUSE);
    const bool hadFocus = hidden->hasFocus();
    shown->setVisible(true);
    if (hadFocus)
        shown->setFocus(testAttribute(Qt::WA_KeyboardFocusChange) ? Qt::TabFocusReason : Qt::OtherFocusReason);
    // The hidden button is hidden only after the focus has moved, so hiding it does not pass the
    // focus on to the next control.
    hidden->setVisible(false);
}

bool CMyConverDlg::PlayTimerActive() const { return m_playTimer->isActive(); }

void CMyConverDlg::Play() {
    // A paused preview simply resumes, without rejoining the title or seeking.
    if (!m_player->IsPaused()) {
        // The selected title; with nothing (or the root) selected, the first.
        TitleList::Item item = m_titles->Selected();
        const ConvertTask* task = item ? m_titles->TaskOf(item) : nullptr;
        if (!task) {
            TitleList::Item root = m_titles->Root();
            const auto children = root ? m_titles->Children(root) : std::vector<TitleList::Item>{};
            if (!children.empty()) task = m_titles->TaskOf(children.front());
        }
        if (!task) return;
        m_player->SetStreamChoice(m_state.selectedAudioId, m_state.selectedSubtitleId);
        // If the title cannot be joined, nothing changes, and m_playingTitle keeps its previous
        // value.
        if (!m_player->SelectTitle(task->titleIndex, -1)) return;
        m_playingTitle = task->titleIndex;
        m_player->SeekTo(0);
        // The streams are chosen after the seek to the start of the rejoined title.
        m_player->ChooseStreams(m_state.selectedAudioId, m_state.selectedSubtitleId);
    }
    m_player->Play();
    // The timer is started only once; later Play calls leave it running.
    if (!m_playTimer->isActive()) m_playTimer->start();
    ShowPlaying(true);
    Control(IDC_VIDEOAREA)->hide();
}

void CMyConverDlg::PausePreview() {
    m_player->Pause();
    ShowPlaying(false);
}

void CMyConverDlg::StopPreview() {
    m_player->Stop();
    m_playTimer->stop();
    ShowPlaying(false);
    Control(IDC_VIDEOAREA)->show();
    static_cast<CMySliderCtrl*>(Control(IDC_SEEK))->SetPos(0);
    // Besides the slider, the player itself goes back to the start.
    m_player->SeekTo(0);
}

void CMyConverDlg::StepTitle(int direction) {
    TitleList::Item item = m_titles->Selected();
    TitleList::Item root = m_titles->Root();
    if (!root) return;
    const auto children = m_titles->Children(root);
    if (!item && !children.empty()) item = children.front();
    // A selection that is not one of the root's children, such as the root itself, ends the step.
    const auto at = std::find(children.begin(), children.end(), item);
    if (at == children.end()) return; // the root itself has no siblings in the list
    const auto index = std::distance(children.begin(), at) + direction;
    // Stepping past the first or the last title does nothing.
    if (index < 0 || index >= std::ptrdiff_t(children.size())) return;
    TitleList::Item next = children[size_t(index)];
    m_titles->Select(next);
    if (const ConvertTask* task = m_titles->TaskOf(next)) FillStreamLists(task->titleIndex);
    m_lastClicked = next;
    // The player's own Stop, not StopPreview: the player is no longer paused, so Play rejoins the
    // new title rather than resuming the old one.
    m_player->Stop();
    Play();
}

// The slider spans the title's length from the disc; the position is the
// place being played (not how far the demultiplexer has read ahead).
void CMyConverDlg::OnPlayTimer() {
    double position = 0, length = 1;
    if (!m_player->GetCurrentPosition(position)) position = 0;
    if (!m_player->GetTitleLength(length) || length <= 0) length = 1;
    // For example, position 30 in a length of 120 gives 30 * 1000 / 120 = 250; results are kept
    // within 0 to 1000.
    const int value = std::clamp(int(position * 1000 / length), 0, 1000);
    auto* seek = static_cast<CMySliderCtrl*>(Control(IDC_SEEK));
    // The thumb is moved only when the value has changed.
    if (value != seek->GetStartAndPos().second) seek->SetPos(value);
}

void CMyConverDlg::OnSeekReleased() {
    double length = 1;
    if (!m_player->GetTitleLength(length) || length <= 0) length = 1;
    const int thumb = static_cast<CMySliderCtrl*>(Control(IDC_SEEK))->GetThumb();
    // For example, a thumb at 500 in a length of 120 seeks to 60.
    m_player->SeekTo(length * thumb / 1000);
}

bool CMyConverDlg::event(QEvent* e) {
    // Graph notifications arrive as a custom event type tied to the player's message.
    if (e->type() == GraphNotifyEvent::TypeFor(PreviewPlayer::kGraphEventMessage)) {
        OnGraphEvent();
        return true;
    }
    return SkinnedDialog::event(e);
}

void CMyConverDlg::OnGraphEvent() {
    bool complete = false;
    LONG code = 0;
    // All queued events are read; a completion anywhere among them stops the preview once.
    while (m_player->NextEvent(code))
        if (code == EC_COMPLETE) complete = true;
    if (complete) StopPreview();
}

std::string CMyConverDlg::SnapshotPath(std::time_t when) const {
    char stamp[32];
    std::tm local{};
    localtime_r(&when, &local);
    // The stamp uses hyphens instead of colons and, at 19 characters, fits the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    std::string folder = Utf16ToUtf8(m_state.settings.strSnapFolder);
    // A slash is added only to a non-empty folder that lacks one; an empty folder gives a bare
    // file name.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The extension is the image type exactly as stored, so "BMP" gives ".BMP".
    return folder + stamp + "." + Utf16ToUtf8(m_state.settings.strImageType);
}

// A failed snapshot is silent, as a picture that could not be taken leaves
// nothing behind; the trace says why.
void CMyConverDlg::Snapshot() {
    const std::string path = SnapshotPath(std::time(nullptr));
    if (!m_player->SaveSnapshot(path)) DebugTrace("CMyConverDlg: no snapshot in %s\n", path.c_str());
}

void CMyConverDlg::OpenSnapshotFolder() {
    // Opens the snapshot folder setting as stored, even if it is empty.
    ShellOpenPath(Utf16ToUtf8(m_state.settings.strSnapFolder));
}

void CMyConverDlg::PaintVideo(QPainter& painter, const QRect& dirty) {
    // Nothing is drawn while the window is minimised, while the preview is stopped, or when the
    // dirty area misses the video area.
    if (isMinimized() || m_player->IsStopped() || !dirty.intersects(m_videoArea->rect())) return;
    m_player->Repaint(&painter);
}
