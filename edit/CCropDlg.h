// CCropDlg: the modal edit dialog of one title-list item, on three pages:
// Trim (the part of the title to convert, with a two-handle range selector
// and typed times), Crop (the crop rectangle in the title's own pixels and the
// zoom mode) and Effect (brightness, hue, saturation). The volume slider, the
// transport buttons and the position slider are on every page.
//
// It plays the item's title in two panes (EditPreviewGraph): the source on
// the left with the crop rectangle the user drags (CropTracker), the result
// on the right as the conversion will shape it. Effect and volume sliders act
// on the playing picture and sound at once.
//
// Every change goes to a working copy (EditWorkingCopy); OK writes it into the
// task, Cancel, Escape and the close button leave the task as it was. The
// task and the profile block must outlive the dialog.
// User-interface thread only.
#pragma once

#include <QHash>
#include <cstdint>
#include <memory>

#include "controls/SkinnedDialog.h"
#include "convert/ConvertTask.h"
#include "edit/CropTracker.h"
#include "edit/EditPreviewGraph.h"
#include "edit/EditWorkingCopy.h"
#include "platform/dvd/LibDvd.h"
#include "profiles/OutputProfile.h"

class CMySliderCtrl;
class CMySelectCtrl;
class EditPaneSurface;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

class CCropDlg : public SkinnedDialog {
    Q_OBJECT
public:
    // Control ids of the dialog's form. Each crop edit and its spin button are
    // one QSpinBox carrying the edit's id (the *_SPIN ids have no widget).
    enum ControlId {
        IDOK = 1,
        IDCANCEL = 2,
        IDC_PAGE_CROP = 1001,
        IDC_PAGE_TRIM = 1002,
        IDC_PAGE_EFFECT = 1012,
        IDC_MINIMIZE = 1030,
        IDC_CLOSE = 1031,
        IDC_POSITION = 1033,
        IDC_SET_START = 1035,
        IDC_SET_END = 1036,
        IDC_START = 1037,
        IDC_END = 1038,
        IDC_LENGTH = 1039,
        IDC_RESET = 1040,
        IDC_START_LABEL = 1041,
        IDC_END_LABEL = 1042,
        IDC_LENGTH_LABEL = 1043,
        IDC_ZOOM = 1044,
        IDC_LEFT = 1048,
        IDC_LEFT_SPIN = 1049,
        IDC_TOP = 1050,
        IDC_TOP_SPIN = 1051,
        IDC_RIGHT = 1052,
        IDC_RIGHT_SPIN = 1053,
        IDC_BOTTOM = 1054,
        IDC_BOTTOM_SPIN = 1055,
        IDC_ZOOM_LABEL = 1056,
        IDC_LEFT_LABEL = 1057,
        IDC_BOTTOM_LABEL = 1058,
        IDC_TOP_LABEL = 1059,
        IDC_RIGHT_LABEL = 1060,
        IDC_PLAY = 1064,
        IDC_PAUSE = 1065,
        IDC_TO_IN = 1101,
        IDC_MAKE_IN = 1102,
        IDC_MAKE_OUT = 1103,
        IDC_POSITION_TEXT = 1104,
        IDC_VOLUME = 1114,
        IDC_SELECTOR = 1115,
        IDC_SATURATION_LABEL = 1137,
        IDC_SATURATION = 1138,
        IDC_BRIGHTNESS_LABEL = 1139,
        IDC_BRIGHTNESS = 1140,
        IDC_HUE_LABEL = 1141,
        IDC_HUE = 1142,
    };
    enum Page { TrimPage = 0, CropPage = 1, EffectPage = 2 };

    // Posted to itself at the end of initialisation: start playing.
    static constexpr int kMsgStartPlay = 0x400 + 27;
    static constexpr int kTimerMs = 100;
    static constexpr int kMinimumCrop = 32;
    // The panes in dialog coordinates.
    static constexpr RECT kLeftPane{14, 70, 394, 354};
    static constexpr RECT kRightPane{406, 70, 786, 354};

    // What the dialog plays: the open disc and the streams chosen in the main
    // window (whole stream ids such as 0xBD80 and 0xBD20; -1 for none). A null
    // disc plays nothing; the dialog still edits.
    struct Source {
        DvdHandle disc = 0;
        int audioId = -1;
        int subtitleId = -1;
    };

    CCropDlg(ConvertTask* task, const EncodeParams& params, Page page, const Source& source,
             QWidget* parent = nullptr);
    ~CCropDlg() override;

    QWidget* Control(int id) const { return m_controls.value(id, nullptr); }
    Page CurrentPage() const { return m_page; }
    void ShowPage(Page page);
    const EditWorkingCopy& Working() const { return *m_work; }
    EditPreviewGraph& Graph() { return m_graph; }
    CropTracker& Tracker() { return m_tracker; }
    EditPaneSurface* Panes() const { return m_panes; }
    bool TimerActive() const;
    // The title's picture as the disc describes it (720 x 480 4:3 when unknown).
    const DvdVideoAttributes& Picture() const { return m_video; }
    // The right pane's picture rectangle in dialog coordinates, as last placed.
    RECT ResultRect() const { return m_resultRect; }
    // The part of the left pane that shows the picture (the tracker's area).
    RECT TrackerArea() const { return m_tracker.GetArea(); }

    // The commands, as the buttons run them (public for tests).
    void Play();
    void Pause();
    void Reset();
    void ApplyTypedStart();
    void ApplyTypedEnd();
    void MakeIn();
    void MakeOut();
    void SeekToIn();
    void OnSliderValue(int id, int value);
    void OnSelectorMoved(int start, int end);
    void OnZoomChanged(int row);
    void OnCropEdited(int edge);
    void OnTrackerMoved();
    void OnTimer();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void done(int result) override;

private:
    void CreateControls();
    void CreateButtons();
    void CreateTrimPage();
    void CreateCropPage();
    void CreateEffectPage();
    void CreateSliders();
    void SetTabOrder();
    QLabel* AddLabel(int id, const char* text, const QRect& place);
    void SetPageShown(Page page, bool shown);
    void RefreshTrim();
    void RefreshCrop();
    void RefreshEffect();
    void RefreshAll();
    void WriteCropEdits();
    void ApplyCrop();
    void PlaceResult();
    void PlaceTracker();
    void SendSettings();
    void ChooseStreams();
    void ShowPlaying(bool playing);
    void OnGraphEvents();
    void OnOk();
    void StopPlayback();
    bool InPane(const QPoint& point) const;
    CMySliderCtrl* Slider(int id) const;
    CMySelectCtrl* Selector() const;

    ConvertTask* m_task;
    EncodeParams m_params;
    Source m_source;
    DvdVideoAttributes m_video{};
    std::unique_ptr<EditWorkingCopy> m_work;
    Page m_page = TrimPage;
    bool m_pageShown = false;
    QHash<int, QWidget*> m_controls;
    EditPaneSurface* m_panes = nullptr;
    QTimer* m_timer = nullptr;
    EditPreviewGraph m_graph;
    bool m_built = false;
    CropTracker m_tracker;
    RECT m_resultRect{};
    bool m_refreshing = false; // edits written by the dialog itself
};
