// OutputShape: the pixel shape written into the file, the "Same as source" size
// and rate, and how later items are fitted, as exact ratios.
#include <gtest/gtest.h>

#include "convert/OutputShape.h"

namespace {

// Title attributes: the stored picture size, the display aspect as numerator and denominator, and
// a last field that is 0 in the 480-line constants and 1 in the 576-line ones.
const DvdVideoAttributes kNtsc43{720, 480, 4, 3, 0};
const DvdVideoAttributes kNtsc169{720, 480, 16, 9, 0};
const DvdVideoAttributes kPal43{720, 576, 4, 3, 1};
const DvdVideoAttributes kPal169{720, 576, 16, 9, 1};

// A zero width, height and rate is the "Same as source" profile, as the cases below expect.
EncodeParams Frame(int w, int h, int rate) {
    EncodeParams e{};
    e.HasVideo = 1;
    e.Width = w;
    e.Height = h;
    e.FrameRate = rate;
    return e;
}

// The crop rectangle is read as left, top, right and bottom; the default empty rectangle plans the
// whole picture.
PictureSettings Picture(int mode, RECT crop = {}) {
    PictureSettings p;
    p.aspectMode = mode;
    p.cropLeft = crop.left;
    p.cropTop = crop.top;
    p.cropRight = crop.right;
    p.cropBottom = crop.bottom;
    return p;
}

// Pixel shape is the display aspect times height over width, reduced: 4:3 NTSC gives 4·480 : 3·720
// = 8:9, and 16:9 PAL gives 16·576 : 9·720 = 64:45; attributes with no aspect give 1:1.
TEST(OutputShape, PixelShapeOfDvdPictures) {
    EXPECT_EQ((Ratio{8, 9}), OutputShape::SourcePixelAspect(kNtsc43));
    EXPECT_EQ((Ratio{32, 27}), OutputShape::SourcePixelAspect(kNtsc169));
    EXPECT_EQ((Ratio{16, 15}), OutputShape::SourcePixelAspect(kPal43));
    EXPECT_EQ((Ratio{64, 45}), OutputShape::SourcePixelAspect(kPal169));
    EXPECT_EQ((Ratio{1, 1}), OutputShape::SourcePixelAspect(DvdVideoAttributes{}));
}

// Today's fault: 4:3 NTSC into 720 x 480 came out with square pixels (shown
// 3:2), 16:9 PAL as a narrow picture between bars. Keep Original now fills
// the frame and names the pixel shape that shows the title's own.
TEST(OutputShape, KeepOriginalWritesTheShapeOfTheCrop) {
    // Each case pairs a title, picture settings, a profile frame and an output path whose
    // extension picks the container, with the size, rate and pixel shape the plan must give.
    struct Case {
        const char* name;
        DvdVideoAttributes video;
        PictureSettings picture;
        EncodeParams frame;
        const char* path;
        int width, height, rate;
        Ratio sar;
    } cases[] = {
        {"ntsc 4:3",
         kNtsc43,
         Picture(AspectKeepOriginal),
         Frame(720, 480, 29970),
         "a.mp4",
         720,
         480,
         29970,
         {8, 9}},
        {"ntsc 16:9",
         kNtsc169,
         Picture(AspectKeepOriginal),
         Frame(720, 480, 29970),
         "a.mkv",
         720,
         480,
         29970,
         {32, 27}},
        {"pal 16:9 into ntsc size",
         kPal169,
         Picture(AspectKeepOriginal),
         Frame(720, 480, 29970),
         "a.avi",
         720,
         480,
         29970,
         {32, 27}},
        {"ntsc 4:3 into 640x480",
         kNtsc43,
         Picture(AspectKeepOriginal),
         Frame(640, 480, 29970),
         "a.mp4",
         640,
         480,
         29970,
         {1, 1}},
        {"cropped sides",
         kNtsc43,
         Picture(AspectKeepOriginal, {8, 0, 712, 480}),
         Frame(720, 480, 29970),
         "a.mp4",
         720,
         480,
         29970,
         {352, 405}},
        {"same as source pal",
         kPal43,
         Picture(AspectKeepOriginal),
         Frame(0, 0, 0),
         "a.mp4",
         720,
         576,
         25000,
         {16, 15}},
        {"same as source cropped",
         kPal169,
         Picture(AspectKeepOriginal, {16, 72, 704, 504}),
         Frame(0, 0, 0),
         "a.mkv",
         688,
         432,
         25000,
         {64, 45}},
        {"same as source flv",
         kNtsc169,
         Picture(AspectKeepOriginal),
         Frame(0, 0, 0),
         "a.flv",
         854,
         480,
         29970,
         {1, 1}},
        {"fixed flv",
         kNtsc169,
         Picture(AspectKeepOriginal),
         Frame(640, 480, 29970),
         "a.flv",
         640,
         480,
         29970,
         {1, 1}},
        {"full screen keeps square pixels",
         kNtsc43,
         Picture(AspectFullScreen),
         Frame(720, 480, 29970),
         "a.mp4",
         720,
         480,
         29970,
         {1, 1}},
        {"16:9 mode keeps square pixels",
         kNtsc43,
         Picture(Aspect16x9),
         Frame(0, 0, 0),
         "a.mp4",
         720,
         480,
         29970,
         {1, 1}},
    };
    // The ratio starts at 0:0, so a plan that never writes it fails every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ratio sar{0, 0};
        // The fourth argument is the film flag that SourceFrameRate also takes; false keeps the
        // standard's own rate.
        EncodeParams out = OutputShape::PlanFile(c.frame, c.video, c.picture, false,
                                                 OutputShape::CarriesSampleAspect(c.path), &sar);
        EXPECT_EQ(c.width, out.Width);
        EXPECT_EQ(c.height, out.Height);
        EXPECT_EQ(c.rate, out.FrameRate);
        // For "cropped sides", 704 columns at 8:9 over 480 rows shown in a 720 x 480 frame give
        // 704·8·480 : 9·480·720, which reduces to 352:405.
        EXPECT_EQ(c.sar, sar) << sar.num << ":" << sar.den;
    }
}

// With film set, a "Same as source" NTSC title plans 23976 rather than 29970.
TEST(OutputShape, SameAsSourceRateFollowsFilmAndStandard) {
    EXPECT_EQ(23976, OutputShape::SourceFrameRate(kNtsc43, true));
    EXPECT_EQ(29970, OutputShape::SourceFrameRate(kNtsc43, false));
    EXPECT_EQ(25000, OutputShape::SourceFrameRate(kPal169, false));
    Ratio sar;
    EXPECT_EQ(
        23976,
        OutputShape::PlanFile(Frame(0, 0, 0), kNtsc43, Picture(0), true, true, &sar).FrameRate);
    // A rate named by the profile is kept even when film is set.
    EXPECT_EQ(
        29970,
        OutputShape::PlanFile(Frame(0, 0, 29970), kNtsc43, Picture(0), true, true, &sar).FrameRate);
}

// Merged items: each is fitted into the first one's pixel shape.
TEST(OutputShape, LaterItemsAreFittedToTheFilesPixelShape) {
    // The result is the item's own pixel shape divided by the file's: 64/45 over 8/9 is 8:5, and
    // equal shapes give 1:1.
    EXPECT_EQ((Ratio{1, 1}), OutputShape::ItemPixelAspect(kNtsc43, {8, 9}));
    EXPECT_EQ((Ratio{8, 5}), OutputShape::ItemPixelAspect(kPal169, {8, 9}));
    EXPECT_EQ((Ratio{32, 27}), OutputShape::ItemPixelAspect(kNtsc169, {1, 1}));
}

// The check goes by the extension without regard to case; a path with no extension counts as
// carrying a pixel shape, while .flv and .3gp, which do not, get square pixels and a widened
// frame, so 480 rows at 16:9 become 854 columns.
TEST(OutputShape, ContainersWithoutPixelShape) {
    EXPECT_TRUE(OutputShape::CarriesSampleAspect("/x/Title_01.mp4"));
    EXPECT_TRUE(OutputShape::CarriesSampleAspect("Title_01.MKV"));
    EXPECT_FALSE(OutputShape::CarriesSampleAspect("Title_01.flv"));
    EXPECT_FALSE(OutputShape::CarriesSampleAspect("Title_01.3GP"));
    EXPECT_TRUE(OutputShape::CarriesSampleAspect("no_extension"));
}

} // namespace
