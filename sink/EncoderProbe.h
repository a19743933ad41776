// EncoderProbe: asks FFmpeg whether a profile's encoders accept its settings,
// without writing anything. The encoder contexts are set up here exactly as
// the output file writer sets them up (the writer calls the same functions),
// so a setting the probe accepts is one a conversion can open.
//
// Any thread; each call makes and frees its own encoder context. Opening an
// encoder takes a few milliseconds (x264 at a large size somewhat more).
#pragma once

#include <string>

#include "profiles/OutputProfile.h"

struct AVCodec;
struct AVCodecContext;
struct AVRational;

class EncoderProbe {
public:
    // True when the video encoder named by `params` opens at Width x Height,
    // FrameRate and VideoBitRate; otherwise false with the reason in `reason`
    // (may be null). Sizes or a rate of 0 are refused: callers put in the
    // values "Same as source" stands for.
    // Example: libx264 at 641 x 480 is refused (odd width).
    static bool VideoOpens(const EncodeParams& params, std::string* reason = nullptr);
    // The same for the audio encoder with SampleRate, Channel and AudioBitRate.
    // Example: libopus at 44100 Hz is refused.
    static bool AudioOpens(const EncodeParams& params, std::string* reason = nullptr);

    // The writer's set-up of a fresh context for `codec` from the profile's
    // numbers: size, time base (23976 and 29970 as 1001-based rates), key
    // picture distance, first pixel format, bit rate; no B pictures; VP8 and
    // VP9 (libvpx) in their real-time mode, at a converter's speed.
    static void SetUpVideo(AVCodecContext* context, const AVCodec* codec, const EncodeParams& params);
    // Sample rate, first sample format, default layout of Channel, bit rate.
    static void SetUpAudio(AVCodecContext* context, const AVCodec* codec, const EncodeParams& params);
    // Time base of a frame rate in thousandths (29970 -> 1001/30000).
    static AVRational VideoTimeBase(int frameRate);
};
