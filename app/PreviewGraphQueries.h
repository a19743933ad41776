// Seeking and stream queries shared by the preview graphs (the main window's
// player and the edit dialog's two-pane graph). Times are seconds here and
// 100-ns units on the graph. User-interface thread only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "app/PreviewStreamInfo.h"
#include "convert/StreamList.h"
#include "platform/dshow/Interfaces.h"

namespace preview_graph {

constexpr LONGLONG kUnitsPerSecond = 10'000'000;

// Seeks to `seconds` (negative: 0); false without seeking or when the graph refuses.
inline bool SeekTo(IMediaSeeking* seeking, double seconds) {
    if (!seeking) return false;
    LONGLONG current = LONGLONG(std::max(0.0, seconds) * double(kUnitsPerSecond));
    return SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                           AM_SEEKING_NoPositioning));
}

// One of IMediaSeeking's time getters, in seconds; `seconds` is untouched on failure.
inline bool TimeOf(IMediaSeeking* seeking, HRESULT (IMediaSeeking::*get)(LONGLONG*),
                   double& seconds) {
    LONGLONG v = 0;
    if (!seeking || FAILED((seeking->*get)(&v))) return false;
    seconds = double(v) / double(kUnitsPerSecond);
    return true;
}

// The splitter's streams, cut to the capacities of PreviewStreamInfo.
inline bool StreamInfoOf(IBaseFilter* splitter, PreviewStreamInfo& info) {
    StreamList list;
    if (!splitter || !StreamList::Collect(splitter, list)) return false;
    info = PreviewStreamInfo{};
    for (const StreamList::Video& v : list.video) {
        if (info.videoCount == PreviewStreamInfo::kMaxVideo) break;
        info.video[info.videoCount++] = {std::int32_t(v.index), std::uint16_t(v.width),
                                         std::uint16_t(v.height), std::int32_t(v.bitRate),
                                         std::int32_t(v.frameDuration)};
    }
    for (const StreamList::Audio& a : list.audio) {
        if (info.audioCount == PreviewStreamInfo::kMaxAudio) break;
        info.audio[info.audioCount++] = {std::int32_t(a.index), std::uint16_t(a.subStream & 0xFF),
                                         std::uint32_t(std::max(a.sampleRate, 0)),
                                         std::uint16_t(a.channels), std::int32_t(a.bitRate),
                                         a.key};
    }
    for (const StreamList::Subpicture& s : list.subpictures) {
        if (info.subtitleCount == PreviewStreamInfo::kMaxSubtitle) break;
        info.subtitle[info.subtitleCount++] = {std::int32_t(s.index),
                                               std::uint16_t(s.subStream & 0xFF), s.key};
    }
    return true;
}

} // namespace preview_graph
