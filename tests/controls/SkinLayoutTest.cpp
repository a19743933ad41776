// Each window's background holds the controls placed on it at the windows'
// pixel positions: no picture button, slider or pane runs off its window or
// into the rounded corners, and buttons of one window do not overlap (except
// pairs shown in turn at one place, such as Play and Pause).
#include <QPixmap>
#include <gtest/gtest.h>
#include <vector>

#include "SkinTestFolder.h"
#include "controls/SkinPictures.h"

namespace {

// Kind tells PlaceOf how to turn an entry into a rectangle: a strip counts as one quarter of its
// picture's width, a picture counts at its full size, and a Rect is used as given.
enum class Kind { Strip, Picture, Rect };

// One control on a window background. A strip or picture gets its size from the loaded file, so
// only its top-left corner is written here.
struct Placed {
    Kind kind;
    const char* picture; // strip or picture name; unused for Rect
    QRect place;         // top-left for strips and pictures; the whole rectangle for Rect
    // Set only on the two buttons of a pair that are shown in turn at one spot. The overlap test
    // leaves these buttons out, so each pair needs no special case.
    bool sharesPlace = false;
};

// A background picture and the controls laid on it. The background's logical size at 100 % is the
// area that every control must fit inside.
struct Window {
    const char* background;
    std::vector<Placed> controls;
};

// Pass shares = true on both members of a pair, as with play.png and pause.png at (80, 356) on the
// main window.
Placed S(const char* strip, int x, int y, bool shares = false) {
    return {Kind::Strip, strip, QRect(x, y, 0, 0), shares};
}
// A still picture, such as a placeholder or a slider track. It is checked against the window edges
// and corners but never for overlap.
Placed P(const char* picture, int x, int y) {
    return {Kind::Picture, picture, QRect(x, y, 0, 0)};
}
// Right and bottom are exclusive, but QRect's corner form is inclusive, so 1 is taken off each.
// R(86, 78, 408, 320) gives left 86, top 78, a size of 322 x 242, right() 407 and bottom() 319.
Placed R(int left, int top, int right, int bottom) {
    return {Kind::Rect, "", QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))};
}

// Built on the first call and then shared by every test. Coordinates are logical pixels at 100 %.
// A name listed twice, such as browse2.png at rows 114 and 140, is two separate controls.
const std::vector<Window>& Windows() {
    static const std::vector<Window> windows = {
        {"maindlg.png",
         {S("addfile.png", 19, 40), S("effect.png", 134, 40), S("crop.png", 248, 40),
          S("trim.png", 363, 40), S("Preferences.png", 477, 40), S("back.png", 39, 356),
          S("play.png", 80, 356, true), S("pause.png", 80, 356, true), S("stop.png", 121, 356),
          S("next.png", 162, 356), S("snap.png", 224, 356), S("open.png", 265, 356),
          S("settings.png", 428, 456), S("browse.png", 428, 491), S("openfolder.png", 532, 491),
          S("star.png", 674, 416), S("file.png", 414, 0), S("edit.png", 468, 0),
          S("clip.png", 524, 0), S("option.png", 585, 0), S("help.png", 658, 0),
          S("min.png", 755, 9), S("close.png", 787, 9), P("getting started.bmp", 335, 110),
          P("video.bmp", 32, 110)}},
        {"ProferencesDlg.png",
         {S("general.png", 20, 50), S("options.png", 92, 50), S("browse2.png", 370, 114),
          S("open2.png", 452, 114), S("browse2.png", 370, 140), S("open2.png", 452, 140),
          S("ok2.png", 405, 405), S("cancel.png", 488, 405), S("close.png", 545, 8),
          P("generalbk.png", 20, 88), P("optionsbk.png", 20, 88)}},
        {"propertiesbk.png", {S("ok2.png", 488, 396), S("close.png", 550, 8)}},
        {"aboutdlg.png", {S("ok2.png", 340, 315), S("close.png", 410, 8)}},
        {"converterok_bg.png", {S("ok2.png", 240, 140)}},
        {"setdlgbk.png",
         {S("delete.png", 237, 400), S("default.png", 100, 400), S("ok2.png", 405, 400),
          S("cancel.png", 489, 400), S("save as.png", 437, 45), S("close.png", 550, 8)}},
        {"convertingbk.png",
         {S("Pause2.png", 315, 515, true), S("continue2.png", 315, 515, true),
          S("Cancel.png", 400, 515), S("close.png", 455, 8), R(86, 78, 408, 320)}},
        {"cropbk.png",
         {S("trim2.png", 94, 460), S("crop2.png", 40, 460), S("effect2.png", 148, 460),
          S("ok.png", 175, 515), S("ok.png", 395, 515), S("play.png", 45, 405, true),
          S("pause.png", 45, 405, true), S("nextframe.png", 100, 405), S("makein.png", 155, 405),
          S("makeout.png", 210, 405), S("reset.png", 705, 515), S("ok2.png", 625, 560),
          S("cancel.png", 705, 560), S("min.png", 730, 6), S("close.png", 760, 6),
          P("sliderbk_crop1.png", 26, 367), P("sliderbk1.png", 627, 414), P("bg2-2.png", 48, 508),
          P("bg2-2.png", 204, 508), P("bg2-2.png", 358, 508), R(14, 70, 394, 354),
          R(406, 70, 786, 354)}},
    };
    return windows;
}

// Each call loads the picture afresh at scale 1.0, so sizes come from the committed files and not
// from the table.
QRect PlaceOf(const Placed& c) {
    if (c.kind == Kind::Rect) return c.place;
    const QSize size = SkinPictures::LogicalSize(SkinPictures::Load(c.picture, 1.0));
    // A strip holds four frames side by side, so a 436-pixel-wide strip gives a 109-pixel-wide
    // button. The division truncates, which is why the first test requires widths divisible by
    // four.
    if (c.kind == Kind::Strip) return QRect(c.place.topLeft(), QSize(size.width() / 4, size.height()));
    return QRect(c.place.topLeft(), size);
}

class SkinLayoutTest : public ::testing::Test {
protected:
    // Each test first selects the source tree's skin folder, so the loads below read the committed
    // pictures whatever folder an earlier test left set.
    void SetUp() override { SkinPictures::SetFolder(skintest::CommittedSkin()); }
};

// ASSERT stops the whole test at the first strip that fails to load, and the trace names that
// strip.
TEST_F(SkinLayoutTest, EveryStripHoldsFourWholeFrames) {
    for (const Window& window : Windows())
        for (const Placed& c : window.controls) {
            if (c.kind != Kind::Strip) continue;
            const QPixmap strip = SkinPictures::Load(c.picture, 1.0);
            ASSERT_FALSE(strip.isNull()) << c.picture;
            // A width of 436 passes because 436 % 4 == 0. A width of 437 would lose one pixel
            // column to PlaceOf's truncation.
            EXPECT_EQ(strip.width() % 4, 0) << c.picture;
        }
}

// Every control's rectangle must lie within the background's logical size. It must also stay clear
// of any corner region, which needs a near-vertical edge and a near-horizontal edge together.
TEST_F(SkinLayoutTest, ControlsLieInsideTheirWindowClearOfTheCorners) {
    for (const Window& window : Windows()) {
        const QSize size = SkinPictures::LogicalSize(SkinPictures::Load(window.background, 1.0));
        // An ASSERT inside the loop returns from the whole test, so a missing background also
        // skips every window listed after it.
        ASSERT_TRUE(size.isValid()) << window.background;
        // The rectangle spans (0, 0) to (width - 1, height - 1), matching QRect's inclusive
        // right() and bottom().
        const QRect inside(QPoint(0, 0), size);
        for (const Placed& c : window.controls) {
            const QRect place = PlaceOf(c);
            SCOPED_TRACE(std::string(window.background) + " " + c.picture);
            EXPECT_TRUE(inside.contains(place))
                << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
            // The rounded window clip (20 x 20 corner ellipses) cuts about 3 pixels off
            // each corner's diagonal; a control touching both edges would lose its corner.
            const bool atCorner = (place.left() < 3 || place.right() > size.width() - 4) &&
                                  (place.top() < 3 || place.bottom() > size.height() - 4);
            // As an example, take a window 800 wide: the right limit is 796. A control with
            // right() 797 and top 1 is then flagged, because 797 > 796 and 1 < 3. Close at (787,
            // 9) on the main window passes, because its top of 9 is clear of the top band.
            EXPECT_FALSE(atCorner);
        }
    }
}

// Buttons are strips without sharesPlace. Each unordered pair is tested once (j > i), so the main
// window's 21 such buttons give 210 checks. Buttons may touch edge to edge, because intersects
// needs a shared pixel.
TEST_F(SkinLayoutTest, ButtonsOfOneWindowDoNotOverlap) {
    for (const Window& window : Windows()) {
        std::vector<std::pair<const char*, QRect>> buttons;
        for (const Placed& c : window.controls)
            if (c.kind == Kind::Strip && !c.sharesPlace) buttons.push_back({c.picture, PlaceOf(c)});
        for (size_t i = 0; i < buttons.size(); ++i)
            for (size_t j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(buttons[i].second.intersects(buttons[j].second))
                    << window.background << ": " << buttons[i].first << " and " << buttons[j].first;
    }
}

// With these sizes, the main window's pictures placed at (335, 110) and (32, 110) end at exclusive
// x 789 and 328.
TEST_F(SkinLayoutTest, PlaceholdersFillTheirPlacesExactly) {
    EXPECT_EQ(SkinPictures::LogicalSize(SkinPictures::Load("getting started.bmp", 1.0)), QSize(454, 238));
    EXPECT_EQ(SkinPictures::LogicalSize(SkinPictures::Load("video.bmp", 1.0)), QSize(296, 209));
}

TEST_F(SkinLayoutTest, SlidersShareTheThumbHeight) {
    // The thumb is drawn at the top of each track, so both have one height.
    const int thumb = SkinPictures::LogicalSize(SkinPictures::Load("thumb.png", 1.0)).height();
    // The list includes the main window's tracks, which the layout table does not place, so their
    // height is checked only here.
    for (const char* track : {"sliderbk_main1.png", "sliderbk_main2.png", "sliderbk_crop1.png",
                              "sliderbk_crop2.png", "sliderbk1.png", "sliderbk2.png"})
        EXPECT_EQ(SkinPictures::LogicalSize(SkinPictures::Load(track, 1.0)).height(), thumb) << track;
    EXPECT_EQ(SkinPictures::LogicalSize(SkinPictures::Load("kuang-2.png", 1.0)).height(),
              SkinPictures::LogicalSize(SkinPictures::Load("bg2-2.png", 1.0)).height());
}

TEST_F(SkinLayoutTest, TrimSelectorUnderThePositionSliderFitsTheEditWindow) {
    // The selector is the position slider's rectangle moved down by its height
    // and widened by 9 pixels on each side.
    const QSize window = SkinPictures::LogicalSize(SkinPictures::Load("cropbk.png", 1.0));
    const QSize slider = SkinPictures::LogicalSize(SkinPictures::Load("sliderbk_crop1.png", 1.0));
    // As a worked example with a 200 x 10 track: the slider's rectangle (26, 367, 200 x 10) moves
    // down to y 377 and widens to x 17 through 234. That selector must fit within cropbk.png's
    // logical size.
    const QRect selector = QRect(QPoint(26, 367), slider).translated(0, slider.height()).adjusted(-9, 0, 9, 0);
    EXPECT_TRUE(QRect(QPoint(0, 0), window).contains(selector));
    // Handles of the selector centre on the slider's ends: half a handle is 9 pixels.
    EXPECT_EQ(SkinPictures::LogicalSize(SkinPictures::Load("select.png", 1.0)).width(), 18);
}

} // namespace
