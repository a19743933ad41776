// The edit dialog's rules on its working copy: time texts, typed trim times,
// the range selector, crop edits and the tracker's scale, the right pane's
// placement, Reset per page, and OK versus Cancel.
#include "edit/EditWorkingCopy.h"

#include <gtest/gtest.h>
#include <string>

namespace {

bool Eq(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Builds a task with only the title length and the trim set. Every other field keeps ConvertTask's
// defaults.
ConvertTask Task(double titleMs, double startMs, double lengthMs) {
    ConvertTask t;
    t.titleLengthMs = titleMs;
    t.trimStartMs = startMs;
    t.trimLengthMs = lengthMs;
    return t;
}

constexpr std::int64_t kMinute = 60'000;

// TimeText truncates to whole seconds: 299,999 ms gives 00:04:59. ParseTime reads 1:2:3 as 3600 +
// 120 + 3 s = 3,723,000 ms. It reads two fields as hours:minutes, and gives 0 for empty or
// unreadable text. A three-digit hour gives 12 hours.
TEST(EditWorkingCopy, TimeTexts) {
    EXPECT_EQ(EditWorkingCopy::TimeText(0), "00:00:00");
    EXPECT_EQ(EditWorkingCopy::TimeText(90 * kMinute), "01:30:00");
    EXPECT_EQ(EditWorkingCopy::TimeText(299'999), "00:04:59");
    struct Case { const char* text; std::int64_t ms; };
    const Case cases[] = {
        {"00:10:00", 10 * kMinute}, {"01:30:00", 90 * kMinute}, {"1:2:3", 3'723'000},
        {"", 0}, {"garbage", 0}, {"00:05", 5 * kMinute}, {"123:00:00", 12 * 3'600'000},
    };
    for (const Case& c : cases) EXPECT_EQ(EditWorkingCopy::ParseTime(c.text), c.ms) << c.text;
}

// The title is 90 minutes long. A typed start past the trim's end stays 1 s before that end: with
// an end of 300,000 ms, the start becomes 299,000 ms and the length 1,000 ms. A negative start
// becomes 0 while the end stays put, giving a length of 2 minutes. An end before the start leaves
// a 1 s trim. An end past the title stops at 90 minutes.
TEST(EditWorkingCopy, TypedStartAndEndAreClamped) {
    struct Case { const char* what; std::int64_t start, length; bool typeStart; std::int64_t typed;
                  std::int64_t wantStart, wantLength; };
    const Case cases[] = {
        {"start beyond the end", 0, 5 * kMinute, true, 10 * kMinute, 299'000, 1'000},
        {"negative start", 60'000, kMinute, true, -5'000, 0, 2 * kMinute},
        {"start inside", 0, 5 * kMinute, true, kMinute, kMinute, 4 * kMinute},
        {"end before the start", 2 * kMinute, kMinute, false, kMinute, 2 * kMinute, 1'000},
        {"end beyond the title", 0, kMinute, false, 200 * kMinute, 0, 90 * kMinute},
        {"end inside", kMinute, kMinute, false, 5 * kMinute, kMinute, 4 * kMinute},
    };
    for (const Case& c : cases) {
        EditWorkingCopy w(Task(90 * kMinute, c.start, c.length), 720, 480);
        c.typeStart ? w.TypeStart(c.typed) : w.TypeEnd(c.typed);
        EXPECT_EQ(w.StartMs(), c.wantStart) << c.what;
        EXPECT_EQ(w.LengthMs(), c.wantLength) << c.what;
    }
}

// Handle positions are read against the scale given as the third argument. For example, 250 and
// 500 of 1000 over a 100,000 ms title give a start of 25,000 ms and an end of 50,000 ms.
TEST(EditWorkingCopy, SelectorHandlesSetTheRange) {
    EditWorkingCopy w(Task(100'000, 0, 100'000), 720, 480);
    w.SelectorMoved(250, 500, 1000);
    EXPECT_EQ(w.StartMs(), 25'000);
    EXPECT_EQ(w.LengthMs(), 25'000);
    w.SelectorMoved(0, 1000, 1000);  // back to the very left: applied
    EXPECT_EQ(w.StartMs(), 0);
    EXPECT_EQ(w.LengthMs(), 100'000);
}

// Each picture size starts with a crop of the whole picture. Setting the left edge to 0 or the
// right edge to the width returns false, because nothing changes.
TEST(EditWorkingCopy, EmptyCropMeansTheWholePicture) {
    struct Case { LONG w, h; };
    for (Case c : {Case{720, 480}, Case{720, 576}, Case{704, 576}, Case{352, 240}}) {
        EditWorkingCopy copy(Task(1000, 0, 1000), c.w, c.h);
        EXPECT_TRUE(Eq(copy.Crop(), RECT{0, 0, c.w, c.h})) << c.w << "x" << c.h;
        // Clamping a whole-picture crop never shrinks it to a pixel.
        EXPECT_FALSE(copy.SetCropEdge(0, 0));
        EXPECT_FALSE(copy.SetCropEdge(2, c.w));
        EXPECT_TRUE(Eq(copy.Crop(), RECT{0, 0, c.w, c.h}));
    }
}

// Edges 0 to 3 are left, top, right and bottom. A left of 800 is clamped to 719, one pixel before
// the width. A right of 5 is then raised to left + 1 = 720, its old value, so the call returns
// false. Edge 4 is refused.
TEST(EditWorkingCopy, CropEditsKeepTheRectangleNonEmpty) {
    EditWorkingCopy w(Task(1000, 0, 1000), 720, 480);
    EXPECT_TRUE(w.SetCropEdge(0, 800));
    EXPECT_EQ(w.Crop().left, 719);
    EXPECT_FALSE(w.SetCropEdge(2, 5));  // left is 719: right stays 720
    EXPECT_EQ(w.Crop().right, 720);
    EXPECT_TRUE(w.SetCropEdge(1, 480));
    EXPECT_EQ(w.Crop().top, 479);
    EXPECT_FALSE(w.SetCropEdge(3, 0));  // top is 479: bottom stays 480
    EXPECT_EQ(w.Crop().bottom, 480);
    EXPECT_FALSE(w.SetCropEdge(4, 1));
}

// Tracker coordinates are scaled by the title's picture size over the tracker area. For example,
// 190 * 720 / 380 = 360, 127 * 480 / 254 = 240, and for PAL 142 * 576 / 284 = 288. The reverse
// mapping must give back the tracker rectangle exactly.
TEST(EditWorkingCopy, TrackerScaleFollowsTheTitlesPicture) {
    struct Case { LONG w, h, aw, ah; RECT rel, source; };
    const Case cases[] = {
        {720, 480, 380, 254, {0, 0, 380, 254}, {0, 0, 720, 480}},      // right edge: full width
        {720, 480, 380, 254, {190, 127, 380, 254}, {360, 240, 720, 480}},
        {720, 576, 355, 284, {0, 0, 355, 284}, {0, 0, 720, 576}},      // PAL: full height 576
        {720, 576, 355, 284, {0, 142, 355, 284}, {0, 288, 720, 576}},
    };
    for (const Case& c : cases) {
        EditWorkingCopy w(Task(1000, 0, 1000), c.w, c.h);
        const RECT s = w.TrackerToSource(c.rel, c.aw, c.ah);
        EXPECT_TRUE(Eq(s, c.source)) << Str(c.rel) << " gave " << Str(s);
        const RECT back = w.SourceToTracker(c.source, c.aw, c.ah);
        EXPECT_TRUE(Eq(back, c.rel)) << Str(c.source) << " gave " << Str(back);
    }
}

TEST(EditWorkingCopy, FitAndResultPlace) {
    // 720 / 480 = 1.5 in a 380-wide pane gives a height of 254, centered 15 pixels down: 85 to
    // 339.
    EXPECT_TRUE(Eq(EditWorkingCopy::Fit(RECT{14, 70, 394, 354}, 720.0f / 480.0f),
                   RECT{14, 85, 394, 339}));
    EditWorkingCopy w(Task(1000, 0, 1000), 720, 480);
    const RECT pane{406, 70, 786, 354};
    // 640 x 360 with "4:3": a 4:3 rectangle inside a 16:9 frame inside the pane.
    w.Picture().aspectMode = Aspect4x3;
    // The 640 x 360 frame is 380 x 214 in the pane, 35 pixels down. A 4:3 shape inside that height
    // is 286 wide, centered 47 pixels in: 453 to 739.
    const RECT frame = EditWorkingCopy::Fit(pane, 640.0f / 360.0f);
    EXPECT_TRUE(Eq(frame, RECT{406, 105, 786, 319})) << Str(frame);
    EXPECT_TRUE(Eq(w.ResultPlace(pane, 640, 360), RECT{453, 105, 739, 319}))
        << Str(w.ResultPlace(pane, 640, 360));
    w.Picture().aspectMode = AspectKeepOriginal;
    EXPECT_TRUE(Eq(w.ResultPlace(pane, 640, 360), frame));
    // A profile without a picture height: the whole pane.
    EXPECT_TRUE(Eq(w.ResultPlace(pane, 640, 0), pane));
}

// Where the right pane draws the result, as the conversion shapes it: "Keep
// Original" keeps the title's display shape of the crop (a 16:9 PAL title's
// whole picture is 16:9, its left half 8:9), the other modes the profile's
// frame; a 0 x 0 profile writes the crop's own size, so its frame has the
// crop's pixel ratio.
TEST(EditWorkingCopy, ResultPictureFollowsTheConversionsShape) {
    // As traced: 4:3 in the pane is 378 x 284, 1 pixel in from each side. PAL 16:9 is 380 x 214.
    // Its 8:9 left half is 252 wide, starting at 470. The 360 x 480 crop's pixels give 214 wide. A
    // 4:3 frame of 378 x 284 holding 16:9 gives 212 high, from 106 to 318.
    const RECT pane{406, 70, 786, 354};
    struct Case { const char* what; LONG w, h, dx, dy; RECT crop; int mode; LONG pw, ph; RECT expected; };
    const Case cases[] = {
        {"4:3 NTSC, whole, same size", 720, 480, 4, 3, {0, 0, 720, 480}, 0, 0, 0, {407, 70, 785, 354}},
        {"16:9 PAL, whole, same size", 720, 576, 16, 9, {0, 0, 720, 576}, 0, 0, 0, {406, 105, 786, 319}},
        {"16:9 PAL, left half", 720, 576, 16, 9, {0, 0, 360, 576}, 0, 0, 0, {470, 70, 722, 354}},
        {"4:3 NTSC in a 640 x 360 frame", 720, 480, 4, 3, {0, 0, 720, 480}, 0, 640, 360, {453, 105, 739, 319}},
        {"full screen, same size: crop's pixels", 720, 480, 4, 3, {0, 0, 360, 480}, 1, 0, 0, {489, 70, 703, 354}},
        {"full screen, fixed frame", 720, 480, 4, 3, {0, 0, 360, 480}, 1, 640, 360, {406, 105, 786, 319}},
        {"16:9 in a 4:3 frame", 720, 480, 4, 3, {0, 0, 720, 480}, 2, 640, 480, {407, 106, 785, 318}},
    };
    for (const Case& c : cases) {
        ConvertTask task = Task(1000, 0, 1000);
        // The crop and mode are put into the task before the working copy is built from it.
        task.picture.aspectMode = c.mode;
        task.picture.cropLeft = c.crop.left;
        task.picture.cropTop = c.crop.top;
        task.picture.cropRight = c.crop.right;
        task.picture.cropBottom = c.crop.bottom;
        EditWorkingCopy w(task, c.w, c.h);
        const RECT r = w.ResultPicture(pane, c.pw, c.ph, c.dx, c.dy);
        EXPECT_TRUE(Eq(r, c.expected)) << c.what << ": " << Str(r);
    }
}

// The picture settings are shared by every title: the whole picture goes back
// as the empty crop, so a 720 x 480 rectangle never cuts a 576-line title.
TEST(EditWorkingCopy, WholePictureIsWrittenAsTheEmptyCrop) {
    struct Case { LONG w, h; RECT crop; RECT written; };
    // A crop equal to the picture is written as all zeros. A 720 x 480 crop on a 576-line title is
    // not the whole picture, so it is written as it is.
    const Case cases[] = {
        {720, 480, {0, 0, 720, 480}, {0, 0, 0, 0}},
        {720, 576, {0, 0, 720, 576}, {0, 0, 0, 0}},
        {720, 576, {0, 0, 720, 480}, {0, 0, 720, 480}},
        {352, 240, {0, 0, 352, 240}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ConvertTask task = Task(1000, 0, 1000);
        EditWorkingCopy w(task, c.w, c.h);
        w.SetCrop(c.crop);
        w.Apply(task);
        const RECT got{task.picture.cropLeft, task.picture.cropTop, task.picture.cropRight,
                       task.picture.cropBottom};
        EXPECT_TRUE(Eq(got, c.written)) << c.w << "x" << c.h << " " << Str(c.crop) << " gave " << Str(got);
    }
}

TEST(EditWorkingCopy, ResetPerPage) {
    // The task starts with a 1-minute trim at 1 minute and picture settings different from the
    // reset values. Each Reset call restores only its own page's fields.
    ConvertTask task = Task(90 * kMinute, kMinute, kMinute);
    task.picture = PictureSettings{Aspect16x9, 10, 10, 100, 100, 50, 20, 30, 40};
    EditWorkingCopy w(task, 720, 576);
    w.ResetTrim();
    EXPECT_EQ(w.StartMs(), 0);
    EXPECT_EQ(w.LengthMs(), 90 * kMinute);
    w.ResetCrop();
    EXPECT_EQ(w.Picture().aspectMode, AspectKeepOriginal);
    EXPECT_TRUE(Eq(w.Crop(), RECT{0, 0, 720, 576}));
    w.ResetEffect();
    w.ResetVolume();
    EXPECT_EQ(w.Picture().lumaGain, 128);
    EXPECT_EQ(w.Picture().saturation, 64);
    EXPECT_EQ(w.Picture().hue, 0);
    EXPECT_EQ(w.Picture().volume, 256);
}

// A working copy destroyed without Apply leaves the task as it was. After Apply, the trim starts
// at 1 minute and keeps the 90-minute end, so the length is 89 minutes. The crop is written with
// its full 720 and 480 edges, because a left of 40 no longer covers the whole picture.
TEST(EditWorkingCopy, OnlyApplyChangesTheTask) {
    const ConvertTask original = Task(90 * kMinute, 0, 90 * kMinute);
    ConvertTask task = original;
    {
        EditWorkingCopy w(task, 720, 480);
        w.TypeStart(kMinute);
        w.SetCropEdge(0, 40);
        w.Picture().lumaGain = 200;
    }  // Cancel: the copy goes, the task is as it was
    EXPECT_EQ(task.trimStartMs, original.trimStartMs);
    EXPECT_EQ(task.picture.cropLeft, 0);
    EXPECT_EQ(task.picture.lumaGain, 128);

    EditWorkingCopy w(task, 720, 480);
    w.TypeStart(kMinute);
    w.SetCropEdge(0, 40);
    w.Picture().lumaGain = 200;
    w.Apply(task);
    EXPECT_EQ(task.trimStartMs, double(kMinute));
    EXPECT_EQ(task.trimLengthMs, double(89 * kMinute));
    EXPECT_EQ(task.picture.cropLeft, 40);
    EXPECT_EQ(task.picture.cropRight, 720);
    EXPECT_EQ(task.picture.cropBottom, 480);
    EXPECT_EQ(task.picture.lumaGain, 200);
}

}  // namespace
