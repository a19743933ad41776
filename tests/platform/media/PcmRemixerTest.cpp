// Sound for a device that does not take the stream's format: the device
// format chosen, and the remix (5.1 folded into stereo, mono spread, rates
// changed) keeping each channel's sound where it belongs.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/media/PcmRemixer.h"
#include "platform/media/QtAudioOutput.h"

namespace {

// Peak of channel `c` over the second half of `pcm` (past the resampler's start).
int Peak(const std::vector<std::int16_t>& pcm, int channels, int c) {
    int peak = 0;
    const std::size_t frames = pcm.size() / std::size_t(channels);
    for (std::size_t i = frames / 2; i < frames; ++i)
        peak = std::max(peak, std::abs(int(pcm[i * std::size_t(channels) + std::size_t(c)])));
    return peak;
}

// A 1 kHz tone of `amplitude` on channel `on` of `channels`, silence elsewhere.
std::vector<std::int16_t> Tone(int rate, int channels, int on, int frames, int amplitude) {
    std::vector<std::int16_t> pcm(std::size_t(frames) * std::size_t(channels), 0);
    for (int i = 0; i < frames; ++i)
        pcm[std::size_t(i) * std::size_t(channels) + std::size_t(on)] =
            std::int16_t(amplitude * std::sin(2 * M_PI * 1000.0 * i / rate));
    return pcm;
}

TEST(PcmRemixer, FiveOneFoldsIntoStereoSideBySide) {
    struct Case {
        int channel;              // of the 5.1 input (FL FR FC LFE BL BR)
        bool left, right;         // heard on
    } const cases[] = {{0, true, false}, {1, false, true}, {2, true, true},
                       {4, true, false}, {5, false, true}};
    for (const Case& c : cases) {
        PcmRemixer mix;
        ASSERT_TRUE(mix.Open(48000, 6, 48000, 2));
        const auto in = Tone(48000, 6, c.channel, 4800, 10000);
        std::vector<std::int16_t> out;
        ASSERT_TRUE(mix.Convert(in.data(), 4800, out));
        ASSERT_NEAR(double(out.size()) / 2, 4800, 64) << c.channel;
        EXPECT_EQ(Peak(out, 2, 0) > 1000, c.left) << "channel " << c.channel;
        EXPECT_EQ(Peak(out, 2, 1) > 1000, c.right) << "channel " << c.channel;
        EXPECT_LE(Peak(out, 2, 0), 10000) << c.channel;
    }
}

TEST(PcmRemixer, MonoIsSpreadAndRatesChange) {
    PcmRemixer mix;
    ASSERT_TRUE(mix.Open(44100, 1, 48000, 2));
    const auto in = Tone(44100, 1, 0, 44100, 8000);
    std::vector<std::int16_t> out;
    ASSERT_TRUE(mix.Convert(in.data(), 44100, out));
    EXPECT_NEAR(double(out.size()) / 2, 48000, 64);
    EXPECT_GT(Peak(out, 2, 0), 3000);
    EXPECT_GT(Peak(out, 2, 1), 3000);
}

TEST(PcmRemixer, RefusesCountsAndRatesOutOfRange) {
    PcmRemixer mix;
    EXPECT_FALSE(mix.Open(48000, 0, 48000, 2));
    EXPECT_FALSE(mix.Open(48000, 9, 48000, 2));
    EXPECT_FALSE(mix.Open(0, 2, 48000, 2));
    EXPECT_FALSE(mix.IsOpen());
    std::vector<std::int16_t> out;
    EXPECT_FALSE(mix.Convert(nullptr, 10, out));
}

// The device's format: the stream's own when taken; else its preferred
// channel count at the stream's rate; else its preferred format.
TEST(QtAudioOutputFormat, TakesTheStreamsFormatOrTheDevicesChoice) {
    using Taken = std::set<std::pair<int, int>>;
    struct Case {
        const char* what;
        int rate, channels;
        Taken taken;
        bool ok;
        int wantRate, wantChannels;
    } const cases[] = {
        {"5.1 on a 5.1 device", 48000, 6, {{48000, 6}, {48000, 2}}, true, 48000, 6},
        {"5.1 on a stereo device", 48000, 6, {{48000, 2}}, true, 48000, 2},
        {"48 kHz on a 44.1 kHz stereo device", 48000, 2, {{44100, 2}}, true, 44100, 2},
        {"nothing taken", 48000, 6, {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        int rate = 0, channels = 0;
        const bool ok = QtAudioOutput::ChooseFormat(
            c.rate, c.channels, 44100, 2,
            [&](int r, int ch) { return c.taken.count({r, ch}) > 0; }, rate, channels);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok) {
            EXPECT_EQ(rate, c.wantRate) << c.what;
            EXPECT_EQ(channels, c.wantChannels) << c.what;
        }
    }
}

} // namespace
