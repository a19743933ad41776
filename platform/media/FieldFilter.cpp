/*
 * Turns decoded pictures into progressive ones, one stretch at a time. Push clones each picture
 * into a window, and SendWindow runs once the window holds kWindow pictures. SendWindow judges the
 * window, picks a treatment under the mode, and rebuilds the filter graph when that treatment
 * changes. It then sends each picture either straight to the sink or through Filter and Pull.
 * before_ keeps the previous window's last picture so that the next judgement can pair its first
 * picture. Drain ends a stream and Reset discards everything held.
 */
#include "platform/media/FieldFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <vector>

#include "platform/media/CombMeter.h"
#include "platform/win/DebugTrace.h"

namespace {

// Filter timestamps use a 1/UNITS time base, so they are the 100-ns REFERENCE_TIME values
// unchanged.
constexpr AVRational kUnits{1, int(UNITS)};

// Interlaced video: one progressive picture per frame, both fields' detail kept.
const char* kDeinterlace = "bwdif=mode=send_frame:parity=auto:deint=all";
// Telecined film: pair fields back into film frames, mend what stays combed,
// drop the one repeated frame of every five.
const char* kInverseTelecine =
    "fieldmatch=order=auto:combmatch=full,bwdif=mode=send_frame:parity=auto:deint=interlaced,"
    "decimate=cycle=5";

} // namespace

FieldFilter::~FieldFilter() {
    Reset();
}

// A picture woven with its own fields tests whether it is combed. A combed picture is matched when
// weaving it with a neighbour's field, in one of the orders tried, comes out clean, as telecined
// film does.
PictureKind FieldFilter::Judge(const AVFrame* const* pictures, int count, const AVFrame* before) {
    int combed = 0, unmatched = 0;
    for (int i = 0; i < count; ++i) {
        const AVFrame* f = pictures[i];
        if (!CombMeter::Combed(f, f)) continue;
        ++combed;
        const AVFrame* prev = i > 0 ? pictures[i - 1] : before;
        const AVFrame* next = i + 1 < count ? pictures[i + 1] : nullptr;
        const bool matched = (prev && !CombMeter::Combed(f, prev)) ||
                             (next && !CombMeter::Combed(f, next)) ||
                             (prev && !CombMeter::Combed(prev, f));
        if (!matched) ++unmatched;
    }
    // A few combed pictures are noise or a cut; film leaves few unmatched.
    if (combed * 10 <= count) return PictureKind::Progressive;
    // For a full window of 30: 3 or fewer combed pictures give Progressive; 20 combed with 4
    // unmatched give Telecined (4 × 5 ≤ 20); 20 combed with 5 unmatched give Interlaced.
    if (unmatched * 5 <= combed) return PictureKind::Telecined;
    return PictureKind::Interlaced;
}

HRESULT FieldFilter::Push(const AVFrame* frame, REFERENCE_TIME start, REFERENCE_TIME stop,
                          const Sink& sink) {
    // The shortcut is taken only when nothing is held and no graph is open, so a passed picture
    // can never overtake held pictures or the graph's pending output.
    if (mode_ == FieldOff && window_.empty() && !graph_) return sink(frame, start, stop);
    // The caller only lends the frame, so a new reference is taken for the window.
    AVFrame* copy = av_frame_clone(frame);
    if (!copy) return E_OUTOFMEMORY;
    window_.push_back(Held{copy, start, stop});
    // Nothing leaves until the window is full, so a window's first picture waits for 29 more.
    if (int(window_.size()) < kWindow) return S_OK;
    return SendWindow(sink);
}

HRESULT FieldFilter::SendWindow(const Sink& sink) {
    if (window_.empty()) return S_OK;
    std::vector<const AVFrame*> pictures;
    for (const Held& h : window_)
        pictures.push_back(h.frame);
    PictureKind kind = Judge(pictures.data(), int(pictures.size()), before_);
    kind_ = kind;
    // firstKind_ keeps moving while it is Unknown or Progressive, so it settles on the first
    // window found to have motion.
    if (firstKind_ == PictureKind::Unknown || firstKind_ == PictureKind::Progressive)
        firstKind_ = kind;
    const FieldMode mode = mode_;
    PictureKind treat = kind;
    if (mode == FieldOff) treat = PictureKind::Progressive;
    if (mode == FieldOn && kind == PictureKind::Progressive) treat = PictureKind::Interlaced;

    HRESULT hr = S_OK;
    // When the treatment changes, the old graph's pending pictures go to the sink before this
    // window, and the graph is then freed.
    if (graph_ && graphKind_ != treat) hr = CloseGraph(&sink);
    // A failed build sends the window untouched; graph_ stays null, so the next window tries
    // again.
    if (SUCCEEDED(hr) && treat != PictureKind::Progressive && !graph_ &&
        !OpenGraph(treat, window_.front().frame))
        treat = PictureKind::Progressive; // traced; the pictures still go out
    DebugTrace("FieldFilter: %zu pictures from %lld judged %s\n", window_.size(),
               (long long)window_.front().start, PictureKindName(kind));
    while (SUCCEEDED(hr) && !window_.empty()) {
        Held h = window_.front();
        window_.pop_front();
        hr = treat == PictureKind::Progressive ? sink(h.frame, h.start, h.stop) : Filter(h, sink);
        // Each sent picture becomes before_ and the previous one is freed, so before_ ends up
        // holding the window's last picture.
        av_frame_free(&before_);
        before_ = h.frame;
    }
    // After a sink failure, the pictures not yet sent are freed without being sent.
    if (FAILED(hr)) DropWindow();
    return hr;
}

bool FieldFilter::OpenGraph(PictureKind kind, const AVFrame* first) {
    graph_ = avfilter_graph_alloc();
    out_ = av_frame_alloc();
    if (!graph_ || !out_) {
        CloseGraph(nullptr);
        return false;
    }
    graph_->nb_threads = 1; // the streaming thread is one of the pipeline's many
    // The rate falls back to 30000/1001 when no valid rate was set.
    AVRational rate = rate_.num > 0 && rate_.den > 0 ? rate_ : AVRational{30000, 1001};
    char args[256];
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1:frame_rate=%d/%d",
                  first->width, first->height, first->format, kUnits.num, kUnits.den, rate.num,
                  rate.den);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = outputs && inputs &&
              avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args,
                                           nullptr, graph_) >= 0 &&
              avfilter_graph_create_filter(&sinkCtx_, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph_) >= 0;
    if (ok) {
        // The open ends are named for the chain text: "in" is the source's output feeding the
        // chain, and "out" is the sink's input.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sinkCtx_;
        const char* chain = kind == PictureKind::Telecined ? kInverseTelecine : kDeinterlace;
        ok = avfilter_graph_parse_ptr(graph_, chain, &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph_, nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        DebugTrace("FieldFilter: cannot build the %s chain for %dx%d\n", PictureKindName(kind),
                   first->width, first->height);
        CloseGraph(nullptr);
        return false;
    }
    // graphKind_ is set only when the build succeeds, so SendWindow's comparison sees Unknown
    // after any failure.
    graphKind_ = kind;
    return true;
}

HRESULT FieldFilter::Filter(Held& held, const Sink& sink) {
    held.frame->pts = held.start;
    // KEEP_REF makes the source take its own reference, so held.frame stays valid to become
    // before_.
    if (av_buffersrc_add_frame_flags(source_, held.frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        DebugTrace("FieldFilter: picture at %lld refused\n", (long long)held.start);
        // A refused picture goes out unfiltered, with its own times.
        return sink(held.frame, held.start, held.stop);
    }
    return Pull(sink);
}

HRESULT FieldFilter::Pull(const Sink& sink) {
    const AVRational tb = av_buffersink_get_time_base(sinkCtx_);
    AVRational rate = av_buffersink_get_frame_rate(sinkCtx_);
    if (rate.num <= 0 || rate.den <= 0) rate = rate_;
    // One output frame's length, with UNITS at 10,000,000: decimate's 24000/1001 gives 417083, and
    // 30000/1001 gives 333667.
    const REFERENCE_TIME length = av_rescale(UNITS, rate.den, rate.num);
    for (;;) {
        int ret = av_buffersink_get_frame(sinkCtx_, out_);
        // Any negative return, not only EAGAIN or EOF, ends the pull without an error.
        if (ret < 0) return S_OK; // EAGAIN or EOF
        const REFERENCE_TIME start = av_rescale_q(out_->pts, tb, kUnits);
        HRESULT hr = sink(out_, start, start + length);
        // The frame is unreferenced after the call because the sink only borrows it.
        av_frame_unref(out_);
        if (FAILED(hr)) return hr;
    }
}

HRESULT FieldFilter::CloseGraph(const Sink* sink) {
    HRESULT hr = S_OK;
    // A null frame marks the end of input, so the graph releases the pictures it still holds into
    // the sink. Without a sink, those pictures are lost.
    if (sink && source_ && sinkCtx_ && av_buffersrc_add_frame(source_, nullptr) >= 0)
        hr = Pull(*sink);
    avfilter_graph_free(&graph_);
    av_frame_free(&out_);
    source_ = sinkCtx_ = nullptr;
    graphKind_ = PictureKind::Unknown;
    return hr;
}

HRESULT FieldFilter::Drain(const Sink& sink) {
    HRESULT hr = SendWindow(sink);
    // After a failure the graph is closed without draining.
    HRESULT closed = CloseGraph(SUCCEEDED(hr) ? &sink : nullptr);
    // before_ is freed so that a later stream's first window is not paired with an old picture.
    av_frame_free(&before_);
    return FAILED(hr) ? hr : closed;
}

void FieldFilter::DropWindow() {
    for (Held& h : window_)
        av_frame_free(&h.frame);
    window_.clear();
}

// Held pictures, the graph's pending output and before_ are dropped unsent; kind_ and firstKind_
// stay as they are.
void FieldFilter::Reset() {
    DropWindow();
    CloseGraph(nullptr);
    av_frame_free(&before_);
}
