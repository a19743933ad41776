// PropertiesText: the value texts of the properties dialog, from the figures
// of PreviewStreamInfo. Bit rates are divided as floating-point numbers.
//   Resolution(720, 480)        "720x480"
//   VideoBitrate(9800000)       "9800.00 kbps"
//   FrameRate(333667)           "29.970 fps"    (frame duration in 100-ns units)
//   AudioBitrate(448000)        "448.000 kbps"
//   SampleRate(48000)           "48000 Hz"
//   Channels(6)                 "5.1"
// A frame duration of 0 (or less) and a channel count of 0 are unknown:
// "Unknown"; other channel counts read "N Channels" ("4 Channels").
#pragma once

#include <cstdint>
#include <string>

class PropertiesText {
public:
    static std::string Resolution(int width, int height);
    static std::string VideoBitrate(std::int64_t bitsPerSecond);
    static std::string FrameRate(std::int64_t frameDuration);
    static std::string AudioBitrate(std::int64_t bitsPerSecond);
    static std::string SampleRate(std::uint32_t hz);
    static std::string Channels(int count);
};
