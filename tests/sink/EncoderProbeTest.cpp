// The encoder probe: which settings the encoders open with (the output
// settings dialog refuses the rest), and the speed the writer gives libvpx.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "sink/EncoderProbe.h"

namespace {

EncodeParams Video(const char* encoder, int width, int height, int frameRate) {
    EncodeParams p{};
    p.HasVideo = true;
    SetName(p.VideoCodecName, encoder);
    p.Width = width;
    p.Height = height;
    p.FrameRate = frameRate;
    p.VideoBitRate = 1500000;
    return p;
}

EncodeParams Audio(const char* encoder, int sampleRate, int channels) {
    EncodeParams p{};
    p.HasAudio = true;
    SetName(p.AudioCodecName, encoder);
    p.SampleRate = sampleRate;
    p.Channel = channels;
    p.AudioBitRate = 128000;
    return p;
}

struct VideoCase {
    const char* encoder;
    int width, height, frameRate;
    bool opens;
};

TEST(EncoderProbe, VideoSettingsOpenAsTheEncoderAllows) {
    const VideoCase cases[] = {
        {"libx264", 640, 360, 29970, true},
        {"libx264", 641, 480, 29970, false},  // x264 wants even sides
        {"libx264", 0, 0, 29970, false},      // "Same as source" is for the caller to resolve
        {"libx264", 640, 480, 0, false},
        {"mpeg1video", 352, 240, 12000, false}, // not an MPEG-1 frame rate
        {"mpeg2video", 720, 480, 29970, true},
        {"h263", 176, 144, 15000, true},
        {"h263", 320, 240, 15000, false},     // not one of H.263's fixed sizes
        {"libvpx-vp9", 720, 480, 29970, true},
        {"libvpx", 720, 480, 25000, true},
        {"no-such-encoder", 640, 480, 25000, false},
        {"aac", 640, 480, 25000, false},      // an audio encoder in the video box
    };
    for (const VideoCase& c : cases) {
        std::string reason;
        EXPECT_EQ(c.opens, EncoderProbe::VideoOpens(Video(c.encoder, c.width, c.height, c.frameRate), &reason))
            << c.encoder << " " << c.width << "x" << c.height << " @" << c.frameRate;
        EXPECT_EQ(c.opens, reason.empty()) << c.encoder << ": " << reason;
    }
}

struct AudioCase {
    const char* encoder;
    int sampleRate, channels;
    bool opens;
};

TEST(EncoderProbe, AudioSettingsOpenAsTheEncoderAllows) {
    const AudioCase cases[] = {
        {"aac", 48000, 2, true},
        {"libopus", 48000, 2, true},
        {"libopus", 44100, 2, false},
        {"libmp3lame", 44100, 6, false},
        {"ac3", 48000, 6, true},
        {"aac", 0, 2, false},
        {"aac", 48000, 0, false},
        {"aac", 48000, 9, false},
        {"libx264", 48000, 2, false},
    };
    for (const AudioCase& c : cases)
        EXPECT_EQ(c.opens, EncoderProbe::AudioOpens(Audio(c.encoder, c.sampleRate, c.channels)))
            << c.encoder << " " << c.sampleRate << " Hz " << c.channels << " ch";
}

// libvpx's default mode takes many times real time for a DVD picture; the
// writer's set-up (shared with the probe) asks for the real-time mode.
TEST(EncoderProbe, VpxEncodersAreSetUpForRealTimeSpeed) {
    for (const char* name : {"libvpx-vp9", "libvpx"}) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        ASSERT_TRUE(codec) << name;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        ASSERT_TRUE(c);
        EncoderProbe::SetUpVideo(c, codec, Video(name, 720, 480, 29970));
        int64_t deadline = -1, cpuUsed = -1;
        EXPECT_GE(av_opt_get_int(c->priv_data, "deadline", 0, &deadline), 0);
        EXPECT_GE(av_opt_get_int(c->priv_data, "cpu-used", 0, &cpuUsed), 0);
        EXPECT_EQ(1, deadline) << name; // VPX_DL_REALTIME
        EXPECT_EQ(6, cpuUsed) << name;
        avcodec_free_context(&c);
    }
}

} // namespace
