// Responsiveness of the main window's preview on a real disc, offscreen:
//   play    time from Play to the first picture painted in the video area
//   seek    time from a seek (slider release) to the first picture painted
//           from the new place
//   pace    over PACE_SECONDS of play, the pictures not shown (against the
//           title's frame rate) and those shown more than one frame duration
//           after their time
// Usage: preview_latency_bench DISC_FOLDER [RUNS] [PACE_SECONDS]
// Prints one "play ...", "seek ..." and "pace ..." line of figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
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

struct Watch {
    std::atomic<long> presented{0};
    std::mutex m;
    std::vector<std::pair<Clock::time_point, REFERENCE_TIME>> shown; // wall, start
    bool recordShown = false;
};

// Spins the event loop until `done` or `ms` pass; false on timeout.
template <typename F>
bool Spin(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Milliseconds from `start` until a picture presented after `start` has been
// painted in the video area; -1 on timeout.
double UntilPainted(CMyConverDlg& w, Watch& watch, long presentedBefore, Clock::time_point start) {
    long paintsAtPicture = -1;
    const bool ok = Spin(
        [&] {
            if (paintsAtPicture < 0 && watch.presented.load() > presentedBefore)
                paintsAtPicture = w.VideoArea()->Paints();
            return paintsAtPicture >= 0 && w.VideoArea()->Paints() > paintsAtPicture;
        },
        10000);
    if (!ok) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const double median = v.empty() ? -1 : v[v.size() / 2];
    const double worst = v.empty() ? -1 : v.back();
    std::printf("%s runs %zu median_ms %.1f worst_ms %.1f\n", what, v.size(), median, worst);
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
    Watch watch;
    player.VideoRenderer()->SetPictureObserver(
        [&](const BYTE*, int, int, REFERENCE_TIME start, REFERENCE_TIME) {
            ++watch.presented;
            std::lock_guard<std::mutex> g(watch.m);
            if (watch.recordShown) watch.shown.emplace_back(Clock::now(), start);
        });
    auto* seek = static_cast<CMySliderCtrl*>(window.Control(CMyConverDlg::IDC_SEEK));

    // Play: from stopped, as the button does (title selection included).
    std::vector<double> play, seeks;
    for (int i = 0; i < runs; ++i) {
        window.RunCommand(CMyConverDlg::IDC_STOP);
        Spin([] { return false; }, 50);
        const long before = watch.presented.load();
        const auto start = Clock::now();
        window.RunCommand(CMyConverDlg::IDC_PLAY);
        play.push_back(UntilPainted(window, watch, before, start));
    }
    // Seek: while playing, to places spread over the title.
    for (int i = 0; i < runs; ++i) {
        Spin([] { return false; }, 150);
        const int thumb = 50 + (i * 397) % 900;
        seek->SetThumb(thumb);
        const long before = watch.presented.load();
        const auto start = Clock::now();
        emit seek->ThumbReleased(CMyConverDlg::IDC_SEEK, seek);
        seeks.push_back(UntilPainted(window, watch, before, start));
    }
    window.RunCommand(CMyConverDlg::IDC_STOP);
    const auto failed = [](const std::vector<double>& v) {
        return std::count(v.begin(), v.end(), -1.0);
    };
    Report("play", play);
    Report("seek", seeks);
    if (failed(play) || failed(seeks)) std::printf("timeouts play %ld seek %ld\n", long(failed(play)), long(failed(seeks)));

    // Pace: PACE_SECONDS from the title's start.
    PreviewStreamInfo info;
    LONGLONG frame = 333'667;
    if (player.GetStreamInfo(info) && info.videoCount > 0 && info.video[0].frameDuration > 0)
        frame = info.video[0].frameDuration;
    {
        std::lock_guard<std::mutex> g(watch.m);
        watch.shown.clear();
        watch.recordShown = true;
    }
    window.RunCommand(CMyConverDlg::IDC_PLAY);
    Spin([] { return false; }, paceSeconds * 1000);
    std::vector<std::pair<Clock::time_point, REFERENCE_TIME>> shown;
    {
        std::lock_guard<std::mutex> g(watch.m);
        watch.recordShown = false;
        shown = watch.shown;
    }
    window.RunCommand(CMyConverDlg::IDC_STOP);
    // Lateness against the best-placed picture: wall time minus picture time.
    long long late = 0;
    double worstLateMs = 0;
    if (!shown.empty()) {
        double best = 1e300;
        std::vector<double> offset;
        for (const auto& [wall, start] : shown) {
            const double o = std::chrono::duration<double, std::milli>(wall - shown.front().first).count() -
                             double(start - shown.front().second) / 1e4;
            offset.push_back(o);
            best = std::min(best, o);
        }
        for (double o : offset) {
            worstLateMs = std::max(worstLateMs, o - best);
            if ((o - best) * 1e4 > double(frame)) ++late;
        }
    }
    const REFERENCE_TIME span = shown.size() > 1 ? shown.back().second - shown.front().second + frame : 0;
    const long long expected = span / frame;
    const long long dropped = std::max<long long>(0, expected - (long long)shown.size());
    const double percent = expected > 0 ? 100.0 * double(dropped + late) / double(expected) : 100.0;
    std::printf("pace seconds %d expected %lld shown %zu dropped %lld late %lld worst_late_ms %.1f bad_percent %.2f\n",
                paceSeconds, expected, shown.size(), dropped, late, worstLateMs, percent);
    player.VideoRenderer()->SetPictureObserver(nullptr);
    return 0;
}
