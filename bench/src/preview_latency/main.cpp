// Responsiveness of the main window's preview on a real disc, offscreen:
//   play    time from Play (from stopped, title selection included) to the
//           first picture painted in the video area
//   seek    time from a seek (slider release, while playing) to the first
//           picture painted from the new place
//   pace    over PACE_SECONDS of play, the pictures not shown (against the
//           title's frame rate) and those shown more than one frame duration
//           after their time
// Usage: preview_latency_bench DISC_FOLDER [RUNS] [PACE_SECONDS]
// Prints one "play ...", "seek ..." and "pace ..." line of figures.
//
// The user-interface thread sleeps in the event loop while it waits (a new
// picture posts the video area's repaint, which wakes it): a busy wait would
// take a core from the decoder on a small machine and measure itself.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "app/CMyConverDlg.h"
#include "app/PreviewPlayer.h"
#include "app/PreviewVideoArea.h"
#include "controls/CMySliderCtrl.h"
#include "platform/media/CVideoRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Shown = std::pair<Clock::time_point, REFERENCE_TIME>; // wall time, picture start

// What the renderer's streaming thread reports: a count of the pictures
// presented while counting is on, and their times while recording is on.
struct Watch {
    std::atomic<long> presented{0};
    std::atomic<bool> counting{false};
    std::mutex m; // guards shown and recording
    std::vector<Shown> shown;
    bool recording = false;

    void Observe(REFERENCE_TIME start) {
        if (counting) ++presented;
        std::lock_guard<std::mutex> g(m);
        if (recording) shown.emplace_back(Clock::now(), start);
    }
};

// Runs the event loop, sleeping between events, until `done` or `ms` pass;
// false on timeout.
template <typename F>
bool WaitFor(F done, int ms) {
    bool expired = false;
    QTimer deadline; // wakes the loop when nothing else does
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, [&] { expired = true; });
    deadline.start(ms);
    while (!done()) {
        if (expired) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Idle(int ms) {
    WaitFor([] { return false; }, ms);
}

// Milliseconds from `start` until a counted picture has been painted in the
// video area (a paint handled after the picture was presented); -1 on timeout.
double UntilPainted(CMyConverDlg& w, Watch& watch, Clock::time_point start) {
    long paintsAtPicture = -1;
    const bool ok = WaitFor(
        [&] {
            if (paintsAtPicture < 0 && watch.presented.load() > 0)
                paintsAtPicture = w.VideoArea()->Paints();
            return paintsAtPicture >= 0 && w.VideoArea()->Paints() > paintsAtPicture;
        },
        10000);
    if (!ok) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Report(const char* what, std::vector<double> v) {
    const long failed = long(std::count(v.begin(), v.end(), -1.0));
    v.erase(std::remove(v.begin(), v.end(), -1.0), v.end());
    std::sort(v.begin(), v.end());
    const double median = v.empty() ? -1 : v[v.size() / 2];
    // A run that never showed a picture makes the worst figure a failure.
    const double worst = v.empty() || failed ? -1 : v.back();
    std::printf("%s runs %zu timeouts %ld median_ms %.1f worst_ms %.1f all_ms", what, v.size() + size_t(failed),
                failed, median, worst);
    for (double x : v) std::printf(" %.0f", x);
    std::printf("\n");
}

// Play from stopped, as the button does: the title is selected and joined again.
std::vector<double> MeasurePlay(CMyConverDlg& window, Watch& watch, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        window.RunCommand(CMyConverDlg::IDC_STOP);
        Idle(50);
        watch.counting = false;
        watch.presented = 0;
        watch.counting = true; // the graph is stopped: whatever comes now is new
        const auto start = Clock::now();
        window.RunCommand(CMyConverDlg::IDC_PLAY);
        times.push_back(UntilPainted(window, watch, start));
    }
    watch.counting = false;
    return times;
}

// Seeks while playing, to places spread over the title. The seek flushes the
// pipeline before the release handler returns, so only pictures presented
// after it count.
std::vector<double> MeasureSeek(CMyConverDlg& window, Watch& watch, int runs) {
    auto* seek = static_cast<CMySliderCtrl*>(window.Control(CMyConverDlg::IDC_SEEK));
    std::vector<double> times;
    window.RunCommand(CMyConverDlg::IDC_STOP);
    window.RunCommand(CMyConverDlg::IDC_PLAY);
    for (int i = 0; i < runs; ++i) {
        Idle(300);
        seek->SetThumb(50 + (i * 397) % 900);
        watch.counting = false;
        const auto start = Clock::now();
        emit seek->ThumbReleased(CMyConverDlg::IDC_SEEK, seek);
        watch.presented = 0;
        watch.counting = true;
        times.push_back(UntilPainted(window, watch, start));
    }
    watch.counting = false;
    window.RunCommand(CMyConverDlg::IDC_STOP);
    return times;
}

// PACE_SECONDS of play from the title's start. A picture is late when it is
// shown more than one frame duration later than the best-placed picture
// (wall time minus picture time); dropped ones are those the title's frame
// rate says were due over the span shown and never came.
void MeasurePace(CMyConverDlg& window, Watch& watch, int seconds) {
    PreviewPlayer& player = window.Player();
    PreviewStreamInfo info;
    LONGLONG frame = 333'667;
    if (player.GetStreamInfo(info) && info.videoCount > 0 && info.video[0].frameDuration > 0)
        frame = info.video[0].frameDuration;
    {
        std::lock_guard<std::mutex> g(watch.m);
        watch.shown.clear();
        watch.recording = true;
    }
    window.RunCommand(CMyConverDlg::IDC_STOP);
    window.RunCommand(CMyConverDlg::IDC_PLAY);
    Idle(seconds * 1000);
    std::vector<Shown> shown;
    {
        std::lock_guard<std::mutex> g(watch.m);
        watch.recording = false;
        shown.swap(watch.shown);
    }
    window.RunCommand(CMyConverDlg::IDC_STOP);

    long long late = 0;
    double worstLateMs = 0;
    if (!shown.empty()) {
        std::vector<double> offset;
        for (const auto& [wall, start] : shown)
            offset.push_back(std::chrono::duration<double, std::milli>(wall - shown.front().first).count() -
                             double(start - shown.front().second) / 1e4);
        const double best = *std::min_element(offset.begin(), offset.end());
        for (double o : offset) {
            worstLateMs = std::max(worstLateMs, o - best);
            if ((o - best) * 1e4 > double(frame)) ++late;
        }
    }
    const REFERENCE_TIME span = shown.size() > 1 ? shown.back().second - shown.front().second + frame : 0;
    const long long expected = span / frame;
    const long long dropped = std::max<long long>(0, expected - (long long)shown.size());
    const double percent = expected > 0 ? 100.0 * double(dropped + late) / double(expected) : 100.0;
    std::printf("pace seconds %d frame_ms %.3f expected %lld shown %zu dropped %lld late %lld "
                "worst_late_ms %.1f bad_percent %.2f\n",
                seconds, double(frame) / 1e4, expected, shown.size(), dropped, late, worstLateMs, percent);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DISC_FOLDER [RUNS] [PACE_SECONDS]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int paceSeconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 30;

    CMyConverDlg window;
    window.show();
    if (!window.LoadDisc(argv[1])) return 1;
    PreviewPlayer& player = window.Player();
    if (!player.VideoRenderer()) return 1;
    Watch watch;
    player.VideoRenderer()->SetPictureObserver(
        [&](const BYTE*, int, int, REFERENCE_TIME start, REFERENCE_TIME) { watch.Observe(start); });

    Report("play", MeasurePlay(window, watch, runs));
    std::fflush(stdout);
    Report("seek", MeasureSeek(window, watch, runs));
    std::fflush(stdout);
    MeasurePace(window, watch, paceSeconds);
    player.VideoRenderer()->SetPictureObserver(nullptr);
    return 0;
}
