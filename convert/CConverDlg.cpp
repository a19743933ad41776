/*
 * The conversion progress window. It turns a ConversionRequest and the settings into a BatchWorker
 * setup, builds its skinned controls, and starts the batch when the window is first shown. A timer
 * then polls the worker's newest progress into the bars, clocks and titles. Pause, continue,
 * preview and cancel go to the worker as requests. The worker's Finished signal, queued to this
 * thread, stops the timer and collects the results; the window then closes at once after a cancel,
 * or else runs the end action, lists problem titles and accepts. m_running, m_ended and
 * m_cancelling decide which actions still take effect.
 */
#include "convert/CConverDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/CMsgDlg.h"
#include "controls/CMyButton.h"
#include "controls/CMyCheckBox.h"
#include "controls/CMyProgressCtrl.h"
#include "controls/CMyStatic.h"
#include "controls/ControlId.h"
#include "convert/BatchWorker.h"
#include "convert/ConversionPreview.h"
#include "platform/win/DebugTrace.h"
#include "platform/win/MessageService.h"
#include "platform/win/ShellOpen.h"
#include "platform/win/SystemShutdown.h"
#include "sink/OutputFileWriter.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("CConverDlg", text); }

// Used as the fixed size when the background picture cannot be loaded.
constexpr QSize kFormSize(486, 548);
constexpr QRect kPreviewPlace(86, 78, 322, 242); // (86, 78)-(408, 320)
constexpr int kRow = 20, kLeft = 30, kBarWidth = 426;

// 3 723 500 ms gives 3723 s, shown as "01:02:03"; hours do not wrap, so runs past 99 hours print
// more digits.
QString Clock(std::uint64_t ms) {
    const std::uint64_t s = ms / 1000;
    return QString::asprintf("%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
}

BatchWorker::Setup SetupFor(const ConversionRequest& request, const AppSettings& settings) {
    BatchWorker::Setup setup;
    setup.disc = request.disc;
    setup.discInfo = request.discInfo;
    for (const ConversionRequest::Item& item : request.items) {
        BatchItem b{item.outputName, item.task, item.checked};
        // The picture settings are shared by every item.
        if (b.checked) b.task.picture = request.picture;
        setup.items.push_back(std::move(b));
    }
    setup.params = request.params;
    setup.merge = request.merge;
    setup.outputFolder = request.outputFolder;
    setup.audioId = request.audioId;
    setup.subtitleId = request.subtitleId;
    // The encoder thread count is derived from the CPU-usage setting and the core count;
    // hardware_concurrency may report 0 when the count is unknown.
    setup.encoderThreads = OutputFileWriter::ThreadsForCpuUsage(
        int(settings.cpu_usage), int(std::thread::hardware_concurrency()));
    // Deinterlace settings above 2 fall back to field mode 0.
    setup.fieldMode = settings.deinterlace <= 2 ? int(settings.deinterlace) : 0;
    return setup;
}

} // namespace

const char* const CConverDlg::kShutDownAction = "Shut Down";

CConverDlg::CConverDlg(const ConversionRequest& request, const AppSettings& settings,
                       const QString& appTitle, QWidget* parent)
    : SkinnedDialog(parent),
      m_worker(std::make_unique<BatchWorker>(SetupFor(request, settings))),
      m_outputFolder(request.outputFolder),
      m_action(QString::fromStdU16String(settings.strAction).toStdString()),
      m_appTitle(appTitle),
      m_owner(parent ? parent->window() : nullptr) {
    setWindowTitle(appTitle.isEmpty() ? Tr("Converting") : appTitle);
    if (!LoadBackground(QStringLiteral("convertingbk.png"))) setFixedSize(kFormSize);
    CentreWindow();
    CreateControls();
    m_preview->SetWorker(m_worker.get());
    // The preview's rectangle is in the preview widget's own coordinates, so it starts at the
    // origin and is 322 x 242.
    m_worker->SetPreviewHost(m_preview, RECT{0, 0, kPreviewPlace.width(), kPreviewPlace.height()});
    // Finished is emitted on the batch thread; queuing runs OnFinished on this window's thread,
    // where it may touch widgets.
    connect(m_worker.get(), &BatchWorker::Finished, this, &CConverDlg::OnFinished, Qt::QueuedConnection);
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CConverDlg::OnTimer);
}

CConverDlg::~CConverDlg() {
    // Stopping the timer first keeps OnTimer from calling into a worker that is being destroyed.
    m_timer.stop();
    // Joins the batch thread (cancelling a batch still running) while the
    // preview it draws into still exists.
    m_worker.reset();
    // Gives the owner and this window the plain title back, without a percentage.
    SetOwnerTitle(-1);
}

// Returns the first child widget at any depth carrying `id`, or null when none does.
QWidget* CConverDlg::Control(int id) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (ControlIdOf(w) == id) return w;
    return nullptr;
}

void CConverDlg::CreateControls() {
    auto* title = new CMyStatic(this, IDC_TITLESTRIP);
    title->setGeometry(16, 6, 300, kRow);
    // Background() is null when the picture failed to load.
    title->SetBackground(Background());
    title->SetText(Tr("Converting"));

    m_preview = new ConversionPreview(this);
    SetControlId(m_preview, IDC_PREVIEW);
    m_preview->setGeometry(kPreviewPlace);

    m_showPreview = new CMyCheckBox(Tr("Show Preview"), this, IDC_SHOWPREVIEW);
    m_showPreview->setGeometry(kLeft, 340, 200, kRow);
    // Starts checked, matching the worker's default of wanting the preview.
    m_showPreview->setChecked(true);
    connect(m_showPreview, &QAbstractButton::toggled, this, &CConverDlg::OnShowPreview);

    auto label = [this](const char* text, int x, int y, int width) {
        auto* l = new QLabel(Tr(text), this);
        l->setGeometry(x, y, width, kRow);
        return l;
    };
    auto value = [this](int id, int x, int y, int width) {
        auto* l = new QLabel(this);
        SetControlId(l, id);
        l->setGeometry(x, y, width, kRow);
        return l;
    };
    // QT_TRANSLATE_NOOP only marks the text for extraction; label() translates it at run time with
    // Tr.
    label(QT_TRANSLATE_NOOP("CConverDlg", "Converted length of the current file:"), kLeft, 362, 240);
    m_converted = value(IDC_CONVERTED, 272, 362, 180);
    m_fileBar = new CMyProgressCtrl(this, IDC_FILEBAR);
    m_fileBar->SetImage(QStringLiteral("progress1.png"));
    // Bar heights come from the size hint of each bar's picture.
    m_fileBar->setGeometry(kLeft, 385, kBarWidth, m_fileBar->sizeHint().height());
    label(QT_TRANSLATE_NOOP("CConverDlg", "Elapsed time:"), kLeft, 406, 100);
    m_elapsed = value(IDC_ELAPSED, 132, 406, 90);
    label(QT_TRANSLATE_NOOP("CConverDlg", "Remaining time:"), 240, 406, 110);
    m_remaining = value(IDC_REMAINING, 352, 406, 90);
    m_batchBar = new CMyProgressCtrl(this, IDC_BATCHBAR);
    m_batchBar->SetImage(QStringLiteral("progress2.png"));
    m_batchBar->setGeometry(kLeft, 429, kBarWidth, m_batchBar->sizeHint().height());
    for (CMyProgressCtrl* bar : {m_fileBar, m_batchBar}) {
        bar->SetRange(0, kBarRange);
        bar->SetPos(0);
    }
    m_shutdown = new CMyCheckBox(Tr("Shut down computer when conversion completed"), this, IDC_SHUTDOWN);
    m_shutdown->setGeometry(kLeft, 452, 420, kRow);
    m_openFolder = new CMyCheckBox(Tr("Open output folder when conversion completed"), this, IDC_OPENFOLDER);
    m_openFolder->setGeometry(kLeft, 476, 420, kRow);

    auto button = [this](int id, const char* picture, int x, int y, const char* tip) {
        auto* b = new CMyButton(this, id);
        b->LoadSkin(QString::fromLatin1(picture), x, y, 72, 20, Background());
        b->SetTip(Tr(tip));
        return b;
    };
    // Pause and Continue share one place; only one of them is shown at a time, and OnPause and
    // OnContinue swap them.
    m_pause = button(IDC_PAUSE, "Pause2.png", 315, 515, QT_TRANSLATE_NOOP("CConverDlg", "Pause"));
    m_continue = button(IDC_CONTINUE, "continue2.png", 315, 515, QT_TRANSLATE_NOOP("CConverDlg", "Continue"));
    m_continue->hide();
    m_cancel = button(IDC_CANCEL, "cancel.png", 400, 515, QT_TRANSLATE_NOOP("CConverDlg", "Cancel"));
    CMyButton* close = button(IDC_CLOSE, "close.png", 455, 8, QT_TRANSLATE_NOOP("CConverDlg", "Close"));
    connect(m_pause, &QAbstractButton::clicked, this, &CConverDlg::OnPause);
    connect(m_continue, &QAbstractButton::clicked, this, &CConverDlg::OnContinue);
    // Cancel and the close button both go through reject, which asks a running batch to stop
    // before closing.
    connect(m_cancel, &QAbstractButton::clicked, this, &CConverDlg::reject);
    connect(close, &QAbstractButton::clicked, this, &CConverDlg::reject);
}

// Lists the planned output files that already exist and asks once whether to replace them; true
// when none exist. With the error_code overload, a path that cannot be checked counts as missing
// instead of throwing. The worker is set to overwrite, so this question is the only guard against
// replacing files.
bool CConverDlg::ConfirmReplace() {
    QStringList existing;
    std::error_code ec;
    for (const std::string& path : m_worker->PlannedPaths())
        if (std::filesystem::exists(path, ec)) existing << QString::fromStdString(path);
    if (existing.isEmpty()) return true;
    const QString text = QCoreApplication::translate("UserText", UserText(UserMessage::ReplaceFiles)) +
                         QStringLiteral("\n\n") + existing.join(QLatin1Char('\n'));
    return MessageService::Ask(text.toStdString());
}

void CConverDlg::showEvent(QShowEvent* event) {
    SkinnedDialog::showEvent(event);
    // m_begun makes the batch start only on the first show; later shows start nothing.
    if (m_begun) return;
    m_begun = true;
    // Deferred to the event loop, so the window finishes showing before the batch thread starts.
    QTimer::singleShot(0, this, &CConverDlg::BeginBatch);
}

void CConverDlg::BeginBatch() {
    // With no checked item, m_running stays false and the timer stays off, so Cancel then closes
    // the dialog directly.
    if (!m_worker->Start()) {
        DebugTrace("CConverDlg: no checked title, nothing starts\n");
        return;
    }
    m_running = true;
    m_timer.start();
}

void CConverDlg::OnTimer() { ShowProgress(m_worker->Latest()); }

void CConverDlg::ShowProgress(const BatchProgress& p) {
    // A negative item index leaves the whole display as it is.
    if (p.itemIndex < 0) return;
    // The file bar rounds to the nearest step, while the batch bar truncates, so the batch bar
    // reaches its end only at a fraction of exactly 1.
    const int filePos = int(p.itemFraction * kBarRange + 0.5);
    if (filePos != m_fileBar->GetPos()) {
        DebugTrace("new pos:%d\n", filePos);
        m_fileBar->SetPos(filePos);
    }
    const int batchPos = int(p.batchFraction * kBarRange);
    if (batchPos != m_batchBar->GetPos()) m_batchBar->SetPos(batchPos);
    m_elapsed->setText(Clock(p.elapsedMs));
    // A negative remaining time means "unknown", and the previous text stays.
    if (p.remainingMs >= 0) m_remaining->setText(Clock(std::uint64_t(p.remainingMs)));
    // The converted length appears only once the title's duration is known.
    if (p.durationSeconds > 0)
        m_converted->setText(Clock(std::uint64_t(p.positionSeconds * 1000)) + QLatin1Char('/') +
                             Clock(std::uint64_t(p.durationSeconds * 1000)));
    // The percentage is truncated: 0.425 shows as 42.
    SetOwnerTitle(int(p.batchFraction * 100));
}

// "42% - DVD Converter" on the owner (its taskbar entry) and this window;
// -1 puts the plain title back.
void CConverDlg::SetOwnerTitle(int percent) {
    const QString title = percent < 0 ? m_appTitle : QStringLiteral("%1% - %2").arg(percent).arg(m_appTitle);
    if (m_owner) m_owner->setWindowTitle(title);
    setWindowTitle(title);
}

void CConverDlg::OnPause() {
    // Ignored before the batch has started and after it has ended.
    if (!m_running || m_ended) return;
    m_worker->RequestPause(true);
    m_pause->hide();
    m_continue->show();
}

void CConverDlg::OnContinue() {
    if (!m_running || m_ended) return;
    m_worker->RequestPause(false);
    m_continue->hide();
    m_pause->show();
}

void CConverDlg::OnShowPreview(bool shown) {
    // The worker's flag is picked up by the batch thread at its next report; the widget's own
    // state switches its display now.
    m_worker->RequestPreview(shown);
    m_preview->SetShown(shown);
}

// Cancel, the close button and Escape: a running batch is asked to stop; the
// dialog closes when the batch thread has finished the current file.
void CConverDlg::reject() {
    if (m_running && !m_ended) {
        // Further clicks or Escape presses while waiting for the batch thread are ignored.
        if (m_cancelling) return;
        m_cancelling = true;
        m_worker->RequestCancel();
        // Disabled so that no pause or continue can follow a cancel request; the dialog closes
        // later, in OnFinished.
        m_pause->setEnabled(false);
        m_continue->setEnabled(false);
        m_cancel->setEnabled(false);
        return;
    }
    // Reached when no batch ran or the batch has already ended.
    SetOwnerTitle(-1);
    SkinnedDialog::reject();
}

void CConverDlg::OnFinished() {
    m_timer.stop();
    m_ended = true;
    // Read only after Finished, once the batch thread has stored the results under the worker's
    // lock.
    m_results = m_worker->Results();
    // One last update, so the bars and clocks show the final state.
    ShowProgress(m_worker->Latest());
    // A cancel counts whether it came from this dialog or reached the worker in another way; the
    // end actions are then skipped.
    if (m_cancelling || m_worker->Cancelled()) {
        SetOwnerTitle(-1);
        emit BatchEnded();
        // Calls the base class directly, so none of this class's cancel handling runs again.
        SkinnedDialog::reject();
        return;
    }
    RunEndActions();
    emit BatchEnded();
    // Modal: execution waits here until the user dismisses the list of problem titles; BatchEnded
    // has already gone out.
    CMsgDlg message(ProblemLines(m_results), this);
    message.exec();
    SetOwnerTitle(-1);
    accept();
}

void CConverDlg::RunEndActions() {
    // Shutting down takes precedence over opening the folder; either the check box or the "Shut
    // Down" action in the settings triggers it.
    if (m_shutdown->isChecked() || m_action == kShutDownAction) {
        if (!SystemShutdown().PowerOff()) DebugTrace("CConverDlg: the shutdown was refused\n");
    } else if (m_openFolder->isChecked()) {
        ShellOpenPath(m_outputFolder);
    }
}

QStringList CConverDlg::ProblemLines(const std::vector<BatchItemResult>& results) {
    QStringList lines;
    for (const BatchItemResult& r : results) {
        using S = BatchItemResult::Status;
        // A title that finished with unreadable stretches is reported as damaged.
        const bool damaged = r.status == S::Done && !r.lost.empty();
        // Titles that finished without losses, and any other status, produce no line.
        if (r.status != S::Failed && r.status != S::Skipped && !damaged) continue;
        const QString what = r.status == S::Failed ? Tr("failed") : damaged ? Tr("damaged") : Tr("skipped");
        QString line = QString::fromStdString(r.outputName) + QStringLiteral(": ") + what;
        // The file path is added in parentheses when known, and the reason after a colon.
        if (!r.path.empty()) line += QStringLiteral(" (") + QString::fromStdString(r.path) + QLatin1Char(')');
        if (!r.reason.empty()) line += QStringLiteral(": ") + QString::fromStdString(r.reason);
        if (damaged) {
            QStringList stretches;
            for (const LostStretch& l : r.lost)
                stretches << Tr("%1 for %2 s unreadable").arg(Clock(std::uint64_t(l.startMs))).arg(l.lengthMs / 1000.0, 0, 'f', 1);
            line += QStringLiteral(": ") + stretches.join(QStringLiteral(", "));
        }
        lines << line;
    }
    return lines;
}
