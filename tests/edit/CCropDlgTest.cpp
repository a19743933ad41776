// The edit dialog driven through its real widgets, headless, on the authored
// discs: what it shows on opening (the title's own full rectangle, not a 1 x 1
// crop), the typed-time and crop-edit clamps, a tracker drag to the border,
// Reset on each page, Cancel and Escape leaving the task alone, OK writing it,
// the right pane following crop, zoom and brightness while playing, and a PAL
// title cropping in its own pixels.
#include "edit/CCropDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "controls/CMyButton.h"
#include "controls/CMySelectCtrl.h"
#include "controls/CMySliderCtrl.h"
#include "edit/EditPaneSurface.h"
#include "fixtures/DiscManifest.h"
#include "platform/dshow/MediaType.h"
#include "platform/dvd/LibDvd.h"
#include "platform/win/MessageService.h"

namespace {

// The test's QApplication, made by main() below so that it goes before Qt's
// own statics at exit.
QApplication& App() {
    return *static_cast<QApplication*>(QApplication::instance());
}

bool Eq(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

bool SamePicture(const PictureSettings& a, const PictureSettings& b) {
    return a.aspectMode == b.aspectMode && a.cropLeft == b.cropLeft && a.cropTop == b.cropTop &&
           a.cropRight == b.cropRight && a.cropBottom == b.cropBottom && a.volume == b.volume &&
           a.lumaGain == b.lumaGain && a.saturation == b.saturation && a.hue == b.hue;
}

EncodeParams Profile(int width, int height) {
    EncodeParams p{};
    p.HasVideo = 1;
    p.Width = width;
    p.Height = height;
    return p;
}

class CropDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs";
        previous = MessageService::SetSink(
            [this](MessageKind, const std::string& text) { messages.push_back(text); });
    }
    void TearDown() override {
        dialog.reset();
        if (disc) MyDVDClose(disc);
        MessageService::SetSink(previous);
    }
    // Opens the dialog on `name`'s title 0 and lets its start-up run.
    void Open(const std::string& name, CCropDlg::Page page, EncodeParams params = Profile(0, 0)) {
        disc = MyDVDOpen(manifest.Folder(name).c_str());
        ASSERT_TRUE(disc);
        task.titleIndex = 0;
        task.titleLengthMs = double(manifest.Int(DiscManifest::Title(name, 0, "duration_ms")));
        task.trimStartMs = 0;
        task.trimLengthMs = task.titleLengthMs;
        original = task;
        dialog = std::make_unique<CCropDlg>(&task, params, page, CCropDlg::Source{disc, -1, -1});
        dialog->show();
        QCoreApplication::processEvents(); // the posted start
    }
    template <typename T> T* Get(int id) { return static_cast<T*>(dialog->Control(id)); }
    QString Text(int id) { return Get<QLineEdit>(id)->text(); }
    void Type(int id, const QString& text) { Get<QLineEdit>(id)->setText(text); }
    void Click(int id) { QTest::mouseClick(Get<CMyButton>(id), Qt::LeftButton); }
    RECT EditedCrop() {
        return RECT{Get<QSpinBox>(CCropDlg::IDC_LEFT)->value(),
                    Get<QSpinBox>(CCropDlg::IDC_TOP)->value(),
                    Get<QSpinBox>(CCropDlg::IDC_RIGHT)->value(),
                    Get<QSpinBox>(CCropDlg::IDC_BOTTOM)->value()};
    }
    void TypeCrop(int id, int value) {
        QSpinBox* box = Get<QSpinBox>(id);
        box->selectAll();
        QTest::keyClicks(box, QString::number(value));
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Mean of red, green and blue over `r` (dialog coordinates) of the panes.
    double Level(const RECT& r) {
        QImage canvas(dialog->size(), QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            QPainter p(&canvas);
            p.translate(dialog->Panes()->pos());
            dialog->Graph().Repaint(&p);
        }
        double sum = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const QRgb c = canvas.pixel(x, y);
                sum += qRed(c) + qGreen(c) + qBlue(c);
            }
        return sum / (3.0 * double(r.right - r.left) * double(r.bottom - r.top));
    }
    bool Playing() {
        BYTE* dib = nullptr;
        auto* control = dialog->Graph().RightControl();
        if (!control || FAILED(control->GetCurrentImage(&dib)) || !dib) return false;
        CoTaskMemFree(dib);
        return true;
    }

    QApplication& app = App();
    DiscManifest manifest;
    MessageService::Sink previous;
    std::vector<std::string> messages;
    DvdHandle disc = 0;
    ConvertTask task, original;
    std::unique_ptr<CCropDlg> dialog;
};

TEST_F(CropDialogTest, OpensOnTheCropPageWithTheWholePictureAndPlays) {
    Open("ntsc", CCropDlg::CropPage);
    EXPECT_EQ(dialog->CurrentPage(), CCropDlg::CropPage);
    EXPECT_TRUE(Get<QWidget>(CCropDlg::IDC_LEFT)->isVisible());
    EXPECT_FALSE(Get<QWidget>(CCropDlg::IDC_START)->isVisible());
    EXPECT_FALSE(Get<QWidget>(CCropDlg::IDC_BRIGHTNESS)->isVisible());
    EXPECT_TRUE(Get<CMyButton>(CCropDlg::IDC_PAGE_CROP)->IsHeldDown());
    // The task's empty crop shows as the title's full rectangle.
    EXPECT_TRUE(Eq(EditedCrop(), RECT{0, 0, 720, 480})) << Str(EditedCrop());
    EXPECT_EQ(Get<QComboBox>(CCropDlg::IDC_ZOOM)->currentText(), "Keep Original");
    EXPECT_EQ(Text(CCropDlg::IDC_START), "00:00:00");
    EXPECT_EQ(Text(CCropDlg::IDC_END),
              QString::fromStdString(EditWorkingCopy::TimeText(std::int64_t(task.titleLengthMs))));
    EXPECT_TRUE(dialog->TimerActive());
    EXPECT_TRUE(dialog->Graph().IsRunning());
    EXPECT_FALSE(Get<QWidget>(CCropDlg::IDC_PLAY)->isVisible());
    EXPECT_TRUE(Get<QWidget>(CCropDlg::IDC_PAUSE)->isVisible());
    EXPECT_TRUE(messages.empty());
}

TEST_F(CropDialogTest, LabelsTooltipsAndPages) {
    Open("ntsc", CCropDlg::EffectPage);
    EXPECT_EQ(Get<QLabel>(CCropDlg::IDC_HUE_LABEL)->text(), "Hue");
    for (QLabel* label : dialog->findChildren<QLabel*>())
        EXPECT_NE(label->text(), "Contrast");
    for (CMyButton* button : dialog->findChildren<CMyButton*>())
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->ControlId();
    Click(CCropDlg::IDC_PAGE_TRIM);
    EXPECT_EQ(dialog->CurrentPage(), CCropDlg::TrimPage);
    EXPECT_TRUE(Get<QWidget>(CCropDlg::IDC_START)->isVisible());
    EXPECT_FALSE(Get<QWidget>(CCropDlg::IDC_HUE)->isVisible());
    EXPECT_FALSE(Get<CMyButton>(CCropDlg::IDC_PAGE_EFFECT)->IsHeldDown());
    EXPECT_TRUE(Get<CMyButton>(CCropDlg::IDC_PAGE_TRIM)->IsHeldDown());
    // Tab goes from the start box to its OK button and on to the end box.
    Get<QWidget>(CCropDlg::IDC_START)->setFocus();
    EXPECT_EQ(Get<QWidget>(CCropDlg::IDC_START)->nextInFocusChain(),
              Get<QWidget>(CCropDlg::IDC_SET_START));
}

TEST_F(CropDialogTest, TypedTimesAreClamped) {
    Open("ntsc", CCropDlg::TrimPage);
    const auto title = std::int64_t(task.titleLengthMs);
    // A range of 00:00:00..00:00:10, then a start typed beyond it.
    Type(CCropDlg::IDC_END, "00:00:10");
    Click(CCropDlg::IDC_SET_END);
    EXPECT_EQ(Text(CCropDlg::IDC_END), "00:00:10");
    Type(CCropDlg::IDC_START, "00:10:00");
    Click(CCropDlg::IDC_SET_START);
    EXPECT_EQ(Text(CCropDlg::IDC_START), "00:00:09");
    EXPECT_EQ(Text(CCropDlg::IDC_LENGTH), "00:00:01");
    // The slider's in-mark follows the typed start.
    EXPECT_EQ(Get<CMySliderCtrl>(CCropDlg::IDC_POSITION)->GetStartAndPos().first,
              int(1000.0 * 9000 / double(title)));
    // An end before the start: start + 1 s.
    Type(CCropDlg::IDC_END, "00:00:02");
    Click(CCropDlg::IDC_SET_END);
    EXPECT_EQ(Text(CCropDlg::IDC_END), "00:00:10");
    EXPECT_EQ(dialog->Working().LengthMs(), 1000);
    // Unreadable text reads as 0.
    Type(CCropDlg::IDC_START, "soon");
    QTest::keyClick(Get<QLineEdit>(CCropDlg::IDC_START), Qt::Key_Return);
    EXPECT_EQ(Text(CCropDlg::IDC_START), "00:00:00");
    EXPECT_TRUE(dialog->isVisible()); // Return applied the box, it did not end the dialog
}

TEST_F(CropDialogTest, SelectorSetsTheRangeAndMarksFollowOnRequest) {
    Open("ntsc", CCropDlg::TrimPage);
    auto* selector = Get<CMySelectCtrl>(CCropDlg::IDC_SELECTOR);
    selector->SetFractions(0.25f, 0.5f);
    dialog->OnSelectorMoved(250, 500);
    const auto title = std::int64_t(task.titleLengthMs);
    EXPECT_EQ(dialog->Working().StartMs(), std::int64_t(float(title) * 0.25f));
    EXPECT_EQ(Text(CCropDlg::IDC_START),
              QString::fromStdString(EditWorkingCopy::TimeText(dialog->Working().StartMs())));
    auto* slider = Get<CMySliderCtrl>(CCropDlg::IDC_POSITION);
    EXPECT_EQ(slider->GetStartAndPos(), std::make_pair(0, 1000)); // marks wait for make in/out
    Click(CCropDlg::IDC_MAKE_IN);
    Click(CCropDlg::IDC_MAKE_OUT);
    EXPECT_EQ(slider->GetStartAndPos(), std::make_pair(250, 500));
}

TEST_F(CropDialogTest, CropEditsAreClampedAndShownOnTheRight) {
    Open("ntsc", CCropDlg::CropPage);
    TypeCrop(CCropDlg::IDC_LEFT, 800);
    EXPECT_EQ(Get<QSpinBox>(CCropDlg::IDC_LEFT)->value(), 719);
    EXPECT_TRUE(Eq(dialog->Graph().GetCropSource(), RECT{719, 0, 720, 480}))
        << Str(dialog->Graph().GetCropSource());
    RECT src{};
    dialog->Graph().RightControl()->GetVideoPosition(&src, nullptr);
    EXPECT_TRUE(Eq(src, RECT{719, 0, 720, 480})) << Str(src);
    // Right beyond the picture is clipped to it.
    TypeCrop(CCropDlg::IDC_LEFT, 100);
    TypeCrop(CCropDlg::IDC_RIGHT, 5000);
    EXPECT_TRUE(Eq(EditedCrop(), RECT{100, 0, 720, 480})) << Str(EditedCrop());
}

TEST_F(CropDialogTest, DraggingTheRightEdgeToTheBorderGivesTheFullWidth) {
    Open("ntsc", CCropDlg::CropPage);
    // The tracker's area is where the left renderer draws the picture.
    const RECT area = dialog->TrackerArea();
    EXPECT_TRUE(Eq(area, RECT{14, 85, 394, 338})) << Str(area);
    TypeCrop(CCropDlg::IDC_RIGHT, 400);
    ASSERT_EQ(EditedCrop().right, 400);
    dialog->Tracker().ApplyChange(4, 500, 0); // posts message 2000
    QCoreApplication::processEvents();
    EXPECT_EQ(EditedCrop().right, 720);
    EXPECT_EQ(dialog->Working().Crop().right, 720);
    EXPECT_EQ(dialog->Graph().GetCropSource().right, 720);
}

TEST_F(CropDialogTest, ResetOnEachPage) {
    for (CCropDlg::Page page : {CCropDlg::TrimPage, CCropDlg::CropPage, CCropDlg::EffectPage}) {
        SCOPED_TRACE(int(page));
        Open("pal", page);
        dialog->OnSliderValue(CCropDlg::IDC_VOLUME, 100);
        dialog->OnSliderValue(CCropDlg::IDC_BRIGHTNESS, 30);
        dialog->OnSliderValue(CCropDlg::IDC_HUE, 10);
        dialog->OnSliderValue(CCropDlg::IDC_SATURATION, 5);
        Type(CCropDlg::IDC_START, "00:00:01");
        dialog->ApplyTypedStart();
        TypeCrop(CCropDlg::IDC_TOP, 100);
        dialog->OnZoomChanged(2);
        Click(CCropDlg::IDC_RESET);
        const EditWorkingCopy& w = dialog->Working();
        EXPECT_EQ(w.Picture().volume, 256);
        EXPECT_EQ(Get<CMySliderCtrl>(CCropDlg::IDC_VOLUME)->GetThumb(), 256);
        EXPECT_EQ(w.StartMs() == 0, page == CCropDlg::TrimPage);
        EXPECT_EQ(Eq(w.Crop(), RECT{0, 0, 720, 576}), page == CCropDlg::CropPage);
        EXPECT_EQ(w.Picture().lumaGain == 128, page == CCropDlg::EffectPage);
        if (page == CCropDlg::CropPage) {
            EXPECT_TRUE(Eq(EditedCrop(), RECT{0, 0, 720, 576})) << Str(EditedCrop());
            EXPECT_EQ(Get<QComboBox>(CCropDlg::IDC_ZOOM)->currentIndex(), 0);
        }
        if (page == CCropDlg::EffectPage) {
            EXPECT_EQ(Get<CMySliderCtrl>(CCropDlg::IDC_HUE)->GetThumb(), 180);
            EXPECT_EQ(Get<CMySliderCtrl>(CCropDlg::IDC_SATURATION)->GetThumb(), 64);
            EXPECT_EQ(Get<CMySliderCtrl>(CCropDlg::IDC_BRIGHTNESS)->GetThumb(), 128);
        }
        if (page == CCropDlg::TrimPage) {
            EXPECT_EQ(Get<CMySelectCtrl>(CCropDlg::IDC_SELECTOR)->GetFractions(),
                      std::make_pair(0.0f, 1.0f));
        }
        dialog.reset();
        MyDVDClose(disc);
        disc = 0;
    }
}

TEST_F(CropDialogTest, CancelEscapeAndCloseLeaveTheTaskAsItWas) {
    for (int how : {int(CCropDlg::IDCANCEL), int(CCropDlg::IDC_CLOSE), 0}) {
        SCOPED_TRACE(how);
        Open("ntsc", CCropDlg::CropPage);
        TypeCrop(CCropDlg::IDC_LEFT, 40);
        dialog->OnSliderValue(CCropDlg::IDC_BRIGHTNESS, 200);
        dialog->OnZoomChanged(1);
        Type(CCropDlg::IDC_START, "00:00:03");
        dialog->ApplyTypedStart();
        if (how)
            Click(how);
        else
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->Graph().IsRunning());
        EXPECT_TRUE(SamePicture(task.picture, original.picture));
        EXPECT_EQ(task.trimStartMs, original.trimStartMs);
        EXPECT_EQ(task.trimLengthMs, original.trimLengthMs);
        dialog.reset();
        MyDVDClose(disc);
        disc = 0;
    }
}

TEST_F(CropDialogTest, OkWritesTheWorkingCopy) {
    Open("ntsc", CCropDlg::CropPage);
    TypeCrop(CCropDlg::IDC_LEFT, 40);
    dialog->OnSliderValue(CCropDlg::IDC_BRIGHTNESS, 200);
    dialog->OnSliderValue(CCropDlg::IDC_HUE, 150);
    Type(CCropDlg::IDC_START, "00:00:03");
    dialog->ApplyTypedStart();
    Click(CCropDlg::IDOK);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(task.picture.cropLeft, 40);
    EXPECT_EQ(task.picture.cropRight, 720);
    EXPECT_EQ(task.picture.lumaGain, 200);
    EXPECT_EQ(task.picture.hue, -30);
    EXPECT_EQ(task.trimStartMs, 3000.0);
    EXPECT_EQ(task.trimLengthMs, original.titleLengthMs - 3000.0);
}

TEST_F(CropDialogTest, WholePictureGoesBackAsTheEmptyCrop) {
    Open("pal", CCropDlg::CropPage);
    Click(CCropDlg::IDC_RESET);
    Click(CCropDlg::IDOK);
    EXPECT_EQ(task.picture.cropRight, 0);
    EXPECT_EQ(task.picture.cropBottom, 0);
}

TEST_F(CropDialogTest, PalTitleCropsInItsOwnPixels) {
    Open("pal", CCropDlg::CropPage);
    EXPECT_EQ(dialog->Picture().height, 576);
    EXPECT_TRUE(Eq(EditedCrop(), RECT{0, 0, 720, 576})) << Str(EditedCrop());
    TypeCrop(CCropDlg::IDC_TOP, 288);
    EXPECT_TRUE(Eq(dialog->Graph().GetCropSource(), RECT{0, 288, 720, 576}));
    // Dragging the bottom edge far down stops at the picture's last row.
    dialog->Tracker().ApplyChange(6, 0, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(EditedCrop().bottom, 576);
}

// The result pane: "Keep Original" shows the crop with the title's display
// shape, the other modes the profile's frame; 4:3 of a 640 x 360 profile is a
// 4:3 rectangle inside a 16:9 frame.
TEST_F(CropDialogTest, ZoomModePlacesTheResult) {
    Open("ntsc", CCropDlg::CropPage, Profile(640, 360));
    struct Case {
        int row;
        RECT expected;
    };
    const Case cases[] = {
        {0, {453, 105, 739, 319}}, // the title's 4:3 display shape in the 16:9 frame
        {1, {406, 105, 786, 319}}, // the frame
        {2, {406, 105, 786, 319}}, // 16:9 in a 16:9 frame
        {3, {453, 105, 739, 319}}, // 4:3 in the 16:9 frame
    };
    for (const Case& c : cases) {
        Get<QComboBox>(CCropDlg::IDC_ZOOM)->setCurrentIndex(c.row);
        dialog->OnZoomChanged(c.row);
        EXPECT_TRUE(Eq(dialog->ResultRect(), c.expected))
            << c.row << ": " << Str(dialog->ResultRect());
        RECT dst{};
        dialog->Graph().RightControl()->GetVideoPosition(nullptr, &dst);
        EXPECT_EQ(dst.right - dst.left, c.expected.right - c.expected.left);
    }
}

// The zoom mode in the right pane's pixels: "16:9" in a 4:3 profile leaves the
// pane dark above and below the picture; "Full Screen" fills the 4:3 frame.
TEST_F(CropDialogTest, ZoomModeShowsInTheRightPanesPixels) {
    Open("ntsc", CCropDlg::CropPage, Profile(640, 480));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Playing(); }, 10000));
    struct Case {
        int row;
        bool bars;
    };
    for (const Case& c : {Case{2, true}, Case{1, false}}) {
        SCOPED_TRACE(c.row);
        Get<QComboBox>(CCropDlg::IDC_ZOOM)->setCurrentIndex(c.row);
        emit Get<QComboBox>(CCropDlg::IDC_ZOOM)->activated(c.row);
        const RECT r = dialog->ResultRect();
        const double top = Level(RECT{r.left + 10, 72, r.right - 10, 100});
        const double middle = Level(RECT{r.left + 10, 200, r.right - 10, 230});
        EXPECT_EQ(c.bars, top < 2) << top;
        EXPECT_GT(middle, 20);
    }
}

TEST_F(CropDialogTest, BrightnessSliderBrightensTheRightPaneWhilePlaying) {
    Open("ntsc", CCropDlg::EffectPage);
    const RECT result = dialog->ResultRect();
    const RECT inner{result.left + 4, result.top + 4, result.right - 4, result.bottom - 4};
    dialog->OnSliderValue(CCropDlg::IDC_BRIGHTNESS, 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Playing() && Level(inner) > 1.0; }, 10000));
    const double dim = Level(inner);
    // A press at the slider's right end sets it to its maximum.
    auto* slider = Get<CMySliderCtrl>(CCropDlg::IDC_BRIGHTNESS);
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(slider->width() - 1, slider->height() / 2));
    EXPECT_GE(dialog->Working().Picture().lumaGain, 250); // the thumb's width keeps a few off
    EXPECT_TRUE(QTest::qWaitFor([&] { return Level(inner) > dim * 1.5 + 10; }, 10000))
        << "dim " << dim << " now " << Level(inner);
}

TEST_F(CropDialogTest, RightPaneShowsTheDraggedCrop) {
    Open("ntsc", CCropDlg::CropPage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Playing(); }, 10000));
    // The top-left quarter, dragged with the bottom-right corner.
    dialog->Tracker().ApplyChange(5, -190, -127);
    QCoreApplication::processEvents();
    const RECT crop = dialog->Working().Crop();
    EXPECT_EQ(crop.right, 360) << Str(crop);
    EXPECT_NEAR(crop.bottom, 240, 2) << Str(crop);
    dialog->Pause();
    QTest::qWait(200);
    const double topLeft = Level(RECT{18, 89, 200, 208});
    const double bottomRight = Level(RECT{208, 216, 390, 335});
    const RECT r = dialog->ResultRect();
    const double result = Level(RECT{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4});
    EXPECT_LT(std::abs(result - topLeft), std::abs(result - bottomRight))
        << "result " << result << " top-left " << topLeft << " bottom-right " << bottomRight;
}

// The position display and the slider's thumb follow the picture shown, not
// how far the demultiplexer has read (it reads the small test title ahead).
TEST_F(CropDialogTest, PositionIsThatOfThePictureShown) {
    Open("ntsc", CCropDlg::TrimPage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Playing(); }, 10000));
    QTest::qWait(1000);
    dialog->OnTimer();
    const QString text = Get<QLabel>(CCropDlg::IDC_POSITION_TEXT)->text();
    EXPECT_TRUE(text.startsWith("00:00:0")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(
        QString::fromStdString("/" + EditWorkingCopy::TimeText(std::int64_t(task.titleLengthMs)))))
        << text.toStdString();
    EXPECT_LT(Get<CMySliderCtrl>(CCropDlg::IDC_POSITION)->GetThumb(),
              1000 * 10'000 / task.titleLengthMs);
}

// At the title's end the dialog stops, shows Play and puts the thumb back at
// 0; Play then builds the pipeline again and plays from the start.
TEST_F(CropDialogTest, TitleEndStopsAndPlayStartsAgain) {
    Open("ntsc", CCropDlg::TrimPage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Playing(); }, 10000));
    double duration = 0;
    ASSERT_TRUE(dialog->Graph().GetDuration(duration));
    dialog->Graph().SeekTo(duration - 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->TimerActive(); }, 30000));
    EXPECT_TRUE(dialog->Graph().IsStopped());
    EXPECT_TRUE(Get<QWidget>(CCropDlg::IDC_PLAY)->isVisible());
    EXPECT_FALSE(Get<QWidget>(CCropDlg::IDC_PAUSE)->isVisible());
    EXPECT_EQ(Get<CMySliderCtrl>(CCropDlg::IDC_POSITION)->GetThumb(), 0);
    Click(CCropDlg::IDC_PLAY);
    EXPECT_TRUE(dialog->Graph().IsRunning());
    EXPECT_TRUE(dialog->TimerActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Playing(); }, 10000));
    double at = 99;
    ASSERT_TRUE(dialog->Graph().GetShownPosition(at));
    EXPECT_LT(at, 5.0);
}

// The streams chosen in the main window play, matched by their whole ids:
// the two MPEG audio streams 0xC100 and 0xC200 share sub-stream number 0.
TEST_F(CropDialogTest, ChosenAudioStreamPlays) {
    for (int audioId : {0xC200, 0xC100, 0xBD80}) {
        SCOPED_TRACE(audioId);
        disc = MyDVDOpen(manifest.Folder("ntsc").c_str());
        ASSERT_TRUE(disc);
        task = ConvertTask{};
        task.titleLengthMs = double(manifest.Int(DiscManifest::Title("ntsc", 0, "duration_ms")));
        task.trimLengthMs = task.titleLengthMs;
        dialog = std::make_unique<CCropDlg>(&task, Profile(0, 0), CCropDlg::TrimPage,
                                            CCropDlg::Source{disc, audioId, -1});
        dialog->show();
        QCoreApplication::processEvents();
        PreviewStreamInfo info;
        ASSERT_TRUE(dialog->Graph().GetStreamInfo(info));
        auto select =
            ComPtr<IBaseFilter>(dialog->Graph().Filter(L"Splitter")).As<IAMStreamSelect>();
        ASSERT_TRUE(select);
        int enabled = -1;
        for (int i = 0; i < info.audioCount; ++i) {
            DWORD flags = 0;
            select->Info(info.audio[i].index, nullptr, &flags, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
            if (flags & AMSTREAMSELECTINFO_ENABLED) enabled = info.audio[i].streamId;
        }
        EXPECT_EQ(enabled, audioId);
        dialog.reset();
        MyDVDClose(disc);
        disc = 0;
    }
}

TEST(CropDialogNoDisc, EditsWithoutPlaying) {
    App();
    ConvertTask task;
    task.titleLengthMs = 60'000;
    task.trimLengthMs = 60'000;
    CCropDlg dialog(&task, EncodeParams{}, CCropDlg::CropPage, CCropDlg::Source{});
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.TimerActive());
    // No picture: the tracker still maps drags onto the 720 x 480 picture.
    EXPECT_TRUE(Eq(dialog.TrackerArea(), RECT{14, 85, 394, 338})) << Str(dialog.TrackerArea());
    dialog.Tracker().ApplyChange(4, -190, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.Working().Crop().right, 360);
}

} // namespace

// One QApplication for all tests, alive while they run and gone before exit.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
