/*
 * Edits one conversion task in a skinned dialog with three pages (trim, crop and effect) over a
 * shared preview strip, a position slider carrying the trim marks, a range selector and a volume
 * slider. Every control's signal goes to a handler that changes the working copy m_work, made from
 * the task, and then refreshes the controls that show it. The same value is passed to the preview
 * graph only once Play has built it, which needs a disc. OK writes the working copy back into the
 * task with Apply; Cancel, the close button and Escape drop it. The constructor places the tracker
 * and applies the crop before it posts kMsgStartPlay, so the first Play runs from the event loop
 * after construction.
 */
#include "edit/CCropDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "controls/CMyButton.h"
#include "controls/CMySelectCtrl.h"
#include "controls/CMySliderCtrl.h"
#include "controls/ControlId.h"
#include "controls/SkinMessageEvent.h"
#include "controls/SkinPalette.h"
#include "edit/EditPaneSurface.h"
#include "platform/dshow/GraphNotifyEvent.h"
#include "platform/dshow/VfwCodes.h"
#include "platform/win/DebugTrace.h"

namespace {

// The dialog's size when the background image does not load.
constexpr QSize kFallbackSize(800, 595);
// The strip that holds both panes; the renderers draw in its coordinates.
constexpr QRect kPaneStrip(14, 70, 772, 284);
// The zoom box and the crop spin boxes are made two pixels taller than this.
constexpr int kEditHeight = 20;
constexpr int kCropRange = 9999; // typed values beyond the picture are clipped, not refused

// The "CCropDlg" context matches the QT_TRANSLATE_NOOP marks below, so the marked texts find their
// translations.
QString Tr(const char* text) {
    return QCoreApplication::translate("CCropDlg", text);
}

// Moves all four edges by the same amount; {10, 20, 30, 40} moved by (-14, -70) gives {-4, -50,
// 16, -30}.
RECT Offset(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
// From dialog coordinates to the pane strip's, and back.
RECT ToStrip(const RECT& r) {
    // A dialog point at the strip's corner (14, 70) becomes (0, 0).
    return Offset(r, -kPaneStrip.x(), -kPaneStrip.y());
}
// The inverse of ToStrip: FromStrip(ToStrip(r)) gives r again.
RECT FromStrip(const RECT& r) {
    return Offset(r, kPaneStrip.x(), kPaneStrip.y());
}

// The overlap of two rectangles; when they do not overlap, the result has left >= right or top >=
// bottom, which IsEmpty reports. A crop of {700, 0, 800, 480} against a 720 x 480 picture gives
// {700, 0, 720, 480}.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}
// A rectangle with zero width or zero height counts as empty too.
bool IsEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Id, image, place and tooltip of each button. Play and Pause share the place 45, 405, and
// ShowPlaying keeps only one of them visible. The tooltips are translated by Tr when the buttons
// are created.
const CMyButton::Entry kButtons[] = {
    {CCropDlg::IDC_PAGE_CROP, "crop2.png", 40, 460, QT_TRANSLATE_NOOP("CCropDlg", "Crop")},
    {CCropDlg::IDC_PAGE_TRIM, "trim2.png", 94, 460, QT_TRANSLATE_NOOP("CCropDlg", "Trim")},
    {CCropDlg::IDC_PAGE_EFFECT, "effect2.png", 148, 460, QT_TRANSLATE_NOOP("CCropDlg", "Effect")},
    {CCropDlg::IDC_PLAY, "play.png", 45, 405, QT_TRANSLATE_NOOP("CCropDlg", "Play")},
    {CCropDlg::IDC_PAUSE, "pause.png", 45, 405, QT_TRANSLATE_NOOP("CCropDlg", "Pause")},
    {CCropDlg::IDC_TO_IN, "nextframe.png", 100, 405,
     QT_TRANSLATE_NOOP("CCropDlg", "Go to the start mark")},
    {CCropDlg::IDC_MAKE_IN, "makein.png", 155, 405,
     QT_TRANSLATE_NOOP("CCropDlg", "Mark the selected start")},
    {CCropDlg::IDC_MAKE_OUT, "makeout.png", 210, 405,
     QT_TRANSLATE_NOOP("CCropDlg", "Mark the selected end")},
    {CCropDlg::IDC_SET_START, "ok.png", 175, 515,
     QT_TRANSLATE_NOOP("CCropDlg", "Use the typed start time")},
    {CCropDlg::IDC_SET_END, "ok.png", 395, 515,
     QT_TRANSLATE_NOOP("CCropDlg", "Use the typed end time")},
    {CCropDlg::IDC_RESET, "reset.png", 705, 515, QT_TRANSLATE_NOOP("CCropDlg", "Reset this page")},
    {CCropDlg::IDOK, "ok2.png", 625, 560, QT_TRANSLATE_NOOP("CCropDlg", "OK")},
    {CCropDlg::IDCANCEL, "cancel.png", 705, 560, QT_TRANSLATE_NOOP("CCropDlg", "Cancel")},
    {CCropDlg::IDC_MINIMIZE, "min.png", 730, 6, QT_TRANSLATE_NOOP("CCropDlg", "Minimise")},
    {CCropDlg::IDC_CLOSE, "close.png", 760, 6, QT_TRANSLATE_NOOP("CCropDlg", "Close")},
};

// The controls each page shows (the page buttons and shared controls stay).
const int kTrimControls[] = {CCropDlg::IDC_START_LABEL,  CCropDlg::IDC_START,
                             CCropDlg::IDC_SET_START,    CCropDlg::IDC_END_LABEL,
                             CCropDlg::IDC_END,          CCropDlg::IDC_SET_END,
                             CCropDlg::IDC_LENGTH_LABEL, CCropDlg::IDC_LENGTH};
// Each page's list is shown or hidden as a whole by SetPageShown.
const int kCropControls[] = {
    CCropDlg::IDC_ZOOM_LABEL,   CCropDlg::IDC_ZOOM,  CCropDlg::IDC_LEFT_LABEL,  CCropDlg::IDC_LEFT,
    CCropDlg::IDC_TOP_LABEL,    CCropDlg::IDC_TOP,   CCropDlg::IDC_RIGHT_LABEL, CCropDlg::IDC_RIGHT,
    CCropDlg::IDC_BOTTOM_LABEL, CCropDlg::IDC_BOTTOM};
const int kEffectControls[] = {CCropDlg::IDC_SATURATION_LABEL, CCropDlg::IDC_SATURATION,
                               CCropDlg::IDC_BRIGHTNESS_LABEL, CCropDlg::IDC_BRIGHTNESS,
                               CCropDlg::IDC_HUE_LABEL,        CCropDlg::IDC_HUE};
// The order left, top, right, bottom is the edge index passed to OnCropEdited and SetCropEdge and
// the order of the values in WriteCropEdits.
const int kCropEdits[4] = {CCropDlg::IDC_LEFT, CCropDlg::IDC_TOP, CCropDlg::IDC_RIGHT,
                           CCropDlg::IDC_BOTTOM};
// Indexed by the Page value in SetPageShown, so the order must follow the Page enumerators.
const int kPageButtons[3] = {CCropDlg::IDC_PAGE_TRIM, CCropDlg::IDC_PAGE_CROP,
                             CCropDlg::IDC_PAGE_EFFECT};

// The title's picture, from its title set; NTSC 720 x 480 4:3 when the disc
// cannot say.
DvdVideoAttributes TitlePicture(DvdHandle disc, int title) {
    // The fallback used when the disc gives nothing usable.
    DvdVideoAttributes v{720, 480, 4, 3, 0};
    DvdVideoAttributes read{};
    // A return of 0 is taken as success, and a read with a zero width or height is discarded as a
    // whole.
    if (disc && MyDVDGetVideoAttributes(disc, title, &read) == 0 && read.width > 0 &&
        read.height > 0)
        v = read;
    // The aspect is checked on its own, so a read that has a size but no aspect keeps that size
    // with 4:3 (720 x 576 with 0:0 becomes 720 x 576 at 4:3).
    if (v.aspectX <= 0 || v.aspectY <= 0) {
        v.aspectX = 4;
        v.aspectY = 3;
    }
    return v;
}

} // namespace

CCropDlg::CCropDlg(ConvertTask* task, const EncodeParams& params, Page page, const Source& source,
                   QWidget* parent)
    : SkinnedDialog(parent), m_task(task), m_params(params), m_source(source) {
    // CentreWindow runs after this, so it centres the size just set.
    if (!LoadBackground(QStringLiteral("cropbk.png"))) setFixedSize(kFallbackSize);
    CentreWindow();
    setWindowTitle(Tr("Edit"));
    setMouseTracking(true);
    // With no task, title 0 is read and the working copy starts from a default ConvertTask.
    m_video = TitlePicture(m_source.disc, task ? task->titleIndex : 0);
    m_work = std::make_unique<EditWorkingCopy>(task ? *task : ConvertTask{}, m_video.width,
                                               m_video.height);
    // All page controls exist and are hidden before one page is shown. m_page is set before that
    // page is shown, so a later ShowPage hides the right page.
    CreateControls();
    for (int id : kTrimControls)
        Control(id)->hide();
    for (int id : kCropControls)
        Control(id)->hide();
    for (int id : kEffectControls)
        Control(id)->hide();
    m_page = page;
    SetPageShown(page, true);
    RefreshAll();

    // The trim marks on the position slider and the selector's handles.
    const double title = std::max<double>(double(m_work->TitleMs()), 1.0);
    // The marks are fractions of the title. For a 60000 ms title trimmed from 15000 to 45000 ms, s
    // is 0.25 and e is 0.75, which puts the slider marks at 250 and 750 and the selector handles
    // at the same fractions. The max with 1 keeps an unknown title length from dividing by zero.
    const float s = float(double(m_work->StartMs()) / title);
    const float e = float(double(m_work->EndMs()) / title);
    Slider(IDC_POSITION)->SetStartAndPos(int(1000 * s), int(1000 * e));
    Selector()->SetFractions(s, e);

    // Owned by the dialog; it is started by Play and by the start-play message, and stopped on
    // completion and in StopPlayback.
    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    // The tracker's area must exist before ApplyCrop, which reads it to place the crop rectangle.
    PlaceTracker();
    ApplyCrop();
    // Handled in event(), which calls Play once the dialog is running.
    PostSkinMessage(this, kMsgStartPlay, 0, 0);
}

// done() stops playback as well; this covers a dialog destroyed without being closed.
CCropDlg::~CCropDlg() {
    StopPlayback();
}

// -- building the window

void CCropDlg::CreateControls() {
    // The panes draw nothing of the graph until Play has built it (m_built).
    m_panes = new EditPaneSurface(this);
    m_panes->setGeometry(kPaneStrip);
    m_panes->SetPainter([this](QPainter& painter) {
        if (m_built) m_graph.Repaint(&painter);
    });
    CreateButtons();
    CreateTrimPage();
    CreateCropPage();
    CreateEffectPage();
    CreateSliders();

    // Shows "position/duration", written by OnTimer.
    auto* position = new QLabel(this);
    position->setGeometry(437, 414, 126, 18);
    position->setAlignment(Qt::AlignCenter);
    position->setAutoFillBackground(true);
    QPalette dark = position->palette();
    dark.setColor(QPalette::Window, QColor(0x49, 0x49, 0x49));
    dark.setColor(QPalette::WindowText, SkinPalette::TextOnDark());
    position->setPalette(dark);
    position->setFont(SkinPalette::Font(11));
    SetControlId(position, IDC_POSITION_TEXT);
    // Every control goes into m_controls under its id, because Control(id) is how the handlers and
    // SetTabOrder find it.
    m_controls[IDC_POSITION_TEXT] = position;
    // This runs last, because the tab chain looks up controls from every page.
    SetTabOrder();
}

void CCropDlg::CreateButtons() {
    // Tr(b.tip) translates the text marked in kButtons when the button is made.
    for (const CMyButton::Entry& b : kButtons)
        m_controls[b.id] = CMyButton::Create(this, b, Background(), QSize(36, 24), Tr(b.tip));
    // The cast holds only for ids created from kButtons.
    auto on = [this](int id, auto handler) {
        connect(static_cast<CMyButton*>(Control(id)), &QAbstractButton::clicked, this, handler);
    };
    on(IDC_PAGE_TRIM, [this] { ShowPage(TrimPage); });
    on(IDC_PAGE_CROP, [this] { ShowPage(CropPage); });
    on(IDC_PAGE_EFFECT, [this] { ShowPage(EffectPage); });
    on(IDC_PLAY, [this] { Play(); });
    on(IDC_PAUSE, [this] { Pause(); });
    on(IDC_TO_IN, [this] { SeekToIn(); });
    on(IDC_MAKE_IN, [this] { MakeIn(); });
    on(IDC_MAKE_OUT, [this] { MakeOut(); });
    on(IDC_SET_START, [this] { ApplyTypedStart(); });
    on(IDC_SET_END, [this] { ApplyTypedEnd(); });
    on(IDC_RESET, [this] { Reset(); });
    on(IDOK, [this] { OnOk(); });
    // Cancel and the close button both go through reject, and so through done(), which stops
    // playback.
    on(IDCANCEL, [this] { reject(); });
    on(IDC_CLOSE, [this] { reject(); });
    on(IDC_MINIMIZE, [this] { showMinimized(); });
    // The dialog opens as not playing; ShowPlaying swaps Play and Pause from then on.
    Control(IDC_PAUSE)->hide();
}

// Creates, places and registers a label; the caller sets its buddy and alignment.
QLabel* CCropDlg::AddLabel(int id, const char* text, const QRect& place) {
    auto* label = new QLabel(Tr(text), this);
    label->setGeometry(place);
    SetControlId(label, id);
    m_controls[id] = label;
    return label;
}

// Three time boxes; Start and End can be typed and applied, Length only shows the result.
void CCropDlg::CreateTrimPage() {
    struct TimeBox {
        int labelId;
        const char* label;
        QRect labelPlace;
        int id;
        QRect place;
    };
    const TimeBox boxes[] = {
        {IDC_START_LABEL,
         QT_TRANSLATE_NOOP("CCropDlg", "Start Time:"),
         {25, 515, 75, 20},
         IDC_START,
         {100, 515, 70, 20}},
        {IDC_END_LABEL,
         QT_TRANSLATE_NOOP("CCropDlg", "End Time:"),
         {245, 515, 75, 20},
         IDC_END,
         {320, 515, 70, 20}},
        {IDC_LENGTH_LABEL,
         QT_TRANSLATE_NOOP("CCropDlg", "Select Length:"),
         {460, 515, 100, 20},
         IDC_LENGTH,
         {560, 515, 75, 20}},
    };
    for (const TimeBox& b : boxes) {
        QLabel* label = AddLabel(b.labelId, b.label, b.labelPlace);
        auto* edit = new QLineEdit(this);
        edit->setGeometry(b.place);
        // Eight characters fit the hh:mm:ss form.
        edit->setMaxLength(8);
        edit->setToolTip(Tr("hh:mm:ss"));
        // The label's mnemonic then moves focus to its box.
        label->setBuddy(edit);
        SetControlId(edit, b.id);
        m_controls[b.id] = edit;
    }
    // The length is only written by RefreshTrim, from the working copy.
    static_cast<QLineEdit*>(Control(IDC_LENGTH))->setReadOnly(true);
    // Return applies the box; keyPressEvent swallows Return so that it does not also accept the
    // dialog.
    connect(static_cast<QLineEdit*>(Control(IDC_START)), &QLineEdit::returnPressed, this,
            [this] { ApplyTypedStart(); });
    connect(static_cast<QLineEdit*>(Control(IDC_END)), &QLineEdit::returnPressed, this,
            [this] { ApplyTypedEnd(); });
}

// The zoom row and four edge boxes, which edit the crop in the title's picture pixels.
void CCropDlg::CreateCropPage() {
    AddLabel(IDC_ZOOM_LABEL, QT_TRANSLATE_NOOP("CCropDlg", "Zoom Mode"), {30, 495, 150, 20});
    auto* zoom = new QComboBox(this);
    zoom->setGeometry(30, 515, 150, kEditHeight + 2);
    // The row index becomes aspectMode (0 to 3). The ratio rows are not marked for translation, so
    // Tr finds no entry for them and they show as written.
    for (const char* row : {QT_TRANSLATE_NOOP("CCropDlg", "Keep Original"),
                            QT_TRANSLATE_NOOP("CCropDlg", "Full Screen"), "16:9", "4:3"})
        zoom->addItem(Tr(row));
    zoom->setToolTip(Tr("How the crop fills the output picture"));
    SetControlId(zoom, IDC_ZOOM);
    m_controls[IDC_ZOOM] = zoom;
    static_cast<QLabel*>(Control(IDC_ZOOM_LABEL))->setBuddy(zoom);
    // activated fires only on a user's choice, not on the setCurrentIndex in RefreshCrop, so
    // refreshing never calls back here.
    connect(zoom, &QComboBox::activated, this, [this](int row) { OnZoomChanged(row); });

    struct Edge {
        int labelId;
        const char* label;
        int id;
        int x;
    };
    const Edge edges[4] = {
        {IDC_LEFT_LABEL, QT_TRANSLATE_NOOP("CCropDlg", "Left"), IDC_LEFT, 200},
        {IDC_TOP_LABEL, QT_TRANSLATE_NOOP("CCropDlg", "Top"), IDC_TOP, 310},
        {IDC_RIGHT_LABEL, QT_TRANSLATE_NOOP("CCropDlg", "Right"), IDC_RIGHT, 420},
        {IDC_BOTTOM_LABEL, QT_TRANSLATE_NOOP("CCropDlg", "Bottom"), IDC_BOTTOM, 530},
    };
    // i is the edge index that the lambda captures for OnCropEdited.
    for (int i = 0; i < 4; ++i) {
        const Edge& e = edges[i];
        QLabel* label = AddLabel(e.labelId, e.label, {e.x, 495, 90, 20});
        // The edit and its spin button in one box: 70 + 20 pixels as placed.
        auto* edit = new QSpinBox(this);
        edit->setGeometry(e.x, 515, 90, kEditHeight + 2);
        edit->setRange(0, kCropRange);
        // A typed number counts when it is committed (Return, Tab, the arrows).
        edit->setKeyboardTracking(false);
        edit->setToolTip(Tr("Pixels of the title's picture"));
        label->setBuddy(edit);
        SetControlId(edit, e.id);
        m_controls[e.id] = edit;
        // valueChanged also fires on setValue, which is why WriteCropEdits raises m_refreshing and
        // OnCropEdited ignores those calls.
        connect(edit, &QSpinBox::valueChanged, this, [this, i] { OnCropEdited(i); });
    }
}

void CCropDlg::CreateEffectPage() {
    struct Effect {
        int labelId;
        const char* label;
        int id;
        int x;
        int maximum;
        const char* tip;
    };
    // Over the hue slider the form's label said "Contrast"; it sets the hue.
    const Effect effects[] = {
        {IDC_BRIGHTNESS_LABEL, QT_TRANSLATE_NOOP("CCropDlg", "Brightness"), IDC_BRIGHTNESS, 48, 256,
         QT_TRANSLATE_NOOP("CCropDlg", "Brightness (128 unchanged)")},
        {IDC_HUE_LABEL, QT_TRANSLATE_NOOP("CCropDlg", "Hue"), IDC_HUE, 204, 360,
         QT_TRANSLATE_NOOP("CCropDlg", "Hue (middle unchanged)")},
        {IDC_SATURATION_LABEL, QT_TRANSLATE_NOOP("CCropDlg", "Saturation"), IDC_SATURATION, 358,
         128, QT_TRANSLATE_NOOP("CCropDlg", "Saturation (middle unchanged)")},
    };
    // The slider ranges are brightness 0 to 256, hue 0 to 360 (stored as -180 to 180) and
    // saturation 0 to 128.
    for (const Effect& e : effects) {
        QLabel* label = AddLabel(e.labelId, e.label, {e.x, 490, 100, 18});
        label->setAlignment(Qt::AlignCenter);
        auto* slider = new CMySliderCtrl(this, e.id);
        slider->setGeometry(e.x, 508, 100, 20);
        slider->SetImages(QStringLiteral("bg2-2.png"), QStringLiteral("bg2-2.png"),
                          QStringLiteral("kuang-2.png"));
        slider->SetRange(0, e.maximum);
        slider->setToolTip(Tr(e.tip));
        m_controls[e.id] = slider;
        // ThumbMoved updates the picture while the thumb is being dragged.
        connect(slider, &CMySliderCtrl::ThumbMoved, this,
                [this](int id, int value) { OnSliderValue(id, value); });
    }
}

// The position slider with its trim marks, the selector under it, and the volume.
void CCropDlg::CreateSliders() {
    auto* position = new CMySliderCtrl(this, IDC_POSITION);
    position->setGeometry(26, 367, 780, 20);
    position->SetImages(QStringLiteral("sliderbk_crop1.png"), QStringLiteral("sliderbk_crop2.png"),
                        QStringLiteral("thumb.png"));
    // Positions are thousandths of the title's duration.
    position->SetRange(0, 1000);
    position->SetFollow(false);
    position->setToolTip(Tr("Position in the title; the filled part is the part to convert"));
    m_controls[IDC_POSITION] = position;
    // The seek happens only on release, so dragging does not seek at every step. With a duration
    // of 3600 and the thumb at 250, it seeks to 900; with no duration known, d is 1.
    connect(position, &CMySliderCtrl::ThumbReleased, this, [this] {
        double d = 1;
        if (!m_graph.GetDuration(d) || d <= 0) d = 1;
        m_graph.SeekTo(d * Slider(IDC_POSITION)->GetThumb() / 1000);
    });

    // Under the position slider, 9 pixels wider on each side.
    auto* selector = new CMySelectCtrl(this, IDC_SELECTOR);
    const QRect p = position->geometry();
    // With the position slider at 26, 367, 780 x 20, the selector is at 17, 387, 798 x 16.
    selector->setGeometry(p.x() - 9, p.y() + p.height(), p.width() + 18, 16);
    selector->SetImage(QStringLiteral("select.png"), Background());
    selector->SetRange(0, 1000);
    selector->setToolTip(Tr("The part of the title to convert"));
    m_controls[IDC_SELECTOR] = selector;
    connect(selector, &CMySelectCtrl::RangeChanged, this,
            [this](int, int start, int end) { OnSelectorMoved(start, end); });

    auto* volumeLabel = new QLabel(Tr("Volume"), this);
    volumeLabel->setGeometry(567, 414, 56, 16);
    volumeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* volume = new CMySliderCtrl(this, IDC_VOLUME);
    volume->setGeometry(627, 414, 100, 20);
    volume->SetImages(QStringLiteral("sliderbk1.png"), QStringLiteral("sliderbk2.png"),
                      QStringLiteral("thumb.png"));
    // The volume runs from 0 to 512.
    volume->SetRange(0, 512);
    volume->setToolTip(Tr("Volume (middle unchanged)"));
    m_controls[IDC_VOLUME] = volume;
    connect(volume, &CMySliderCtrl::ThumbMoved, this,
            [this](int id, int value) { OnSliderValue(id, value); });
}

// The tab order links every control in visual groups, from the page buttons to the close button.
void CCropDlg::SetTabOrder() {
    const int order[] = {
        IDC_PAGE_CROP, IDC_PAGE_TRIM,  IDC_PAGE_EFFECT, IDC_START,      IDC_SET_START, IDC_END,
        IDC_SET_END,   IDC_LENGTH,     IDC_ZOOM,        IDC_LEFT,       IDC_TOP,       IDC_RIGHT,
        IDC_BOTTOM,    IDC_BRIGHTNESS, IDC_HUE,         IDC_SATURATION, IDC_RESET,     IDC_PLAY,
        IDC_PAUSE,     IDC_TO_IN,      IDC_MAKE_IN,     IDC_MAKE_OUT,   IDC_POSITION,  IDC_VOLUME,
        IDOK,          IDCANCEL,       IDC_MINIMIZE,    IDC_CLOSE};
    // Each control is linked to the next one, which is why the loop stops one short of the end.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(Control(order[i]), Control(order[i + 1]));
    // Sliders are given strong focus so that Tab reaches them.
    for (int id : {int(IDC_POSITION), int(IDC_VOLUME), int(IDC_BRIGHTNESS), int(IDC_HUE),
                   int(IDC_SATURATION)})
        Control(id)->setFocusPolicy(Qt::StrongFocus);
}

// The cast assumes the id was registered as a CMySliderCtrl.
CMySliderCtrl* CCropDlg::Slider(int id) const {
    return static_cast<CMySliderCtrl*>(Control(id));
}
CMySelectCtrl* CCropDlg::Selector() const {
    return static_cast<CMySelectCtrl*>(Control(IDC_SELECTOR));
}
bool CCropDlg::TimerActive() const {
    return m_timer && m_timer->isActive();
}

// -- pages

void CCropDlg::ShowPage(Page page) {
    // Nothing changes when the page is already showing; otherwise the old page is hidden first.
    if (page == m_page && m_pageShown) return;
    SetPageShown(m_page, false);
    m_page = page;
    SetPageShown(page, true);
}

void CCropDlg::SetPageShown(Page page, bool shown) {
    auto show = [this, shown](const auto& ids) {
        for (int id : ids)
            Control(id)->setVisible(shown);
    };
    switch (page) {
    case TrimPage:
        show(kTrimControls);
        break;
    case CropPage:
        show(kCropControls);
        break;
    case EffectPage:
        show(kEffectControls);
        break;
    }
    // The page's button stays pressed while its page shows.
    static_cast<CMyButton*>(Control(kPageButtons[page]))->SetDown(shown);
    m_pageShown = shown;
}

// Writes start, end and length from the working copy, so the boxes show what was kept after
// clamping.
void CCropDlg::RefreshTrim() {
    auto set = [this](int id, std::int64_t ms) {
        static_cast<QLineEdit*>(Control(id))
            ->setText(QString::fromStdString(EditWorkingCopy::TimeText(ms)));
    };
    set(IDC_START, m_work->StartMs());
    set(IDC_END, m_work->EndMs());
    set(IDC_LENGTH, m_work->LengthMs());
}

// m_refreshing makes OnCropEdited ignore the valueChanged signals caused by these setValue calls.
void CCropDlg::WriteCropEdits() {
    const RECT c = m_work->Crop();
    const LONG values[4] = {c.left, c.top, c.right, c.bottom};
    m_refreshing = true;
    for (int i = 0; i < 4; ++i)
        static_cast<QSpinBox*>(Control(kCropEdits[i]))->setValue(values[i]);
    m_refreshing = false;
}

void CCropDlg::RefreshCrop() {
    static_cast<QComboBox*>(Control(IDC_ZOOM))
        ->setCurrentIndex(std::clamp(m_work->Picture().aspectMode, 0, 3));
    WriteCropEdits();
}

void CCropDlg::RefreshEffect() {
    const PictureSettings& p = m_work->Picture();
    Slider(IDC_SATURATION)->SetPos(p.saturation);
    Slider(IDC_BRIGHTNESS)->SetPos(p.lumaGain);
    // Undoes the -180 shift made in OnSliderValue: a stored hue of 0 puts the thumb at 180.
    Slider(IDC_HUE)->SetPos(p.hue + 180);
}

// Volume is outside the three pages, so it is set here on its own.
void CCropDlg::RefreshAll() {
    RefreshTrim();
    RefreshCrop();
    RefreshEffect();
    Slider(IDC_VOLUME)->SetPos(m_work->Picture().volume);
}

// -- playback

void CCropDlg::Play() {
    // A paused graph simply resumes; otherwise the graph is built again from the start.
    if (!m_graph.IsPaused()) {
        // Cleared first so that the painter and ApplyCrop do not use a graph that is not yet
        // built.
        m_built = false;
        // Without a disc no timer starts and Play and Pause do not swap.
        if (!m_source.disc) return; // nothing to play; the values stay editable
        m_graph.SetTitle(m_task ? m_task->titleIndex : 0, m_task ? m_task->chapterIndex : -1);
        // The panes are in dialog coordinates; the renderers draw in the strip's.
        const RECT left = ToStrip(kLeftPane), right = ToStrip(kRightPane);
        if (!m_graph.Build(m_source.disc, this, m_panes, &left, m_panes, &right, m_video.width,
                           m_video.height)) {
            // On failure the graph is released and the panes repainted so that nothing is left
            // drawn.
            m_graph.Release();
            m_panes->update();
            return;
        }
        m_built = true;
        // The pane shows the result as placed by the dialog, stretched to it.
        m_graph.SetResultAspect(0);
        // Once built, the tracker is placed from the renderer's letter-box and the crop is sent to
        // the graph.
        PlaceTracker();
        ApplyCrop();
        // Seeks to the start, then sends the effect values and the stream choice to the fresh
        // graph.
        m_graph.SeekTo(0);
        SendSettings();
        ChooseStreams();
    }
    m_graph.Play();
    if (!m_timer->isActive()) m_timer->start();
    ShowPlaying(true);
}

void CCropDlg::Pause() {
    m_graph.Pause();
    ShowPlaying(false);
}

void CCropDlg::ShowPlaying(bool playing) {
    Control(IDC_PLAY)->setVisible(!playing);
    Control(IDC_PAUSE)->setVisible(playing);
}

void CCropDlg::SendSettings() {
    const PictureSettings& p = m_work->Picture();
    m_graph.SetVolume(p.volume);
    m_graph.SetSaturation(p.saturation);
    m_graph.SetHue(p.hue);
    m_graph.SetLumaGain(p.lumaGain);
}

// The streams chosen in the main window, matched by their whole ids (the MPEG
// audio streams 0xC100 and 0xC200 share sub-stream number 0).
void CCropDlg::ChooseStreams() {
    PreviewStreamInfo info;
    if (!m_graph.GetStreamInfo(info)) return;
    // A negative id means no stream was chosen in the main window, and then none is enabled.
    for (int i = info.subtitleCount - 1; i >= 0; --i)
        if (m_source.subtitleId >= 0 && info.subtitle[i].streamId == m_source.subtitleId)
            m_graph.EnableStream(info.subtitle[i].index, true);
    for (int i = info.audioCount - 1; i >= 0; --i)
        if (m_source.audioId >= 0 && info.audio[i].streamId == m_source.audioId)
            m_graph.EnableStream(info.audio[i].index, true);
}

void CCropDlg::OnGraphEvents() {
    bool complete = false;
    LONG code = 0;
    // Drains every queued event before acting, so one completion among several events is still
    // seen.
    while (m_graph.NextEvent(code))
        if (code == EC_COMPLETE) complete = true;
    if (!complete) return;
    m_graph.Stop();
    m_timer->stop();
    ShowPlaying(false);
    // After completion the thumb returns to the start of the title.
    Slider(IDC_POSITION)->SetThumb(0);
}

void CCropDlg::OnTimer() {
    double p = 0, d = 1;
    if (!m_graph.GetShownPosition(p)) p = 0;
    if (!m_graph.GetDuration(d) || d <= 0) d = 1;
    // With a position of 90 and a duration of 360, the thumb goes to 250; the clamp keeps a
    // position past the duration at 1000.
    const int thumb = std::clamp(int(p * 1000 / d), 0, 1000);
    CMySliderCtrl* slider = Slider(IDC_POSITION);
    // Only a changed value is written, so an unchanged thumb is not redrawn on every tick.
    if (thumb != slider->GetThumb()) slider->SetThumb(thumb);
    // The times are multiplied by 1000 because TimeText takes milliseconds.
    const QString text = QString::fromStdString(EditWorkingCopy::TimeText(std::int64_t(p * 1000))) +
                         "/" +
                         QString::fromStdString(EditWorkingCopy::TimeText(std::int64_t(d * 1000)));
    static_cast<QLabel*>(Control(IDC_POSITION_TEXT))->setText(text);
}

void CCropDlg::SeekToIn() {
    double d = 1;
    if (!m_graph.GetDuration(d) || d <= 0) d = 1;
    const auto [minimum, maximum] = Slider(IDC_POSITION)->GetRange();
    // The start mark as a fraction of the slider's range: with a mark at 250 on 0 to 1000 and a
    // duration of 3600, the seek goes to 900. The max with 1 guards an empty range.
    const float fraction =
        float(Slider(IDC_POSITION)->GetStartAndPos().first) / float(std::max(maximum - minimum, 1));
    m_graph.SeekTo(d * double(fraction));
}

void CCropDlg::StopPlayback() {
    // The check allows this to run when no timer exists.
    if (m_timer) m_timer->stop();
    m_graph.Stop();
}

// -- trim

void CCropDlg::OnSelectorMoved(int start, int end) {
    const auto [minimum, maximum] = Selector()->GetRange();
    // The range width lets the working copy turn handle positions into times.
    m_work->SelectorMoved(start, end, maximum - minimum);
    RefreshTrim();
}

void CCropDlg::ApplyTypedStart() {
    // The working copy decides what start is kept; RefreshTrim then shows it.
    m_work->TypeStart(EditWorkingCopy::ParseTime(
        static_cast<QLineEdit*>(Control(IDC_START))->text().toStdString()));
    RefreshTrim();
    const auto [minimum, maximum] = Slider(IDC_POSITION)->GetRange();
    const double title = std::max<double>(double(m_work->TitleMs()), 1.0);
    // Moves only the start mark, passing -1 for the end. A 15000 ms start in a 60000 ms title on 0
    // to 1000 gives 250.
    Slider(IDC_POSITION)
        ->SetStartAndPos(int(minimum + (maximum - minimum) * double(m_work->StartMs()) / title),
                         -1);
}

void CCropDlg::ApplyTypedEnd() {
    m_work->TypeEnd(EditWorkingCopy::ParseTime(
        static_cast<QLineEdit*>(Control(IDC_END))->text().toStdString()));
    RefreshTrim();
    const auto [minimum, maximum] = Slider(IDC_POSITION)->GetRange();
    const double title = std::max<double>(double(m_work->TitleMs()), 1.0);
    Slider(IDC_POSITION)
        ->SetStartAndPos(-1, int(minimum + (maximum - minimum) * double(m_work->EndMs()) / title));
}

void CCropDlg::MakeIn() {
    const auto [minimum, maximum] = Slider(IDC_POSITION)->GetRange();
    // Copies the selector's start fraction onto the slider's start mark; the working copy's times
    // are not changed here.
    Slider(IDC_POSITION)
        ->SetStartAndPos(int(float(maximum - minimum) * Selector()->GetFractions().first), -1);
}

void CCropDlg::MakeOut() {
    const auto [minimum, maximum] = Slider(IDC_POSITION)->GetRange();
    // The same for the end: the selector's end fraction becomes the slider's end mark.
    Slider(IDC_POSITION)
        ->SetStartAndPos(-1, int(float(maximum - minimum) * Selector()->GetFractions().second));
}

// -- crop

// The tracker's area is the part of the left pane where the picture is drawn:
// the renderer's own letter-box once playing, else the title's picture shape.
void CCropDlg::PlaceTracker() {
    RECT area;
    if (m_built)
        area = FromStrip(m_graph.LeftPictureArea(ToStrip(kLeftPane)));
    else
        area = EditPreviewGraph::LetterBox(kLeftPane, m_video.width, m_video.height);
    // The tracker cannot be made smaller than kMinimumCrop in either direction.
    m_tracker.Init(this, area, kMinimumCrop, kMinimumCrop);
}

void CCropDlg::ApplyCrop() {
    const RECT picture{0, 0, m_video.width, m_video.height};
    // The crop is clipped to the picture. When nothing is left of it (a crop of {0, 0, 0, 0},
    // say), the graph's crop source is used when the graph is built, and the whole 720 x 480
    // picture otherwise.
    RECT crop = Intersect(m_work->Crop(), picture);
    if (IsEmpty(crop)) crop = m_built ? m_graph.GetCropSource() : picture;
    if (m_built) m_graph.SetCrop(crop.left, crop.top, crop.right, crop.bottom);
    m_work->SetCrop(crop);
    WriteCropEdits();
    const RECT area = m_tracker.GetArea();
    // The tracker rectangle is the crop scaled from picture pixels to the tracker's area.
    m_tracker.SetRelativeRect(
        m_work->SourceToTracker(crop, area.right - area.left, area.bottom - area.top));
    PlaceResult();
    m_panes->update();
}

void CCropDlg::PlaceResult() {
    // The result's place in the right pane, worked out from the output size, the zoom mode and the
    // title's aspect.
    m_resultRect = m_work->ResultPicture(kRightPane, m_params.Width, m_params.Height,
                                         m_video.aspectX, m_video.aspectY);
    // The graph is given strip coordinates.
    if (m_built) m_graph.SetResultPosition(ToStrip(m_resultRect));
    m_panes->update();
}

void CCropDlg::OnZoomChanged(int row) {
    // Only the result's place depends on the zoom, so the crop is left as it is.
    m_work->Picture().aspectMode = std::clamp(row, 0, 3);
    PlaceResult();
}

void CCropDlg::OnCropEdited(int edge) {
    // The call came from WriteCropEdits, not from the user.
    if (m_refreshing) return;
    const int value = static_cast<QSpinBox*>(Control(kCropEdits[edge]))->value();
    // An accepted edge redoes the whole crop, tracker included; a refused or clamped edge only
    // rewrites the boxes.
    if (m_work->SetCropEdge(edge, value))
        ApplyCrop();
    else
        WriteCropEdits(); // a clamped value shows what is kept
}

void CCropDlg::OnTrackerMoved() {
    const RECT area = m_tracker.GetArea();
    const RECT picture{0, 0, m_video.width, m_video.height};
    // Scales the tracker rectangle back to picture pixels.
    RECT crop = m_work->TrackerToSource(m_tracker.GetRelativeRect(), area.right - area.left,
                                        area.bottom - area.top);
    crop = Intersect(crop, picture);
    // A rectangle outside the picture is ignored, and the previous crop stays.
    if (IsEmpty(crop)) return;
    if (m_built) m_graph.SetCrop(crop.left, crop.top, crop.right, crop.bottom);
    m_work->SetCrop(crop);
    WriteCropEdits();
    PlaceResult();
}

// -- effects, reset, OK

void CCropDlg::OnSliderValue(int id, int value) {
    // Each value is stored in the working copy and sent to the graph in the same step.
    PictureSettings& p = m_work->Picture();
    switch (id) {
    case IDC_BRIGHTNESS:
        p.lumaGain = value;
        m_graph.SetLumaGain(value);
        break;
    case IDC_HUE:
        // The thumb's 0 to 360 becomes -180 to 180, with 180 unchanged.
        p.hue = value - 180;
        m_graph.SetHue(p.hue);
        break;
    case IDC_SATURATION:
        p.saturation = value;
        m_graph.SetSaturation(value);
        break;
    case IDC_VOLUME:
        p.volume = value;
        m_graph.SetVolume(value);
        break;
    default:
        break;
    }
}

void CCropDlg::Reset() {
    // Only the page being shown is reset.
    switch (m_page) {
    case TrimPage:
        m_work->ResetTrim();
        // The selector handles return to the whole title; the position slider's marks are not
        // moved here.
        Selector()->SetFractions(0.0f, 1.0f);
        break;
    case CropPage:
        m_work->ResetCrop();
        ApplyCrop();
        break;
    case EffectPage:
        m_work->ResetEffect();
        SendSettings();
        break;
    }
    // Volume is reset whichever page is shown.
    m_work->ResetVolume();
    m_graph.SetVolume(m_work->Picture().volume);
    switch (m_page) {
    case TrimPage:
        RefreshTrim();
        break;
    case CropPage:
        RefreshCrop();
        break;
    case EffectPage:
        RefreshEffect();
        break;
    }
    Slider(IDC_VOLUME)->SetPos(m_work->Picture().volume);
}

void CCropDlg::OnOk() {
    // Without a task nothing is written back, but the dialog is still accepted.
    if (m_task) m_work->Apply(*m_task);
    accept();
}

// -- events

bool CCropDlg::event(QEvent* e) {
    // The graph's notification arrives as its own event type.
    if (e->type() == GraphNotifyEvent::TypeFor(EditPreviewGraph::kGraphEventMessage)) {
        OnGraphEvents();
        return true;
    }
    if (e->type() == SkinMessageEvent::EventType()) {
        const auto* message = static_cast<SkinMessageEvent*>(e);
        if (message->Message() == kMsgStartPlay) {
            Play();
            // Play has already started the timer when it built the graph; start() restarts a
            // running timer.
            if (m_built) m_timer->start(); // replaces a running timer
            return true;
        }
        if (message->Message() == kMsgCropChanged) {
            OnTrackerMoved();
            return true;
        }
        // Every other skin message is consumed here.
        return true; // the controls' news arrives through their signals
    }
    return SkinnedDialog::event(e);
}

void CCropDlg::keyPressEvent(QKeyEvent* event) {
    // Return in a box must not end the dialog: it applies that box.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return event->accept();
    SkinnedDialog::keyPressEvent(event);
}

bool CCropDlg::InPane(const QPoint& point) const {
    // Rectangles are half-open: a point on the right or bottom edge is outside.
    auto in = [&point](const RECT& r) {
        return point.x() >= r.left && point.x() < r.right && point.y() >= r.top &&
               point.y() < r.bottom;
    };
    return in(kLeftPane) || in(kRightPane);
}

void CCropDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A positive zone under the pointer starts tracking the crop rectangle.
    if (event->button() == Qt::LeftButton && m_tracker.ZoneAt(at.x(), at.y()) > 0) {
        m_tracker.Track(this, at.x(), at.y());
        return;
    }
    if (InPane(at)) return; // the panes do not move the window
    SkinnedDialog::mousePressEvent(event);
}

void CCropDlg::mouseMoveEvent(QMouseEvent* event) {
    // While no button is pressed, the cursor is unset whenever the pointer is off the tracker.
    if (!(event->buttons() & Qt::LeftButton)) {
        const QPoint at = event->position().toPoint();
        if (m_tracker.ZoneAt(at.x(), at.y()) == 0) unsetCursor();
    }
    SkinnedDialog::mouseMoveEvent(event);
}

// OK, Cancel, Escape and the close button all end here: the title stops playing.
void CCropDlg::done(int result) {
    // Playback is stopped before the dialog closes.
    StopPlayback();
    SkinnedDialog::done(result);
}
