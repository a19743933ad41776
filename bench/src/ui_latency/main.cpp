// ui_latency_bench DISC OUT_DIR [PROFILE_ROW]: opens the main window (offscreen
// unless a display is given), loads DISC, converts its first title into
// OUT_DIR through Start and the conversion dialog with the preview shown, and
// meanwhile posts an event every 20 ms and measures how long the event loop
// takes to answer it, from Start to the finished message. Prints
//   latency_samples N, latency_median_ms M, latency_worst_ms W, dialog_seconds S
// and exits 1 when the batch did not complete.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/CMsgDlg.h"
#include "app/CMyConverDlg.h"
#include "app/QtFileChooser.h"
#include "app/TitleList.h"
#include "app/WindowDialogs.h"
#include "controls/CColumnTreeCtrl.h"
#include "controls/CMyButton.h"
#include "convert/CConverDlg.h"
#include "platform/win/MessageService.h"

namespace {

const QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 77);

struct ProbeEvent : QEvent {
    explicit ProbeEvent(qint64 sentNs) : QEvent(kProbe), sent(sentNs) {}
    qint64 sent;
};

// Answers the probes; keeps their delays while measuring.
class Prober : public QObject {
public:
    QElapsedTimer clock;
    std::vector<double> delaysMs;
    double worstMs = 0, worstAtS = 0; // the longest answer and when it came
    bool measuring = false;
    void Add(double ms) {
        delaysMs.push_back(ms);
        if (ms > worstMs) {
            worstMs = ms;
            worstAtS = clock.nsecsElapsed() / 1e9;
        }
    }
    bool event(QEvent* e) override {
        if (e->type() != kProbe) return QObject::event(e);
        if (measuring) Add((clock.nsecsElapsed() - static_cast<ProbeEvent*>(e)->sent) / 1e6);
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ui_latency_bench DISC OUT_DIR [PROFILE_ROW]\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MessageService::SetAsker([](const std::string&) { return true; });
    MessageService::SetSink([](MessageKind, const std::string& text) {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    });
    QtFileChooser chooser;
    WindowDialogs dialogs(nullptr, &chooser);
    CMyConverDlg::Services services;
    services.chooser = &chooser;
    services.dialogs = &dialogs;
    CMyConverDlg window(services);
    dialogs.SetOwner(&window);
    window.show();
    if (!window.LoadDisc(argv[1])) return 1;
    if (argc > 3) static_cast<QComboBox*>(window.Control(CMyConverDlg::IDC_PROFILE))->setCurrentIndex(std::atoi(argv[3]));
    static_cast<QLineEdit*>(window.Control(CMyConverDlg::IDC_OUTPUT))->setText(QString::fromLocal8Bit(argv[2]));
    TitleList& titles = window.Titles();
    const auto items = titles.Children(titles.Root());
    for (std::size_t i = 1; i < items.size(); ++i)
        titles.Control().SetItemCheck(items[i], CColumnTreeCtrl::Unchecked);
    window.State().settings.cpu_usage = 100; // as the command line runs
    window.State().settings.strAction = u"No Action";

    Prober prober;
    prober.clock.start();
    QTimer probes;
    probes.setInterval(20);
    // A loop held up between two probes delays the next timer too: the
    // lateness of the timer counts as an answer time as well.
    qint64 lastFire = -1;
    QObject::connect(&probes, &QTimer::timeout, [&] {
        const qint64 now = prober.clock.nsecsElapsed();
        if (prober.measuring && lastFire >= 0)
            prober.Add(std::max(0.0, (now - lastFire) / 1e6 - probes.interval()));
        lastFire = now;
        QCoreApplication::postEvent(&prober, new ProbeEvent(now));
    });
    bool ended = false;
    double dialogSeconds = 0;
    QElapsedTimer batchClock;
    QTimer watcher;
    watcher.setInterval(50);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* msg = qobject_cast<CMsgDlg*>(modal)) {
            prober.measuring = false;
            if (!msg->Problems().isEmpty())
                std::fprintf(stderr, "problems: %s\n", msg->Problems().join("; ").toLocal8Bit().constData());
            msg->OkButton()->click();
        } else if (auto* conv = qobject_cast<CConverDlg*>(modal); conv && !conv->property("watched").toBool()) {
            conv->setProperty("watched", true);
            QObject::connect(conv, &CConverDlg::BatchEnded, [&] {
                ended = true;
                dialogSeconds = batchClock.elapsed() / 1000.0;
            });
        }
    });
    probes.start();
    watcher.start();
    prober.measuring = true;
    batchClock.start();
    window.RunCommand(CMyConverDlg::IDC_START);
    prober.measuring = false;
    probes.stop();
    watcher.stop();

    std::vector<double>& d = prober.delaysMs;
    std::sort(d.begin(), d.end());
    const double median = d.empty() ? 0 : d[d.size() / 2];
    const double worst = d.empty() ? 0 : d.back();
    const double p99 = d.empty() ? 0 : d[d.size() * 99 / 100];
    const auto over50 = d.end() - std::upper_bound(d.begin(), d.end(), 50.0);
    std::printf("latency_samples %zu\nlatency_median_ms %.1f\nlatency_p99_ms %.1f\nlatency_over_50ms %td\n"
                "latency_worst_ms %.1f\nlatency_worst_at_s %.1f\ndialog_seconds %.2f\n",
                d.size(), median, p99, over50, worst, prober.worstAtS, dialogSeconds);
    return ended ? 0 : 1;
}
