/*
 * Wraps one libswresample context for interleaved 16-bit PCM. Open builds it for an input and an
 * output rate and channel count. Convert then pushes sample frames through it and appends the
 * result to the caller's vector, so Open must succeed before Convert does anything.
 */
#include "platform/media/PcmRemixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

PcmRemixer::~PcmRemixer() { swr_free(&swr_); }

bool PcmRemixer::Open(int inRate, int inChannels, int outRate, int outChannels) {
    // Any earlier context is freed first, so a failed Open leaves the remixer closed and IsOpen
    // false.
    swr_free(&swr_);
    if (inRate <= 0 || outRate <= 0 || inChannels < 1 || inChannels > 8 || outChannels < 1 ||
        outChannels > 8)
        return false;
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, inChannels);
    av_channel_layout_default(&out, outChannels);
    const int rc = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, outRate, &in,
                                       AV_SAMPLE_FMT_S16, inRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (rc < 0 || !swr_ || swr_init(swr_) < 0) {
        swr_free(&swr_);
        return false;
    }
    inRate_ = inRate;
    outRate_ = outRate;
    outChannels_ = outChannels;
    return true;
}

bool PcmRemixer::Convert(const std::int16_t* in, int frames, std::vector<std::int16_t>& out) {
    if (!swr_ || frames < 0 || (!in && frames > 0)) return false;
    // This is the most output the call can make: what the resampler still holds plus this input,
    // rescaled and rounded up, with 16 frames spare. For example, 1024 frames from 48000 to 44100
    // with nothing held gives 941 + 16 = 957.
    const int room = int(av_rescale_rnd(swr_get_delay(swr_, inRate_) + frames, outRate_, inRate_,
                                        AV_ROUND_UP)) + 16;
    const std::size_t base = out.size();
    out.resize(base + std::size_t(room) * std::size_t(outChannels_));
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + base);
    const auto* src = reinterpret_cast<const uint8_t*>(in);
    // With zero frames the input is null, which asks libswresample to give out what it still
    // holds.
    const int made = swr_convert(swr_, &dst, room, frames ? &src : nullptr, frames);
    if (made < 0) {
        out.resize(base);
        return false;
    }
    out.resize(base + std::size_t(made) * std::size_t(outChannels_));
    return true;
}
