/*
 * Formats the properties dialog's values with snprintf into a 64-byte buffer; each helper picks a
 * printf pattern and divides where needed. For example, FrameRate(333667) is 10,000,000 / 333667 =
 * 29.970 fps.
 */
#include "app/PropertiesText.h"

#include <cstdio>

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buf[64];
    // Output longer than 63 characters is cut short by snprintf, which still terminates the
    // buffer.
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

constexpr const char* kUnknown = "Unknown";

} // namespace

std::string PropertiesText::Resolution(int width, int height) { return Format("%dx%d", width, height); }

std::string PropertiesText::VideoBitrate(std::int64_t bitsPerSecond) {
    return Format("%.2f kbps", double(bitsPerSecond) / 1000.0);
}

std::string PropertiesText::FrameRate(std::int64_t frameDuration) {
    // A zero or negative duration would divide by zero or give a negative rate, so it reads
    // Unknown instead.
    if (frameDuration <= 0) return kUnknown;
    return Format("%.3f fps", 10'000'000.0 / double(frameDuration));
}

std::string PropertiesText::AudioBitrate(std::int64_t bitsPerSecond) {
    return Format("%.3f kbps", double(bitsPerSecond) / 1000.0);
}

std::string PropertiesText::SampleRate(std::uint32_t hz) { return Format("%u Hz", hz); }

std::string PropertiesText::Channels(int count) {
    switch (count) {
    case 0: return kUnknown;
    case 1: return "Channel Mono";
    case 2: return "Channels Stereo";
    case 6: return "5.1";
    default: return Format("%d Channels", count);
    }
}
