// CMyProgressCtrl: percent shown, columns filled, the picture's height.
#include <gtest/gtest.h>

#include "SkinTestFolder.h"
#include "controls/CMyProgressCtrl.h"

namespace {

class CMyProgressCtrlTest : public ::testing::Test {
protected:
    skintest::SkinTestFolder folder;
    QWidget window;
};

// The percent is the share rounded, the filled width is the share of the width truncated, and the
// position is held inside the range. For 100..200 at 150 the share is 0.5, which gives 50 percent
// and 100 of 200 columns.
TEST_F(CMyProgressCtrlTest, ShareShownAndFilled) {
    const struct {
        int minimum, maximum, position, width, percent, filled;
    } cases[] = {
        {0, 1000, 999, 300, 100, 299}, // 99.9 % shows 100 % but fills 299.7 columns, truncated
        {0, 1000, 0, 300, 0, 0},
        {0, 1000, 1000, 300, 100, 300},
        {0, 1000, 4, 300, 0, 1},       // 0.4 % rounds to 0
        {0, 1000, 5, 300, 1, 1},       // 0.5 % rounds to 1
        {0, 1000, 1500, 300, 100, 300}, // held inside the range
        {0, 1000, -20, 300, 0, 0},
        {5, 5, 5, 300, 0, 0},          // empty range: nothing to divide by
        {100, 200, 150, 200, 50, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.position);
        CMyProgressCtrl bar(&window, 1024);
        bar.resize(c.width, 18);
        ASSERT_TRUE(bar.SetImage("tile.png"));
        bar.SetRange(c.minimum, c.maximum);
        bar.SetPos(c.position);
        EXPECT_EQ(bar.ShownPercent(), c.percent);
        EXPECT_EQ(bar.FilledWidth(), c.filled);
        const QImage image = bar.grab().toImage();
        // The bottom row is checked on each side of the edge: the last filled column must be blue
        // and the first unfilled one white.
        if (c.filled > 0) {
            EXPECT_EQ(image.pixelColor(c.filled - 1, bar.height() - 1), QColor(Qt::blue));
        }
        if (c.filled < c.width) {
            EXPECT_EQ(image.pixelColor(c.filled, bar.height() - 1), QColor(Qt::white));
        }
    }
}

TEST_F(CMyProgressCtrlTest, PictureGivesTheHeightAndKeepsTheWidth) {
    CMyProgressCtrl bar(&window);
    bar.setGeometry(20, 30, 250, 40);
    // The picture sets the height to 12 and keeps the width and position; a missing file returns
    // false and changes nothing.
    ASSERT_TRUE(bar.SetImage("tile.png"));
    EXPECT_EQ(bar.geometry(), QRect(20, 30, 250, 12));
    EXPECT_FALSE(bar.SetImage("nothere.png"));
    EXPECT_EQ(bar.geometry(), QRect(20, 30, 250, 12));
}

} // namespace
