/*
 * Builds the title list's display texts with snprintf and fixed lookups. Item and output names
 * come from zero-based indexes shown one-based, and lengths appear as hours:minutes:seconds. Audio
 * entries join the language, format and channel count. IsListed drops titles shorter than 3
 * seconds.
 */
#include "app/TitleListText.h"

#include <cstdio>

#include "demux/LanguageTable.h"
#include "platform/dvd/LibDvd.h"

bool TitleListText::IsListed(const DvdTitleInfo& title) { return title.durationMs >= kMinListedMs; }

std::string TitleListText::ItemName(int titleIndex, int chapterIndex) {
    char buf[32];
    if (chapterIndex < 0)
        std::snprintf(buf, sizeof buf, "Title_%02d", titleIndex + 1);
    else
        std::snprintf(buf, sizeof buf, "Chapter_%02d_%02d", titleIndex + 1, chapterIndex + 1);
    return buf;
}

std::string TitleListText::OutputName(int titleIndex, int chapterIndex, const std::string& extension) {
    return ItemName(titleIndex, chapterIndex) + extension;
}

std::string TitleListText::LengthText(double durationMs) {
    // Fractions of a second are dropped, and a non-positive duration shows 00:00:00. For example,
    // 3,725,900 ms becomes 3725 s and prints 01:02:05. Hours do not wrap, so 100 hours prints
    // 100:00:00.
    long long s = durationMs > 0 ? static_cast<long long>(durationMs / 1000.0) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return buf;
}

std::string TitleListText::FormatName(std::int32_t format) {
    switch (format) {
    case 0: return "AC3";
    // Codes 2 and 3 both read MP3; code 1 and any other code give an empty name.
    case 2:
    case 3: return "MP3";
    case 4: return "LPCM";
    case 5: return "DTS";
    default: return "";
    }
}

// Only code 5 maps to six channels; every other code, unknown ones included, counts as two.
int TitleListText::ChannelCount(std::int32_t channelCode) { return channelCode == 5 ? 6 : 2; }

std::string TitleListText::LanguageOf(std::int32_t packedLanguage) {
    return TwoLetterLanguageName(static_cast<unsigned>(packedLanguage));
}

std::string TitleListText::AudioEntry(std::int32_t packedLanguage, std::int32_t format,
                                      std::int32_t channelCode) {
    return LanguageOf(packedLanguage) + "(" + FormatName(format) + " " +
           std::to_string(ChannelCount(channelCode)) + "ch)";
}
