// EditPreviewGraph: the pipeline behind the edit dialog's two panes. The DVD
// source "Reader" feeds the demultiplexer "Splitter" and the MPEG-2 decoder
// "Decoder"; the tee "Tee" splits the decoded pictures: "VideoConver0" (left
// at its defaults, a pass-through) to the left renderer, which shows the
// source with the crop rectangle drawn over it through its mixer bitmap, and
// "VideoConver" (brightness, contrast, saturation) to the right renderer,
// which shows only the cropped part placed in the result frame. The audio
// converter "AudioConver" is added before the sound is rendered, so the
// graph's automatic rendering puts it into the audio path; it takes the volume.
//
// Crop rectangles are in source pixels of the title's real picture size (the
// caller passes it to Build). Step failures are shown once through
// MessageService with their fixed texts and fail the build. Graph events reach
// the notify object as queued messages WM_USER + 20. User-interface thread
// only (the stages' streaming threads are theirs).
#pragma once

#include <QImage>
#include <atomic>
#include <memory>

#include "app/PreviewStreamInfo.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/Interfaces.h"
#include "platform/dvd/LibDvd.h"
#include "platform/media/VmrInterfaces.h"

class QObject;
class QPainter;
class QWidget;

class EditPreviewGraph {
public:
    static constexpr LONG kGraphEventMessage = 0x400 + 20;

    EditPreviewGraph();
    ~EditPreviewGraph();
    EditPreviewGraph(const EditPreviewGraph&) = delete;
    EditPreviewGraph& operator=(const EditPreviewGraph&) = delete;

    // What Build plays: `title` from 0, `chapter` -1 for the whole title.
    void SetTitle(int title, int chapter) {
        title_ = title;
        chapter_ = chapter;
    }

    // Builds a fresh pipeline. `leftWindow` receives the graph events and is
    // repainted by the left renderer, `rightWindow` by the right one (null: no
    // right pane); the rectangles are the panes in those widgets (null: the
    // whole widget). The source size is the title's picture size.
    bool Build(DvdHandle disc, QObject* notify, QWidget* leftWindow, const RECT* leftRect,
               QWidget* rightWindow, const RECT* rightRect, LONG sourceWidth, LONG sourceHeight);

    bool Play();
    bool Pause();
    bool Stop();
    bool IsRunning() const { return StateIs(State_Running); }
    bool IsPaused() const { return StateIs(State_Paused); }
    bool IsStopped() const { return StateIs(State_Stopped); }

    bool SeekTo(double seconds);
    bool GetDuration(double& seconds) const;
    bool GetStopPosition(double& seconds) const;
    bool GetCurrentPosition(double& seconds) const;
    // The time in the title of the picture the left pane shows: the last seek
    // plus the newest presented picture's time. The demultiplexer's current
    // position (GetCurrentPosition) is how far it has read, which runs ahead
    // of what is shown by as much as its queues hold. False without a pipeline.
    bool GetShownPosition(double& seconds) const;

    bool GetStreamInfo(PreviewStreamInfo& info) const;
    bool EnableStream(long index, bool enable);

    // Shows the crop (source pixels), clipped to the picture; a rectangle
    // wholly outside the picture changes nothing. False then.
    bool SetCrop(LONG left, LONG top, LONG right, LONG bottom);
    RECT GetCropSource() const { return cropSource_; }
    bool SetResultPosition(const RECT& rect);
    // 0 stretches, 1 letter-boxes; other values are ignored.
    bool SetResultAspect(LONG mode);
    // The part of `pane` (the left pane as given to Build, in the same
    // coordinates) where the left renderer draws the picture: the pane
    // letter-boxed to the shape the renderer knows from its picture type; the
    // whole pane before that is known.
    RECT LeftPictureArea(const RECT& pane) const;
    // `pane` letter-boxed to a shape of `shapeWidth` : `shapeHeight`, with the
    // renderer's rounding.
    static RECT LetterBox(const RECT& pane, double shapeWidth, double shapeHeight);
    bool SetVolume(LONG value);
    bool SetSaturation(LONG value);
    bool SetHue(LONG degrees);
    bool SetLumaGain(LONG value);

    // Paints both panes' newest pictures.
    void Repaint(QPainter* painter);
    bool NextEvent(LONG& code);
    void Release();

    // The crop outline in overlay pixels for an overlay of `width` x `height`
    // over a source of `source`: each coordinate scaled and rounded.
    static RECT OverlayRect(const RECT& crop, const RECT& source, LONG width, LONG height);

    // -- for tests and measurements
    const QImage& Overlay() const { return overlay_; }
    IBaseFilter* Filter(const wchar_t* name) const;
    IVMRWindowlessControl* RightControl() const { return rightControl_.Get(); }
    IVMRWindowlessControl* LeftControl() const { return leftControl_.Get(); }
    LONGLONG TitleLengthMs() const { return titleLengthMs_; }

private:
    bool Fail(const char* text) const;
    bool StateIs(OAFilterState state) const;
    void SetState(OAFilterState state);
    bool MakeRenderer(ComPtr<IBaseFilter>& renderer, ComPtr<IVMRWindowlessControl>& control,
                      QWidget* window);
    bool BuildStages(DvdHandle disc);
    bool JoinTeeBranch(int teeOutput, ComPtr<IBaseFilter>& converter, const wchar_t* name,
                       IBaseFilter* renderer, const char* const texts[6]);
    void DrawOverlay(const RECT& crop);

    ComPtr<IFilterGraph> graph_;
    ComPtr<IGraphBuilder> builder_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEventEx> events_;
    ComPtr<IMediaSeeking> seeking_;
    ComPtr<IBaseFilter> source_, splitter_, decoder_, tee_, resultConverter_, audioConverter_;
    ComPtr<IBaseFilter> leftRenderer_, rightRenderer_;
    ComPtr<IVMRWindowlessControl> leftControl_, rightControl_;
    ComPtr<IVMRMixerBitmap> mixerBitmap_;
    RECT overlayRect_{};
    QImage overlay_;
    RECT sourceRect_{};
    RECT cropSource_{};
    // Start time (100 ns, from the last seek) of the newest picture the left
    // renderer presented, -1 before one; written on its streaming thread.
    std::shared_ptr<std::atomic<LONGLONG>> shownStart_ =
        std::make_shared<std::atomic<LONGLONG>>(-1);
    double seekBase_ = 0; // seconds
    int title_ = 0, chapter_ = -1;
    LONGLONG titleLengthMs_ = 0;
};
