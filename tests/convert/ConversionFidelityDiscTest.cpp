// Real-disc picture fidelity, on the authored fidelity discs (stripes moving
// sideways, so combing and shape are measured exactly): interlaced video and
// hard-telecined film come out without combed pictures, film comes out at
// 23.976 with each film frame once, progressive pictures are left alone, a
// "Same as source" profile keeps a PAL title's rate, count and size, and every
// title displays with its own shape.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "convert/DiscConversion.h"
#include "convert/PictureCheck.h"
#include "fixtures/DiscManifest.h"
#include "platform/media/FieldTypes.h"

namespace fs = std::filesystem;

namespace {

struct Profile {
    const char* ext;
    const char* video;
    const char* audio;
    int width, height, frameRate;
};

EncodeParams Params(const Profile& p) {
    EncodeParams e{};
    e.HasVideo = 1;
    e.Width = p.width;
    e.Height = p.height;
    e.FrameRate = p.frameRate;
    e.VideoBitRate = 4000000;
    SetName(e.VideoCodecName, p.video);
    e.HasAudio = 1;
    e.SampleRate = 48000;
    e.Channel = 2;
    e.AudioBitRate = 128000;
    SetName(e.AudioCodecName, p.audio);
    return e;
}

const Profile kMp4{".mp4", "libx264", "aac", 720, 480, 29970};
const Profile kAvi{".avi", "mpeg4", "libmp3lame", 720, 480, 29970};

class ConversionFidelityDiscTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!manifest_.Load(DiscManifest::DiscDir()) || !manifest_.Has("fidelity.folder"))
            GTEST_SKIP() << "no authored fidelity discs";
        dir_ = fs::temp_directory_path() / ("convert_fidelity_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Converts one title; returns what its pictures look like.
    picture_check::Report Convert(const std::string& disc, int title, const Profile& profile,
                                  int fieldMode = FieldAuto, PictureSettings picture = {},
                                  const std::string& sub = "") {
        disc_conversion::Options o;
        o.ext = profile.ext;
        o.fieldMode = fieldMode;
        o.picture = picture;
        const fs::path out = dir_ / (sub.empty() ? std::to_string(fieldMode) : sub);
        fs::create_directories(out);
        auto files = disc_conversion::Convert(manifest_.Folder(disc), {{title}}, Params(profile),
                                              out.string(), o);
        EXPECT_EQ(1u, files.size());
        if (files.size() != 1) return {};
        picture_check::Report r = picture_check::Analyse(files[0]);
        EXPECT_TRUE(r.ok) << files[0];
        return r;
    }

    int Title(const std::string& disc, const std::string& kind) {
        for (int t = 0; t < manifest_.Int(disc + ".titles"); ++t)
            if (manifest_.Str(disc + ".title." + std::to_string(t) + ".kind") == kind) return t;
        ADD_FAILURE() << "no " << kind << " title on " << disc;
        return 0;
    }

    DiscManifest manifest_;
    fs::path dir_;
};

// Today's fault: every moving interlaced picture came out combed. Auto
// deinterlaces; off still shows the fault, so the measure sees it.
TEST_F(ConversionFidelityDiscTest, InterlacedVideoComesOutWithoutCombing) {
    const int t = Title("fidelity", "interlaced");
    picture_check::Report on = Convert("fidelity", t, kMp4, FieldAuto);
    EXPECT_LE(on.CombedShare(), 0.01) << on.combed << " of " << on.pictures;
    EXPECT_NEAR(manifest_.Int("fidelity.title." + std::to_string(t) + ".frames"), on.pictures, 1);
    picture_check::Report off = Convert("fidelity", t, kMp4, FieldOff);
    EXPECT_GT(off.CombedShare(), 0.9) << "the stripes must show combing when left alone";
}

// Hard-telecined film into 29.97: the two combed pictures of every five are gone.
TEST_F(ConversionFidelityDiscTest, HardTelecinedFilmComesOutWithoutCombing) {
    const int t = Title("fidelity", "telecined");
    picture_check::Report r = Convert("fidelity", t, kMp4, FieldAuto);
    EXPECT_LE(r.CombedShare(), 0.01) << r.combed << " of " << r.pictures;
    picture_check::Report off = Convert("fidelity", t, kMp4, FieldOff);
    EXPECT_NEAR(0.4, off.CombedShare(), 0.05) << "two of every five pictures are combed as coded";
}

// Film into a 23.976 profile: the film's own frames, each once, hard- or soft-telecined.
TEST_F(ConversionFidelityDiscTest, FilmInto23976GivesEachFilmFrameOnce) {
    const Profile film{".mp4", "libx264", "aac", 720, 480, 23976};
    for (const char* kind : {"telecined", "soft"}) {
        SCOPED_TRACE(kind);
        const int t = Title("fidelity", kind);
        picture_check::Report r = Convert("fidelity", t, film, FieldAuto, {}, kind);
        EXPECT_NEAR(manifest_.Int("fidelity.title." + std::to_string(t) + ".film_frames"),
                    r.pictures, 1);
        EXPECT_EQ(0, r.repeated);
        EXPECT_LE(r.CombedShare(), 0.01);
    }
}

// Auto leaves a progressive title's pictures exactly as off does.
TEST_F(ConversionFidelityDiscTest, ProgressiveTitleIsUntouchedByAuto) {
    const int t = Title("fidelity", "progressive");
    picture_check::Report autoMode = Convert("fidelity", t, kAvi, FieldAuto);
    picture_check::Report off = Convert("fidelity", t, kAvi, FieldOff);
    EXPECT_EQ(off.pictures, autoMode.pictures);
    EXPECT_TRUE(off.sums == autoMode.sums) << "auto changed progressive pictures";
}

// A "Same as source" profile (0 x 0, rate 0): PAL stays 25 fps, every frame, 720 x 576.
TEST_F(ConversionFidelityDiscTest, SameAsSourceKeepsPalRateCountAndSize) {
    const Profile same{".mp4", "libx264", "aac", 0, 0, 0};
    picture_check::Report r = Convert("fidelity-pal", 0, same);
    probe::Result p = probe::File((dir_ / "0" / "Title_01.mp4").string());
    ASSERT_NE(nullptr, p.Of("video"));
    EXPECT_NEAR(25.0, p.Of("video")->fps, 0.01);
    EXPECT_EQ(manifest_.Int("fidelity-pal.title.0.frames"), r.pictures);
    EXPECT_EQ(720, r.width);
    EXPECT_EQ(576, r.height);
    EXPECT_NEAR(16.0 / 9.0, r.DisplayAspect(), 16.0 / 9.0 * 0.01);
}

// Merged under "Same as source": the file takes the first title's size, rate
// and pixel shape; a later 16:9 title is fitted into it with its own shape.
TEST_F(ConversionFidelityDiscTest, MergedTitlesTakeTheFirstOnesSizeAndShape) {
    const int first = Title("fidelity", "progressive"), second = Title("fidelity", "wide");
    disc_conversion::Options o;
    o.ext = ".mp4";
    o.merge = true;
    const Profile same{".mp4", "libx264", "aac", 0, 0, 0};
    auto files = disc_conversion::Convert(manifest_.Folder("fidelity"), {{first}, {second}},
                                          Params(same), dir_.string(), o);
    ASSERT_EQ(1u, files.size());
    picture_check::Report r = picture_check::Analyse(files[0]);
    EXPECT_EQ(720, r.width);
    EXPECT_EQ(480, r.height);
    EXPECT_NEAR(8.0 / 9.0, r.sar, 0.001);
    EXPECT_NEAR(manifest_.Int(DiscManifest::Title("fidelity", first, "frames")) +
                    manifest_.Int(DiscManifest::Title("fidelity", second, "frames")),
                r.pictures, 2);
    // The last picture is the 16:9 title's, between bars.
    EXPECT_NEAR(16.0 / 9.0, r.DisplayAspect(), 16.0 / 9.0 * 0.01);
    EXPECT_EQ(0, r.combed);
}

// Keep Original shows every title with its own shape, whole and cropped, in
// every container that carries a pixel shape and, with square pixels, in FLV.
TEST_F(ConversionFidelityDiscTest, TitlesDisplayWithTheirOwnShape) {
    struct Case {
        const char* disc;
        const char* kind; // title kind on that disc
        Profile profile;
        RECT crop; // empty: whole picture
    } cases[] = {
        {"fidelity", "progressive", kMp4, {}},
        {"fidelity", "wide", kMp4, {}},
        {"fidelity", "wide", {".mkv", "libx264", "ac3", 720, 480, 29970}, {}},
        {"fidelity", "wide", kAvi, {}},
        {"fidelity", "progressive", {".mkv", "libx264", "ac3", 640, 480, 29970}, {}},
        {"fidelity", "wide", {".mp4", "libx264", "aac", 320, 240, 29970}, {8, 0, 712, 480}},
        {"fidelity-pal", "wide", kMp4, {}},
        {"fidelity-pal", "wide", kAvi, {16, 72, 704, 504}},
        {"fidelity-pal", "standard", {".mkv", "libx264", "ac3", 720, 480, 29970}, {}},
        {"fidelity-pal", "standard", kAvi, {}},
        {"fidelity", "wide", {".flv", "flv", "libmp3lame", 640, 480, 29970}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string disc = c.disc;
        const int t = Title(disc, c.kind);
        const std::string key = disc + ".title." + std::to_string(t);
        SCOPED_TRACE(disc + " " + c.kind + " " + c.profile.ext + " " +
                     std::to_string(c.profile.width) + "x" + std::to_string(c.profile.height));
        PictureSettings pic;
        pic.aspectMode = AspectKeepOriginal;
        pic.cropLeft = c.crop.left;
        pic.cropTop = c.crop.top;
        pic.cropRight = c.crop.right;
        pic.cropBottom = c.crop.bottom;
        picture_check::Report r =
            Convert(disc, t, c.profile, FieldAuto, pic, "shape" + std::to_string(n++));
        // The shape shown: the title's display aspect, times the share of it cropped.
        const double dar =
            manifest_.Int(key + ".aspect_x") / double(manifest_.Int(key + ".aspect_y"));
        const double w = manifest_.Int(disc + ".width"), h = manifest_.Int(disc + ".height");
        double expected = dar;
        if (c.crop.right > c.crop.left)
            expected = dar * (double(c.crop.right - c.crop.left) / w) /
                       (double(c.crop.bottom - c.crop.top) / h);
        EXPECT_NEAR(expected, r.DisplayAspect(), expected * 0.01)
            << "sar " << r.sar << " area " << r.left << "-" << r.right << " x " << r.top << "-"
            << r.bottom;
    }
}

} // namespace
