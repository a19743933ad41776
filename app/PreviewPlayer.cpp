/*
 * Drives a preview pipeline through a fixed order of calls: Build creates the graph, the video
 * renderer, source, demultiplexer and decoder and hands the source the disc; SelectTitle then
 * stops the graph, drops the sound stages of the last title, points the source at the new title
 * and joins the stages again. Play, Pause and Stop only change the graph state, and the position
 * calls combine m_segmentStart, set by each seek, with the graph's stream time. Stream choices
 * live in m_audioId and m_subtitleId and are applied again on every join. Release undoes all of it
 * and runs from Build and the destructor.
 */
#include "app/PreviewPlayer.h"
#include "app/PreviewGraphQueries.h"

#include <QImage>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/SnapshotWriter.h"
#include "convert/StreamList.h"
#include "demux/CMpegSplitterFilter.h"
#include "demux/IMyMpegSplitter.h"
#include "platform/dshow/ComponentRegistry.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/FormatBlocks.h"
#include "platform/dshow/MediaGuids.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/PinLookup.h"
#include "platform/dshow/VfwCodes.h"
#include "platform/media/CAudioRenderer.h"
#include "platform/media/CVideoRenderer.h"
#include "platform/media/MediaClsids.h"
#include "platform/media/MediaComponents.h"
#include "platform/win/DebugTrace.h"
#include "platform/win/MessageService.h"
#include "source/CDVDReader.h"
#include "source/IMyDVDReader.h"

namespace {


// The renderer's messages carry the system's last error code; ours has none
// to give but the C library's.
std::string WithErrorCode(const char* text) { return std::string(text) + std::to_string(errno); }

// Only 32-bit pictures with a positive width are taken, so each row is exactly width * 4 bytes
// with no padding. A positive height means bottom-up rows: with h = 480, output row 0 reads source
// row 479.
QImage ImageFromDib(const BYTE* dib) {
    BITMAPINFOHEADER bmi;
    std::memcpy(&bmi, dib, sizeof bmi);
    if (bmi.biBitCount != 32 || bmi.biWidth <= 0 || bmi.biHeight == 0) return {};
    const int w = bmi.biWidth, h = std::abs(bmi.biHeight);
    QImage image(w, h, QImage::Format_RGB32);
    const BYTE* pixels = dib + bmi.biSize;
    const std::size_t row = std::size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        const int from = bmi.biHeight > 0 ? h - 1 - y : y; // bottom-up when positive
        std::memcpy(image.scanLine(y), pixels + row * std::size_t(from), row);
    }
    return image;
}

} // namespace

PreviewPlayer::PreviewPlayer() { RegisterMediaComponents(); }

PreviewPlayer::~PreviewPlayer() { Release(); }

// Always returns false, so a failing step can end its method with return Fail(...).
bool PreviewPlayer::Fail(const std::string& text) const {
    DebugTrace("PreviewPlayer: %s\n", text.c_str());
    MessageService::Show(text);
    return false;
}

bool PreviewPlayer::Build(DvdHandle disc, QObject* notify, QWidget* video, const QRect* rect) {
    // Any earlier pipeline is dismantled first, so calling Build again replaces it.
    Release();
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_builder))) ||
        !m_builder)
        return Fail("CoCreateInstance error");
    m_graph = m_builder.As<IFilterGraph>();
    if (!m_graph) return Fail("CoCreateInstance error");

    // The renderer needs m_graph to be added to, so it comes after the graph; its failures are
    // shown but do not end the build.
    SetUpRenderer(video);

    m_control = m_builder.As<IMediaControl>();
    if (notify) {
        m_events = m_builder.As<IMediaEventEx>();
        if (m_events) {
            m_events->SetNotifyWindow(notify, kGraphEventMessage, 0);
            m_events->CancelDefaultHandling(EC_COMPLETE);
        }
    }
    m_seeking = m_builder.As<IMediaSeeking>();
    // The event interface is required only when a notify object was given.
    if (!m_control || (notify && !m_events) || !m_seeking) return Fail("IID_IMediaSeeking error");
    // Media time is in 100-ns units, which the preview_graph helpers assume.
    m_seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);

    if (FAILED(CDVDReader::Create(&m_source))) return Fail("CLSID_DVDSource error");
    m_graph->AddFilter(m_source.Get(), L"Reader");
    if (FAILED(CMpegSplitterFilter::Create(&m_splitter))) return Fail("CLSID_MpegSplitter error");
    m_graph->AddFilter(m_splitter.Get(), L"Splitter");
    if (FAILED(CoCreateInstance(CLSID_MpegDecoder, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                reinterpret_cast<void**>(&m_decoder))))
        return Fail("CLSID_MpegDecoder error");
    m_graph->AddFilter(m_decoder.Get(), L"Decoder");
    auto reader = m_source.As<IMyDVDReader>();
    if (!reader) return Fail("IID_IMyDVDReader error");
    if (FAILED(reader->SetDvdHandle(disc))) return Fail("SetDvdReader error");
    // The disc is recorded only after the reader has accepted it.
    m_disc = disc;

    // The destination is `rect`, else the widget's whole area, else an empty rectangle. RECT's
    // right and bottom are exclusive, hence left + width: a place at 0,0 sized 640x360 gives {0,
    // 0, 640, 360}.
    if (m_windowless) {
        RECT dst{};
        const QRect place = rect ? *rect : (video ? video->rect() : QRect());
        dst = RECT{place.left(), place.top(), place.left() + place.width(),
                   place.top() + place.height()};
        m_windowless->SetVideoPosition(nullptr, &dst);
        m_windowless->SetBorderColor(0);
    }
    return true;
}

// The renderer never fails the build: without it the title still plays (and
// is heard), nothing is shown.
void PreviewPlayer::SetUpRenderer(QWidget* video) {
    // On failure m_rendererFilter stays null, and JoinForTitle then leaves the decoder's output
    // unjoined.
    if (FAILED(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                reinterpret_cast<void**>(&m_rendererFilter))) ||
        !m_rendererFilter) {
        MessageService::Show(WithErrorCode("CLSID_VideoMixingRenderer9 error"));
        m_rendererFilter = nullptr;
        return;
    }
    if (FAILED(m_graph->AddFilter(m_rendererFilter.Get(), L"Video Mixing Renderer"))) {
        MessageService::Show(WithErrorCode("Add Video Render Filter error"));
        m_rendererFilter = nullptr;
        return;
    }
    // Null when the filter is not a CVideoRenderer; GetCurrentPosition then goes by the clock
    // alone.
    m_renderer = dynamic_cast<CVideoRenderer*>(m_rendererFilter.Get());
    if (auto config = m_rendererFilter.As<IVMRFilterConfig>()) {
        config->SetNumberOfStreams(1);
        config->SetRenderingMode(VMRMode_Windowless);
        config->SetRenderingPrefs(0);
    } else {
        MessageService::Show(WithErrorCode("IID_IVMRFilterConfig9 error"));
    }
    // Without this interface there is no positioning, repainting or snapshot, but the graph still
    // runs.
    m_windowless = m_rendererFilter.As<IVMRWindowlessControl>();
    if (!m_windowless) {
        MessageService::Show(WithErrorCode("IID_IVMRWindowlessControl9 error"));
        return;
    }
    m_windowless->SetVideoClippingWindow(video);
    m_windowless->SetAspectRatioMode(VMR_ARMODE_LETTER_BOX);
}

bool PreviewPlayer::SelectTitle(int title, int chapter) {
    if (!m_graph) return false;
    auto reader = m_source.As<IMyDVDReader>();
    if (!reader) return false;
    // A fresh selection starts from a stopped pipeline: the joins below need
    // the stages idle.
    SetState(State_Stopped);
    // Order matters: the graph is stopped, the last title's sound stages are removed, and only
    // then is the source moved and the pipeline joined again.
    RemoveRenderedStages();
    if (FAILED(reader->SetTitleArea(title, chapter))) return Fail("SetDvdReader error");
    m_titleLengthMs = 0;
    // The new title plays from its start, so no earlier seek offset applies.
    m_segmentStart = 0;
    // The return value is not checked; a failure leaves the length at 0, and GetTitleLength then
    // falls back to the graph's duration.
    reader->GetTitleDuration(&m_titleLengthMs);

    auto split = m_splitter.As<IMyMpegSplitter>();
    if (split && m_disc) {
        auto info = std::make_unique<DvdDiscInfo>();
        // The title index is checked against both the disc's title count and kDvdMaxTitles before
        // titles[] is indexed.
        if (MyDVDGetInfo(m_disc, info.get()) == 0 && title >= 0 && title < info->titleCount &&
            title < kDvdMaxTitles)
            split->SetTitleStreams(&info->titles[title]);
    }
    if (!JoinForTitle()) return false;
    // The play range is set only when the disc gave a length.
    if (split && m_titleLengthMs > 0) split->SetPlayRange(0, m_titleLengthMs, m_titleLengthMs);
    return true;
}

// The sound path Render chose for the last title (decoder, renderer) goes:
// left in the graph, its unjoined decoder would end the old renderer's
// stream and hold up the next run.
void PreviewPlayer::RemoveRenderedStages() {
    // Everything except the four stages Build added is collected first and removed only after the
    // enumerator is let go, so the enumeration never runs over a graph that is changing.
    ComPtr<IEnumFilters> filters;
    if (!m_graph || FAILED(m_graph->EnumFilters(&filters)) || !filters) return;
    std::vector<ComPtr<IBaseFilter>> rendered;
    IBaseFilter* f = nullptr;
    while (filters->Next(1, &f, nullptr) == S_OK) {
        // Adopt takes over the reference Next returned, so each filter is released once.
        ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Adopt(f);
        if (f != m_source.Get() && f != m_splitter.Get() && f != m_decoder.Get() &&
            f != m_rendererFilter.Get())
            rendered.push_back(filter);
    }
    filters = nullptr;
    for (auto& filter : rendered) m_graph->RemoveFilter(filter.Get());
}

bool PreviewPlayer::JoinForTitle() {
    ComPtr<IPin> sourceOut = FilterPin(m_source.Get(), PINDIR_OUTPUT, 0);
    if (!sourceOut) return Fail("get source output pin error");
    ComPtr<IPin> splitterIn = FilterPin(m_splitter.Get(), PINDIR_INPUT, 0);
    if (!splitterIn) return Fail("get splitter input pin error");
    // A new connection makes the demultiplexer scan the new title; what was
    // joined below it for the last title goes with it.
    m_graph->Disconnect(sourceOut.Get());
    m_graph->Disconnect(splitterIn.Get());
    // A failed connection is only traced; the joins below go on with whatever outputs the
    // demultiplexer then has.
    if (FAILED(m_graph->ConnectDirect(sourceOut.Get(), splitterIn.Get(), nullptr)))
        DebugTrace("PreviewPlayer: the source and the demultiplexer did not connect\n");
    // The chosen streams go on the demultiplexer's outputs before they are
    // joined, so each gets a decoder for its own type.
    if (PreviewStreamInfo info; GetStreamInfo(info)) EnableChosen(info);

    // Output 0 (video) goes to the decoder's first input through the builder, which may place
    // filters between them.
    if (ComPtr<IPin> video = FilterPin(m_splitter.Get(), PINDIR_OUTPUT, 0)) {
        ComPtr<IPin> in = FilterPin(m_decoder.Get(), PINDIR_INPUT, 0);
        if (!in || FAILED(m_builder->Connect(video.Get(), in.Get())))
            return Fail("connect splitter and decoder error(video)");
    }
    // Output 1 (audio) is completed by Render with stages the graph picks; these are what
    // RemoveRenderedStages takes out before the next title.
    if (ComPtr<IPin> audio = FilterPin(m_splitter.Get(), PINDIR_OUTPUT, 1)) {
        if (FAILED(m_builder->Render(audio.Get()))) return Fail("render splitter error(audio)");
    }
    // Output 2 (subpictures) is joined only while a subtitle is chosen; a refusal is only traced.
    ComPtr<IPin> sub = m_subtitleId >= 0 ? FilterPin(m_splitter.Get(), PINDIR_OUTPUT, 2) : nullptr;
    if (sub) {
        ComPtr<IPin> in = FilterPin(m_decoder.Get(), PINDIR_INPUT, 1);
        if (in && FAILED(m_graph->ConnectDirect(sub.Get(), in.Get(), nullptr)))
            DebugTrace("PreviewPlayer: no subpictures for this title\n");
    }
    ComPtr<IPin> decoded = FilterPin(m_decoder.Get(), PINDIR_OUTPUT, 0);
    if (!decoded) return Fail("get decoder output pin error");
    ComPtr<IPin> connectedTo;
    // Decoder and renderer stay in the graph across titles, so the renderer is joined only when
    // the decoder's output is still free.
    if (m_rendererFilter && decoded->ConnectedTo(&connectedTo) != S_OK) {
        ComPtr<IPin> render = FilterPin(m_rendererFilter.Get(), PINDIR_INPUT, 0);
        if (!render) return Fail("get render0 input pin0 error");
        if (FAILED(m_graph->ConnectDirect(decoded.Get(), render.Get(), nullptr)))
            DebugTrace("PreviewPlayer: the decoder and the renderer did not connect\n");
    }
    return true;
}

bool PreviewPlayer::StateIs(OAFilterState state) const {
    if (!m_control) return false;
    OAFilterState now = State_Stopped;
    // Waits up to 10 ms and ignores the return code; the state it writes is what gets compared.
    m_control->GetState(10, &now);
    return now == state;
}

bool PreviewPlayer::SetState(OAFilterState state) {
    if (!m_control) return false;
    OAFilterState now = State_Stopped;
    m_control->GetState(10, &now);
    // Asking for the current state makes no call and counts as success.
    if (now == state) return true;
    HRESULT hr = state == State_Running  ? m_control->Run()
                 : state == State_Paused ? m_control->Pause()
                                         : m_control->Stop();
    return SUCCEEDED(hr);
}

bool PreviewPlayer::Play() { return SetState(State_Running); }
bool PreviewPlayer::Pause() { return SetState(State_Paused); }
bool PreviewPlayer::Stop() { return SetState(State_Stopped); }

bool PreviewPlayer::SeekTo(double seconds) {
    if (!preview_graph::SeekTo(m_seeking.Get(), seconds)) return false;
    // Recorded only once the graph has taken the seek, clamped like the seek itself: 12.5 s gives
    // 125,000,000.
    m_segmentStart = REFERENCE_TIME(std::max(0.0, seconds) * double(preview_graph::kUnitsPerSecond));
    return true;
}

bool PreviewPlayer::GetDuration(double& seconds) const {
    return preview_graph::TimeOf(m_seeking.Get(), &IMediaSeeking::GetDuration, seconds);
}

bool PreviewPlayer::GetStopPosition(double& seconds) const {
    return preview_graph::TimeOf(m_seeking.Get(), &IMediaSeeking::GetStopPosition, seconds);
}

bool PreviewPlayer::GetCurrentPosition(double& seconds) const {
    FilterGraph* graph = Graph();
    REFERENCE_TIME streamTime = 0;
    // Without a seeking interface, graph or clock this falls back to the demultiplexer's position.
    if (!m_seeking || !graph || FAILED(graph->GetStreamTime(&streamTime)))
        return preview_graph::TimeOf(m_seeking.Get(), &IMediaSeeking::GetCurrentPosition, seconds);
    // A pipeline that falls behind the clock shows its pictures late: the
    // place played is then the newest picture's, not the clock's.
    REFERENCE_TIME played = std::max<REFERENCE_TIME>(0, streamTime);
    // With the last seek at 10 s, stream time 4 s and the newest picture ending at 3.5 s, the
    // result is 13.5 s. The cap multiplies milliseconds by 10,000 to get 100-ns units.
    if (m_renderer) played = std::min(played, m_renderer->LastPictureStop());
    REFERENCE_TIME at = m_segmentStart + played;
    if (m_titleLengthMs > 0) at = std::min<REFERENCE_TIME>(at, m_titleLengthMs * 10'000);
    seconds = double(at) / double(preview_graph::kUnitsPerSecond);
    return true;
}

bool PreviewPlayer::GetTitleLength(double& seconds) const {
    if (!m_graph) return false;
    // Falls back to the graph's duration when the disc gave no length.
    if (m_titleLengthMs <= 0) return GetDuration(seconds);
    seconds = double(m_titleLengthMs) / 1000.0;
    return true;
}

bool PreviewPlayer::GetStreamInfo(PreviewStreamInfo& info) const {
    return preview_graph::StreamInfoOf(m_splitter.Get(), info);
}

bool PreviewPlayer::EnableStream(long index) {
    auto select = m_splitter.As<IAMStreamSelect>();
    return select && SUCCEEDED(select->Enable(index, AMSTREAMSELECTENABLE_ENABLE));
}

bool PreviewPlayer::ChooseStreams(int audioId, int subtitleId) {
    // Audio -1 keeps the earlier audio choice; the subtitle is always replaced, so -1 switches
    // subtitles off.
    if (audioId >= 0) m_audioId = audioId;
    m_subtitleId = subtitleId;
    PreviewStreamInfo info;
    if (!GetStreamInfo(info) || !EnableChosen(info)) return false;
    // Subpictures reach the decoder only while a subtitle is chosen; going
    // from none to one or back needs the title joined again.
    return SubpicturesJoined() == (m_subtitleId >= 0);
}

bool PreviewPlayer::SubpicturesJoined() const {
    // Output 2 is the demultiplexer's subpicture output.
    ComPtr<IPin> sub = FilterPin(m_splitter.Get(), PINDIR_OUTPUT, 2);
    ComPtr<IPin> to;
    return sub && sub->ConnectedTo(&to) == S_OK;
}

// Whole ids: the MPEG audio streams 0xC100 and 0xC200 share sub-stream 0, so
// a match on the sub-stream number alone would pick the wrong one.
bool PreviewPlayer::EnableChosen(const PreviewStreamInfo& info) {
    // EnableStream runs before the && so each match is tried even after a failure; any failure
    // makes the result false, and no match at all leaves it true.
    bool ok = true;
    for (int i = info.audioCount - 1; i >= 0; --i)
        if (m_audioId >= 0 && info.audio[i].streamId == m_audioId)
            ok = EnableStream(info.audio[i].index) && ok;
    for (int i = info.subtitleCount - 1; i >= 0; --i)
        if (m_subtitleId >= 0 && info.subtitle[i].streamId == m_subtitleId)
            ok = EnableStream(info.subtitle[i].index) && ok;
    return ok;
}

void PreviewPlayer::Repaint(QPainter* painter) {
    if (m_windowless && painter) m_windowless->RepaintVideo(nullptr, painter);
}

bool PreviewPlayer::SaveSnapshot(const std::string& path) {
    if (!m_windowless) return false;
    BYTE* dib = nullptr;
    // The renderer allocates the picture; it is freed after conversion, since the QImage holds its
    // own copy of the rows.
    if (FAILED(m_windowless->GetCurrentImage(&dib)) || !dib) return false;
    const QImage image = ImageFromDib(dib);
    CoTaskMemFree(dib);
    return !image.isNull() && SnapshotWriter::Save(image, path);
}

bool PreviewPlayer::NextEvent(LONG& code) {
    if (!m_builder || !m_events) return false;
    LONG_PTR p1 = 0, p2 = 0;
    // Timeout 0: returns at once when nothing is queued. Each event taken is freed right after.
    if (m_events->GetEvent(&code, &p1, &p2, 0) != S_OK) return false;
    m_events->FreeEventParams(code, p1, p2);
    return true;
}

IBaseFilter* PreviewPlayer::Filter(const wchar_t* name) const {
    if (!m_graph) return nullptr;
    ComPtr<IBaseFilter> f;
    if (FAILED(m_graph->FindFilterByName(name, &f))) return nullptr;
    // The pointer carries no reference of its own and is valid only while the filter stays in the
    // graph.
    return f.Get(); // the graph keeps its reference
}

CAudioRenderer* PreviewPlayer::AudioRenderer() const {
    ComPtr<IEnumFilters> filters;
    if (!m_graph || FAILED(m_graph->EnumFilters(&filters)) || !filters) return nullptr;
    IBaseFilter* f = nullptr;
    CAudioRenderer* found = nullptr;
    while (!found && filters->Next(1, &f, nullptr) == S_OK) {
        found = dynamic_cast<CAudioRenderer*>(f);
        // The reference is dropped right after the cast, so the pointer returned lives only as
        // long as the graph keeps that filter.
        f->Release(); // the graph keeps its reference
    }
    return found;
}

// Null when m_graph is not this program's FilterGraph.
FilterGraph* PreviewPlayer::Graph() const { return dynamic_cast<FilterGraph*>(m_graph.Get()); }

void PreviewPlayer::Release() {
    // The graph is stopped and the notify target cleared before any stage is removed, so no events
    // arrive for a half-dismantled pipeline.
    if (m_control) m_control->Stop();
    if (m_events) m_events->SetNotifyWindow(nullptr, kGraphEventMessage, 0);
    m_events = nullptr;
    RemoveRenderedStages();
    if (m_graph) {
        for (IBaseFilter* f : {m_decoder.Get(), m_rendererFilter.Get(), m_splitter.Get(), m_source.Get()})
            if (f) m_graph->RemoveFilter(f);
    }
    m_decoder = m_rendererFilter = m_splitter = m_source = nullptr;
    m_renderer = nullptr;
    m_seeking = nullptr;
    m_windowless = nullptr;
    m_control = nullptr;
    m_builder = nullptr;
    m_graph = nullptr;
    // The disc handle is only forgotten; it was never owned here.
    m_disc = 0;
    m_titleLengthMs = 0;
    m_segmentStart = 0;
}
