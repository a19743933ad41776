// ConvertChoiceCheck: whether a title can be converted as the user asked, decided before
// anything is written. The command line and the window's dialogs ask the same questions:
// a title whose title set cannot be read, a trim start at or past the title's end or a zero
// length, a crop rectangle that is inverted or outside the picture, and an audio or subtitle
// stream id the title does not have. The reason names what the title offers.
//
// Threads: any (pure functions). Times: milliseconds; crop edges in source pixels.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dvd/LibDvd.h"

struct ConvertChoice {
    double startMs = 0;
    double lengthMs = -1; // -1: to the end of the title
    std::int32_t cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0; // all 0: whole
    int audioId = -1;     // -1: the title's default
    int subtitleId = -1;  // -1: none
};

class ConvertChoiceCheck {
public:
    enum class Verdict {
        Ok,
        Damaged, // the title itself cannot be read: a failed item whatever was chosen
        Refused, // the choice does not fit the title
    };
    struct Result {
        Verdict verdict = Verdict::Ok;
        std::string reason;
    };

    // `width` x `height`: the title's picture (0 when unknown: the crop is then only checked
    // for being inverted).
    static Result Check(const DvdTitleInfo& title, const DvdTitleDamage& damage, int width,
                        int height, const ConvertChoice& choice);

    // "title set 1 unreadable", "VOB ends at 54.0 s of 90.0 s"; "" for a whole title.
    static std::string DamageText(const DvdTitleDamage& damage);
};
