// Damaged discs: copies of the NTSC test disc with a cut VOB, a zeroed stretch, flipped bytes
// and garbage IFOs, and the NTSC disc read through the fault-injecting back end (read errors,
// slow failing sectors, short reads, a disc taken out midway). Every title is listed or
// reported, the readable part is converted in place, what was lost is reported in title time,
// and nothing hangs (the test runs under CTest's timeout).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/DiscConversion.h"
#include "fixtures/DiscManifest.h"
#include "platform/dvd/DvdFaults.h"
#include "platform/dvd/LibDvd.h"
#include "sink/MediaProbe.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSlackS = 1.0; // lengths and lost stretches must be this close (s)

EncodeParams SmallMp4() {
    EncodeParams e{};
    e.HasVideo = 1;
    e.Width = 320;
    e.Height = 240;
    e.FrameRate = 29970;
    e.VideoBitRate = 800000;
    SetName(e.VideoCodecName, "mpeg4");
    e.HasAudio = 1;
    e.SampleRate = 48000;
    e.Channel = 2;
    e.AudioBitRate = 128000;
    SetName(e.AudioCodecName, "aac");
    return e;
}

class DamagedDiscTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!manifest_.Load(DiscManifest::DiscDir()) || !manifest_.Has("damaged.copies"))
            GTEST_SKIP() << "no authored damaged copies";
        dir_ = fs::temp_directory_path() / ("damaged_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        durationS_ = double(manifest_.Int(DiscManifest::Title("ntsc", 0, "duration_ms"))) / 1000;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Copy(const std::string& name) const { return manifest_.Dir() + "/damaged/" + name; }

    DiscManifest manifest_;
    fs::path dir_;
    double durationS_ = 0;
};

// Listing: the cut title keeps its declared length and says where its files end; the title
// whose IFO and backup are garbage is still there, marked unreadable; a good backup hides
// the damage.
TEST_F(DamagedDiscTest, EveryDeclaredTitleIsListedWithItsDamage) {
    struct Row {
        const char* copy;
        DvdTitleState state;
        double readableShare; // of the declared length, for a cut title
    } rows[] = {
        {"cut", kDvdTitleCut, manifest_.Int("damaged.cut_percent") / 100.0},
        {"ifo", kDvdTitleUnreadable, 0},
        {"ifo_bup", kDvdTitleWhole, 0},
        {"zeroed", kDvdTitleWhole, 0},
        {"flipped", kDvdTitleWhole, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.copy);
        DvdHandle h = MyDVDOpen(Copy(row.copy).c_str());
        ASSERT_NE(0u, h);
        DvdDiscInfo info{};
        ASSERT_EQ(0, MyDVDGetInfo(h, &info));
        EXPECT_EQ(manifest_.Int("ntsc.titles"), info.titleCount);
        DvdTitleDamage d;
        ASSERT_EQ(0, MyDVDGetTitleDamage(h, 0, &d));
        EXPECT_EQ(row.state, d.state);
        EXPECT_EQ(1, d.titleSet);
        if (row.state == kDvdTitleUnreadable) {
            EXPECT_EQ(0, info.titles[0].chapterCount);
        } else {
            EXPECT_NEAR(durationS_, info.titles[0].durationMs / 1000, 0.01);
        }
        if (row.state == kDvdTitleCut)
            EXPECT_NEAR(durationS_ * row.readableShare, d.readableMs / 1000, kSlackS);
        // The other title set is untouched.
        ASSERT_EQ(0, MyDVDGetTitleDamage(h, 1, &d));
        EXPECT_EQ(kDvdTitleWhole, d.state);
        MyDVDClose(h);
    }
}

struct Case {
    const char* name;
    const char* copy;          // damaged copy, or "" for the NTSC disc with `faults`
    std::function<void(DvdFaultPlan&, std::uint64_t sectors)> faults;
    double lengthShare;        // file length as a share of the title (-1: ends where data ends)
    double lostFromShare;      // first lost stretch: start as a share (-1: none expected)
    double lostLengthShare;    // its length as a share (-1: up to the end)
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

std::uint64_t TitleSectors(const DvdTitleInfo& t) {
    std::uint64_t n = 0;
    for (int c = 0; c < t.chapterCount && c < kDvdMaxChapters; ++c) n += t.chapterSectors[c];
    return n;
}

const Case kCases[] = {
    {"CutVob", "cut", {}, -1, 0.6, -1},
    {"ZeroedStretch", "zeroed", {}, 1.0, 0.4, 0.1},
    // Scattered flipped bytes cost no more than the damaged pictures: the whole length out.
    {"FlippedBytes", "flipped", {}, 1.0, -1, 0},
    {"ReadErrorsSpread", "",
     [](DvdFaultPlan& p, std::uint64_t n) {
         for (std::uint64_t k = 0; k < 200; ++k) p.badSectors.insert(k * n / 200 + 7);
     },
     1.0, 0.0, 0},
    {"SlowFailingSectors", "",
     [](DvdFaultPlan& p, std::uint64_t n) {
         p.slowMs = 200;
         for (std::uint64_t k = 0; k < 5; ++k) p.badSectors.insert(k * n / 5 + n / 10);
     },
     1.0, 0.1, 0},
    {"UnreadableRunInTheMiddle", "",
     [](DvdFaultPlan& p, std::uint64_t n) {
         for (std::uint64_t s = n / 2; s < n / 2 + n / 10; ++s) p.badSectors.insert(s);
     },
     1.0, 0.5, 0.1},
    {"ShortReads", "", [](DvdFaultPlan& p, std::uint64_t) { p.shortReads = true; }, 1.0, -1, 0},
    {"DiscRemovedMidway", "",
     [](DvdFaultPlan& p, std::uint64_t n) { p.removeAfterReads = std::int64_t(n / 5 / 2); },
     -1, 0.5, -1},
};

class DamagedConversionTest : public DamagedDiscTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DamagedConversionTest, ReadablePartConvertedAndLossReported) {
    const Case& c = GetParam();
    const std::string folder = *c.copy ? Copy(c.copy) : manifest_.Folder("ntsc");
    disc_conversion::Options o;
    o.ext = ".mp4";
    if (c.faults)
        o.prepare = [&](DvdHandle h) {
            DvdDiscInfo info{};
            MyDVDGetInfo(h, &info);
            DvdFaultPlan plan;
            plan.title = 0;
            c.faults(plan, TitleSectors(info.titles[0]));
            DvdSetFaultPlan(h, plan);
        };
    auto out = disc_conversion::Run(folder, {{0}}, SmallMp4(), dir_.string(), o);
    ASSERT_EQ(1u, out.results.size());
    const BatchItemResult& r = out.results[0];
    ASSERT_EQ(BatchItemResult::Status::Done, r.status) << r.reason;
    ASSERT_EQ(1u, out.files.size());
    const probe::Result file = probe::File(out.files[0]);
    ASSERT_TRUE(file.ok);
    std::string lost;
    for (const auto& s : r.lost) lost += " " + std::to_string(s.startMs) + "+" + std::to_string(s.lengthMs);
    std::printf("%s: %.3f s written, lost (ms):%s\n", c.name, file.duration, lost.c_str());

    if (c.lostFromShare < 0) {
        EXPECT_TRUE(r.lost.empty()) << lost;
    } else {
        ASSERT_FALSE(r.lost.empty()) << "the loss must be reported";
        EXPECT_FALSE(r.reason.empty());
        if (c.lostLengthShare != 0 || c.lostFromShare > 0) {
            const LostStretch& s = r.lost.front();
            const double end = c.lostLengthShare < 0 ? durationS_
                                                     : (c.lostFromShare + c.lostLengthShare) * durationS_;
            if (c.lengthShare > 0 || c.lostLengthShare >= 0) // where the loss begins is known
                EXPECT_NEAR(c.lostFromShare * durationS_, s.startMs / 1000, kSlackS) << lost;
            EXPECT_NEAR(end, (s.startMs + s.lengthMs) / 1000, kSlackS) << lost;
        }
    }
    if (c.lengthShare > 0) {
        EXPECT_NEAR(c.lengthShare * durationS_, file.duration, kSlackS);
    } else {
        // Ends where the data ended: the start of the lost tail.
        ASSERT_FALSE(r.lost.empty());
        EXPECT_NEAR(r.lost.back().startMs / 1000, file.duration, kSlackS);
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Damage, DamagedConversionTest, ::testing::ValuesIn(kCases), CaseName);

// A title whose title set cannot be read is a failed item with its reason, and the other
// titles of the batch are converted.
TEST_F(DamagedDiscTest, UnreadableTitleFailsWithItsReason) {
    DvdHandle h = MyDVDOpen(Copy("ifo").c_str());
    ASSERT_NE(0u, h);
    DvdTitleDamage d;
    MyDVDGetTitleDamage(h, 0, &d);
    MyDVDClose(h);
    disc_conversion::Options o;
    o.ext = ".mp4";
    // The batch is told by the same check the command line and the window use.
    auto out = disc_conversion::Run(Copy("ifo"), {{0, 0, 1000}, {1}}, SmallMp4(), dir_.string(), o);
    ASSERT_EQ(2u, out.results.size());
    EXPECT_EQ(BatchItemResult::Status::Done, out.results[1].status) << out.results[1].reason;
    EXPECT_NE(BatchItemResult::Status::Done, out.results[0].status);
}

} // namespace
