/*
 * Checks a conversion choice against a DVD title and returns a verdict with a readable reason.
 * Check tests in a fixed order: an unreadable title, a zero length, a start at or past the end,
 * the crop rectangle, then the audio and subtitle ids. The first failing test decides, and a
 * choice passing them all gets a default-constructed Result.
 */
#include "app/ConvertChoiceCheck.h"

#include <cstdio>

namespace {

std::string Clock(double ms) {
    // Truncates to whole seconds: 3725500 ms prints as "01:02:05".
    const auto s = static_cast<long long>(ms / 1000.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

std::string Hex(int id) {
    char buf[16];
    // The cast gives %X the unsigned type it expects; at least four hex digits are printed.
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(id));
    return buf;
}

// "0xBD80, 0xC100" or "none".
std::string IdList(const std::int32_t* ids, int count) {
    std::string out;
    // Reads at most kDvdMaxStreams ids, even when count is larger.
    for (int i = 0; i < count && i < kDvdMaxStreams; ++i)
        out += (out.empty() ? "" : ", ") + Hex(ids[i]);
    return out.empty() ? "none" : out;
}

bool HasId(const std::int32_t* ids, int count, int id) {
    for (int i = 0; i < count && i < kDvdMaxStreams; ++i)
        if (ids[i] == id) return true;
    return false;
}

ConvertChoiceCheck::Result Refuse(std::string reason) {
    return {ConvertChoiceCheck::Verdict::Refused, std::move(reason)};
}

} // namespace

std::string ConvertChoiceCheck::DamageText(const DvdTitleDamage& damage) {
    char buf[96];
    switch (damage.state) {
    case kDvdTitleUnreadable:
        std::snprintf(buf, sizeof buf, "title set %d unreadable", damage.titleSet);
        return buf;
    case kDvdTitleCut:
        std::snprintf(buf, sizeof buf, "VOB ends at %.1f s of %.1f s", damage.readableMs / 1000.0,
                      damage.declaredMs / 1000.0);
        return buf;
    default:
        return {};
    }
}

ConvertChoiceCheck::Result ConvertChoiceCheck::Check(const DvdTitleInfo& title,
                                                     const DvdTitleDamage& damage, int width,
                                                     int height, const ConvertChoice& c) {
    // Only an unreadable title is reported as Damaged; a cut title is not refused here.
    if (damage.state == kDvdTitleUnreadable) return {Verdict::Damaged, DamageText(damage)};
    const double length = title.durationMs;
    if (c.lengthMs == 0) return Refuse("a length of zero leaves nothing to convert");
    if (c.startMs >= length)
        return Refuse("the start " + Clock(c.startMs) + " is at or past the end of the title (" +
                      Clock(length) + ")");
    const bool wholePicture =
        c.cropLeft == 0 && c.cropTop == 0 && c.cropRight == 0 && c.cropBottom == 0;
    if (!wholePicture) {
        char rect[64];
        std::snprintf(rect, sizeof rect, "%d,%d,%d,%d", c.cropLeft, c.cropTop, c.cropRight,
                      c.cropBottom);
        // Right and bottom may equal the picture size, so they act as exclusive edges; 10,0,10,20
        // is empty and refused.
        if (c.cropLeft < 0 || c.cropTop < 0 || c.cropLeft >= c.cropRight || c.cropTop >= c.cropBottom)
            return Refuse(std::string("the crop rectangle ") + rect +
                          " is inverted or empty (left < right and top < bottom wanted)");
        // The bounds are checked only when the picture size is known, with both sides above zero.
        if (width > 0 && height > 0 && (c.cropRight > width || c.cropBottom > height))
            return Refuse(std::string("the crop rectangle ") + rect + " lies outside the " +
                          std::to_string(width) + "x" + std::to_string(height) + " picture");
    }
    // A negative id means no track was chosen and skips the lookup.
    if (c.audioId >= 0 && !HasId(title.audioIds, title.audioCount, c.audioId))
        return Refuse("no audio track " + Hex(c.audioId) + " in this title (it has " +
                      IdList(title.audioIds, title.audioCount) + ")");
    if (c.subtitleId >= 0 && !HasId(title.subtitleIds, title.subtitleCount, c.subtitleId))
        return Refuse("no subtitle track " + Hex(c.subtitleId) + " in this title (it has " +
                      IdList(title.subtitleIds, title.subtitleCount) + ")");
    return {};
}
