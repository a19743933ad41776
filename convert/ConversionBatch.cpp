/*
 * Runs the checked items of a list one after another through an IConversionRunner and keeps one
 * result per item. Start makes a Pending result for each checked item and totals their trimmed
 * lengths. StartFrom then walks forward: it fails refused items, skips short ones, opens the
 * output file through OpenFor and starts the runner. ItemEnded records the outcome and calls
 * StartFrom on the next index, and FinishBatch closes the last file when the walk runs out.
 * RunToEnd loops on the runner's events and turns the atomic requests into Pause, Continue and
 * Cancel on its own thread.
 */
#include "convert/ConversionBatch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/win/DebugTrace.h"
#include "platform/win/TickCount.h"

namespace fs = std::filesystem;

// An empty function falls back to the system tick count; Now calls m_now without a check, so m_now
// must never be left empty.
ConversionBatch::ConversionBatch(IConversionRunner& runner, std::function<std::uint64_t()> nowMs)
    : m_runner(runner), m_now(nowMs ? std::move(nowMs) : [] { return GetTickCount64(); }) {}

void ConversionBatch::SetItems(std::vector<BatchItem> items) {
    // Unchecked items are dropped here, so every index used elsewhere (m_current, m_results,
    // PathFor) counts checked items only.
    m_checked.clear();
    for (auto& item : items)
        if (item.checked) m_checked.push_back(std::move(item));
}

std::string ConversionBatch::PathFor(std::size_t i) const {
    // In merge mode every item maps to the first checked item's output name, so all items share
    // one file.
    const std::string& name = m_checked[m_merge ? 0 : i].outputName;
    // An empty folder leaves the bare name, which std::filesystem resolves against the working
    // directory.
    if (m_folder.empty()) return name;
    return (fs::path(m_folder) / name).string();
}

std::vector<std::string> ConversionBatch::PlannedPaths() const {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < m_checked.size(); ++i) {
        // Items that StartFrom would skip or fail before opening a file are left out, so the list
        // holds only paths that may really be opened.
        if (m_checked[i].task.trimLengthMs < kMinItemMs || !m_checked[i].refusal.empty()) continue;
        std::string p = PathFor(i);
        // Duplicates collapse: in merge mode all items give the same path and the list holds one
        // entry; two items with the same output name also give one.
        if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(p);
    }
    return paths;
}

bool ConversionBatch::Start() {
    // A second call starts nothing; it reports true while the batch is still under way.
    if (m_started) return !m_finished;
    m_started = true;
    m_results.clear();
    m_totalSeconds = m_doneSeconds = 0;
    for (const auto& item : m_checked) {
        BatchItemResult r;
        r.outputName = item.outputName;
        m_results.push_back(r);
        // The total counts every checked item, refused and short ones too, because each of them
        // also adds its length to m_doneSeconds when it ends; e.g. items of 60 s and 0.5 s give
        // 60.5 s, and the bar reaches 1.0 after both.
        m_totalSeconds += item.task.trimLengthMs / 1000.0;
    }
    // With no checked items there are no results, and the batch is finished at once.
    if (m_checked.empty()) {
        m_finished = true;
        return false;
    }
    StartFrom(0);
    return true;
}

bool ConversionBatch::OpenFor(std::size_t i) {
    // In merge mode the file opened for the first started item stays open, so later items write
    // into it without a new check or open.
    if (m_fileOpen) return true;
    std::string path = PathFor(i);
    std::string error;
    std::error_code ec;
    // Any error from the existence check is ignored; exists returns false then, so the path counts
    // as free.
    if (!m_overwrite && fs::exists(path, ec)) {
        Fail(i, "\"" + path + "\" exists and is not overwritten");
        return false;
    }
    // The runner learns the item before the file opens, so it can shape the file after that item;
    // in merge mode that is the first item to start.
    m_runner.PlanOutput(m_checked[i].task);
    if (!m_runner.OpenOutput(path, m_params, error)) {
        Fail(i, "cannot open \"" + path + "\": " + error);
        return false;
    }
    m_fileOpen = true;
    m_fileFailed = false;
    m_openPath = path;
    return true;
}

void ConversionBatch::Fail(std::size_t i, const std::string& reason) {
    BatchItemResult& r = m_results[i];
    r.status = BatchItemResult::Status::Failed;
    r.reason = reason;
    // The path is the open file when there is one, otherwise the planned path, so a failed open
    // still names the file it tried.
    r.path = m_fileOpen ? m_openPath : PathFor(i);
    // A failed item counts as covered for the batch bar, so the bar still reaches its end.
    m_doneSeconds += m_checked[i].task.trimLengthMs / 1000.0;
    DebugTrace("batch: %s failed: %s\n", r.outputName.c_str(), reason.c_str());
    // A file of its own that lost its item is not left behind as if written.
    if (!m_merge && m_fileOpen) CloseCurrentFile(false);
}

void ConversionBatch::StartFrom(std::size_t first) {
    for (std::size_t i = first; i < m_checked.size(); ++i) {
        const ConvertTask& task = m_checked[i].task;
        // Refused items fail before any file is opened, so they never create or replace a file.
        if (!m_checked[i].refusal.empty()) {
            Fail(i, m_checked[i].refusal);
            continue;
        }
        if (task.trimLengthMs < kMinItemMs) {
            m_results[i].status = BatchItemResult::Status::Skipped;
            m_results[i].reason = "shorter than one second";
            m_doneSeconds += task.trimLengthMs / 1000.0;
            continue;
        }
        if (!OpenFor(i)) {
            if (m_merge) { // the one file of the batch is missing: nothing can go on
                // Every later item that would have run gets this item's failure reason (refused
                // ones too, instead of their own refusal); short ones are still marked skipped.
                for (std::size_t k = i + 1; k < m_checked.size(); ++k) {
                    if (m_checked[k].task.trimLengthMs >= kMinItemMs) {
                        Fail(k, m_results[i].reason);
                    } else {
                        m_results[k].status = BatchItemResult::Status::Skipped;
                        m_results[k].reason = "shorter than one second";
                        m_doneSeconds += m_checked[k].task.trimLengthMs / 1000.0;
                    }
                }
                break;
            }
            continue;
        }
        std::string error;
        // When the runner cannot start, StopItem clears what it built; in non-merge mode Fail then
        // closes and removes the file just opened.
        if (!m_runner.StartItem(task, error)) {
            m_runner.StopItem();
            Fail(i, "cannot convert " + m_checked[i].outputName + ": " + error);
            continue;
        }
        m_current = i;
        m_running = true;
        m_paused = false;
        // Each item's clock restarts: m_segmentStart marks the running stretch and m_accumulated
        // holds this item's earlier stretches.
        m_segmentStart = Now();
        m_accumulated = 0;
        return;
    }
    // Reached only when no item is left to start; the last open file is closed and kept.
    FinishBatch();
}

void ConversionBatch::ItemEnded(bool ok, std::string reason) {
    // A late or second end event after Cancel or an earlier end changes nothing.
    if (!m_running) return;
    m_running = false;
    // Running time without pauses; e.g. 40 000 ms banked before a pause plus 20 000 ms since
    // Continue adds 60 000 ms to the batch total.
    std::uint64_t ran = m_accumulated + (m_paused ? 0 : Now() - m_segmentStart);
    m_batchAccumulated += ran;
    m_paused = false;
    // The report is taken before StopItem, because StopItem tears the pipeline down and the report
    // reads from it.
    const ItemReport report = m_runner.Report();
    m_runner.StopItem();
    const std::size_t i = m_current;
    // A completion that wrote nothing new into the file counts as a failure.
    if (ok && report.empty) {
        ok = false;
        reason = "nothing of the title could be read";
    }
    if (ok) {
        m_results[i].status = BatchItemResult::Status::Done;
        m_results[i].path = m_openPath;
        m_results[i].lost = report.lost;
        if (!report.lost.empty()) m_results[i].reason = LostText(report.lost);
        m_doneSeconds += m_checked[i].task.trimLengthMs / 1000.0;
        // Only separate files are closed here; a merged file stays open for the next item.
        if (!m_merge) CloseCurrentFile(true);
    } else {
        Fail(i, "conversion of " + m_checked[i].outputName + " failed: " +
                    (reason.empty() ? std::string("pipeline error") : reason));
    }
    // The batch moves on whether this item succeeded or not.
    StartFrom(i + 1);
}

void ConversionBatch::CloseCurrentFile(bool keepFile) {
    if (!m_fileOpen) return;
    m_fileOpen = false;
    std::string error;
    bool ok = m_runner.CloseOutput(error);
    // When the file cannot be finished, every Done item written into it turns Failed, which in
    // merge mode can be many items.
    if (!ok) {
        for (auto& r : m_results)
            if (r.path == m_openPath && r.status == BatchItemResult::Status::Done) {
                r.status = BatchItemResult::Status::Failed;
                r.reason = "cannot finish \"" + m_openPath + "\": " + error;
            }
    }
    // A failed close or keepFile false deletes the file; errors from the removal are ignored.
    if (!ok || !keepFile) {
        std::error_code ec;
        fs::remove(m_openPath, ec);
    }
}

void ConversionBatch::FinishBatch() {
    // Closes with keepFile true: the merged file is kept; in non-merge mode ItemEnded or Fail has
    // usually closed the file already, making this a no-op.
    CloseCurrentFile(true);
    m_running = false;
    m_finished = true;
}

BatchProgress ConversionBatch::Poll() {
    BatchProgress p;
    p.paused = m_paused;
    p.outputPath = m_openPath;
    if (m_finished) {
        // After the end, itemIndex equals the checked count, one past the last item.
        p.itemIndex = int(m_checked.size());
        p.itemFraction = 1;
        // With a zero total, all items of zero length, the finished batch shows full.
        p.batchFraction = m_totalSeconds > 0 ? std::min(1.0, m_doneSeconds / m_totalSeconds) : 1;
        p.batchElapsedMs = m_batchAccumulated;
        p.batchRemainingMs = 0;
        p.remainingMs = 0;
        return p;
    }
    // Before Start nothing runs, so the defaults (index -1, unknown times) are returned.
    if (!m_running) return p;
    p.itemIndex = int(m_current);
    double pos = std::max(0.0, m_runner.Position());
    double dur = m_runner.Duration();
    // An unknown duration becomes 1 s so the division below is defined.
    if (dur <= 0) dur = 1;
    p.positionSeconds = pos;
    p.durationSeconds = dur;
    p.itemFraction = std::clamp(pos / dur, 0.0, 1.0);
    p.elapsedMs = m_accumulated + (m_paused ? 0 : Now() - m_segmentStart);
    // Remaining time extrapolates the rate so far: e.g. 30 000 ms elapsed at fraction 0.25 gives
    // 0.75 × 30 000 / 0.25 = 90 000 ms; it stays -1 for the first 100 ms and at fraction 0.
    if (p.elapsedMs > 100 && p.itemFraction > 0)
        p.remainingMs = std::int64_t((1 - p.itemFraction) * double(p.elapsedMs) / p.itemFraction + 0.5);
    double itemSeconds = m_checked[m_current].task.trimLengthMs / 1000.0;
    // The position is capped at the item's trimmed length, so one item never counts for more than
    // its share of the batch.
    double done = m_doneSeconds + std::min(pos, itemSeconds);
    p.batchFraction = m_totalSeconds > 0 ? std::clamp(done / m_totalSeconds, 0.0, 1.0) : 0;
    p.batchElapsedMs = m_batchAccumulated + p.elapsedMs;
    if (p.batchElapsedMs > 100 && p.batchFraction > 0)
        p.batchRemainingMs = std::int64_t((1 - p.batchFraction) * double(p.batchElapsedMs) /
                                              p.batchFraction + 0.5);
    return p;
}

void ConversionBatch::Pause() {
    if (!m_running || m_paused) return;
    // Pausing banks the running stretch, so the paused time is never counted.
    m_accumulated += Now() - m_segmentStart;
    m_paused = true;
    m_runner.PauseItem();
}

void ConversionBatch::Continue() {
    if (!m_running || !m_paused) return;
    // Continuing opens a new stretch from now; the time spent paused is left out.
    m_segmentStart = Now();
    m_paused = false;
    m_runner.ResumeItem();
}

void ConversionBatch::Cancel() {
    if (m_finished) return;
    if (m_running) {
        m_runner.StopItem();
        // The running item ends as Cancelled, not Failed, and keeps its file's path.
        m_results[m_current].status = BatchItemResult::Status::Cancelled;
        m_results[m_current].reason = "cancelled";
        m_results[m_current].path = m_openPath;
        m_running = false;
    }
    for (auto& r : m_results)
        if (r.status == BatchItemResult::Status::Pending) {
            r.status = BatchItemResult::Status::Cancelled;
            r.reason = "not started";
        }
    CloseCurrentFile(true); // what was written so far stays, with its trailer
    m_finished = true;
}

void ConversionBatch::RunToEnd(const std::function<void(const BatchProgress&)>& progress,
                               int pollMs) {
    // RunToEnd may be called without Start; it starts the batch itself.
    if (!m_started) Start();
    while (!m_finished) {
        // Requests are read once per turn, so a cancel or pause takes effect within about one wait
        // of pollMs.
        if (m_cancelRequest) {
            Cancel();
            break;
        }
        if (m_pauseRequest && !m_paused) Pause();
        if (!m_pauseRequest && m_paused) Continue();
        std::string error;
        // Waits at most pollMs; an event of None only leads to a progress call.
        IConversionRunner::Event ev = m_runner.WaitEvent(pollMs, error);
        if (ev == IConversionRunner::Event::Complete) ItemEnded(true);
        if (ev == IConversionRunner::Event::Error) ItemEnded(false, error);
        if (progress) progress(Poll());
    }
    // After a cancel the loop breaks before reporting, so this call shows the final state; after a
    // normal end the finished state is reported twice.
    if (progress) progress(Poll());
}

int ConversionBatch::FailedCount() const {
    return int(std::count_if(m_results.begin(), m_results.end(), [](const BatchItemResult& r) {
        return r.status == BatchItemResult::Status::Failed;
    }));
}

int ConversionBatch::DamagedCount() const {
    return int(std::count_if(m_results.begin(), m_results.end(), [](const BatchItemResult& r) {
        return r.status == BatchItemResult::Status::Done && !r.lost.empty();
    }));
}

std::string ConversionBatch::LostText(const std::vector<LostStretch>& lost) {
    auto clock = [](double ms) {
        // Times are rounded to tenths of a second: 54 000 ms gives 540 tenths, printed as
        // 00:00:54.0; 90 000 ms gives 900 tenths, 00:01:30.0.
        const auto tenths = static_cast<long long>(std::max(0.0, ms) / 100.0 + 0.5);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%lld", tenths / 36000,
                      tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
        return std::string(buf);
    };
    std::string text;
    for (const LostStretch& s : lost) {
        char len[32];
        std::snprintf(len, sizeof len, "%.1f s", s.lengthMs / 1000.0);
        if (!text.empty()) text += "; ";
        text += "lost " + clock(s.startMs) + " to " + clock(s.startMs + s.lengthMs) + " (" +
                len + ")";
    }
    return text;
}

std::vector<std::string> ConversionBatch::WrittenFiles() const {
    std::vector<std::string> files;
    // Only Done items count, each path once, so a merged file is listed once however many items
    // went into it.
    for (const auto& r : m_results)
        if (r.status == BatchItemResult::Status::Done &&
            std::find(files.begin(), files.end(), r.path) == files.end())
            files.push_back(r.path);
    return files;
}
