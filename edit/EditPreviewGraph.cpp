/*
 * Builds and drives the edit dialog's preview pipeline. Build releases any old graph, gets the
 * graph manager's control, event and seeking interfaces, and makes the windowless renderers. It
 * then calls BuildStages, which adds the reader, splitter, decoder and tee and joins one converter
 * branch per renderer. The left renderer's picture observer writes each shown picture's start time
 * into a shared atomic, which GetShownPosition adds to the last seek. SetCrop clips the crop to
 * the source, points the right renderer at it and redraws the overlay that the left renderer's
 * mixer blends. Release, called by Build and the destructor, stops the graph, removes every filter
 * and clears the interface pointers.
 */
#include "edit/EditPreviewGraph.h"
#include "app/PreviewGraphQueries.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "convert/StreamList.h"
#include "demux/CMpegSplitterFilter.h"
#include "demux/IMyMpegSplitter.h"
#include "filters/IMyAudioConvFilter.h"
#include "filters/IMyVideoConvFilter.h"
#include "filters/MyAudioConveFilter.h"
#include "filters/MyTeeFilter.h"
#include "filters/MyVideoConveFilter.h"
#include "platform/dshow/ComponentRegistry.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/MediaGuids.h"
#include "platform/dshow/PinLookup.h"
#include "platform/dshow/VfwCodes.h"
#include "platform/media/CVideoRenderer.h"
#include "platform/media/MediaClsids.h"
#include "platform/media/MediaComponents.h"
#include "platform/win/DebugTrace.h"
#include "platform/win/MessageService.h"
#include "source/CDVDReader.h"
#include "source/IMyDVDReader.h"

namespace {


// Overlap of two rectangles, or the all-zero rectangle when they do not overlap or only touch. For
// example, {0,0,720,480} with {700,460,800,500} gives {700,460,720,480}.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return RECT{0, 0, 0, 0};
    return r;
}

// Right and bottom are exclusive, so a zero width or height counts as empty.
bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// The widget's whole client area at the origin; a null widget gives an empty rectangle.
RECT FromWidget(const QWidget* w) {
    return w ? RECT{0, 0, w->width(), w->height()} : RECT{0, 0, 0, 0};
}

} // namespace

EditPreviewGraph::EditPreviewGraph() { RegisterMediaComponents(); }

// Tearing down through Release detaches the picture observer and the event notifications before
// the members go away.
EditPreviewGraph::~EditPreviewGraph() { Release(); }

// Traces the text and shows it, then returns false so that callers can end a failed step with
// `return Fail(...)`.
bool EditPreviewGraph::Fail(const char* text) const {
    DebugTrace("EditPreviewGraph: %s\n", text);
    MessageService::Show(text);
    return false;
}

// Creates a VMR-9 renderer and adds it to the graph with one stream in windowless mode, then clips
// it to `window`. The windowless control is queried only after the mode is set, because the
// renderer offers that interface only in windowless mode. A missing control fails the call.
// Failures of the three config calls are ignored.
bool EditPreviewGraph::MakeRenderer(ComPtr<IBaseFilter>& renderer,
                                    ComPtr<IVMRWindowlessControl>& control, QWidget* window) {
    if (FAILED(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                reinterpret_cast<void**>(&renderer))) ||
        !renderer)
        return false;
    if (FAILED(graph_->AddFilter(renderer.Get(), L"Video Mixing Renderer"))) return false;
    if (auto config = renderer.As<IVMRFilterConfig>()) {
        config->SetNumberOfStreams(1);
        config->SetRenderingMode(VMRMode_Windowless);
        config->SetRenderingPrefs(0);
    }
    control = renderer.As<IVMRWindowlessControl>();
    if (!control) return false;
    control->SetVideoClippingWindow(window);
    return true;
}

bool EditPreviewGraph::Build(DvdHandle disc, QObject* notify, QWidget* leftWindow,
                             const RECT* leftRect, QWidget* rightWindow, const RECT* rightRect,
                             LONG sourceWidth, LONG sourceHeight) {
    // Starting from Release means each Build begins with an empty graph. A failure further down
    // returns early and leaves the partly built graph in place until the next Build or Release.
    Release();
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&builder_))) ||
        !builder_)
        return false;
    graph_ = builder_.As<IFilterGraph>();
    if (!graph_) return false;
    control_ = builder_.As<IMediaControl>();
    // Events are wired only when a notify object is given. Cancelling the default EC_COMPLETE
    // handling lets each renderer's completion reach NextEvent, instead of the graph manager
    // holding it back until every stream ends.
    if (notify) {
        events_ = builder_.As<IMediaEventEx>();
        if (events_) {
            events_->SetNotifyWindow(notify, kGraphEventMessage, 0);
            events_->CancelDefaultHandling(EC_COMPLETE);
        }
    }
    seeking_ = builder_.As<IMediaSeeking>();
    // With media time as the format, seek positions are in 100 ns reference-time units.
    if (seeking_) seeking_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);

    if (!MakeRenderer(leftRenderer_, leftControl_, leftWindow)) return false;
    // The seek base and shown start are reset, so GetShownPosition reports 0 until the first
    // picture is presented.
    seekBase_ = 0;
    shownStart_->store(-1);
    // The observer captures the shared pointer by value, so the atomic stays alive for as long as
    // the streaming thread holds the lambda, even past this object. Release clears the observer.
    if (auto* renderer = dynamic_cast<CVideoRenderer*>(leftRenderer_.Get()))
        renderer->SetPictureObserver(
            [shown = shownStart_](const BYTE*, int, int, REFERENCE_TIME start, REFERENCE_TIME) {
                shown->store(start);
            });
    leftControl_->SetAspectRatioMode(VMR_ARMODE_LETTER_BOX);
    // Without a mixer bitmap the crop overlay is still drawn into `overlay_`, but DrawOverlay
    // never hands it to the renderer.
    mixerBitmap_ = leftRenderer_.As<IVMRMixerBitmap>();
    // The right renderer exists only when a right window is given. If it is given and creation
    // fails, the whole build fails.
    if (rightWindow && !MakeRenderer(rightRenderer_, rightControl_, rightWindow)) return false;

    if (!BuildStages(disc) || !leftControl_) return false;

    // `overlayRect_` is the left pane's size placed at the origin, and the overlay image is at
    // least 1 x 1. For example, a pane of {10,20,370,260} gives {0,0,360,240} and a 360 x 240
    // image.
    const RECT left = leftRect ? *leftRect : FromWidget(leftWindow);
    overlayRect_ = RECT{0, 0, left.right - left.left, left.bottom - left.top};
    leftControl_->SetVideoPosition(nullptr, &left);
    leftControl_->SetBorderColor(0);
    overlay_ = QImage(std::max<LONG>(overlayRect_.right, 1), std::max<LONG>(overlayRect_.bottom, 1),
                      QImage::Format_RGB32);
    overlay_.fill(Qt::black);

    // Both the source rectangle and the crop start out as the whole picture, so GetCropSource
    // returns the full frame until SetCrop is called.
    sourceRect_ = RECT{0, 0, sourceWidth, sourceHeight};
    cropSource_ = sourceRect_;
    if (rightControl_) {
        const RECT right = rightRect ? *rightRect : FromWidget(rightWindow);
        rightControl_->SetVideoPosition(nullptr, &right);
        rightControl_->SetBorderColor(0);
    }
    return true;
}

bool EditPreviewGraph::BuildStages(DvdHandle disc) {
    // Each creation step shows its fixed text on failure. The results of AddFilter are not
    // checked.
    if (FAILED(CDVDReader::Create(&source_))) return Fail("CLSID_DVDSource error");
    graph_->AddFilter(source_.Get(), L"Reader");
    if (FAILED(CMpegSplitterFilter::Create(&splitter_))) return Fail("CLSID_MpegSplitter error");
    graph_->AddFilter(splitter_.Get(), L"Splitter");
    if (FAILED(CoCreateInstance(CLSID_MpegDecoder, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                reinterpret_cast<void**>(&decoder_))))
        return Fail("CLSID_MpegDecoder error");
    graph_->AddFilter(decoder_.Get(), L"Decoder");

    auto reader = source_.As<IMyDVDReader>();
    if (!reader) return Fail("IID_IMyDVDReader error");
    if (FAILED(reader->SetDvdHandle(disc))) return Fail("SetDvdReader error");
    if (FAILED(reader->SetTitleArea(title_, chapter_))) return Fail("SetDvdReader error");
    titleLengthMs_ = 0;
    // If GetTitleDuration fails, `titleLengthMs_` stays 0, and the play range below is then
    // skipped.
    reader->GetTitleDuration(&titleLengthMs_);
    auto split = splitter_.As<IMyMpegSplitter>();
    if (split && disc) {
        auto info = std::make_unique<DvdDiscInfo>();
        // Title streams are passed on only when the disc info can be read and the title index lies
        // within both the disc's title count and the array bound.
        if (MyDVDGetInfo(disc, info.get()) == 0 && title_ >= 0 && title_ < info->titleCount &&
            title_ < kDvdMaxTitles)
            split->SetTitleStreams(&info->titles[title_]);
    }
    if (split && titleLengthMs_ > 0) split->SetPlayRange(0, titleLengthMs_, titleLengthMs_);

    ComPtr<IPin> sourceOut = FilterPin(source_.Get(), PINDIR_OUTPUT, 0);
    if (!sourceOut) return Fail("get source output pin error");
    ComPtr<IPin> splitterIn = FilterPin(splitter_.Get(), PINDIR_INPUT, 0);
    if (!splitterIn) return Fail("get splitter input pin error");
    // A failed source-to-splitter join returns false without going through Fail.
    if (FAILED(graph_->ConnectDirect(sourceOut.Get(), splitterIn.Get(), nullptr))) return false;

    // Splitter output pins are found by index: 0 is video, 1 is audio, 2 is subpictures. Each
    // branch is joined only when its pin exists.
    if (ComPtr<IPin> video = FilterPin(splitter_.Get(), PINDIR_OUTPUT, 0)) {
        ComPtr<IPin> in = FilterPin(decoder_.Get(), PINDIR_INPUT, 0);
        if (!in || FAILED(graph_->ConnectDirect(video.Get(), in.Get(), nullptr)))
            return Fail("connect splitter and decoder error(video)");
    }
    if (ComPtr<IPin> audio = FilterPin(splitter_.Get(), PINDIR_OUTPUT, 1)) {
        // The converter is added before Render. Automatic rendering tries filters already in the
        // graph first, and that is how the converter lands in the audio path.
        if (FAILED(CMyAudioConveFilter::Create(&audioConverter_)))
            return Fail("CLSID_MyAudioConver error");
        graph_->AddFilter(audioConverter_.Get(), L"AudioConver");
        if (FAILED(builder_->Render(audio.Get()))) return Fail("render splitter error(audio)");
    }
    // A missing decoder input for subpictures is skipped silently. A failed join is only traced,
    // and the build goes on without subpictures.
    if (ComPtr<IPin> sub = FilterPin(splitter_.Get(), PINDIR_OUTPUT, 2)) {
        ComPtr<IPin> in = FilterPin(decoder_.Get(), PINDIR_INPUT, 1);
        if (in && FAILED(graph_->ConnectDirect(sub.Get(), in.Get(), nullptr)))
            DebugTrace("EditPreviewGraph: no subpictures for this title\n");
    }

    if (FAILED(CMyTeeFilter::Create(&tee_))) return Fail("Create Tee error");
    graph_->AddFilter(tee_.Get(), L"Tee");
    ComPtr<IPin> decoded = FilterPin(decoder_.Get(), PINDIR_OUTPUT, 0);
    if (!decoded) return Fail("get decoder output pin error");
    ComPtr<IPin> teeIn = FilterPin(tee_.Get(), PINDIR_INPUT, 0);
    if (!teeIn) return Fail("get tee input pin error");
    if (FAILED(graph_->ConnectDirect(decoded.Get(), teeIn.Get(), nullptr)))
        return Fail("connect decoder and tee error");

    // The left converter is kept only in the local `passThrough` and by the graph, so nothing in
    // this class changes its settings.
    static const char* const kLeftTexts[6] = {
        "CLSID_MyVideoConver0 error", "get tee output pin0 error",
        "get video conver0 input pin error", "connect tee output0 to videoconver0 error",
        "get video conver0 output pin error", "get render0 input pin0 error"};
    ComPtr<IBaseFilter> passThrough;
    if (!JoinTeeBranch(0, passThrough, L"VideoConver0", leftRenderer_.Get(), kLeftTexts))
        return false;
    if (rightRenderer_) {
        static const char* const kRightTexts[6] = {
            "CLSID_MyVideoConver error", "get tee output pin1 error",
            "get video conver input pin error", "connect tee to video conver error",
            "get video conver output pin error", "get render input pin1 error"};
        // The right branch's converter is stored in `resultConverter_`, the filter that the
        // saturation, hue and luma setters address.
        if (!JoinTeeBranch(1, resultConverter_, L"VideoConver", rightRenderer_.Get(), kRightTexts))
            return false;
    }
    return true;
}

// Tee output -> a new video converter -> renderer input 0. The texts are, in
// order: create, tee pin, converter input, first join, converter output,
// renderer pin; the second join's text follows from the branch.
bool EditPreviewGraph::JoinTeeBranch(int teeOutput, ComPtr<IBaseFilter>& converter,
                                     const wchar_t* name, IBaseFilter* renderer,
                                     const char* const texts[6]) {
    // The steps run in a fixed order: create, tee output `teeOutput`, converter input, join,
    // converter output, renderer input 0, join. The first missing piece stops the branch with its
    // matching text.
    if (FAILED(CMyVideoConveFilter::Create(&converter))) return Fail(texts[0]);
    graph_->AddFilter(converter.Get(), name);
    ComPtr<IPin> teeOut = FilterPin(tee_.Get(), PINDIR_OUTPUT, teeOutput);
    if (!teeOut) return Fail(texts[1]);
    ComPtr<IPin> in = FilterPin(converter.Get(), PINDIR_INPUT, 0);
    if (!in) return Fail(texts[2]);
    if (FAILED(graph_->ConnectDirect(teeOut.Get(), in.Get(), nullptr))) return Fail(texts[3]);
    ComPtr<IPin> out = FilterPin(converter.Get(), PINDIR_OUTPUT, 0);
    if (!out) return Fail(texts[4]);
    ComPtr<IPin> render = FilterPin(renderer, PINDIR_INPUT, 0);
    if (!render) return Fail(texts[5]);
    if (FAILED(graph_->ConnectDirect(out.Get(), render.Get(), nullptr)))
        return Fail(teeOutput == 0 ? "connect videoconver0 output0 to render0 error"
                                   : "connect tee output1 to render1 error");
    return true;
}

bool EditPreviewGraph::StateIs(OAFilterState state) const {
    if (!builder_ || !control_) return false;
    OAFilterState now = State_Stopped;
    // GetState waits at most 10 ms for a pending change, and its result code is not checked.
    control_->GetState(10, &now);
    return now == state;
}

// Does nothing when there is no pipeline or the graph is already in `state`. Otherwise it calls
// Run, Pause or Stop and ignores the result.
void EditPreviewGraph::SetState(OAFilterState state) {
    if (!builder_ || !control_) return;
    OAFilterState now = State_Stopped;
    control_->GetState(10, &now);
    if (now == state) return;
    if (state == State_Running) control_->Run();
    else if (state == State_Paused) control_->Pause();
    else control_->Stop();
}

// These three always return true, even without a pipeline.
bool EditPreviewGraph::Play() { SetState(State_Running); return true; }
bool EditPreviewGraph::Pause() { SetState(State_Paused); return true; }
bool EditPreviewGraph::Stop() { SetState(State_Stopped); return true; }

// The seek base is clamped at 0, and the shown start is reset to -1. Until the first picture after
// the seek arrives, GetShownPosition therefore reports the seek target itself.
bool EditPreviewGraph::SeekTo(double seconds) {
    if (!preview_graph::SeekTo(seeking_.Get(), seconds)) return false;
    seekBase_ = std::max(0.0, seconds);
    shownStart_->store(-1);
    return true;
}

bool EditPreviewGraph::GetShownPosition(double& seconds) const {
    if (!builder_ || !leftControl_) return false;
    const LONGLONG shown = shownStart_->load();
    // A shown start of 0 or -1 adds nothing. For example, a seek to 90 s followed by a picture
    // starting half a second later gives 90.5 s.
    seconds = seekBase_ + (shown > 0 ? double(shown) / double(preview_graph::kUnitsPerSecond) : 0.0);
    return true;
}

bool EditPreviewGraph::GetDuration(double& seconds) const {
    return preview_graph::TimeOf(seeking_.Get(), &IMediaSeeking::GetDuration, seconds);
}

bool EditPreviewGraph::GetStopPosition(double& seconds) const {
    return preview_graph::TimeOf(seeking_.Get(), &IMediaSeeking::GetStopPosition, seconds);
}

bool EditPreviewGraph::GetCurrentPosition(double& seconds) const {
    return preview_graph::TimeOf(seeking_.Get(), &IMediaSeeking::GetCurrentPosition, seconds);
}

bool EditPreviewGraph::GetStreamInfo(PreviewStreamInfo& info) const {
    return preview_graph::StreamInfoOf(splitter_.Get(), info);
}

// Stream selection goes through the splitter's IAMStreamSelect. A filter without that interface
// gives false.
bool EditPreviewGraph::EnableStream(long index, bool enable) {
    auto select = splitter_.As<IAMStreamSelect>();
    return select && SUCCEEDED(select->Enable(index, enable ? 1 : 0));
}

// Each coordinate is scaled from source pixels to overlay pixels and rounded half up;
// `source.left` and `source.top` are not subtracted. For example, source 720 x 480, overlay 360 x
// 240 and crop {8,0,712,480} give {4,0,356,240}.
RECT EditPreviewGraph::OverlayRect(const RECT& crop, const RECT& source, LONG width, LONG height) {
    const float sw = float(source.right - source.left), sh = float(source.bottom - source.top);
    auto x = [&](LONG v) { return LONG(float(width) * (float(v) / sw) + 0.5f); };
    auto y = [&](LONG v) { return LONG(float(height) * (float(v) / sh) + 0.5f); };
    return RECT{x(crop.left), y(crop.top), x(crop.right), y(crop.bottom)};
}

// The crop is clipped to the source first. A crop lying wholly outside returns false and leaves
// `cropSource_`, the right pane and the overlay unchanged. Otherwise the right renderer's source
// rectangle becomes the crop, so that pane shows only the cropped part.
bool EditPreviewGraph::SetCrop(LONG left, LONG top, LONG right, LONG bottom) {
    const RECT crop = Intersect(RECT{left, top, right, bottom}, sourceRect_);
    if (IsEmpty(crop)) return false;
    cropSource_ = crop;
    if (rightControl_) rightControl_->SetVideoPosition(&crop, nullptr);
    DrawOverlay(crop);
    return true;
}

// Yellow outline and eight handles on black; black is the colour key, so only
// the yellow shows over the video.
void EditPreviewGraph::DrawOverlay(const RECT& crop) {
    // Before Build the image is null or the source is empty. The second check also keeps
    // OverlayRect from dividing by zero.
    if (overlay_.isNull() || IsEmpty(sourceRect_)) return;
    overlay_.fill(Qt::black);
    const RECT o = OverlayRect(crop, sourceRect_, overlayRect_.right, overlayRect_.bottom);
    {
        QPainter p(&overlay_);
        p.setPen(QPen(QColor(255, 255, 0), 2));
        p.setBrush(Qt::NoBrush);
        // The outline ends one pixel short because right and bottom are exclusive.
        p.drawRect(QRect(QPoint(o.left, o.top), QPoint(o.right - 1, o.bottom - 1)));
        p.setBrush(Qt::black);
        // Eight 7 x 7 handles are centred on the corners and edge midpoints, going clockwise from
        // the top-left corner. They are filled black, so only their yellow borders show.
        const LONG mx = (o.left + o.right) / 2, my = (o.top + o.bottom) / 2;
        const LONG xs[8] = {o.left, mx, o.right, o.right, o.right, mx, o.left, o.left};
        const LONG ys[8] = {o.top, o.top, o.top, my, o.bottom, o.bottom, o.bottom, my};
        p.setPen(QPen(QColor(255, 255, 0), 1));
        for (int i = 0; i < 8; ++i) p.drawRect(QRect(xs[i] - 3, ys[i] - 3, 7, 7));
    }
    if (!mixerBitmap_) return;
    VMRALPHABITMAP bmp{};
    // The whole overlay image is stretched over the whole output, using normalized 0 to 1
    // coordinates, at full opacity. Black source pixels are keyed out.
    bmp.dwFlags = VMRBITMAP_HDC | VMRBITMAP_SRCCOLORKEY | VMRBITMAP_SRCRECT;
    bmp.hdc = &overlay_;
    bmp.rSrc = overlayRect_;
    bmp.rDest = NORMALIZEDRECT{0.0f, 0.0f, 1.0f, 1.0f};
    bmp.fAlpha = 1.0f;
    bmp.clrSrcKey = RGB(0, 0, 0);
    mixerBitmap_->SetAlphaBitmap(&bmp);
}

bool EditPreviewGraph::SetResultPosition(const RECT& rect) {
    // Only the destination rectangle changes; the source rectangle set by SetCrop stays.
    return rightControl_ && SUCCEEDED(rightControl_->SetVideoPosition(nullptr, &rect));
}

bool EditPreviewGraph::SetResultAspect(LONG mode) {
    if (!rightControl_ || (mode != VMR_ARMODE_NONE && mode != VMR_ARMODE_LETTER_BOX)) return false;
    return SUCCEEDED(rightControl_->SetAspectRatioMode(DWORD(mode)));
}

// The largest rectangle of the given shape that fits, centred in the pane. For example, a pane of
// {0,0,400,300} with shape 16 : 9 gives scale 25, size 400 x 225 and top 37, so {0,37,400,262}. A
// non-positive shape or pane returns the pane unchanged.
RECT EditPreviewGraph::LetterBox(const RECT& pane, double shapeWidth, double shapeHeight) {
    const LONG pw = pane.right - pane.left, ph = pane.bottom - pane.top;
    if (shapeWidth <= 0 || shapeHeight <= 0 || pw <= 0 || ph <= 0) return pane;
    const double scale = std::min(double(pw) / shapeWidth, double(ph) / shapeHeight);
    const LONG w = LONG(shapeWidth * scale + 0.5), h = LONG(shapeHeight * scale + 0.5);
    const LONG left = pane.left + (pw - w) / 2, top = pane.top + (ph - h) / 2;
    return RECT{left, top, left + w, top + h};
}

RECT EditPreviewGraph::LeftPictureArea(const RECT& pane) const {
    LONG w = 0, h = 0, arX = 0, arY = 0;
    // The aspect ratio, not the pixel size, decides the shape. Until the picture type is known the
    // call fails and the pane is returned; a zero ratio does the same through LetterBox.
    if (!leftControl_ || FAILED(leftControl_->GetNativeVideoSize(&w, &h, &arX, &arY)))
        return pane;
    return LetterBox(pane, double(arX), double(arY));
}

bool EditPreviewGraph::SetVolume(LONG value) {
    // `audioConverter_` exists only when the splitter had an audio pin. A converter without the
    // interface shows its text.
    if (!audioConverter_) return false;
    auto conv = audioConverter_.As<IMyAudioConvFilter>();
    if (!conv) return Fail("IID_IMyAudioConvFilter error");
    return SUCCEEDED(conv->SetVolume(value));
}

bool EditPreviewGraph::SetSaturation(LONG value) {
    // The colour setters reach only the right branch's converter, so the left pane keeps showing
    // the unchanged source.
    if (!resultConverter_) return false;
    auto conv = resultConverter_.As<IMyVideoConvFilter>();
    if (!conv) return Fail("IID_IMyVideoConvFilter error");
    return SUCCEEDED(conv->SetSaturation(value));
}

bool EditPreviewGraph::SetHue(LONG degrees) {
    if (!resultConverter_) return false;
    auto conv = resultConverter_.As<IMyVideoConvFilter>();
    if (!conv) return Fail("IID_IMyVideoConvFilter error");
    return SUCCEEDED(conv->SetHue(degrees));
}

bool EditPreviewGraph::SetLumaGain(LONG value) {
    if (!resultConverter_) return false;
    auto conv = resultConverter_.As<IMyVideoConvFilter>();
    if (!conv) return Fail("IID_IMyVideoConvFilter error");
    return SUCCEEDED(conv->SetLumaGain(value));
}

void EditPreviewGraph::Repaint(QPainter* painter) {
    if (!painter) return;
    if (leftControl_) leftControl_->RepaintVideo(nullptr, painter);
    if (rightControl_) rightControl_->RepaintVideo(nullptr, painter);
}

bool EditPreviewGraph::NextEvent(LONG& code) {
    if (!builder_ || !events_) return false;
    LONG_PTR p1 = 0, p2 = 0;
    // A timeout of 0 means the call never blocks. An empty queue returns false, and each event
    // that is taken has its parameters freed.
    if (events_->GetEvent(&code, &p1, &p2, 0) != S_OK) return false;
    events_->FreeEventParams(code, p1, p2);
    return true;
}

IBaseFilter* EditPreviewGraph::Filter(const wchar_t* name) const {
    if (!graph_) return nullptr;
    ComPtr<IBaseFilter> f;
    if (FAILED(graph_->FindFilterByName(name, &f))) return nullptr;
    // The returned pointer stays valid only while the graph still holds that filter.
    return f.Get(); // the graph keeps its reference
}

void EditPreviewGraph::Release() {
    // The graph is stopped first, so streaming ends before any filter is removed. The observer and
    // the notify window are cleared next, so no shown time or event arrives after teardown.
    if (control_) control_->Stop();
    if (auto* renderer = dynamic_cast<CVideoRenderer*>(leftRenderer_.Get()))
        renderer->SetPictureObserver(nullptr);
    if (events_) events_->SetNotifyWindow(nullptr, kGraphEventMessage, 0);
    events_ = nullptr;
    seeking_ = nullptr;
    if (graph_) {
        // All filters are collected before any is removed, because changing the graph invalidates
        // an open filter enumeration. `f->Release()` balances the reference that Next returned.
        ComPtr<IEnumFilters> filters;
        std::vector<ComPtr<IBaseFilter>> all;
        if (SUCCEEDED(graph_->EnumFilters(&filters)) && filters) {
            IBaseFilter* f = nullptr;
            while (filters->Next(1, &f, nullptr) == S_OK) {
                all.emplace_back(f);
                f->Release();
            }
        }
        for (auto& f : all) graph_->RemoveFilter(f.Get());
    }
    // `shownStart_` and `seekBase_` are left as they are; Build resets them.
    source_ = splitter_ = decoder_ = tee_ = resultConverter_ = audioConverter_ = nullptr;
    leftRenderer_ = rightRenderer_ = nullptr;
    leftControl_ = rightControl_ = nullptr;
    mixerBitmap_ = nullptr;
    control_ = nullptr;
    builder_ = nullptr;
    graph_ = nullptr;
    titleLengthMs_ = 0;
}
