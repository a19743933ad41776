// PreviewStreamInfo: the streams of the title connected in the preview, as the
// demultiplexer lists them (PreviewPlayer::GetStreamInfo), for the stream
// choices and the properties dialog. Fixed capacities; streams beyond them are
// left out (the counts never exceed the capacities).
//
// The sample rate is held in 32 bits: 16 bits would turn 96,000 Hz into 30464.
// Each audio and subtitle entry also keeps the stream's whole id in the disc
// description's numbering (0xBD80, 0xC100, 0xBD20), which the stream choices
// match: every MPEG audio stream has sub-stream number 0.
#pragma once

#include <cstdint>

struct PreviewStreamInfo {
    static constexpr int kMaxVideo = 8;
    static constexpr int kMaxAudio = 32;
    static constexpr int kMaxSubtitle = 64;

    struct Video {
        std::int32_t index;         // in the demultiplexer's stream list
        std::uint16_t width, height;
        std::int32_t bitRate;       // bits per second
        std::int32_t frameDuration; // 100-ns units; 0 when unknown
    };
    struct Audio {
        std::int32_t index;
        std::uint16_t subStream;    // 0x80 for the first AC-3 stream
        std::uint32_t sampleRate;   // Hz
        std::uint16_t channels;
        std::int32_t bitRate;       // bits per second
        std::int32_t streamId;      // 0xBD80, 0xC100 ...; -1 when the name gives none
    };
    struct Subtitle {
        std::int32_t index;
        std::uint16_t subStream;    // 0x20 for the first subpicture stream
        std::int32_t streamId;      // 0xBD20 ...; -1 when the name gives none
    };

    int videoCount = 0;
    int audioCount = 0;
    int subtitleCount = 0;
    Video video[kMaxVideo]{};
    Audio audio[kMaxAudio]{};
    Subtitle subtitle[kMaxSubtitle]{};
};
