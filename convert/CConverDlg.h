// CConverDlg: the conversion window ("convertingbk.png"). It runs the batch
// the main window's Start hands over (BatchWorker: the pipeline lives on a
// thread of its own) and shows it: the live preview in (86, 78)-(408, 320),
// the current file's and the batch's bars (0..1000), the elapsed and remaining
// time of the current file and its converted length, every 200 ms (timer
// 100); Pause/Continue (elapsed time leaves pauses out), Cancel (the current
// file is finished with its trailer and stays playable), "Show Preview", and
// the two boxes for the end of the batch. The owner window's title carries
// the batch's progress ("42% - DVD Converter") for the taskbar.
//
// At the end: a shutdown when "Shut down computer when conversion completed"
// is checked or the "Shut Down" action is set, otherwise the output folder
// opened when its box is checked (both through the platform's replaceable
// back ends), then the finished message (CMsgDlg), listing the items that
// failed or were skipped.
//
// User-interface thread only; it never waits on the pipeline.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/IMainWindowDialogs.h"
#include "controls/SkinnedDialog.h"
#include "convert/ConversionBatch.h"

class BatchWorker;
class ConversionPreview;
class CMyButton;
class CMyCheckBox;
class CMyProgressCtrl;
class QLabel;

class CConverDlg : public SkinnedDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDC_CANCEL = 2, IDC_PAUSE = 3, IDC_SHOWPREVIEW = 1023, IDC_FILEBAR = 1024,
        IDC_BATCHBAR = 1025, IDC_CLOSE = 1031, IDC_CONTINUE = 1065, IDC_TITLESTRIP = 1070,
        IDC_SHUTDOWN = 1099, IDC_OPENFOLDER = 1100, IDC_CONVERTED = 1104, IDC_ELAPSED = 1116,
        IDC_REMAINING = 1117, IDC_PREVIEW = 1121,
    };
    static constexpr int kTimerMs = 200;
    static constexpr int kBarRange = 1000;
    static const char* const kShutDownAction; // "Shut Down"

    // `request`: what Start handed over; `settings`: the preferences (after
    // action, CPU usage, deinterlacing); `appTitle`: the owner's caption.
    CConverDlg(const ConversionRequest& request, const AppSettings& settings,
               const QString& appTitle, QWidget* parent = nullptr);
    ~CConverDlg() override;

    // Asks once, listing them, whether existing output files of the batch
    // may be replaced; true when there are none or the answer is yes.
    bool ConfirmReplace();

    QWidget* Control(int id) const;
    BatchWorker* Worker() const { return m_worker.get(); }
    // The batch's results once it has ended.
    const std::vector<BatchItemResult>& Results() const { return m_results; }
    // The lines of the finished message (one per failed or skipped item).
    static QStringList ProblemLines(const std::vector<BatchItemResult>& results);

signals:
    // The batch has ended and the end-of-batch steps have run.
    void BatchEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void CreateControls();
    void BeginBatch();
    void OnTimer();
    void ShowProgress(const BatchProgress& p);
    void OnPause();
    void OnContinue();
    void OnShowPreview(bool shown);
    void OnFinished();
    void RunEndActions();
    void SetOwnerTitle(int percent);

    std::unique_ptr<BatchWorker> m_worker;
    std::string m_outputFolder;
    std::string m_action;
    QString m_appTitle;
    QPointer<QWidget> m_owner;
    QTimer m_timer;
    bool m_begun = false, m_running = false, m_ended = false, m_cancelling = false;
    std::vector<BatchItemResult> m_results;

    ConversionPreview* m_preview = nullptr;
    CMyProgressCtrl* m_fileBar = nullptr;
    CMyProgressCtrl* m_batchBar = nullptr;
    CMyCheckBox* m_showPreview = nullptr;
    CMyCheckBox* m_shutdown = nullptr;
    CMyCheckBox* m_openFolder = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_converted = nullptr;
    CMyButton* m_pause = nullptr;
    CMyButton* m_continue = nullptr;
    CMyButton* m_cancel = nullptr;
};
