// TitleTimeline: each case feeds navigation packs and packet stamps (ms) and expects the
// title-clock stamps (ms; -1 for a stamp left out) and the lost stretches. Guards: a cell
// whose stamps restart must start where the previous cell's pictures end, with its sound in
// its own place (a late start stays a gap); one damaged stamp or pack must move nothing else;
// data lost inside a cell stays a gap and is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demux/TitleTimeline.h"

namespace {

constexpr REFERENCE_TIME kMs = 10000;
constexpr std::uint32_t kVideo = 0xE000, kAudio = 0xBD80;

struct Step {
    char what;             // 'n' navigation pack, 'v' video stamp, 'a' audio stamp
    double a = 0, b = 0;   // n: start, end (ms); v/a: stamp (ms), a: payload bytes in b
    int vob = 1, cell = 1; // n only
    double want = 0;       // v/a: expected title-clock stamp (ms), -1: left out
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<double, double>> lost; // start, length (ms)
};

// Sound of 2000-byte packets, 64 ms each (250 kbit/s).
const Case kCases[] = {
    {"RunningCellPassesUnchanged",
     {{'n', 0, 500}, {'v', 40, 0, 1, 1, 40}, {'a', 30, 2000, 1, 1, 30}, {'a', 94, 2000, 1, 1, 94},
      {'n', 500, 1000}, {'v', 540, 0, 1, 1, 540}, {'a', 158, 2000, 1, 1, 158}},
     {}},
    {"RestartingCellJoinsAfterThePictures",
     {{'n', 0, 500}, {'v', 0, 0, 1, 1, 0}, {'n', 500, 1000}, {'v', 900, 0, 1, 1, 900},
      {'v', 950, 0, 1, 1, 950},
      // the second cell's stamps start again at 0, where the first cell's last unit ends;
      // its sound starts 300 ms late
      {'n', 0, 500, 2, 1}, {'v', 0, 0, 2, 1, 1000}, {'a', 300, 2000, 2, 1, 1300},
      {'a', 364, 2000, 2, 1, 1364}},
     {}},
    {"LyingVideoStampIsLeftOut",
     {{'n', 0, 500}, {'v', 40, 0, 1, 1, 40}, {'v', 40 + 93206, 0, 1, 1, -1}, {'v', 120, 0, 1, 1, 120}},
     {}},
    {"LyingSoundStampIsRepairedFromTheRate",
     {{'n', 0, 2000}, {'a', 0, 2000, 1, 1, 0}, {'a', 64, 2000, 1, 1, 64}, {'a', 128, 2000, 1, 1, 128},
      {'a', 128 + 700, 2000, 1, 1, 192}, {'a', 256, 2000, 1, 1, 256}},
     {}},
    {"DamagedPackMovesNothing",
     {{'n', 0, 500}, {'v', 40, 0, 1, 1, 40}, {'n', 500 + 40000, 1000 + 40000},
      {'v', 540, 0, 1, 1, 540}, {'n', 1000, 1500}, {'v', 1040, 0, 1, 1, 1040}},
     {}},
    {"LossInsideACellStaysAGap",
     {{'n', 0, 500}, {'v', 40, 0, 1, 1, 40}, {'n', 6500, 7000}, {'v', 6540, 0, 1, 1, 6540},
      {'a', 6500, 2000, 1, 1, 6500}},
     {{500, 6000}}},
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class TitleTimelineTest : public ::testing::TestWithParam<Case> {};

TEST_P(TitleTimelineTest, StampsOnTheTitleClock) {
    TitleTimeline tl;
    for (const Step& s : GetParam().steps) {
        if (s.what == 'n') {
            tl.OnNavigation(REFERENCE_TIME(s.a * kMs), REFERENCE_TIME(s.b * kMs), s.vob, s.cell);
            continue;
        }
        const bool video = s.what == 'v';
        const REFERENCE_TIME got =
            tl.Map(video ? kVideo : kAudio, video ? TitleTimeline::Kind::Video : TitleTimeline::Kind::Audio,
                   REFERENCE_TIME(s.a * kMs), video ? 4000 : std::int64_t(s.b));
        if (s.want < 0)
            EXPECT_EQ(TitleTimeline::kNoTime, got) << "stamp " << s.a;
        else
            EXPECT_NEAR(s.want, double(got) / kMs, 1.0) << "stamp " << s.a;
    }
    const auto lost = tl.Lost();
    ASSERT_EQ(GetParam().lost.size(), lost.size());
    for (size_t i = 0; i < lost.size(); ++i) {
        EXPECT_NEAR(GetParam().lost[i].first, double(lost[i].start) / kMs, 1.0);
        EXPECT_NEAR(GetParam().lost[i].second, double(lost[i].length) / kMs, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Timeline, TitleTimelineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
