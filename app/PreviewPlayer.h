// PreviewPlayer: plays one title of the open disc in the main window's video
// area. It builds a pipeline on our graph manager: DVD source "Reader" ->
// demultiplexer "Splitter" -> MPEG-2 video decoder "Decoder" -> windowless
// video renderer "Video Mixing Renderer"; the demultiplexer's audio output is
// completed by the graph's Render (audio decoder and audio renderer, playing on
// the desktop's sound output), its subpicture output goes into the decoder's
// second input (burned in, with the disc's colour table that the source hands
// the demultiplexer). The graph's clock paces pictures and sound.
//
// Failures of a step are shown once through MessageService with the step's
// fixed text ("connect splitter and decoder error(video)"), and abandon the
// operation; renderer set-up failures are shown and the build goes on.
//
// Graph events reach the notify object as queued GraphNotifyEvents (message
// WM_USER + 20) on its thread; it drains them with NextEvent. The renderer
// asks the video widget to repaint (its update(), queued); the widget's paint
// handler calls Repaint, so only the video area is repainted. No streaming thread ever touches a widget.
//
// Threads: user-interface thread only (the stages' own threads are theirs).
// Times: seconds in the public calls, 100-ns units inside, milliseconds for
// the title length.
#pragma once

#include <string>

#include "app/PreviewStreamInfo.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/Interfaces.h"
#include "platform/dvd/LibDvd.h"
#include "platform/media/VmrInterfaces.h"

class FilterGraph;
class CAudioRenderer;
class CVideoRenderer;
class QObject;
class QPainter;
class QRect;
class QWidget;

class PreviewPlayer {
public:
    // The message the graph posts to the host for its events (WM_USER + 20).
    static constexpr LONG kGraphEventMessage = 0x400 + 20;

    PreviewPlayer();
    ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // Builds a fresh pipeline for `disc` (not owned; must stay open until
    // Release). `notify` receives the graph's events (null: none); `video` is
    // the widget the renderer asks to repaint, whose paint handler calls
    // Repaint (null: pictures are still presented, nothing is drawn); `rect`
    // is the video's place in it (null: its whole area).
    bool Build(DvdHandle disc, QObject* notify, QWidget* video, const QRect* rect);
    // Points the source at `title` (from 0), `chapter` (-1: the whole title)
    // and joins the stages for it; the title's streams come from `disc`.
    bool SelectTitle(int title, int chapter);

    bool Play();
    bool Pause();
    bool Stop();
    bool IsRunning() const { return StateIs(State_Running); }
    bool IsPaused() const { return StateIs(State_Paused); }
    bool IsStopped() const { return StateIs(State_Stopped); }

    // Absolute seek to `seconds`; the stop position stays.
    bool SeekTo(double seconds);
    bool GetDuration(double& seconds) const;
    bool GetStopPosition(double& seconds) const;
    // The place in the title being played: where the last seek put the title
    // plus the graph's stream time since, or plus the newest picture's end when
    // the pictures lag behind the clock; at most the title's length. (The
    // demultiplexer's own position is how far it has read, which runs
    // seconds, on a small title tens of seconds, ahead of the picture.) A
    // graph without a clock reports the demultiplexer's position.
    bool GetCurrentPosition(double& seconds) const;
    // The selected title's length from the disc (its cells' times); the
    // graph's duration when the disc gives none. False without a pipeline.
    bool GetTitleLength(double& seconds) const;

    bool GetStreamInfo(PreviewStreamInfo& info) const;
    // Enables stream `index` of the demultiplexer's list (the others of its
    // kind are switched off).
    bool EnableStream(long index);
    // Chooses streams by disc stream id (0xBD80 ...; audio -1 keeps that
    // choice, subtitle -1 shows none):
    // the audio and the subtitle stream with those ids are enabled now and
    // by every later SelectTitle, before the stages below the demultiplexer
    // are joined. False when the streams cannot be listed or a stage joined
    // to the demultiplexer refuses the new stream's type (SelectTitle again
    // then joins a fitting decoder).
    bool ChooseStreams(int audioId, int subtitleId);
    // True while the demultiplexer's subpicture output feeds the decoder.
    bool SubpicturesJoined() const;
    // Keeps the choice for the next SelectTitle only.
    void SetStreamChoice(int audioId, int subtitleId) {
        m_audioId = audioId;
        m_subtitleId = subtitleId;
    }

    // Paints the newest picture into the video rectangle.
    void Repaint(QPainter* painter);
    // Writes the picture shown now to `path`, in the format of its extension
    // (bmp, jpg/jpeg, png, gif). False when there is no picture or it could
    // not be written.
    bool SaveSnapshot(const std::string& path);
    // Next pending graph event without waiting; false when none is left.
    bool NextEvent(LONG& code);

    // Stops and dismantles the pipeline (also on destruction).
    void Release();

    // -- for tests and measurements
    CVideoRenderer* VideoRenderer() const { return m_renderer; }
    // The audio renderer the graph chose for the title's sound (null: none).
    CAudioRenderer* AudioRenderer() const;
    IBaseFilter* Filter(const wchar_t* name) const;
    FilterGraph* Graph() const;
    LONGLONG TitleLengthMs() const { return m_titleLengthMs; }
    bool IsBuilt() const { return m_graph != nullptr; }

private:
    bool Fail(const std::string& text) const;
    bool StateIs(OAFilterState state) const;
    bool SetState(OAFilterState state);
    void SetUpRenderer(QWidget* video);
    bool JoinForTitle();
    void RemoveRenderedStages();
    bool EnableChosen(const PreviewStreamInfo& info);

    ComPtr<IFilterGraph> m_graph;
    ComPtr<IGraphBuilder> m_builder;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaEventEx> m_events;
    ComPtr<IMediaSeeking> m_seeking;
    ComPtr<IBaseFilter> m_splitter, m_source, m_decoder, m_rendererFilter;
    CVideoRenderer* m_renderer = nullptr; // borrowed from m_rendererFilter
    ComPtr<IVMRWindowlessControl> m_windowless;
    DvdHandle m_disc = 0;
    LONGLONG m_titleLengthMs = 0;
    REFERENCE_TIME m_segmentStart = 0; // title time of stream time 0 (the last seek's target)
    int m_audioId = -1, m_subtitleId = -1; // chosen streams, disc stream ids
};
