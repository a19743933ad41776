// BatchWorker: runs a conversion batch (ConversionBatch over a
// ConversionGraph) on a thread of its own, so the window that shows it never
// waits on the pipeline: building a graph (which scans the streams), stopping
// it and closing a file (which drains the encoders and writes the trailer)
// all happen there. The window asks for pause, continue, cancel and the
// preview through flags the batch thread picks up within one poll (200 ms),
// reads the newest progress when it likes, and learns of the end through the
// Finished signal (queued to the window's thread).
//
// Threads: construct, configure, Start and read on the window's thread; the
// batch thread owns the graph and the batch from Start until Finished.
// Progress and the results are guarded by m_lock. The destructor cancels a
// running batch and joins its thread.
#pragma once

#include <QObject>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/ConversionBatch.h"
#include "convert/ConversionGraph.h"

class QPainter;

class BatchWorker : public QObject {
    Q_OBJECT
public:
    struct Setup {
        DvdHandle disc = 0;
        const DvdDiscInfo* discInfo = nullptr; // not owned; outlives the worker
        std::vector<BatchItem> items;
        EncodeParams params{};
        bool merge = false;
        std::string outputFolder;
        int audioId = -1, subtitleId = -1;
        int encoderThreads = 1;
        int fieldMode = 0;
    };
    static constexpr int kPollMs = 200;

    explicit BatchWorker(Setup setup, QObject* parent = nullptr);
    ~BatchWorker() override;

    // -- before Start (window's thread)
    // The files the batch will write, in order.
    std::vector<std::string> PlannedPaths() const { return m_batch.PlannedPaths(); }
    // The preview's host widget and its rectangle there (pixels).
    void SetPreviewHost(QObject* host, const RECT& rect);
    // Starts the batch thread; false when no item is checked (nothing runs,
    // Finished is not sent).
    bool Start();

    // -- while it runs (any thread)
    void RequestPause(bool pause) { m_batch.RequestPause(pause); }
    void RequestCancel() { m_batch.RequestCancel(); m_cancelled = true; }
    void RequestPreview(bool shown) { m_previewWanted = shown; }
    bool Cancelled() const { return m_cancelled; }
    // The newest progress the batch thread reported.
    BatchProgress Latest() const;
    // Draws the newest preview picture (the host's paint handler).
    bool PaintPreview(QPainter* painter) { return m_graph.PaintPreview(painter); }

    // -- after Finished
    std::vector<BatchItemResult> Results() const;

signals:
    // The batch has ended (completed or cancelled); sent from the batch thread.
    void Finished();

private:
    void Run();
    void Report(const BatchProgress& progress);

    ConversionGraph m_graph;
    ConversionBatch m_batch;
    std::thread m_thread;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_previewWanted{true};
    bool m_previewShown = true; // batch thread only
    std::size_t m_checkedCount = 0;

    mutable std::mutex m_lock;
    // -- protected by m_lock
    BatchProgress m_latest;
    std::vector<BatchItemResult> m_results;
};
