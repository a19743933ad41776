// The conversion dialog driven from the main window's Start, headless, on the
// authored NTSC disc: real batches through the real pipeline into a
// temporary folder. A driver on a timer plays the user: it watches the
// conversion dialog while it runs (bars, texts, Pause, Cancel, the end-of-
// batch boxes) and answers the finished message. The shutdown and the
// desktop's opener are recorders; the settings live in a folder of the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "WindowTestRig.h"
#include "app/CMsgDlg.h"
#include "app/CMyConverDlg.h"
#include "app/TitleList.h"
#include "app/WindowDialogs.h"
#include "controls/CMyButton.h"
#include "controls/CMyCheckBox.h"
#include "controls/CMyProgressCtrl.h"
#include "controls/CColumnTreeCtrl.h"
#include "convert/CConverDlg.h"
#include "fixtures/DiscManifest.h"
#include "sink/MediaProbe.h"

namespace fs = std::filesystem;
using Dlg = CMyConverDlg;
using Conv = CConverDlg;

namespace {

constexpr int kMpeg4Row = 3; // "MP4 (MPEG-4 Part 2 + AAC), 640*480": quick to encode

// What the driver saw of one run.
struct Watched {
    bool dialogSeen = false, ended = false, messageSeen = false;
    int finalFileBar = -1, finalBatchBar = -1;
    QString titleSeen;        // the main window's title while converting
    QStringList problems;     // lines of the finished message
    qint64 wallMs = 0;        // from the dialog's first sight to its end
    QString finalElapsed;
    bool timedOut = false;
};

int Seconds(const QString& clock) {
    const QStringList p = clock.split(':');
    if (p.size() != 3) return -1;
    return p[0].toInt() * 3600 + p[1].toInt() * 60 + p[2].toInt();
}

class ConversionDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs";
        Dlg::Services services;
        services.chooser = &chooser;
        services.dialogs = &dialogs;
        services.formatXml = SourceDir() / "Format.xml";
        services.setXml = SourceDir() / "Set.xml";
        window = std::make_unique<Dlg>(services);
        dialogs.SetOwner(window.get());
        window->show();
        ASSERT_TRUE(window->LoadDisc(manifest.Dir() + "/" + manifest.Str("ntsc.folder")));
        auto* profile = static_cast<QComboBox*>(window->Control(Dlg::IDC_PROFILE));
        profile->setCurrentIndex(kMpeg4Row);
        static_cast<QLineEdit*>(window->Control(Dlg::IDC_OUTPUT))->setText(Out());
        window->State().settings.strAction = u"No Action";
    }
    void TearDown() override {
        window.reset();
    }

    QString Out() const { return QString::fromStdString(out.path().string()); }
    fs::path File(const char* name) const { return out.path() / name; }
    std::vector<TitleList::Item> Items() const {
        return window->Titles().Children(window->Titles().Root());
    }
    // Trims item `i` to its first `ms` milliseconds.
    void Trim(int i, double ms) { window->Titles().TaskOf(Items()[i])->trimLengthMs = ms; }
    void Check(int i, bool checked) {
        window->Titles().Control().SetItemCheck(Items()[i], checked ? CColumnTreeCtrl::Checked
                                                                      : CColumnTreeCtrl::Unchecked);
    }

    // Presses Start and plays the user until the conversion dialog has gone;
    // `during` is called on every look at the running dialog.
    Watched StartAndWatch(std::function<void(Conv&, QElapsedTimer&)> during = {}, int limitMs = 240000) {
        Watched run;
        QElapsedTimer clock;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* msg = qobject_cast<CMsgDlg*>(modal)) {
                run.messageSeen = true;
                run.problems = msg->Problems();
                msg->OkButton()->click();
                return;
            }
            auto* conv = qobject_cast<Conv*>(modal);
            if (!conv) return;
            if (!run.dialogSeen) {
                run.dialogSeen = true;
                clock.start();
                QObject::connect(conv, &Conv::BatchEnded, [&run, conv, &clock] {
                    run.ended = true;
                    run.wallMs = clock.elapsed();
                    run.finalFileBar = static_cast<CMyProgressCtrl*>(conv->Control(Conv::IDC_FILEBAR))->GetPos();
                    run.finalBatchBar = static_cast<CMyProgressCtrl*>(conv->Control(Conv::IDC_BATCHBAR))->GetPos();
                    run.finalElapsed = static_cast<QLabel*>(conv->Control(Conv::IDC_ELAPSED))->text();
                });
            }
            if (window->windowTitle().contains('%')) run.titleSeen = window->windowTitle();
            if (clock.elapsed() > limitMs && !run.timedOut) {
                run.timedOut = true;
                static_cast<CMyButton*>(conv->Control(Conv::IDC_CANCEL))->click();
            }
            if (during && !run.ended) during(*conv, clock);
        });
        driver.start();
        window->RunCommand(Dlg::IDC_START);
        driver.stop();
        EXPECT_FALSE(run.timedOut);
        return run;
    }

    WindowTestEnvironment env;
    ScopedEnv data{"DVDCONV_DATA_DIR", SourceDir().string()}; // the skin, wherever the test runs
    DiscManifest manifest;
    ScriptedChooser chooser;
    WindowDialogs dialogs{nullptr, &chooser};
    TempFolder out;
    std::unique_ptr<Dlg> window;
};

template <typename T> T* ControlOf(Conv& conv, int id) { return static_cast<T*>(conv.Control(id)); }

} // namespace

// A single item: its file appears under its output name, both bars reach
// the end, the taskbar title shows the progress and the finished message is
// the plain one.
TEST_F(ConversionDialog, OneItemWritesItsFileAndBothBarsReachTheEnd) {
    Trim(0, 3000);
    Check(1, false);
    const Watched run = StartAndWatch();
    ASSERT_TRUE(run.dialogSeen);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.finalFileBar, 1000);
    EXPECT_EQ(run.finalBatchBar, 1000);
    EXPECT_TRUE(run.messageSeen);
    EXPECT_TRUE(run.problems.isEmpty()) << run.problems.join('\n').toStdString();
    EXPECT_TRUE(fs::exists(File("Title_01.mp4")));
    EXPECT_FALSE(fs::exists(File("Title_02.mp4")));
    const probe::Result r = probe::File(File("Title_01.mp4").string());
    EXPECT_TRUE(r.ok);
    EXPECT_NEAR(r.duration, 3.0, 0.3);
    EXPECT_TRUE(run.titleSeen.endsWith("% - " + window->windowTitle())) << run.titleSeen.toStdString();
    EXPECT_FALSE(window->windowTitle().contains('%'));
    EXPECT_EQ(env.shutdowns, 0);
    EXPECT_TRUE(env.opened.empty());
    EXPECT_TRUE(env.messages.empty());
}

TEST_F(ConversionDialog, MergeModeWritesOneFileNamedAfterTheFirstItem) {
    Trim(0, 2000);
    Trim(1, 2000);
    static_cast<CMyCheckBox*>(window->Control(Dlg::IDC_MERGE))->setChecked(true);
    const Watched run = StartAndWatch();
    EXPECT_EQ(run.finalBatchBar, 1000);
    EXPECT_TRUE(run.problems.isEmpty()) << run.problems.join('\n').toStdString();
    EXPECT_TRUE(fs::exists(File("Title_01.mp4")));
    EXPECT_FALSE(fs::exists(File("Title_02.mp4")));
    EXPECT_NEAR(probe::File(File("Title_01.mp4").string()).duration, 4.0, 0.4);
}

// The short item is skipped and said so; its length counts as done, so the
// batch bar still ends at 1000.
TEST_F(ConversionDialog, AnItemShorterThanOneSecondIsSkippedAndTheBatchBarStillEnds) {
    Trim(0, 2000);
    Trim(1, 500);
    const Watched run = StartAndWatch();
    EXPECT_EQ(run.finalBatchBar, 1000);
    EXPECT_TRUE(fs::exists(File("Title_01.mp4")));
    EXPECT_FALSE(fs::exists(File("Title_02.mp4")));
    ASSERT_EQ(run.problems.size(), 1);
    EXPECT_TRUE(run.problems[0].startsWith("Title_02.mp4: skipped")) << run.problems[0].toStdString();
    EXPECT_TRUE(run.problems[0].contains("shorter than one second"));
}

// Paused for 3 s: the elapsed time of the item leaves the pause out.
TEST_F(ConversionDialog, ElapsedTimeLeavesThePauseOut) {
    Trim(0, 12000);
    Check(1, false);
    constexpr qint64 kPauseMs = 3000;
    qint64 pausedAt = -1, pausedFor = 0;
    QString elapsedAtPause;
    int barAtPause = -1;
    bool pauseHeld = true, conversionHeld = true;
    const Watched run = StartAndWatch([&](Conv& conv, QElapsedTimer& clock) {
        auto* bar = ControlOf<CMyProgressCtrl>(conv, Conv::IDC_FILEBAR);
        auto* elapsed = ControlOf<QLabel>(conv, Conv::IDC_ELAPSED);
        if (pausedAt < 0 && bar->GetPos() > 100) {
            ControlOf<CMyButton>(conv, Conv::IDC_PAUSE)->click();
            pausedAt = clock.elapsed();
            EXPECT_TRUE(conv.Control(Conv::IDC_CONTINUE)->isVisible());
            EXPECT_FALSE(conv.Control(Conv::IDC_PAUSE)->isVisible());
        } else if (pausedAt >= 0 && pausedFor == 0) {
            const qint64 since = clock.elapsed() - pausedAt;
            // After the pause has reached the batch (one poll), the time stands.
            if (since > 600 && elapsedAtPause.isEmpty()) elapsedAtPause = elapsed->text();
            if (since > 600 && elapsed->text() != elapsedAtPause) pauseHeld = false;
            // The pipeline itself stands still, not only the clock.
            if (since > 600 && barAtPause < 0) barAtPause = bar->GetPos();
            if (since > 600 && bar->GetPos() != barAtPause) conversionHeld = false;
            if (since >= kPauseMs) {
                ControlOf<CMyButton>(conv, Conv::IDC_CONTINUE)->click();
                pausedFor = since;
            }
        }
    });
    ASSERT_TRUE(run.ended);
    ASSERT_GT(pausedFor, 0) << "the conversion ended before the pause";
    EXPECT_TRUE(pauseHeld) << "elapsed time moved during the pause";
    EXPECT_TRUE(conversionHeld) << "the conversion went on during the pause";
    const int elapsed = Seconds(run.finalElapsed);
    ASSERT_GE(elapsed, 0) << run.finalElapsed.toStdString();
    // Whole seconds shown; the pause reaches the batch within one poll.
    EXPECT_LE(elapsed * 1000, run.wallMs - pausedFor + 1000)
        << "elapsed " << elapsed << " s, wall " << run.wallMs << " ms, paused " << pausedFor << " ms";
    EXPECT_TRUE(fs::exists(File("Title_01.mp4")));
}

// Cancel in the middle: the dialog closes without the finished message and
// the file written so far is complete (ffprobe reads it to its last frame).
TEST_F(ConversionDialog, CancelLeavesAPlayableFile) {
    Check(1, false);
    // Cancelled while converting, and while paused (the held pipeline lets go).
    for (const bool pauseFirst : {false, true}) {
        SCOPED_TRACE(pauseFirst ? "paused" : "running");
        fs::remove(File("Title_01.mp4"));
        bool cancelled = false;
        qint64 pausedAt = -1;
        const Watched run = StartAndWatch([&](Conv& conv, QElapsedTimer& clock) {
            if (cancelled || ControlOf<CMyProgressCtrl>(conv, Conv::IDC_FILEBAR)->GetPos() < 50) return;
            if (pauseFirst && pausedAt < 0) {
                ControlOf<CMyButton>(conv, Conv::IDC_PAUSE)->click();
                pausedAt = clock.elapsed();
                return;
            }
            if (pauseFirst && clock.elapsed() - pausedAt < 500) return;
            cancelled = true;
            ControlOf<CMyButton>(conv, Conv::IDC_CANCEL)->click();
        });
        ASSERT_TRUE(cancelled);
        EXPECT_TRUE(run.ended);
        EXPECT_FALSE(run.messageSeen);
        ASSERT_TRUE(fs::exists(File("Title_01.mp4")));
        // Decoded to its end without a complaint (a file without its trailer
        // has no index and does not open).
        const std::string errors =
            probe::Run("ffmpeg -nostdin -v error -i '" + File("Title_01.mp4").string() + "' -f null - 2>&1");
        EXPECT_TRUE(errors.empty()) << errors;
        const probe::Result r = probe::File(File("Title_01.mp4").string());
        ASSERT_TRUE(r.ok);
        ASSERT_FALSE(r.streams.empty());
        long frames = 0;
        for (const auto& s : r.streams)
            if (s.type == "video") frames = s.frames;
        EXPECT_GT(frames, 0);
        EXPECT_GT(r.duration, 0.5);
        EXPECT_LT(r.duration, 59.0);
    }
}

// The "Shut Down" action shuts down with the box cleared; the open-folder
// box then has no say.
TEST_F(ConversionDialog, TheShutDownActionCallsTheShutdown) {
    Trim(0, 2000);
    Check(1, false);
    window->State().settings.strAction = u"Shut Down";
    const Watched run = StartAndWatch([](Conv& conv, QElapsedTimer&) {
        EXPECT_FALSE(ControlOf<CMyCheckBox>(conv, Conv::IDC_SHUTDOWN)->isChecked());
        ControlOf<CMyCheckBox>(conv, Conv::IDC_OPENFOLDER)->setChecked(true);
    });
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(env.shutdowns, 1);
    EXPECT_TRUE(env.opened.empty());
}

TEST_F(ConversionDialog, TheEndOfBatchBoxes) {
    struct Case {
        int box;
        int shutdowns;
        bool opensFolder;
    };
    const Case cases[] = {{Conv::IDC_SHUTDOWN, 1, false}, {Conv::IDC_OPENFOLDER, 0, true}};
    Trim(0, 2000);
    Check(1, false);
    env.answer = true; // the second run replaces the first one's file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        env.shutdowns = 0;
        env.opened.clear();
        const Watched run = StartAndWatch([&](Conv& conv, QElapsedTimer&) {
            ControlOf<CMyCheckBox>(conv, c.box)->setChecked(true);
        });
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(env.shutdowns, c.shutdowns);
        EXPECT_EQ(env.opened, c.opensFolder ? std::vector<std::string>{Out().toStdString()}
                                            : std::vector<std::string>{});
    }
}

// An output that stops taking data (a link to /dev/full; permissions would
// not stop root) fails its item; the next item still converts and the
// finished message lists the failure with its file and reason.
TEST_F(ConversionDialog, AFailedItemIsListedAndTheRestOfTheBatchGoesOn) {
    Trim(0, 2000);
    Trim(1, 2000);
    fs::create_symlink("/dev/full", File("Title_01.mp4"));
    const Watched run = StartAndWatch();
    ASSERT_EQ(env.questions.size(), 1u) << "the link is an existing file";
    EXPECT_TRUE(run.ended);
    EXPECT_TRUE(run.messageSeen);
    ASSERT_EQ(run.problems.size(), 1) << run.problems.join('\n').toStdString();
    EXPECT_TRUE(run.problems[0].startsWith("Title_01.mp4: failed (" + QString::fromStdString(File("Title_01.mp4").string()) + ")"))
        << run.problems[0].toStdString();
    EXPECT_TRUE(fs::exists(File("Title_02.mp4")));
    EXPECT_TRUE(probe::File(File("Title_02.mp4").string()).ok);
}

// Existing files: one question listing them; "No" starts nothing and writes
// nothing.
TEST_F(ConversionDialog, NoToTheReplaceQuestionWritesNothing) {
    Trim(0, 2000);
    Trim(1, 2000);
    out.Write("Title_01.mp4", "old");
    env.answer = false;
    const Watched run = StartAndWatch();
    EXPECT_FALSE(run.dialogSeen);
    ASSERT_EQ(env.questions.size(), 1u);
    EXPECT_NE(env.questions[0].find(File("Title_01.mp4").string()), std::string::npos) << env.questions[0];
    EXPECT_EQ(env.questions[0].find("Title_02.mp4"), std::string::npos) << env.questions[0];
    EXPECT_FALSE(fs::exists(File("Title_02.mp4")));
    std::ifstream in(File("Title_01.mp4"));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old");
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
