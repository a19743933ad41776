// EditPreviewGraph on the authored discs: the stages it joins, the crop with
// its clipping and overlay, the right pane's placement and aspect mode, the
// transport; and the overlay arithmetic on its own.
#include "edit/EditPreviewGraph.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/DiscManifest.h"
#include "platform/dshow/MediaType.h"
#include "platform/dvd/LibDvd.h"
#include "platform/win/MessageService.h"

namespace {

// Returns one QApplication that every test shares, created on the first call. argc and argv are
// static because QApplication needs them to stay valid for as long as it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "edit_preview_graph_test";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it among the exit handlers
    // crashes in Qt's input-device teardown.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Compares all four edges one by one, since the tests compare RECTs directly.
bool Eq(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// The crop is scaled by the source's size, not the crop's. With a 720 x 480 source on a 380 x 284
// overlay, left 360 becomes 360 * 380 / 720 = 190 and top 240 becomes 240 * 284 / 480 = 142. In
// the last case the source is 352 x 480, so a crop bottom of 240 lands at 142, half the overlay's
// height.
TEST(EditPreviewOverlay, CropScaledToTheOverlay) {
    struct Case { RECT crop, source; LONG w, h; RECT expected; };
    const Case cases[] = {
        {{0, 0, 720, 480}, {0, 0, 720, 480}, 380, 284, {0, 0, 380, 284}},
        {{360, 240, 720, 480}, {0, 0, 720, 480}, 380, 284, {190, 142, 380, 284}},
        {{0, 0, 720, 576}, {0, 0, 720, 576}, 380, 284, {0, 0, 380, 284}},
        {{360, 288, 720, 576}, {0, 0, 720, 576}, 380, 284, {190, 142, 380, 284}},
        {{0, 0, 352, 240}, {0, 0, 352, 480}, 380, 284, {0, 0, 380, 142}},
    };
    for (const Case& c : cases) {
        const RECT r = EditPreviewGraph::OverlayRect(c.crop, c.source, c.w, c.h);
        EXPECT_TRUE(Eq(r, c.expected)) << Str(c.crop) << " gave " << Str(r);
    }
}

// SetUp sends every MessageService message into `messages`, so tests can require that none was
// raised. TearDown releases the graph before closing the disc it was built on, then puts back the
// earlier sink.
class EditPreviewGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs";
        previous = MessageService::SetSink(
            [this](MessageKind, const std::string& text) { messages.push_back(text); });
        dialog.resize(800, 600);
    }
    void TearDown() override {
        graph.Release();
        if (disc) MyDVDClose(disc);
        MessageService::SetSink(previous);
    }
    // Opens the named disc's folder into `disc`, so TearDown closes it even when a later step
    // fails. It selects the title and builds the graph with `left` and `right` as the two panes.
    // It returns false if the disc does not open.
    bool Build(const std::string& name, int title, LONG width, LONG height) {
        disc = MyDVDOpen(manifest.Folder(name).c_str());
        if (!disc) return false;
        graph.SetTitle(title, -1);
        return graph.Build(disc, &dialog, &dialog, &left, &dialog, &right, width, height);
    }

    QApplication& app = App();
    DiscManifest manifest;
    MessageService::Sink previous;
    std::vector<std::string> messages;
    QWidget dialog;
    // Both panes are 380 x 284, the overlay size that the other tests expect. The right pane
    // starts 12 pixels after the left one ends.
    const RECT left{14, 70, 394, 354}, right{406, 70, 786, 354};
    DvdHandle disc = 0;
    EditPreviewGraph graph;
};

// After a build, every named stage can be looked up. The title length matches the manifest, the
// crop source defaults to the whole 720 x 480 picture, and each pane draws into its own rectangle.
TEST_F(EditPreviewGraphTest, BuildsEveryStage) {
    ASSERT_TRUE(Build("ntsc", 0, 720, 480));
    for (const wchar_t* name : {L"Reader", L"Splitter", L"Decoder", L"Tee", L"VideoConver0",
                                L"VideoConver", L"AudioConver", L"Video Mixing Renderer"})
        EXPECT_NE(graph.Filter(name), nullptr) << std::wstring(name).size();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(graph.TitleLengthMs(), manifest.Int(DiscManifest::Title("ntsc", 0, "duration_ms")));
    EXPECT_TRUE(Eq(graph.GetCropSource(), RECT{0, 0, 720, 480}));
    RECT src{}, dst{};
    graph.RightControl()->GetVideoPosition(&src, &dst);
    EXPECT_TRUE(Eq(dst, right));
    graph.LeftControl()->GetVideoPosition(&src, &dst);
    EXPECT_TRUE(Eq(dst, left));
}

// 700,400,800,500 is clipped to the 720 x 480 picture as 700,400,720,480, and the right pane's
// source follows it. A crop that misses the picture entirely returns false and changes nothing.
TEST_F(EditPreviewGraphTest, CropIsClippedToThePicture) {
    ASSERT_TRUE(Build("ntsc", 0, 720, 480));
    EXPECT_TRUE(graph.SetCrop(700, 400, 800, 500));
    EXPECT_TRUE(Eq(graph.GetCropSource(), RECT{700, 400, 720, 480})) << Str(graph.GetCropSource());
    RECT src{};
    graph.RightControl()->GetVideoPosition(&src, nullptr);
    EXPECT_TRUE(Eq(src, RECT{700, 400, 720, 480}));
    // A deep copy, so the later comparison does not depend on QImage's implicit sharing.
    const QImage before = graph.Overlay().copy();

    // Wholly outside: neither the overlay nor the right pane changes.
    EXPECT_FALSE(graph.SetCrop(800, 500, 900, 600));
    EXPECT_TRUE(Eq(graph.GetCropSource(), RECT{700, 400, 720, 480}));
    graph.RightControl()->GetVideoPosition(&src, nullptr);
    EXPECT_TRUE(Eq(src, RECT{700, 400, 720, 480}));
    EXPECT_EQ(graph.Overlay(), before);
}

// The crop 360,240,720,480 maps to 190,142,380,284 on the overlay. Points on its top and left
// edges are yellow. Points outside it and inside it stay black, so only the outline is drawn.
TEST_F(EditPreviewGraphTest, OverlayOutlinesTheCropInYellowOnBlack) {
    ASSERT_TRUE(Build("ntsc", 0, 720, 480));
    ASSERT_TRUE(graph.SetCrop(360, 240, 720, 480));
    const QImage& o = graph.Overlay();
    ASSERT_EQ(o.size(), QSize(380, 284));
    const QRgb yellow = qRgb(255, 255, 0), black = qRgb(0, 0, 0);
    EXPECT_EQ(o.pixel(250, 142), yellow);  // top edge
    EXPECT_EQ(o.pixel(190, 200), yellow);  // left edge
    EXPECT_EQ(o.pixel(100, 100), black);   // outside
    EXPECT_EQ(o.pixel(280, 210), black);   // inside
}

// A 576-line title clips at 576, not 480: the crop's bottom of 700 becomes 576.
TEST_F(EditPreviewGraphTest, PalTitleCropsInItsOwnPixels) {
    ASSERT_TRUE(Build("pal", 0, 720, 576));
    EXPECT_TRUE(Eq(graph.GetCropSource(), RECT{0, 0, 720, 576}));
    EXPECT_TRUE(graph.SetCrop(0, 500, 720, 700));
    EXPECT_TRUE(Eq(graph.GetCropSource(), RECT{0, 500, 720, 576})) << Str(graph.GetCropSource());
}

// `mode` starts at 9, so a query that writes nothing cannot pass. Mode 0 and mode 1 are accepted.
// Mode 2 is refused and leaves mode 1 in place. SetResultPosition moves the right pane's
// destination to exactly the given rectangle.
TEST_F(EditPreviewGraphTest, ResultAspectTakesOnlyStretchAndLetterBox) {
    ASSERT_TRUE(Build("ntsc", 0, 720, 480));
    DWORD mode = 9;
    EXPECT_TRUE(graph.SetResultAspect(0));
    graph.RightControl()->GetAspectRatioMode(&mode);
    EXPECT_EQ(mode, 0u);
    EXPECT_TRUE(graph.SetResultAspect(1));
    EXPECT_FALSE(graph.SetResultAspect(2));
    graph.RightControl()->GetAspectRatioMode(&mode);
    EXPECT_EQ(mode, 1u);
    const RECT place{430, 70, 762, 354};
    EXPECT_TRUE(graph.SetResultPosition(place));
    RECT dst{};
    graph.RightControl()->GetVideoPosition(nullptr, &dst);
    EXPECT_TRUE(Eq(dst, place));
}

// With a built graph, every setter and GetDuration succeed, and the Pause and Stop states can be
// queried. The run must leave no messages.
TEST_F(EditPreviewGraphTest, TransportAndSettings) {
    ASSERT_TRUE(Build("ntsc", 0, 720, 480));
    EXPECT_TRUE(graph.Pause());
    EXPECT_TRUE(graph.IsPaused());
    EXPECT_TRUE(graph.Pause());  // already paused: nothing issued, still true
    EXPECT_TRUE(graph.SetLumaGain(200));
    EXPECT_TRUE(graph.SetSaturation(100));
    EXPECT_TRUE(graph.SetHue(-30));
    EXPECT_TRUE(graph.SetVolume(128));
    double duration = 0;
    EXPECT_TRUE(graph.GetDuration(duration));
    EXPECT_GT(duration, 0.0);
    EXPECT_TRUE(graph.Stop());
    EXPECT_TRUE(graph.IsStopped());
    EXPECT_TRUE(messages.empty());
}

// Mean of the red, green and blue values over `r` of what the panes show.
double MeanLevel(EditPreviewGraph& graph, const QSize& size, const RECT& r) {
    // The canvas starts black, so any area the panes do not draw counts as zero.
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        graph.Repaint(&p);
    }
    double sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const QRgb c = canvas.pixel(x, y);
            sum += qRed(c) + qGreen(c) + qBlue(c);
        }
    // The result runs from 0 to 255. For example, an all-white region gives (255 * 3 * n) / (3 *
    // n) = 255. The rectangle's right and bottom edges are excluded.
    return sum / (3.0 * double(r.right - r.left) * double(r.bottom - r.top));
}

// True once the renderer can hand back a current frame. The image returned by GetCurrentImage is
// freed with CoTaskMemFree, as the VMR requires.
bool HasPicture(IVMRWindowlessControl* control) {
    BYTE* dib = nullptr;
    if (FAILED(control->GetCurrentImage(&dib)) || !dib) return false;
    CoTaskMemFree(dib);
    return true;
}

// The test first waits for any picture, then for a level above 1, before taking `dim`. It then
// requires the level to rise past dim * 1.5 + 10. For example, a dim of 40 must climb above 70.
TEST_F(EditPreviewGraphTest, BrightnessReachesTheRightPaneWhilePlaying) {
    ASSERT_TRUE(Build("ntsc", 0, 720, 480));
    ASSERT_TRUE(graph.SetLumaGain(64));
    ASSERT_TRUE(graph.Play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPicture(graph.RightControl()); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MeanLevel(graph, dialog.size(), right) > 1.0; }, 10000));
    const double dim = MeanLevel(graph, dialog.size(), right);
    ASSERT_TRUE(graph.SetLumaGain(256));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return MeanLevel(graph, dialog.size(), right) > dim * 1.5 + 10; }, 10000))
        << "dim " << dim << " now " << MeanLevel(graph, dialog.size(), right);
    EXPECT_TRUE(graph.IsRunning());
    EXPECT_TRUE(graph.Play());  // already running: nothing issued, still true
    graph.Stop();
}

// The right pane shows the crop: its picture matches the top-left quarter of
// the left pane's picture, not the bottom-right one.
TEST_F(EditPreviewGraphTest, RightPaneShowsTheCroppedPart) {
    ASSERT_TRUE(Build("ntsc", 0, 720, 480));
    ASSERT_TRUE(graph.SetResultAspect(0));
    ASSERT_TRUE(graph.SetCrop(0, 0, 360, 240));
    ASSERT_TRUE(graph.Play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPicture(graph.RightControl()) &&
                                             HasPicture(graph.LeftControl()); }, 10000));
    // Pausing holds both panes on one frame while all three regions are sampled.
    graph.Pause();
    // Left picture area (14, 85, 394, 339): 720 x 480 letter-boxed in the pane.
    const double topLeft = MeanLevel(graph, dialog.size(), RECT{18, 89, 200, 208});
    const double bottomRight = MeanLevel(graph, dialog.size(), RECT{208, 216, 390, 335});
    const double result = MeanLevel(graph, dialog.size(), RECT{410, 74, 782, 350});
    EXPECT_LT(std::abs(result - topLeft), std::abs(result - bottomRight))
        << "result " << result << " top-left " << topLeft << " bottom-right " << bottomRight;
    graph.Stop();
}

// Without a build, Play still returns true but nothing runs. The setters and GetDuration fail.
TEST(EditPreviewGraphEmpty, NothingWithoutAPipeline) {
    EditPreviewGraph graph;
    EXPECT_TRUE(graph.Play());
    EXPECT_FALSE(graph.IsRunning());
    EXPECT_FALSE(graph.SetResultAspect(1));
    EXPECT_FALSE(graph.SetLumaGain(10));
    double s = 0;
    EXPECT_FALSE(graph.GetDuration(s));
}

}  // namespace
