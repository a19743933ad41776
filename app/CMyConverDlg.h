// CMyConverDlg: the main window. A borderless skinned dialog holding the
// title list, the video area, the stream, profile and output-folder boxes and
// the command buttons with their menus; it loads discs into the title list
// and dispatches every command, running each command's own checks before it
// hands over to a dialog (IMainWindowDialogs).
//
// Owns the process-wide state: the open disc and its description, the
// StartupState (title, home page, settings, chosen streams), the shared
// picture settings, the profile list with the current profile, and the
// title list with its tasks. Teardown closes the disc.
//
// User-interface thread only; every dialog it opens is modal.
#pragma once

#include <QHash>
#include <QRect>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "controls/SkinnedDialog.h"
#include "app/StartupState.h"
#include "convert/ConvertTask.h"
#include "platform/dvd/LibDvd.h"

class CColumnTreeCtrl;
class CMyButton;
class CMyCheckBox;
class CMySliderCtrl;
class CMyStatic;
class IFileChooser;
class IMainWindowDialogs;
class PreviewPlayer;
class PreviewVideoArea;
class ProfileBox;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QTreeWidgetItem;
class TitleList;

class CMyConverDlg : public SkinnedDialog {
    Q_OBJECT
public:
    // Control ids (the buttons, lists and boxes of the window).
    enum ControlId {
        IDC_ADDFILE = 1000, IDC_CROP = 1001, IDC_TRIM = 1002, IDC_PREFERENCES = 1003,
        IDC_TITLELIST = 1004, IDC_START = 1005, IDC_PROFILE = 1006, IDC_OUTPUT = 1007,
        IDC_SETTINGS = 1008, IDC_BROWSE = 1009, IDC_MERGE = 1010, IDC_OPENFOLDER = 1011,
        IDC_EFFECT = 1012, IDC_PLAY = 1028, IDC_STOP = 1029, IDC_MINIMIZE = 1030,
        IDC_CLOSE = 1031, IDC_SEEK = 1033, IDC_PAUSE = 1065, IDC_SNAP = 1066, IDC_BACK = 1067,
        IDC_NEXT = 1068, IDC_OPENSNAP = 1069, IDC_TITLESTRIP = 1070, IDC_GETTINGSTARTED = 1120,
        IDC_VIDEOAREA = 1121, IDC_MENU_EDIT = 1122, IDC_MENU_FILE = 1123, IDC_MENU_CLIP = 1124,
        IDC_MENU_HELP = 1125, IDC_MENU_OPTION = 1126, IDC_AUDIO = 1136, IDC_SUBTITLE = 1137,
    };
    // Menu command ids.
    enum CommandId {
        ID_EXIT = 32773, ID_CLEAR_ALL = 32778, ID_CHECK_ALL = 32779, ID_UNCHECK_ALL = 32780,
        ID_TRIM = 32781, ID_CROP = 32782, ID_PREFERENCES = 32783, ID_HELP_CONTENT = 32785,
        ID_SUPPORT = 32786, ID_HOME_PAGE = 32787, ID_ABOUT = 32788, ID_ADD_LOAD_DVD = 32789,
        ID_ADD_LOAD_FOLDER = 32790, ID_ADD_LOAD_ISO = 32791, ID_EFFECT = 32792,
        ID_PROPERTIES = 32793, ID_LOAD_DVD = 32794, ID_LOAD_FOLDER = 32795, ID_LOAD_ISO = 32798,
        ID_FILE_PROPERTIES = 32800,
    };

    struct Services {
        IFileChooser* chooser = nullptr;      // null: the real file dialogs
        IMainWindowDialogs* dialogs = nullptr; // null: dialogs that open nothing
        std::filesystem::path formatXml;      // empty: Format.xml as found
        std::filesystem::path setXml;         // empty: Set.xml as found
    };

    CMyConverDlg();
    explicit CMyConverDlg(Services services, QWidget* parent = nullptr);
    ~CMyConverDlg() override;

    // Opens the disc at `path` and rebuilds the title list; false (after its
    // message) when the disc cannot be opened, the list then being emptied.
    bool LoadDisc(const std::string& path);
    // Refills the audio and subtitle lists with the streams of `title`.
    void FillStreamLists(int title);
    // Runs a command of the command table, by menu command or button id.
    void RunCommand(int id);

    // The playback timer's id and period, and the video area (client pixels).
    static constexpr int kPlayTimerId = 100;
    static constexpr int kPlayTimerMs = 100;
    static constexpr QRect kVideoArea{32, 110, 296, 209};

    // -- for the window's tests and the commands' hand-over
    QWidget* Control(int id) const;
    QAction* MenuAction(int id) const;
    QMenu* MenuOfButton(int buttonId) const;
    TitleList& Titles() const { return *m_titles; }
    ProfileBox& Profiles() const { return *m_profiles; }
    StartupState& State() { return m_state; }
    const PictureSettings& SharedPictureSettings() const { return m_pictureSettings; }
    DvdHandle Disc() const { return m_disc; }
    PreviewPlayer& Player() const { return *m_player; }
    PreviewVideoArea* VideoArea() const { return m_videoArea; }
    bool PlayTimerActive() const;
    // The snapshot file name for `when`: "%Y-%m-%d %H-%M-%S.TYPE" in the snapshot folder.
    std::string SnapshotPath(std::time_t when) const;

protected:
    bool event(QEvent* e) override;

private:
    void CreateControls();
    void CreateButtons();
    void CreateMenus();
    void CreateBoxes();
    void SetTabOrder();
    void ShowTitleList(bool shown);

    void ChooseAndLoad(int command);
    void OnItemClicked(QTreeWidgetItem* item);
    void OnAudioChanged();
    void OnSubtitleChanged();
    void OnProfileChanged();
    void EditItem(int page);
    void Preferences();
    void OutputSettings();
    void Properties();
    void Browse();
    void OpenOutputFolder();
    void Start();
    void HelpContent(const std::string& section);
    void ClearAll();
    void CloseDisc();

    // -- the preview (its handlers)
    void BuildPreview(int firstTitle);
    void Play();
    void PausePreview();
    void StopPreview();
    void StepTitle(int direction);
    void OnPlayTimer();
    void OnSeekReleased();
    void OnGraphEvent();
    void Snapshot();
    void OpenSnapshotFolder();
    void PaintVideo(QPainter& painter, const QRect& dirty);
    void ShowPlaying(bool playing);
    void ApplyStreamChoice();

    Services m_services;
    std::unique_ptr<IFileChooser> m_ownChooser;
    std::unique_ptr<IMainWindowDialogs> m_ownDialogs;

    StartupState m_state;
    DvdHandle m_disc = 0;
    std::unique_ptr<DvdDiscInfo> m_discInfo;
    PictureSettings m_pictureSettings;
    QTreeWidgetItem* m_lastClicked = nullptr; // previous item click, by identity

    QHash<int, QWidget*> m_controls;
    QHash<int, QAction*> m_actions;
    QHash<int, QMenu*> m_menus; // by the id of the button that shows it
    CColumnTreeCtrl* m_tree = nullptr;
    CMyStatic* m_titleStrip = nullptr;
    QComboBox* m_audio = nullptr;
    QComboBox* m_subtitle = nullptr;
    QComboBox* m_profileBox = nullptr;
    QLineEdit* m_output = nullptr;
    CMyCheckBox* m_merge = nullptr;
    std::unique_ptr<TitleList> m_titles;
    std::unique_ptr<ProfileBox> m_profiles;
    PreviewVideoArea* m_videoArea = nullptr;
    QTimer* m_playTimer = nullptr;
    std::unique_ptr<PreviewPlayer> m_player; // released before the disc closes
    int m_playingTitle = -1;                 // title selected by the last Play
};
