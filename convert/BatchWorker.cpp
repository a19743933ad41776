#include "convert/BatchWorker.h"

#include "platform/win/DebugTrace.h"

BatchWorker::BatchWorker(Setup setup, QObject* parent) : QObject(parent), m_batch(m_graph) {
    m_graph.SetDisc(setup.disc, setup.discInfo);
    m_graph.SetStreamChoice(setup.audioId, setup.subtitleId);
    m_graph.SetEncoderThreads(setup.encoderThreads);
    m_graph.SetFieldMode(setup.fieldMode);
    for (const BatchItem& item : setup.items) m_checkedCount += item.checked ? 1 : 0;
    m_batch.SetItems(std::move(setup.items));
    m_batch.SetProfile(setup.params);
    m_batch.SetOutputFolder(setup.outputFolder);
    m_batch.SetMerge(setup.merge);
    // The window has asked before the start whether existing files go.
    m_batch.SetOverwrite(true);
}

BatchWorker::~BatchWorker() {
    if (m_thread.joinable()) {
        m_batch.RequestCancel();
        m_thread.join();
    }
}

void BatchWorker::SetPreviewHost(QObject* host, const RECT& rect) {
    // Recorded only: the batch thread attaches it to each item's pipeline.
    m_graph.AttachPreview(host, &rect);
}

bool BatchWorker::Start() {
    if (m_thread.joinable() || m_checkedCount == 0) return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void BatchWorker::Run() {
    DebugTrace("BatchWorker: batch starts\n");
    m_batch.RunToEnd([this](const BatchProgress& p) { Report(p); }, kPollMs);
    {
        std::lock_guard lock(m_lock);
        m_results = m_batch.Results();
    }
    DebugTrace("BatchWorker: batch ends, %d failed\n", m_batch.FailedCount());
    emit Finished();
}

// Batch thread: keeps the progress for the window and applies the preview
// choice to the running pipeline.
void BatchWorker::Report(const BatchProgress& progress) {
    const bool wanted = m_previewWanted;
    if (wanted != m_previewShown) {
        m_graph.ShowPreview(wanted);
        m_previewShown = wanted;
    }
    std::lock_guard lock(m_lock);
    m_latest = progress;
}

BatchProgress BatchWorker::Latest() const {
    std::lock_guard lock(m_lock);
    return m_latest;
}

std::vector<BatchItemResult> BatchWorker::Results() const {
    std::lock_guard lock(m_lock);
    return m_results;
}
