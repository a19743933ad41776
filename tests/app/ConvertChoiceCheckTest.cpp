// ConvertChoiceCheck: choices a title cannot honour are refused with a reason naming what the
// title offers; the empty crop keeps meaning the whole picture; an unreadable title is damaged
// whatever was chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/ConvertChoiceCheck.h"

namespace {

// Zeroed first, so every field not set here is 0. The checks must refuse any audio or subtitle id
// other than these, and list the offered ones in hex in the reason.
DvdTitleInfo Title() {
    DvdTitleInfo t;
    std::memset(&t, 0, sizeof t);
    t.chapterCount = 1;
    t.durationMs = 60000;
    t.audioCount = 2;
    t.audioIds[0] = 0xBD80;
    t.audioIds[1] = 0xC100;
    t.subtitleCount = 1;
    t.subtitleIds[0] = 0xBD20;
    return t;
}

// find("") always matches, so Ok cases with empty mentions check only the verdict.
struct Case {
    const char* name;
    ConvertChoice choice;
    ConvertChoiceCheck::Verdict verdict;
    const char* mentions; // part of the reason
};

using V = ConvertChoiceCheck::Verdict;
// Starts from a default ConvertChoice and applies one change; a captureless lambda converts to
// this function pointer.
ConvertChoice With(void (*f)(ConvertChoice&)) {
    ConvertChoice c;
    f(c);
    return c;
}

// A start equal to the 60000 ms duration is refused, so the start must be strictly inside. The
// reason shows the time as hh:mm:ss (90000 gives "00:01:30"). A crop with right and bottom 0 still
// means the whole 720x480 picture.
const Case kCases[] = {
    {"Defaults", {}, V::Ok, ""},
    {"StartInside", With([](ConvertChoice& c) { c.startMs = 59000; }), V::Ok, ""},
    {"StartAtTheEnd", With([](ConvertChoice& c) { c.startMs = 60000; }), V::Refused, "00:01:00"},
    {"StartPastTheEnd", With([](ConvertChoice& c) { c.startMs = 90000; }), V::Refused, "00:01:30"},
    {"ZeroLength", With([](ConvertChoice& c) { c.lengthMs = 0; }), V::Refused, "zero"},
    {"EmptyCropIsWholePicture", With([](ConvertChoice& c) { c.cropRight = c.cropBottom = 0; }), V::Ok, ""},
    {"CropInside", With([](ConvertChoice& c) { c.cropLeft = 8, c.cropRight = 712, c.cropBottom = 480; }), V::Ok, ""},
    {"CropOutside", With([](ConvertChoice& c) { c.cropRight = 800, c.cropBottom = 480; }), V::Refused, "720x480"},
    {"CropInverted", With([](ConvertChoice& c) { c.cropLeft = 700, c.cropRight = 100, c.cropBottom = 480; }),
     V::Refused, "inverted"},
    {"KnownAudio", With([](ConvertChoice& c) { c.audioId = 0xC100; }), V::Ok, ""},
    {"UnknownAudio", With([](ConvertChoice& c) { c.audioId = 0xBD81; }), V::Refused, "0xBD80, 0xC100"},
    {"UnknownSubtitle", With([](ConvertChoice& c) { c.subtitleId = 0xBD21; }), V::Refused, "0xBD20"},
};

class ConvertChoiceCheckTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertChoiceCheckTest, Verdict) {
    const Case& c = GetParam();
    // Every case uses the same title, with no damage and a 720x480 picture.
    const auto r = ConvertChoiceCheck::Check(Title(), DvdTitleDamage{}, 720, 480, c.choice);
    EXPECT_EQ(c.verdict, r.verdict) << r.reason;
    EXPECT_NE(std::string::npos, r.reason.find(c.mentions)) << r.reason;
}

INSTANTIATE_TEST_SUITE_P(Choices, ConvertChoiceCheckTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Damage decides before any choice is checked. DamageText shows milliseconds as seconds with one
// decimal, so 54000 of 90000 gives "54.0 s of 90.0 s".
TEST(ConvertChoiceCheckDamage, UnreadableTitleIsDamagedWhateverWasChosen) {
    DvdTitleInfo t;
    std::memset(&t, 0, sizeof t);
    DvdTitleDamage d;
    d.state = kDvdTitleUnreadable;
    d.titleSet = 1;
    const auto r = ConvertChoiceCheck::Check(t, d, 0, 0, ConvertChoice{});
    EXPECT_EQ(V::Damaged, r.verdict);
    EXPECT_EQ("title set 1 unreadable", r.reason);
    d.state = kDvdTitleCut;
    d.readableMs = 54000;
    d.declaredMs = 90000;
    EXPECT_EQ("VOB ends at 54.0 s of 90.0 s", ConvertChoiceCheck::DamageText(d));
}

} // namespace
