/*
 * Builds and runs one DirectShow filter graph per batch item while keeping the output writer open
 * across items; its methods match the calls ConversionBatch makes on a runner. StartItem calls
 * Build, which tears down the previous graph, adds the DVD reader, splitter, decoders, converters
 * and the sink that feeds m_writer, joins their pins, switches to the chosen tracks and leaves the
 * graph paused before StartItem runs it. OpenOutput and CloseOutput open and finish m_writer apart
 * from the graph, shaping the file after the task given to PlanOutput. WaitEvent turns graph
 * events into completion or error. StopItem tears the graph down, so Report must come before it.
 * The preview's renderer control is shared with painting under m_previewLock.
 */
#include "convert/ConversionGraph.h"

#include <algorithm>
#include <cstdio>

#include "convert/TitlePictureProbe.h"
#include "demux/CMpegSplitterFilter.h"
#include "demux/IMyMpegSplitter.h"
#include "filters/IMyAudioConvFilter.h"
#include "filters/IMyVideoConvFilter.h"
#include "filters/MyAudioConveFilter.h"
#include "filters/MyVideoConveFilter.h"
#include "platform/dshow/ComponentRegistry.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/FormatBlocks.h"
#include "platform/dshow/MediaGuids.h"
#include "platform/dshow/PinLookup.h"
#include "platform/dshow/VfwCodes.h"
#include "platform/media/IFieldControl.h"
#include "platform/media/MediaClsids.h"
#include "platform/media/MediaComponents.h"
#include "platform/win/DebugTrace.h"
#include "sink/CConvFilter.h"
#include "source/CDVDReader.h"
#include "source/IMyDVDReader.h"

namespace {

// Message the graph posts to the notify window for each queued event.
constexpr LONG kGraphEventMessage = 0x414; // WM_USER + 20

} // namespace

// Component registration runs before any graph is built.
ConversionGraph::ConversionGraph() { RegisterMediaComponents(); }

ConversionGraph::~ConversionGraph() {
    // The graph goes first, so no stage still delivers to the writer when it is closed.
    TearDown();
    m_writer.Close();
}

void ConversionGraph::SetDisc(DvdHandle disc, const DvdDiscInfo* info) {
    m_disc = disc;
    m_discInfo = info;
}

void ConversionGraph::SetStreamChoice(int audioId, int subtitleId) {
    m_audioId = audioId;
    m_subtitleId = subtitleId;
}

// Keeps the failed step's text as the reason; the front end that drives the
// batch shows it, once (a box raised here would pop up inside a running batch).
bool ConversionGraph::Fail(const std::string& message) {
    m_error = message;
    DebugTrace("ConversionGraph: %s\n", message.c_str());
    return false;
}

bool ConversionGraph::Build(DvdHandle disc, int titleIndex, int chapterIndex,
                            const ConvertTask& task, OAHWND notify) {
    // Each item gets a fresh graph; anything left from the previous item is stopped and released
    // first.
    TearDown();
    m_error.clear();
    HRESULT hr = S_OK;
    m_graph = ComPtr<FilterGraph>(new (std::nothrow) FilterGraph(nullptr, &hr));
    if (!m_graph || FAILED(hr)) return Fail("cannot create the filter graph");
    m_graph->SetSyncSource(nullptr); // convert as fast as the stages deliver
    m_control = m_graph.As<IMediaControl>();
    m_events = m_graph.As<IMediaEventEx>();
    if (m_events) {
        if (notify) m_events->SetNotifyWindow(notify, kGraphEventMessage, 0);
        // Cancelling the default handling passes each filter's EC_COMPLETE through, with the
        // filter as the second parameter, which WaitEvent needs to tell the sink from the preview.
        m_events->CancelDefaultHandling(EC_COMPLETE);
    }
    m_task = task;
    // Stage failures have already set m_error through Fail, so the false is passed on as it is.
    if (!AddStages(disc, titleIndex, chapterIndex) || !JoinStages()) return false;
    if (!m_control || !m_events) return Fail("cannot control the filter graph");
    EnableChosenStreams();
    // The preview joins while the graph is still stopped; without it the
    // conversion goes on.
    if (m_previewHost && m_writer.HasVideo() && m_videoConv && !JoinPreview())
        DebugTrace("ConversionGraph: converting without a preview\n");
    // Build ends paused; StartItem runs the graph afterwards.
    m_control->Pause();
    return true;
}

// The chosen tracks are switched to while the graph is still stopped: once it
// pauses, the splitter starts queueing the default tracks' packets, and a
// later switch would let the first seconds play from the wrong track.
void ConversionGraph::EnableChosenStreams() {
    StreamList streams;
    // When the splitter lists no streams, the default tracks stay.
    if (!CollectStreams(streams)) return;
    // Whole ids: the title list offers the disc description's ids, which
    // the stream names carry as (PES stream id, sub-stream id).
    for (auto it = streams.subpictures.rbegin(); it != streams.subpictures.rend(); ++it)
        if (m_subtitleId >= 0 && it->key == m_subtitleId) EnableStream(it->index, true);
    for (auto it = streams.audio.rbegin(); it != streams.audio.rend(); ++it)
        if (m_audioId >= 0 && it->key == m_audioId && !EnableStream(it->index, true))
            DebugTrace("ConversionGraph: audio track %x could not be chosen\n", m_audioId);
}

bool ConversionGraph::AddStages(DvdHandle disc, int titleIndex, int chapterIndex) {
    // A stream counts only when the profile has it and names a codec; an empty codec name leaves
    // that branch out.
    const bool video = m_params.HasVideo && m_params.VideoCodecName[0];
    const bool audio = m_params.HasAudio && m_params.AudioCodecName[0];
    if (FAILED(CConvFilter::Create(&m_sink))) return Fail("cannot create the sink");
    m_graph->AddFilter(m_sink, L"Conver");
    m_sink->AttachWriter(&m_writer);
    // FrameRate is in thousandths of a frame per second, so 1e6 / FrameRate is milliseconds per
    // frame and × 1e4 gives 100 ns units; e.g. 25 000 gives 40 ms, 400 000 units.
    if (m_params.FrameRate > 0) m_sink->SetFrameDuration((1e6 / m_params.FrameRate) * 1e4);
    // Trim times turn from milliseconds into 100 ns units; a non-positive length passes 0 as the
    // end.
    const auto start = std::int64_t(m_task.trimStartMs * 10000);
    const auto length = std::int64_t(m_task.trimLengthMs * 10000);
    m_sink->SetTrimWindow(start, length > 0 ? start + length : 0);

    if (FAILED(CDVDReader::Create(&m_source))) return Fail("CLSID_DVDSource error");
    m_graph->AddFilter(m_source, L"Reader");
    if (FAILED(CMpegSplitterFilter::Create(&m_splitter))) return Fail("CLSID_MpegSplitter error");
    m_graph->AddFilter(m_splitter, L"Splitter");
    // Seeking is taken from the splitter and set to media time, so Duration and Position read 100
    // ns units.
    m_seeking = m_splitter.As<IMediaSeeking>();
    if (m_seeking) m_seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    if (video) {
        if (FAILED(CoCreateInstance(CLSID_MpegDecoder, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&m_videoDecoder))))
            return Fail("CLSID_MpegDecoder error");
        m_graph->AddFilter(m_videoDecoder, L"VideoDecoder");
        // The decoder gets the field mode only when it exposes IFieldControl.
        if (auto fields = m_videoDecoder.As<IFieldControl>()) fields->SetFieldMode(m_fieldMode);
    }
    if (audio) {
        if (FAILED(CoCreateInstance(CLSID_MpaDecoder, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&m_audioDecoder))))
            return Fail("CLSID_MpaDecoder error");
        m_graph->AddFilter(m_audioDecoder, L"AudioDecoder");
        if (FAILED(CMyAudioConveFilter::Create(&m_audioConv)))
            return Fail("CLSID_MyAudioConver error");
        m_graph->AddFilter(m_audioConv, L"AudioConver");
    }
    if (video) {
        if (FAILED(CMyVideoConveFilter::Create(&m_videoConv)))
            return Fail("CLSID_MyVideoConver error");
        m_graph->AddFilter(m_videoConv, L"VideoConver");
    }

    auto reader = m_source.As<IMyDVDReader>();
    if (!reader) return Fail("IID_IMyDVDReader error");
    // The reader needs the disc before the title area.
    if (FAILED(reader->SetDvdHandle(disc)) || FAILED(reader->SetTitleArea(titleIndex, chapterIndex)))
        return Fail("SetDvdReader error");
    m_titleDurationMs = 0;
    // A failed duration read leaves 0, which skips the play range below.
    reader->GetTitleDuration(&m_titleDurationMs);

    const PictureSettings& pic = m_task.picture;
    if (video) {
        auto conv = m_videoConv.As<IMyVideoConvFilter>();
        if (!conv) return Fail("IID_IMyVideoConvFilter error");
        conv->SetGeometry(pic.aspectMode, pic.cropLeft, pic.cropTop, pic.cropRight, pic.cropBottom, 0,
                          0, m_params.Width, m_params.Height);
        DvdVideoAttributes attributes{};
        // m_fileSar is set by OpenOutput, so the output file must already be open when Build runs
        // for the pixel aspect to match it.
        if (MyDVDGetVideoAttributes(disc, titleIndex, &attributes) == 0) {
            const Ratio pixel = OutputShape::ItemPixelAspect(attributes, m_fileSar);
            conv->SetPixelAspect(pixel.num, pixel.den);
        }
        conv->SetHue(pic.hue);
        conv->SetLumaGain(pic.lumaGain);
        conv->SetSaturation(pic.saturation);
    }
    if (audio) {
        auto conv = m_audioConv.As<IMyAudioConvFilter>();
        if (!conv) return Fail("IID_IMyAudioConvFilter error");
        conv->SetOutputFormat(m_params.Channel, m_params.SampleRate);
        conv->SetVolume(pic.volume);
    }
    m_lengthLeadMs = 0;
    if (auto split = m_splitter.As<IMyMpegSplitter>()) {
        // The title's stream list is passed only for an index inside the disc description.
        if (m_discInfo && titleIndex >= 0 && titleIndex < m_discInfo->titleCount)
            split->SetTitleStreams(&m_discInfo->titles[titleIndex]);
        if (m_titleDurationMs > 0) {
            // Reading starts a lead before the trim start, so the decoders meet
            // a key picture (and audio frame) before it; the sink still cuts
            // at the trim start. The end stays where the trim ends.
            const auto start = LONGLONG(m_task.trimStartMs);
            // The lead is at most kDecodeLeadMs and never reaches before 0: a trim start shorter
            // than kDecodeLeadMs gives a lead equal to the start, so reading begins at 0.
            const LONGLONG lead = std::min<LONGLONG>(kDecodeLeadMs, std::max<LONGLONG>(start, 0));
            const auto length = LONGLONG(m_task.trimLengthMs);
            m_lengthLeadMs = length > 0 ? lead : 0; // a length of 0 reads to the end
            // The range grows by the lead, so it still ends at trim start plus trim length; e.g.
            // start 60 000 and lead L read from 60 000 − L for length + L.
            split->SetPlayRange(start - lead, length + m_lengthLeadMs, m_titleDurationMs);
        }
    }
    return true;
}

bool ConversionGraph::Join(IBaseFilter* from, int out, IBaseFilter* to, int in,
                           const char* message, bool required) {
    // Pins are picked by index within their direction.
    ComPtr<IPin> o = FilterPin(from, PINDIR_OUTPUT, out);
    ComPtr<IPin> i = FilterPin(to, PINDIR_INPUT, in);
    if (!o || !i) return required ? Fail(message ? message : "missing pin") : false;
    // Any earlier connection on either pin is dropped, so the direct connect does not fail on an
    // already joined pin.
    m_graph->Disconnect(o);
    m_graph->Disconnect(i);
    // ConnectDirect adds no filters in between; with a null media type the two pins agree on one
    // themselves.
    if (FAILED(m_graph->ConnectDirect(o, i, nullptr)))
        return required ? Fail(message ? message : "cannot connect the source and the splitter")
                        : false;
    return true;
}

bool ConversionGraph::JoinStages() {
    const bool video = m_videoDecoder != nullptr;
    const bool audio = m_audioDecoder != nullptr;
    if (!Join(m_source.Get(), 0, m_splitter.Get(), 0, nullptr)) return false;
    // A splitter output is joined only when the splitter has that pin, so a title missing a stream
    // does not fail here.
    if (video && FilterPin(m_splitter.Get(), PINDIR_OUTPUT, 0) &&
        !Join(m_splitter.Get(), 0, m_videoDecoder.Get(), 0, "connect splitter and decoder error(video)"))
        return false;
    if (audio && FilterPin(m_splitter.Get(), PINDIR_OUTPUT, 1) &&
        !Join(m_splitter.Get(), 1, m_audioDecoder.Get(), 0, "connect splitter and decoder error(audio)"))
        return false;
    // Subpictures are burned in only when a subtitle stream was chosen.
    if (video && m_subtitleId >= 0 && FilterPin(m_splitter.Get(), PINDIR_OUTPUT, 2))
        Join(m_splitter.Get(), 2, m_videoDecoder.Get(), 1, nullptr);
    if (video && !Join(m_videoDecoder.Get(), 0, m_videoConv.Get(), 0,
                       "connect video decoder and video conver error"))
        return false;
    if (audio && !Join(m_audioDecoder.Get(), 0, m_audioConv.Get(), 0,
                       "connect audio decoder and audio conver error"))
        return false;
    // The sink's input 0 takes audio and input 1 takes video.
    if (audio && !Join(m_audioConv.Get(), 0, m_sink, 0, "connect audio conver out pin to mConver error"))
        return false;
    if (video && !Join(m_videoConv.Get(), 0, m_sink, 1, "connect video conver out pin to mConver error"))
        return false;
    return true;
}

bool ConversionGraph::AttachPreview(OAHWND host, const RECT* rect) {
    m_previewHost = host;
    m_previewRect = rect ? *rect : RECT{};
    if (!m_sink) return false;
    // Nothing is joined when there is no video, no host, no converter or a renderer already; host
    // and rect are still kept for the next Build.
    if (!m_writer.HasVideo() || !host || !m_videoConv || m_previewRenderer) return true;
    // Pins join only in a stopped graph; Build left it paused.
    if (m_control) m_control->Stop();
    const bool ok = JoinPreview();
    if (m_control) m_control->Pause();
    return ok;
}

bool ConversionGraph::JoinPreview() {
    ComPtr<IBaseFilter> renderer;
    // A failure here leaves its text in m_error, but Build only traces it and goes on.
    if (FAILED(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                reinterpret_cast<void**>(&renderer))))
        return Fail("CLSID_VideoMixingRenderer9 error");
    m_graph->AddFilter(renderer.Get(), L"Preview");
    auto control = renderer.As<IVMRWindowlessControl>();
    // Windowless mode is set before the renderer's input connects, as VMR-9 requires.
    if (auto config = renderer.As<IVMRFilterConfig>()) config->SetRenderingMode(VMRMode_Windowless);
    // "Video Pre" is the sink's only output pin.
    if (!control || !Join(m_sink, 0, renderer.Get(), 0, "connect preview error")) {
        // A renderer that cannot be joined is removed again, so the graph keeps only joined
        // stages.
        m_graph->RemoveFilter(renderer.Get());
        return false;
    }
    control->SetVideoClippingWindow(m_previewHost);
    control->SetAspectRatioMode(VMR_ARMODE_LETTER_BOX);
    control->SetBorderColor(RGB(0, 0, 0));
    // A null source rectangle shows the whole picture, letterboxed in black inside m_previewRect
    // of the host.
    control->SetVideoPosition(nullptr, &m_previewRect);
    m_previewRenderer = renderer;
    // The lock covers only m_previewControl, which PaintPreview reads.
    std::lock_guard lock(m_previewLock);
    m_previewControl = control;
    return true;
}

void ConversionGraph::DropPreview() {
    {
        std::lock_guard lock(m_previewLock);
        // The control goes under the lock first, so a PaintPreview in progress finishes before the
        // renderer reference is released.
        m_previewControl = nullptr;
    }
    m_previewRenderer = nullptr;
}

bool ConversionGraph::PaintPreview(HDC painter) {
    std::lock_guard lock(m_previewLock);
    if (!m_previewControl) return false;
    return SUCCEEDED(m_previewControl->RepaintVideo(m_previewHost, painter));
}

void ConversionGraph::ShowPreview(bool visible) {
    m_previewVisible = visible;
    // The choice is kept so StartItem can pass it to the next item's new sink.
    if (m_sink) m_sink->SetPreviewEnabled(visible);
}

bool ConversionGraph::CollectStreams(StreamList& list) {
    return StreamList::Collect(m_splitter.Get(), list);
}

bool ConversionGraph::EnableStream(long index, bool enable) {
    auto select = m_splitter.As<IAMStreamSelect>();
    return select && SUCCEEDED(select->Enable(index, enable ? 1 : 0));
}

void ConversionGraph::SetState(int state) {
    if (!m_control) return;
    OAFilterState now = State_Stopped;
    m_control->GetState(10, &now);
    // 0 stops, 1 pauses, 2 runs, and a state already reached is not set again; GetState waits up
    // to 10 ms, and `now` is whatever it reports then.
    if (state == 0 && now != State_Stopped) m_control->Stop();
    if (state == 1 && now != State_Paused) m_control->Pause();
    if (state == 2 && now != State_Running) m_control->Run();
}

void ConversionGraph::Run() { SetState(2); }
void ConversionGraph::Pause() { SetState(1); }
void ConversionGraph::Stop() { SetState(0); }

double ConversionGraph::Duration() {
    LONGLONG d = 0;
    if (!m_seeking || FAILED(m_seeking->GetDuration(&d)) || d <= 0) return 1;
    // The lead added in AddStages is taken off; e.g. a 60 s trim read with a 2 s lead reports 62 s
    // and returns 60 s.
    d -= m_lengthLeadMs * 10000; // the play length holds the decoding lead
    // An unknown or non-positive duration gives 1 s, so callers can divide by it.
    return d > 0 ? double(d) / 1e7 : 1;
}

double ConversionGraph::Position() {
    if (!m_sink) return 0;
    // The position is what the sink has taken in, video first, then audio, then the splitter's
    // position, turned from 100 ns units into seconds.
    if (m_params.HasVideo && m_writer.HasVideo()) return double(m_sink->VideoPosition()) / 1e7;
    if (m_params.HasAudio) return double(m_sink->AudioPosition()) / 1e7;
    LONGLONG p = 0;
    if (m_seeking && SUCCEEDED(m_seeking->GetCurrentPosition(&p))) return double(p) / 1e7;
    return 0;
}

void ConversionGraph::TearDown() {
    // The graph is stopped before references go, so no stage still streams while being released.
    if (m_control) m_control->Stop();
    m_control = nullptr;
    DropPreview();
    // The notify window is cleared so no more messages arrive for this graph.
    if (m_events) m_events->SetNotifyWindow(nullptr, kGraphEventMessage, 0);
    m_events = nullptr;
    m_seeking = nullptr;
    m_source = m_splitter = m_videoDecoder = m_audioDecoder = m_videoConv = m_audioConv = nullptr;
    if (m_sink) {
        if (m_graph) m_graph->RemoveFilter(m_sink);
        // The sink is held as a raw pointer: it is removed from the graph first, then released
        // through NonDelegatingRelease.
        m_sink->NonDelegatingRelease();
        m_sink = nullptr;
    }
    m_graph = nullptr;
}

void ConversionGraph::PlanOutput(const ConvertTask& first) {
    // The task is kept for OpenOutput, which shapes the file after it.
    m_firstTask = first;
    m_haveFirstTask = true;
}

bool ConversionGraph::OpenOutput(const std::string& path, const EncodeParams& params) {
    m_params = params;
    m_haveProfile = true;
    m_fileSar = Ratio{};
    DvdVideoAttributes attributes{};
    // Without a planned task, title 0 is probed.
    const int title = m_haveFirstTask ? m_firstTask.titleIndex : 0;
    if (params.HasVideo && m_disc && MyDVDGetVideoAttributes(m_disc, title, &attributes) == 0) {
        const PictureSettings picture = m_haveFirstTask ? m_firstTask.picture : PictureSettings{};
        // A "Same as source" rate of NTSC film is 23.976: soft-telecined film
        // is coded so, hard-telecined film once the pulldown is undone.
        TitlePictureProbe::Result probe;
        // The probe runs only for a "Same as source" rate on a non-PAL title; hard telecine counts
        // only when field handling is not FieldOff.
        const bool film = params.FrameRate <= 0 && !attributes.pal &&
                          TitlePictureProbe::Run(m_disc, title, &probe) &&
                          (probe.softTelecine ||
                           (m_fieldMode != FieldOff && probe.kind == PictureKind::Telecined));
        // The profile may be reshaped here, and m_fileSar receives the sample aspect that Build
        // later hands to the video converter.
        m_params = OutputShape::PlanFile(params, attributes, picture, film,
                                         OutputShape::CarriesSampleAspect(path), &m_fileSar);
        DebugTrace("ConversionGraph: %s: %dx%d at %d/1000 fps, sample aspect %d:%d\n",
                   path.c_str(), int(m_params.Width), int(m_params.Height),
                   int(m_params.FrameRate), m_fileSar.num, m_fileSar.den);
    }
    m_writer.SetSampleAspect(m_fileSar.num, m_fileSar.den);
    bool ok = m_writer.Open(path, m_params);
    // The writer's text is kept so the string overload can return it.
    if (!ok) m_error = m_writer.LastError();
    return ok;
}

bool ConversionGraph::CloseOutput() {
    bool ok = m_writer.Close();
    if (!ok) m_error = m_writer.LastError();
    return ok;
}

bool ConversionGraph::OpenOutput(const std::string& path, const EncodeParams& params,
                                 std::string& error) {
    bool ok = OpenOutput(path, params);
    if (!ok) error = m_error;
    return ok;
}

bool ConversionGraph::CloseOutput(std::string& error) {
    bool ok = CloseOutput();
    if (!ok) error = m_error;
    return ok;
}

bool ConversionGraph::StartItem(const ConvertTask& task, std::string& error) {
    // Counts at the start let Report tell whether this item added anything, even to a merged file
    // that already holds earlier items.
    m_videoAtStart = m_writer.IsOpen() ? m_writer.VideoFrames() : 0;
    m_audioAtStart = m_writer.IsOpen() ? m_writer.AudioSamples() : 0;
    if (!Build(m_disc, task.titleIndex, task.chapterIndex, task)) {
        error = m_error;
        return false;
    }
    // Build left the graph paused; it runs here, then the current preview choice goes to the new
    // sink.
    Run();
    ShowPreview(m_previewVisible);
    return true;
}

ItemReport ConversionGraph::Report() {
    ItemReport report;
    // Lost stretches come only from CMpegSplitterFilter itself; any other splitter reports none.
    if (auto* split = dynamic_cast<CMpegSplitterFilter*>(m_splitter.Get())) {
        const double end = m_task.trimLengthMs > 0 ? m_task.trimStartMs + m_task.trimLengthMs
                                                   : double(m_titleDurationMs);
        for (const auto& [start, length] : split->LostStretchesMs()) {
            // Only what falls inside the converted part counts (reading starts a lead early).
            const double from = std::max(start, m_task.trimStartMs);
            const double to = std::min(start + length, end);
            // Stretches are clipped to the trim window; e.g. a loss from 50 000 to 70 000 ms in a
            // trim of 60 000 to 120 000 gives 60 000 with length 10 000. A zero-length loss counts
            // when it lies inside the window.
            if (to > from || (length <= 0 && start >= m_task.trimStartMs && start <= end))
                report.lost.push_back({from, std::max(0.0, to - from)});
        }
    }
    // Empty means the writer is open and neither video frames nor audio samples grew since
    // StartItem.
    report.empty = m_writer.IsOpen() && m_writer.VideoFrames() == m_videoAtStart &&
                   m_writer.AudioSamples() == m_audioAtStart;
    return report;
}

void ConversionGraph::StopItem() {
    Stop();
    TearDown();
    // An item that ended early (error, cancel) still leaves both streams of
    // the file even, so a merged file goes on in step. Nothing streams now.
    if (m_writer.IsOpen()) m_writer.FinishSegment();
}

IConversionRunner::Event ConversionGraph::WaitEvent(int ms, std::string& error) {
    if (!m_events) return Event::None;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A timeout or any failure gives None, so the caller just waits again.
    if (m_events->GetEvent(&code, &p1, &p2, ms) != S_OK) return Event::None;
    // The parameters are freed at once; afterwards p1 and p2 are only compared or printed as
    // numbers.
    m_events->FreeEventParams(code, p1, p2);
    switch (code) {
    case EC_COMPLETE:
        // Only the sink's completion ends the item; the preview renderer
        // reports its own end of stream too, which may come first.
        if (p2 != reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_sink))) {
            DebugTrace("EC_COMPLETE from the preview, ignored\r\n");
            return Event::None;
        }
        DebugTrace("EC_COMPLETE\r\n");
        return Event::Complete;
    case EC_ERRORABORT: {
        DebugTrace("EC_ERRORABORT\r\n");
        char buf[96];
        std::snprintf(buf, sizeof buf, "pipeline error (EC_ERRORABORT, 0x%08lx)",
                      static_cast<unsigned long>(p1));
        error = buf;
        if (!m_writer.LastError().empty()) error += ": " + m_writer.LastError();
        return Event::Error;
    }
    case EC_USERABORT:
        DebugTrace("EC_USERABORT\r\n");
        error = "pipeline aborted (EC_USERABORT)";
        return Event::Error;
    default:
        DebugTrace("other event:0x%x\n", unsigned(code));
        return Event::None;
    }
}
