// The properties dialog's value texts: the examples of the dialog's own
// description and the texts chosen for the cases it leaves open.
#include <gtest/gtest.h>

#include "app/PropertiesText.h"

namespace {

// Checks each PropertiesText formatter against a table of expected strings. Each Case pairs a
// label with the text a call produced and the text wanted. The loop compares the two and prints
// the label on a mismatch, so a failing row can be found without counting entries.
struct Case {
    const char* what;
    std::string got, want;
};

TEST(PropertiesText, Formats) {
    // Bit rates are divided by 1000, with two decimals for video and three for audio. Frame rates
    // fit ten million over the frame duration: 400000 gives 25.000, and a duration of zero or
    // below yields Unknown. Channel counts 1, 2 and 6 have their own texts, zero reads Unknown,
    // and any other count reads "N Channels".
    const Case cases[] = {
        {"NTSC size", PropertiesText::Resolution(720, 480), "720x480"},
        {"PAL size", PropertiesText::Resolution(720, 576), "720x576"},
        {"video bit rate", PropertiesText::VideoBitrate(9'800'000), "9800.00 kbps"},
        {"video bit rate, fraction", PropertiesText::VideoBitrate(3'500'123), "3500.12 kbps"},
        {"NTSC frame rate", PropertiesText::FrameRate(333'667), "29.970 fps"},
        {"PAL frame rate", PropertiesText::FrameRate(400'000), "25.000 fps"},
        {"film frame rate", PropertiesText::FrameRate(417'083), "23.976 fps"},
        {"no frame duration", PropertiesText::FrameRate(0), "Unknown"},
        {"negative frame duration", PropertiesText::FrameRate(-5), "Unknown"},
        {"AC-3 bit rate", PropertiesText::AudioBitrate(448'000), "448.000 kbps"},
        {"LPCM bit rate", PropertiesText::AudioBitrate(1'536'000), "1536.000 kbps"},
        {"48 kHz", PropertiesText::SampleRate(48'000), "48000 Hz"},
        // Held in 32 bits: 16 bits would show 30464 Hz.
        {"96 kHz", PropertiesText::SampleRate(96'000), "96000 Hz"},
        {"mono", PropertiesText::Channels(1), "Channel Mono"},
        {"stereo", PropertiesText::Channels(2), "Channels Stereo"},
        {"5.1", PropertiesText::Channels(6), "5.1"},
        {"no channels", PropertiesText::Channels(0), "Unknown"},
        {"four channels", PropertiesText::Channels(4), "4 Channels"},
        {"7.1 as a count", PropertiesText::Channels(8), "8 Channels"},
    };
    // Each row is checked on its own, so every mismatch is reported rather than only the first.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

} // namespace
