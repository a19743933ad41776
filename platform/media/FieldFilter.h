// FieldFilter: makes decoded MPEG-2 pictures progressive, per stretch, with
// FFmpeg's filter library. Pictures are judged in windows of kWindow by
// CombMeter: a window without combed pictures is progressive and passes
// untouched (soft-telecined film is already whole 23.976 frames here); one
// whose combed pictures become clean when their top field is woven with a
// neighbour's bottom field is telecined film and gets its frames back
// (fieldmatch, bwdif on what is still combed, decimate: 4 of every 5
// pictures, paced at 4/5 of the input rate); any other is interlaced video
// and is deinterlaced (bwdif, one picture per frame). FieldOn treats a
// progressive window as interlaced; FieldOff passes everything.
//
// Times are 100-ns units. Pictures keep their own times when passed; filtered
// pictures take the filter's times and last one output frame. A window is
// held until it is full, so pictures leave up to kWindow pictures late; Drain
// judges the rest at the end of stream.
//
// Threads: one streaming thread (the decoder's streaming lock), except Kind
// and FirstKind, which any thread may read.
#pragma once

#include <atomic>
#include <deque>
#include <functional>

extern "C" {
#include <libavutil/rational.h>
}

#include "platform/dshow/DshowTypes.h"
#include "platform/media/FieldTypes.h"

struct AVFrame;
struct AVFilterGraph;
struct AVFilterContext;

class FieldFilter {
public:
    static constexpr int kWindow = 30; // pictures judged together (a multiple of 5)

    // Receives each picture in order (frame borrowed for the call). A failure
    // stops the filtering and is returned by Push / Drain.
    using Sink =
        std::function<HRESULT(const AVFrame* frame, REFERENCE_TIME start, REFERENCE_TIME stop)>;

    FieldFilter() = default;
    ~FieldFilter();
    FieldFilter(const FieldFilter&) = delete;
    FieldFilter& operator=(const FieldFilter&) = delete;

    // Any thread; takes effect from the next window.
    void SetMode(FieldMode mode) { mode_ = mode; }
    FieldMode Mode() const { return mode_; }
    // The coded stream's nominal rate (frames per second), for the filters' pacing.
    void SetFrameRate(AVRational rate) { rate_ = rate; }

    // One decoded picture (borrowed) with its times.
    HRESULT Push(const AVFrame* frame, REFERENCE_TIME start, REFERENCE_TIME stop, const Sink& sink);
    // End of stream: judges and sends what is held, drains the filters.
    HRESULT Drain(const Sink& sink);
    // Drops everything held (flush, seek).
    void Reset();

    // The kind of the last judged window, and the first one judged with motion
    // (else Progressive once a window was judged; Unknown before).
    PictureKind Kind() const { return kind_; }
    PictureKind FirstKind() const { return firstKind_; }

    // Judges a window of pictures (borrowed, in order; `before` the picture
    // ahead of them or null) as CombMeter sees them.
    static PictureKind Judge(const AVFrame* const* pictures, int count, const AVFrame* before);

private:
    struct Held {
        AVFrame* frame; // owned reference
        REFERENCE_TIME start, stop;
    };
    HRESULT SendWindow(const Sink& sink);
    HRESULT Filter(Held& held, const Sink& sink);
    HRESULT Pull(const Sink& sink);
    HRESULT CloseGraph(const Sink* sink); // drains into sink when given
    bool OpenGraph(PictureKind kind, const AVFrame* first);
    void DropWindow();

    std::atomic<FieldMode> mode_{FieldOff};
    AVRational rate_{30000, 1001};
    std::deque<Held> window_;
    AVFrame* before_ = nullptr; // last picture of the previous window (owned)
    std::atomic<PictureKind> kind_{PictureKind::Unknown};
    std::atomic<PictureKind> firstKind_{PictureKind::Unknown};

    // -- the filter chain of the current stretch (none while passing)
    PictureKind graphKind_ = PictureKind::Unknown;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sinkCtx_ = nullptr;
    AVFrame* out_ = nullptr;
};
