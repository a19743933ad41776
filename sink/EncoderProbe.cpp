#include "sink/EncoderProbe.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace {

std::string ErrorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

bool Refuse(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return false;
}

// Opens a context set up by `setUp` and closes it again.
template <typename SetUp>
bool TryOpen(const AVCodec* codec, SetUp setUp, std::string* reason) {
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return Refuse(reason, "out of memory");
    setUp(c);
    c->thread_count = 1;
    const int err = avcodec_open2(c, codec, nullptr);
    avcodec_free_context(&c);
    if (err < 0) return Refuse(reason, std::string(codec->name) + " refused its settings: " + ErrorText(err));
    return true;
}

// libvpx's default ("good" quality, cpu-used 1 for VP9) encodes a DVD's
// picture several times slower than real time; its real-time mode at speed 6
// is 10-30 times faster and costs about 2-3 dB PSNR at the same bit rate
// (41-42 dB for VP9, 44 dB for VP8 at 2.5 Mbit/s on the sample disc).
void SetEncoderSpeed(AVCodecContext* c, const AVCodec* codec) {
    if (!c->priv_data) return;
    const bool vp9 = std::strcmp(codec->name, "libvpx-vp9") == 0;
    if (!vp9 && std::strcmp(codec->name, "libvpx") != 0) return;
    av_opt_set(c->priv_data, "deadline", "realtime", 0);
    av_opt_set_int(c->priv_data, "cpu-used", 6, 0);
    if (vp9) av_opt_set_int(c->priv_data, "row-mt", 1, 0); // threads share the rows of one picture
}

} // namespace

AVRational EncoderProbe::VideoTimeBase(int frameRate) {
    switch (frameRate) {
    case 23976: return AVRational{1001, 24000};
    case 29970: return AVRational{1001, 30000};
    case 59940: return AVRational{1001, 60000};
    default: {
        // Exact for every rate in thousandths (12500 gives 2/25, not 1/12).
        AVRational tb{};
        av_reduce(&tb.num, &tb.den, 1000, std::max(frameRate, 1), 1 << 30);
        return tb;
    }
    }
}

void EncoderProbe::SetUpVideo(AVCodecContext* c, const AVCodec* codec, const EncodeParams& p) {
    c->bit_rate = p.VideoBitRate;
    c->width = p.Width;
    c->height = p.Height;
    c->time_base = VideoTimeBase(p.FrameRate);
    c->framerate = AVRational{c->time_base.den, c->time_base.num};
    c->gop_size = std::max(1, p.FrameRate / 1000);
    c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    c->max_b_frames = 0;
    if (codec->id == AV_CODEC_ID_MJPEG) c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    SetEncoderSpeed(c, codec);
}

void EncoderProbe::SetUpAudio(AVCodecContext* c, const AVCodec* codec, const EncodeParams& p) {
    c->bit_rate = p.AudioBitRate;
    c->sample_rate = p.SampleRate;
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c->ch_layout, p.Channel);
    c->time_base = AVRational{1, std::max(p.SampleRate, 1)};
    if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL)
        c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
}

bool EncoderProbe::VideoOpens(const EncodeParams& p, std::string* reason) {
    const std::string name(TextOf(p.VideoCodecName));
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) return Refuse(reason, "no video encoder \"" + name + "\"");
    if (p.Width <= 0 || p.Height <= 0 || p.FrameRate <= 0)
        return Refuse(reason, "invalid picture size or frame rate");
    return TryOpen(codec, [&](AVCodecContext* c) { SetUpVideo(c, codec, p); }, reason);
}

bool EncoderProbe::AudioOpens(const EncodeParams& p, std::string* reason) {
    const std::string name(TextOf(p.AudioCodecName));
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) return Refuse(reason, "no audio encoder \"" + name + "\"");
    // The writer's own limits (its sound path mixes up to 8 channels).
    if (p.SampleRate <= 0 || p.Channel <= 0 || p.Channel > 8)
        return Refuse(reason, "invalid sample rate or channel count");
    return TryOpen(codec, [&](AVCodecContext* c) { SetUpAudio(c, codec, p); }, reason);
}
