// ConversionGraph: builds, runs and tears down the pipeline that converts one
// title-list item, and holds the OutputFileWriter the pipeline's sink feeds:
// DVD source -> demultiplexer -> video decoder -> video converter -> sink
// "Video In", and demultiplexer -> audio decoder -> audio converter -> sink
// "Audio In". One object serves a whole batch; each item gets a fresh
// pipeline, while the output file may span several items (merge mode).
// It is also the batch's runner (IConversionRunner).
//
// Every failing build step keeps its fixed text ("CLSID_MpegSplitter error")
// as the last error and the reason the batch records; nothing here shows it:
// the front end that runs the batch reports each failure once. The pipeline runs without a reference clock, as
// fast as the stages deliver.
//
// Threads: everything on the controlling thread; the pipeline's streaming
// threads run between Run and Stop. Times: milliseconds in ConvertTask,
// seconds from Position / Duration (of the trimmed part, without the lead).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "convert/ConvertTask.h"
#include "convert/IConversionRunner.h"
#include "convert/OutputShape.h"
#include "convert/StreamList.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/Interfaces.h"
#include "platform/dvd/LibDvd.h"
#include "platform/media/FieldTypes.h"
#include "platform/media/VmrInterfaces.h"
#include "sink/OutputFileWriter.h"

class FilterGraph;
class CConvFilter;

class ConversionGraph : public IConversionRunner {
public:
    // The demultiplexer's play range starts this long before the trim start
    // (less near the title's start), so decoding never begins inside the
    // group of pictures that holds the trim start; the sink's trim window,
    // in title time, drops what comes before it.
    static constexpr LONGLONG kDecodeLeadMs = 1000;

    ConversionGraph();
    ~ConversionGraph() override;
    ConversionGraph(const ConversionGraph&) = delete;
    ConversionGraph& operator=(const ConversionGraph&) = delete;

    // -- batch settings (before the items run)
    // The open disc and its description (not owned; must outlive the runs).
    void SetDisc(DvdHandle disc, const DvdDiscInfo* info);
    // Chosen streams by disc stream id (0xBD80 ...); -1 keeps the default,
    // subtitle -1 also means none.
    void SetStreamChoice(int audioId, int subtitleId);
    void SetEncoderThreads(int threads) { m_writer.SetEncoderThreads(threads); }
    // FieldMode for the video decoder: deinterlace / inverse telecine
    // automatically (default), always, or never.
    void SetFieldMode(int mode) { m_fieldMode = mode; }

    // -- the pipeline of one item
    // Creates and joins the stages; leaves the pipeline paused. False with
    // LastError() (the failed step's text) on failure; `notify`, when
    // given, receives the graph's events.
    bool Build(DvdHandle disc, int titleIndex, int chapterIndex, const ConvertTask& task,
               OAHWND notify = nullptr);
    // Preview of the sink's "Video Pre": a windowless video renderer joined
    // to it, drawing letter-boxed into `rect` of `host` (a QWidget, asked to
    // repaint for each picture; its paint handler calls PaintPreview). Every
    // later item of the batch gets one too. Nothing to attach without a
    // host (returns true) or without video.
    bool AttachPreview(OAHWND host, const RECT* rect);
    // Whether the sink copies pictures to the preview; kept for the later
    // items of the batch.
    void ShowPreview(bool visible);
    // Draws the newest preview picture with `painter` (a QPainter of the
    // host's paint handler); false when no preview is attached. Any thread:
    // guarded by its own lock against the pipeline being torn down.
    bool PaintPreview(HDC painter);
    bool CollectStreams(StreamList& list);
    bool EnableStream(long index, bool enable);
    void Run();
    void Pause();
    void Stop();
    void TearDown();
    double Duration();
    double Position();

    // -- output file
    // Opens the writer for `params`, with a "Same as source" size and rate
    // and the pixel shape taken from the planned first item's title (see
    // OutputShape); Params() gives what was opened.
    bool OpenOutput(const std::string& path, const EncodeParams& params);
    const EncodeParams& Params() const { return m_params; }
    Ratio FileSampleAspect() const { return m_fileSar; }
    bool CloseOutput();
    OutputFileWriter& Writer() { return m_writer; }
    const std::string& LastError() const { return m_error; }

    // -- IConversionRunner
    void PlanOutput(const ConvertTask& first) override;
    bool OpenOutput(const std::string& path, const EncodeParams& params,
                    std::string& error) override;
    bool CloseOutput(std::string& error) override;
    bool StartItem(const ConvertTask& task, std::string& error) override;
    void PauseItem() override { Pause(); }
    void ResumeItem() override { Run(); }
    void StopItem() override;
    Event WaitEvent(int ms, std::string& error) override;
    ItemReport Report() override;

private:
    bool Fail(const std::string& message);
    bool AddStages(DvdHandle disc, int titleIndex, int chapterIndex);
    bool JoinStages();
    void EnableChosenStreams();
    bool Join(IBaseFilter* from, int out, IBaseFilter* to, int in, const char* message,
              bool required = true);
    void SetState(int state); // 0 stop, 1 pause, 2 run
    bool JoinPreview();
    void DropPreview();

    OutputFileWriter m_writer;
    EncodeParams m_params{};
    bool m_haveProfile = false;
    ConvertTask m_task;
    std::string m_error;
    DvdHandle m_disc = 0;
    const DvdDiscInfo* m_discInfo = nullptr;
    int m_audioId = -1, m_subtitleId = -1;
    int m_fieldMode = FieldAuto;
    ConvertTask m_firstTask;
    bool m_haveFirstTask = false;
    Ratio m_fileSar;
    LONGLONG m_titleDurationMs = 0;
    LONGLONG m_lengthLeadMs = 0; // lead the demultiplexer's play length holds (ms)
    std::int64_t m_videoAtStart = 0, m_audioAtStart = 0; // writer's counts when the item began

    ComPtr<FilterGraph> m_graph;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaEventEx> m_events;
    ComPtr<IMediaSeeking> m_seeking;
    CConvFilter* m_sink = nullptr; // one reference
    ComPtr<IBaseFilter> m_source, m_splitter, m_videoDecoder, m_audioDecoder, m_videoConv,
        m_audioConv;
    RECT m_previewRect{};
    OAHWND m_previewHost = nullptr;
    bool m_previewVisible = true;
    ComPtr<IBaseFilter> m_previewRenderer;
    std::mutex m_previewLock;
    // -- protected by m_previewLock
    ComPtr<IVMRWindowlessControl> m_previewControl;
};
