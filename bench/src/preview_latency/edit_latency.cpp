// Responsiveness of the edit dialog's right pane, offscreen, on a real disc:
// while the title plays, the time from a press on the brightness slider to the
// first picture painted in the panes that carries the new brightness. The
// slider jumps between a dark and a bright value; a presented picture counts
// as changed once its mean luma has crossed the midpoint of the two levels
// measured while playing at each.
// Usage: edit_latency_bench DISC_FOLDER [RUNS]
// Prints one "edit_slider ..." line of figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "controls/CMySliderCtrl.h"
#include "edit/CCropDlg.h"
#include "edit/EditPaneSurface.h"
#include "platform/dvd/LibDvd.h"
#include "platform/media/CVideoRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F> bool Spin(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// What the right renderer presents, seen from its streaming thread.
struct Watch {
    std::atomic<long> presented{0};
    std::atomic<double> mean{0};
    std::atomic<double> threshold{-1};
    std::atomic<bool> brighter{true}; // which side of the threshold counts as changed
    std::atomic<long> changedAt{-1};  // the first changed picture's number, -1 none yet
};

// Mean of every 4th luma sample of every 4th row of a YV12 picture.
double MeanLuma(const BYTE* data, int w, int h) {
    double sum = 0;
    long n = 0;
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4, ++n)
            sum += data[size_t(y) * w + x];
    return n ? sum / double(n) : 0;
}

// Presses the slider at the column that selects `value`.
void PressAt(CMySliderCtrl* slider, int value) {
    int x = 0;
    while (x < slider->width() - 1 && slider->ValueAtX(x) < value)
        ++x;
    const QPointF at(x, slider->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, slider->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &release);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DISC_FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    DvdHandle disc = MyDVDOpen(argv[1]);
    DvdDiscInfo info{};
    if (!disc || MyDVDGetInfo(disc, &info) != 0 || info.titleCount < 1) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    ConvertTask task;
    task.titleLengthMs = info.titles[0].durationMs;
    task.trimLengthMs = task.titleLengthMs;
    EncodeParams params{};
    int result = 0;
    {
        CCropDlg dialog(&task, params, CCropDlg::EffectPage, CCropDlg::Source{disc, -1, -1});
        dialog.show();
        Watch watch;
        Spin([&] { return dialog.Graph().RightControl() != nullptr; }, 10000);
        auto* renderer = dynamic_cast<CVideoRenderer*>(dialog.Graph().RightControl());
        if (!renderer) {
            std::fprintf(stderr, "the dialog did not start playing\n");
            return 1;
        }
        renderer->SetPictureObserver(
            [&watch](const BYTE* data, int w, int h, REFERENCE_TIME, REFERENCE_TIME) {
                const double m = MeanLuma(data, w, h);
                watch.mean = m;
                const long n = ++watch.presented;
                const double t = watch.threshold.load();
                if (t >= 0 && watch.changedAt.load() < 0 && (m > t) == watch.brighter.load())
                    watch.changedAt = n;
            });
        auto* slider = static_cast<CMySliderCtrl*>(dialog.Control(CCropDlg::IDC_BRIGHTNESS));
        constexpr int kDark = 40, kBright = 240;

        // The two levels, each after half a second of play at it.
        auto level = [&](int value) {
            PressAt(slider, value);
            Spin([] { return false; }, 500);
            return watch.mean.load();
        };
        const double dark = level(kDark), bright = level(kBright);
        watch.threshold = (dark + bright) / 2;

        std::vector<double> times;
        long timeouts = 0;
        for (int i = 0; i < runs; ++i) {
            const bool toBright = i % 2 == 1; // the first run goes dark from bright
            Spin([] { return false; }, 150);
            watch.brighter = toBright;
            watch.changedAt = -1;
            const auto start = Clock::now();
            PressAt(slider, toBright ? kBright : kDark);
            long paintsAtChange = -1;
            const bool ok = Spin(
                [&] {
                    if (paintsAtChange < 0 && watch.changedAt.load() >= 0)
                        paintsAtChange = dialog.Panes()->Paints();
                    return paintsAtChange >= 0 && dialog.Panes()->Paints() > paintsAtChange;
                },
                5000);
            if (!ok) {
                ++timeouts;
                continue;
            }
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        renderer->SetPictureObserver(nullptr);
        std::sort(times.begin(), times.end());
        const double median = times.empty() ? -1 : times[times.size() / 2];
        const double worst = times.empty() || timeouts ? -1 : times.back();
        std::printf("edit_slider runs %zu timeouts %ld median_ms %.1f worst_ms %.1f "
                    "dark_luma %.1f bright_luma %.1f\n",
                    times.size(), timeouts, median, worst, dark, bright);
        result = timeouts ? 1 : 0;
    }
    MyDVDClose(disc);
    return result;
}
