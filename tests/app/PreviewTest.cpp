// The main window's preview with a real pipeline on the authored test discs,
// headless: pictures in the video area, pause, stop, seeking, previous and
// next title, the audio choice, snapshots and the properties of each title.
// Every wait is bounded (QTest::qWaitFor) and the test binary runs under a
// ctest timeout.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <regex>

#include "WindowTestRig.h"
#include "app/CMyConverDlg.h"
#include "app/CProperties.h"
#include "app/PreviewPlayer.h"
#include "app/PreviewVideoArea.h"
#include "app/TitleList.h"
#include "controls/CMySliderCtrl.h"
#include "fixtures/DiscManifest.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/media/CAudioRenderer.h"
#include "platform/media/CVideoRenderer.h"

namespace fs = std::filesystem;
using Dlg = CMyConverDlg;

namespace {

constexpr int kWaitMs = 20000;

// A small grey copy of a picture's luma, for comparing pictures.
struct Thumb {
    REFERENCE_TIME start = 0;
    std::vector<std::uint8_t> luma; // 90 x 60
};

Thumb MakeThumb(const BYTE* yv12, int w, int h, REFERENCE_TIME start) {
    Thumb t;
    t.start = start;
    t.luma.resize(90 * 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) t.luma[size_t(y * 90 + x)] = yv12[(y * h / 60) * w + x * w / 90];
    return t;
}

double MeanDifference(const Thumb& a, const Thumb& b) {
    double sum = 0;
    for (size_t i = 0; i < a.luma.size(); ++i) sum += std::abs(int(a.luma[i]) - int(b.luma[i]));
    return sum / double(a.luma.size());
}

// Zero crossings of channel 0 per second: twice the tone's frequency.
double ToneOf(const std::int16_t* pcm, int frames, int channels, int rate) {
    int crossings = 0;
    for (int i = 1; i < frames; ++i)
        if ((pcm[(i - 1) * channels] < 0) != (pcm[i * channels] < 0)) ++crossings;
    return frames > 1 ? crossings * rate / 2.0 / (frames - 1) : 0;
}

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs";
        Dlg::Services services;
        services.chooser = &chooser;
        services.dialogs = &dialogs;
        services.formatXml = SourceDir() / "Format.xml";
        services.setXml = SourceDir() / "Set.xml";
        window = std::make_unique<Dlg>(services);
        window->show();
    }
    void TearDown() override {
        if (window && window->Player().VideoRenderer())
            window->Player().VideoRenderer()->SetPictureObserver(nullptr);
    }

    void Load(const std::string& disc) {
        ASSERT_TRUE(window->LoadDisc(manifest.Folder(disc)));
        ASSERT_TRUE(window->Player().IsBuilt());
    }
    QImage Shown() { return window->grab(Dlg::kVideoArea).toImage(); }
    long Presented() const {
        auto* r = window->Player().VideoRenderer();
        return r ? r->PicturesPresented() : 0;
    }
    // Waits until `more` pictures beyond the present count have been shown.
    bool WaitPictures(long more) {
        const long until = Presented() + more;
        return QTest::qWaitFor([&] { return Presented() >= until; }, kWaitMs);
    }
    CMySliderCtrl* Seek() const { return static_cast<CMySliderCtrl*>(window->Control(Dlg::IDC_SEEK)); }
    QTreeWidgetItem* ItemNamed(const QString& name) const {
        TitleList& list = window->Titles();
        for (auto* item : list.Children(list.Root()))
            if (list.Text(item, 0) == name) return item;
        return nullptr;
    }
    void Choose(int comboId, int row) {
        auto* box = static_cast<QComboBox*>(window->Control(comboId));
        box->setCurrentIndex(row);
        emit box->activated(row);
    }

    WindowTestEnvironment env;
    DiscManifest manifest;
    ScriptedChooser chooser;
    RecordingDialogs dialogs;
    std::unique_ptr<Dlg> window;
};

// -- play, pause, stop

TEST_F(Preview, PlayShowsMovingPicturesPauseHoldsThemStopBringsBackThePlaceholder) {
    Load("ntsc");
    const QImage placeholder = Shown();
    window->RunCommand(Dlg::IDC_PLAY);
    ASSERT_TRUE(window->Player().IsRunning());
    EXPECT_TRUE(window->Control(Dlg::IDC_PAUSE)->isVisible());
    EXPECT_FALSE(window->Control(Dlg::IDC_PLAY)->isVisible());
    EXPECT_TRUE(window->PlayTimerActive());
    ASSERT_TRUE(WaitPictures(5));
    QTest::qWait(50);
    const QImage first = Shown();
    EXPECT_NE(first, placeholder);
    ASSERT_TRUE(WaitPictures(15));
    QTest::qWait(50);
    const QImage later = Shown();
    EXPECT_NE(later, first) << "the picture does not move";
    // The timer moves the slider as the title plays (a minute long).
    EXPECT_TRUE(QTest::qWaitFor([&] { return Seek()->GetStartAndPos().second > 0; }, kWaitMs));

    window->RunCommand(Dlg::IDC_PAUSE);
    EXPECT_TRUE(window->Player().IsPaused());
    EXPECT_TRUE(window->Control(Dlg::IDC_PLAY)->isVisible());
    EXPECT_FALSE(window->Control(Dlg::IDC_PAUSE)->isVisible());
    QTest::qWait(300);
    const QImage held = Shown();
    const long count = Presented();
    QTest::qWait(600);
    EXPECT_EQ(Shown(), held) << "the picture moves while paused";
    EXPECT_EQ(Presented(), count);
    EXPECT_NE(held, placeholder);

    // Play from paused goes on where it was.
    window->RunCommand(Dlg::IDC_PLAY);
    EXPECT_TRUE(window->Player().IsRunning());
    EXPECT_TRUE(WaitPictures(3));

    window->RunCommand(Dlg::IDC_STOP);
    EXPECT_TRUE(window->Player().IsStopped());
    EXPECT_FALSE(window->PlayTimerActive());
    EXPECT_EQ(Seek()->GetStartAndPos().second, 0);
    EXPECT_TRUE(window->Control(Dlg::IDC_PLAY)->isVisible());
    QTest::qWait(50);
    EXPECT_EQ(Shown(), placeholder);
    double position = -1;
    EXPECT_TRUE(window->Player().GetCurrentPosition(position));
    EXPECT_NEAR(position, 0, 0.05);
}

// A click on Play leaves the focus on Pause, in the same place, not on Stop.
TEST_F(Preview, TheFocusStaysOnThePlayPauseButton) {
    Load("ntsc");
    QApplication::setActiveWindow(window.get());
    QWidget* play = window->Control(Dlg::IDC_PLAY);
    QWidget* pause = window->Control(Dlg::IDC_PAUSE);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(window->Player().IsRunning());
    EXPECT_EQ(QApplication::focusWidget(), pause);
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_TRUE(window->Player().IsPaused());
    EXPECT_EQ(QApplication::focusWidget(), play);
    window->RunCommand(Dlg::IDC_STOP);
}

// The video area repaints itself for a new picture; the rest of the window does not.
TEST_F(Preview, NewPicturesRepaintOnlyTheVideoArea) {
    Load("ntsc");
    window->RunCommand(Dlg::IDC_PLAY);
    ASSERT_TRUE(WaitPictures(3));
    const long paints = window->VideoArea()->Paints();
    ASSERT_TRUE(WaitPictures(10));
    QTest::qWait(100);
    EXPECT_GT(window->VideoArea()->Paints(), paints);
    window->RunCommand(Dlg::IDC_STOP);
}

TEST_F(Preview, TheTitlesEndStopsThePreview) {
    Load("ntsc");
    window->RunCommand(Dlg::IDC_PLAY);
    ASSERT_TRUE(WaitPictures(2));
    double duration = 0;
    ASSERT_TRUE(window->Player().GetDuration(duration));
    window->Player().SeekTo(duration - 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Player().IsStopped(); }, kWaitMs));
    EXPECT_TRUE(window->Control(Dlg::IDC_VIDEOAREA)->isVisible());
    EXPECT_FALSE(window->PlayTimerActive());
    EXPECT_EQ(Seek()->GetStartAndPos().second, 0);
}

// -- seeking

// The first picture after a seek to the middle (slider at 500) lies within a
// group of pictures of the target and is the picture decoded at its time.
TEST_F(Preview, ASeekToTheMiddleShowsPicturesFromThere) {
    Load("ntsc");
    window->RunCommand(Dlg::IDC_PLAY);
    ASSERT_TRUE(WaitPictures(3));
    double duration = 0;
    ASSERT_TRUE(window->Player().GetDuration(duration));
    const double target = duration * 500 / 1000;

    std::mutex m;
    std::vector<Thumb> after;
    bool recording = false;
    window->Player().VideoRenderer()->SetPictureObserver(
        [&](const BYTE* p, int w, int h, REFERENCE_TIME s, REFERENCE_TIME) {
            std::lock_guard<std::mutex> g(m);
            if (recording && after.size() < 10) after.push_back(MakeThumb(p, w, h, s));
        });
    {
        std::lock_guard<std::mutex> g(m);
        recording = false;
    }
    Seek()->SetThumb(500);
    // The seek is made and the old pictures flushed before the release handler
    // returns; a picture of the old place can still be shown until then.
    emit Seek()->ThumbReleased(Dlg::IDC_SEEK, Seek());
    {
        std::lock_guard<std::mutex> g(m);
        recording = true;
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard<std::mutex> g(m);
            return after.size() >= 3;
        },
        kWaitMs));
    window->RunCommand(Dlg::IDC_STOP);
    window->Player().VideoRenderer()->SetPictureObserver(nullptr);

    // Sample times count from the seek's target.
    const double gop = 15 * 1001.0 / 30000; // the disc's group of pictures
    Thumb first;
    {
        std::lock_guard<std::mutex> g(m);
        first = after.front();
    }
    const double firstAt = target + double(first.start) / 1e7;
    EXPECT_NEAR(firstAt, target, gop + 0.034);

    // The reference: the same title decoded without a clock from 3 s before.
    PreviewPlayer reference;
    ASSERT_TRUE(reference.Build(window->Disc(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(reference.SelectTitle(0, -1));
    reference.Graph()->SetSyncSource(nullptr);
    const double from = target - 3.0;
    std::map<REFERENCE_TIME, Thumb> decoded;
    reference.VideoRenderer()->SetPictureObserver(
        [&](const BYTE* p, int w, int h, REFERENCE_TIME s, REFERENCE_TIME) {
            std::lock_guard<std::mutex> g(m);
            decoded[s + REFERENCE_TIME(from * 1e7)] = MakeThumb(p, w, h, s);
        });
    reference.SeekTo(from);
    reference.Play();
    const REFERENCE_TIME wanted = REFERENCE_TIME(firstAt * 1e7);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard<std::mutex> g(m);
            return !decoded.empty() && decoded.rbegin()->first > wanted + 10'000'000;
        },
        kWaitMs * 3));
    reference.Stop();
    reference.VideoRenderer()->SetPictureObserver(nullptr);
    std::lock_guard<std::mutex> g(m);
    auto it = decoded.lower_bound(wanted - 100'000);
    ASSERT_NE(it, decoded.end());
    EXPECT_NEAR(double(it->first), double(wanted), 170'000) << "no picture at the seek's first time";
    EXPECT_LT(MeanDifference(it->second, first), 4.0);
}

// The seek slider spans the title's length from the disc and stands where the
// pictures being shown are, after Play and after a seek: not where the
// demultiplexer has read to (on this one-minute title, near its end after half
// a second of play). Picture times count from the last seek's target; a
// slider step is a thousandth of the title, and the timer ticks every 100 ms.
TEST_F(Preview, TheSliderStandsAtThePlaceShownOverTheTitlesLength) {
    Load("ntsc");
    const double length = double(manifest.Int(DiscManifest::Title("ntsc", 0, "duration_ms"))) / 1000;
    std::mutex m;
    REFERENCE_TIME latestShown = -1; // newest picture shown, from the segment's start
    bool counting = true;            // off while the seek flushes the old segment
    window->Player().VideoRenderer()->SetPictureObserver(
        [&](const BYTE*, int, int, REFERENCE_TIME s, REFERENCE_TIME) {
            std::lock_guard<std::mutex> g(m);
            if (counting) latestShown = std::max(latestShown, s);
        });
    auto latest = [&] {
        std::lock_guard<std::mutex> g(m);
        return latestShown;
    };
    auto sliderSeconds = [&] { return Seek()->GetStartAndPos().second * length / 1000; };
    // Waits for pictures `seconds` into the segment, then for the timer to move
    // the slider, and checks the slider against the pictures shown around it.
    // A picture is shown at its time or later, so the place played is at least
    // the newest picture's time; lateness under load is allowed for above it.
    auto expectSliderAtPictures = [&](double segmentStart, double seconds) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return latest() >= REFERENCE_TIME(seconds * 1e7); }, kWaitMs));
        const double before = segmentStart + double(latest()) / 1e7;
        const int value = Seek()->GetStartAndPos().second;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Seek()->GetStartAndPos().second != value; }, kWaitMs));
        const double at = sliderSeconds();
        const double after = segmentStart + double(latest()) / 1e7;
        EXPECT_GE(at, before - length / 1000 - 0.1) << "slider behind the pictures shown";
        EXPECT_LE(at, after + 1.5) << "slider ahead of the pictures shown";
    };

    window->RunCommand(Dlg::IDC_PLAY);
    double titleLength = 0;
    ASSERT_TRUE(window->Player().GetTitleLength(titleLength));
    EXPECT_NEAR(titleLength, length, 0.1);
    expectSliderAtPictures(0, 1.0);
    double position = -1;
    ASSERT_TRUE(window->Player().GetCurrentPosition(position));
    EXPECT_LT(position, 10.0) << "the position is the demultiplexer's read-ahead";

    // A seek to the middle: the slider stays there and moves on from there.
    Seek()->SetThumb(500);
    {
        std::lock_guard<std::mutex> g(m);
        counting = false;
    }
    emit Seek()->ThumbReleased(Dlg::IDC_SEEK, Seek()); // seeks and flushes before it returns
    {
        std::lock_guard<std::mutex> g(m);
        latestShown = -1;
        counting = true;
    }
    expectSliderAtPictures(length / 2, 1.0);
    EXPECT_NEAR(sliderSeconds(), length / 2 + 1.0, 2.0);

    window->RunCommand(Dlg::IDC_STOP);
    window->Player().VideoRenderer()->SetPictureObserver(nullptr);
    EXPECT_EQ(Seek()->GetStartAndPos().second, 0);
}

// -- previous and next

TEST_F(Preview, NextAndPreviousMoveTheSelectionAndPlay) {
    Load("ntsc");
    TitleList& list = window->Titles();
    list.Select(ItemNamed("Title_01"));
    window->RunCommand(Dlg::IDC_NEXT);
    EXPECT_EQ(list.Selected(), ItemNamed("Title_02"));
    EXPECT_TRUE(window->Player().IsRunning());
    // The source's length of the title (its cells' times), near the authored one.
    EXPECT_NEAR(double(window->Player().TitleLengthMs()),
                double(manifest.Int(DiscManifest::Title("ntsc", 1, "duration_ms"))), 100);
    EXPECT_TRUE(WaitPictures(3));

    // Title_02 is the last title of 3 s or more: Next does nothing.
    window->RunCommand(Dlg::IDC_NEXT);
    EXPECT_EQ(list.Selected(), ItemNamed("Title_02"));

    window->RunCommand(Dlg::IDC_BACK);
    EXPECT_EQ(list.Selected(), ItemNamed("Title_01"));
    EXPECT_TRUE(window->Player().IsRunning());
    EXPECT_NEAR(double(window->Player().TitleLengthMs()),
                double(manifest.Int(DiscManifest::Title("ntsc", 0, "duration_ms"))), 100);
    EXPECT_TRUE(WaitPictures(3));
    window->RunCommand(Dlg::IDC_BACK);
    EXPECT_EQ(list.Selected(), ItemNamed("Title_01"));
    window->RunCommand(Dlg::IDC_STOP);
}

// Play with the root selected plays the first title.
TEST_F(Preview, PlayWithTheRootSelectedPlaysTheFirstTitle) {
    Load("ntsc");
    window->Titles().Select(window->Titles().Root());
    window->RunCommand(Dlg::IDC_PLAY);
    EXPECT_TRUE(window->Player().IsRunning());
    EXPECT_NEAR(double(window->Player().TitleLengthMs()),
                double(manifest.Int(DiscManifest::Title("ntsc", 0, "duration_ms"))), 100);
    EXPECT_TRUE(WaitPictures(2));
    window->RunCommand(Dlg::IDC_STOP);
}

// -- the audio choice

// What the audio renderer receives switches to the second track's tone at the
// place played when the choice is made: its first sample lies within a second
// of title time of that place, and nothing of the first track's tone comes
// after the choice (the demultiplexer's queued packets of the old track are
// dropped). Sample times, not the wall clock, carry the checks, so a loaded
// machine only makes the waits longer.
TEST_F(Preview, ChoosingTheSecondAudioTrackSwitchesTheSoundPlayed) {
    Load("ntsc");
    constexpr int kSoundWaitMs = 60000;
    struct Heard {
        REFERENCE_TIME start; // from the segment's start (the last seek's target)
        double tone;
    };
    std::mutex m;
    std::vector<Heard> heard; // guarded by m, as is recording
    bool recording = true;
    // Watches the renderer the graph has now. A new join makes a new one, which
    // may take the old one's address, so the observer is set on every call.
    auto watch = [&] {
        CAudioRenderer* now = window->Player().AudioRenderer();
        if (!now) return false;
        now->SetSampleObserver(
            [&](const std::int16_t* pcm, int frames, int channels, int rate, REFERENCE_TIME start) {
                const double tone = ToneOf(pcm, frames, channels, rate);
                std::lock_guard<std::mutex> g(m);
                if (recording) heard.push_back({start, tone});
            });
        return true;
    };
    auto unwatch = [&] {
        if (CAudioRenderer* now = window->Player().AudioRenderer()) now->SetSampleObserver(nullptr);
    };
    auto isTone = [](double tone, double hz) { return std::abs(tone - hz) < hz * 0.05; };
    auto heardTone = [&](double hz) {
        std::lock_guard<std::mutex> g(m);
        return std::any_of(heard.begin(), heard.end(), [&](const Heard& h) { return isTone(h.tone, hz); });
    };
    const double first = double(manifest.Int(DiscManifest::Audio("ntsc", 0, 0, "tone_hz")));
    const double second = double(manifest.Int(DiscManifest::Audio("ntsc", 0, 1, "tone_hz")));
    ASSERT_FALSE(isTone(first, second));
    window->RunCommand(Dlg::IDC_PLAY);
    ASSERT_TRUE(watch()) << "no audio renderer in the preview";
    ASSERT_TRUE(QTest::qWaitFor([&] { return heardTone(first); }, kSoundWaitMs)) << "the first track is not heard";

    {
        std::lock_guard<std::mutex> g(m);
        recording = false;
    }
    Choose(Dlg::IDC_AUDIO, 1); // joins the title again before it returns
    {
        std::lock_guard<std::mutex> g(m);
        heard.clear();
        recording = true;
    }
    ASSERT_TRUE(watch());
    EXPECT_TRUE(window->Player().IsRunning());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            watch();
            return heardTone(second);
        },
        kSoundWaitMs))
        << "the second track is not heard" << [&] {
               std::lock_guard<std::mutex> g(m);
               std::string t = " heard " + std::to_string(heard.size()) + ":";
               for (size_t i = 0; i < heard.size() && i < 20; ++i)
                   t += " " + std::to_string(heard[i].start / 10000) + "ms/" + std::to_string(int(heard[i].tone));
               double pos = -1;
               window->Player().GetCurrentPosition(pos);
               return t + " pos " + std::to_string(pos) + " presented " + std::to_string(Presented());
           }();
    unwatch();
    window->RunCommand(Dlg::IDC_STOP);

    std::lock_guard<std::mutex> g(m);
    const auto firstOfSecond =
        std::find_if(heard.begin(), heard.end(), [&](const Heard& h) { return isTone(h.tone, second); });
    ASSERT_NE(firstOfSecond, heard.end());
    EXPECT_LE(firstOfSecond->start, 10'000'000) << "the new track starts later than the place played";
    for (const Heard& h : heard)
        EXPECT_FALSE(isTone(h.tone, first)) << "the first track still heard at " << h.start;
}

// Subpictures are shown only with a subtitle picked: the title starts with
// "No subtitles", a pick joins them, "No subtitles" again drops them; the
// paused title stays paused each time.
TEST_F(Preview, SubtitlesShowOnlyWhenPicked) {
    Load("ntsc");
    ASSERT_GT(manifest.Int("ntsc.title.0.subtitle_count"), 0);
    window->RunCommand(Dlg::IDC_PLAY);
    ASSERT_TRUE(WaitPictures(5));
    window->RunCommand(Dlg::IDC_PAUSE);
    ASSERT_TRUE(window->Player().IsPaused());
    EXPECT_FALSE(window->Player().SubpicturesJoined());
    for (const auto& [row, joined] : {std::pair{1, true}, std::pair{0, false}, std::pair{1, true}}) {
        SCOPED_TRACE(row);
        Choose(Dlg::IDC_SUBTITLE, row);
        EXPECT_EQ(window->Player().SubpicturesJoined(), joined);
        EXPECT_TRUE(window->Player().IsPaused());
    }
    window->RunCommand(Dlg::IDC_STOP);
}

// -- snapshots

TEST_F(Preview, SnapshotNamesUseTwoDigitFields) {
    window->State().settings.strSnapFolder = u"/tmp/snaps";
    window->State().settings.strImageType = u"PNG";
    std::tm when{};
    when.tm_year = 2010 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 1;
    when.tm_isdst = -1;
    EXPECT_EQ(window->SnapshotPath(std::mktime(&when)), "/tmp/snaps/2010-03-07 09-05-01.PNG");
    window->State().settings.strSnapFolder = u"/tmp/snaps/";
    EXPECT_EQ(window->SnapshotPath(std::mktime(&when)), "/tmp/snaps/2010-03-07 09-05-01.PNG");
}

TEST_F(Preview, ASnapshotIsWrittenInEachImageTypeAtThePicturesSize) {
    Load("ntsc");
    window->RunCommand(Dlg::IDC_PLAY);
    ASSERT_TRUE(WaitPictures(3));
    window->RunCommand(Dlg::IDC_PAUSE);
    TempFolder folder;
    window->State().settings.strSnapFolder = folder.path().u16string();
    const int width = int(manifest.Int("ntsc.width")), height = int(manifest.Int("ntsc.height"));
    for (const char* type : {"BMP", "JPEG", "PNG", "GIF"}) {
        SCOPED_TRACE(type);
        for (const auto& e : fs::directory_iterator(folder.path())) fs::remove(e.path());
        window->State().settings.strImageType = QString::fromLatin1(type).toStdU16String();
        window->RunCommand(Dlg::IDC_SNAP);
        std::vector<fs::path> written;
        for (const auto& e : fs::directory_iterator(folder.path())) written.push_back(e.path());
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].extension().string(), std::string(".") + type);
        EXPECT_TRUE(std::regex_match(written[0].filename().string(),
                                     std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.[A-Z]+)")));
        QImageReader reader(QString::fromStdString(written[0].string()));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), width);
        EXPECT_EQ(image.height(), height);
    }
    window->RunCommand(Dlg::IDC_STOP);
}

TEST_F(Preview, OpenSnapshotFolderOpensTheConfiguredFolder) {
    window->State().settings.strSnapFolder = u"/tmp/some snaps";
    window->RunCommand(Dlg::IDC_OPENSNAP);
    ASSERT_EQ(env.opened.size(), 1u);
    EXPECT_EQ(env.opened[0], "/tmp/some snaps");
}

// -- properties

TEST_F(Preview, PropertiesShowEachTitlesOwnFigures) {
    struct Case {
        std::string disc;
        int title;
        const char* item;
        const char* frameRate;
    } const cases[] = {{"ntsc", 0, "Title_01", "29.970 fps"},
                       {"ntsc", 1, "Title_02", "29.970 fps"},
                       {"pal", 0, "Title_01", "25.000 fps"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc + " " + c.item);
        Load(c.disc);
        window->Titles().Select(ItemNamed(c.item));
        window->RunCommand(Dlg::IDC_PLAY);
        ASSERT_TRUE(WaitPictures(1));
        window->RunCommand(Dlg::IDC_STOP);
        dialogs.properties.clear();
        window->RunCommand(Dlg::ID_PROPERTIES);
        ASSERT_EQ(dialogs.properties.size(), 1u);
        const PreviewStreamInfo& info = dialogs.properties[0];
        const std::string t = DiscManifest::Title(c.disc, c.title, "");
        EXPECT_EQ(info.videoCount, 1);
        EXPECT_EQ(info.audioCount, manifest.Int(t + "audio_count"));
        // Besides the disc's subtitles the list holds a "No subtitles" entry
        // (stream id 0) when the title has none.
        int subtitles = 0;
        for (int i = 0; i < info.subtitleCount; ++i) subtitles += info.subtitle[i].streamId > 0;
        EXPECT_EQ(subtitles, manifest.Int(t + "subtitle_count"));
        ASSERT_GT(info.audioCount, 0);

        CProperties dialog(&info, window.get());
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", int(manifest.Int(c.disc + ".width")),
                      int(manifest.Int(c.disc + ".height")));
        EXPECT_EQ(dialog.Value(CProperties::IDC_RESOLUTION).toStdString(), size);
        EXPECT_EQ(dialog.Value(CProperties::IDC_FRAME_RATE).toStdString(), c.frameRate);
        EXPECT_TRUE(std::regex_match(dialog.Value(CProperties::IDC_VIDEO_BITRATE).toStdString(),
                                     std::regex(R"(\d+\.\d\d kbps)")));
        const std::string a = DiscManifest::Audio(c.disc, c.title, 0, "");
        EXPECT_EQ(dialog.Value(CProperties::IDC_SAMPLE_RATE).toStdString(),
                  manifest.Str(a + "rate") + " Hz");
        const int channels = int(manifest.Int(a + "channels"));
        EXPECT_EQ(dialog.Value(CProperties::IDC_CHANNELS).toStdString(),
                  channels == 6 ? "5.1" : channels == 2 ? "Channels Stereo" : "Channel Mono");
        EXPECT_TRUE(std::regex_match(dialog.Value(CProperties::IDC_AUDIO_BITRATE).toStdString(),
                                     std::regex(R"(\d+\.\d\d\d kbps)")));
        EXPECT_TRUE(dialog.Value(CProperties::IDC_ASPECT).isEmpty());
        EXPECT_FALSE(dialog.Control(CProperties::IDC_ASPECT)->isVisibleTo(&dialog));
    }
}

TEST_F(Preview, PropertiesWithoutADiscOpenNothing) {
    window->RunCommand(Dlg::ID_PROPERTIES);
    EXPECT_TRUE(dialogs.properties.empty());
}

// A title without video or audio leaves those values empty.
TEST(PropertiesDialog, EmptyStreamInfoLeavesTheValuesEmpty) {
    TestApp();
    PreviewStreamInfo info;
    CProperties dialog(&info);
    for (int id : {CProperties::IDC_RESOLUTION, CProperties::IDC_VIDEO_BITRATE, CProperties::IDC_FRAME_RATE,
                   CProperties::IDC_AUDIO_BITRATE, CProperties::IDC_SAMPLE_RATE, CProperties::IDC_CHANNELS})
        EXPECT_TRUE(dialog.Value(id).isEmpty()) << id;
}

// The examples of the dialog's description, through the dialog itself; the
// 96 kHz stream keeps its rate.
TEST(PropertiesDialog, ShowsTheFiguresInTheirFormats) {
    TestApp();
    PreviewStreamInfo info;
    info.videoCount = 1;
    info.video[0] = {0, 720, 480, 9'800'000, 333'667};
    info.audioCount = 1;
    info.audio[0] = {1, 0x80, 96'000, 6, 448'000, 0xBD80};
    CProperties dialog(&info);
    EXPECT_EQ(dialog.Value(CProperties::IDC_RESOLUTION), "720x480");
    EXPECT_EQ(dialog.Value(CProperties::IDC_VIDEO_BITRATE), "9800.00 kbps");
    EXPECT_EQ(dialog.Value(CProperties::IDC_FRAME_RATE), "29.970 fps");
    EXPECT_EQ(dialog.Value(CProperties::IDC_AUDIO_BITRATE), "448.000 kbps");
    EXPECT_EQ(dialog.Value(CProperties::IDC_SAMPLE_RATE), "96000 Hz");
    EXPECT_EQ(dialog.Value(CProperties::IDC_CHANNELS), "5.1");
}

} // namespace

// One QApplication for all tests, alive while they run and gone before exit.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
