// CMyButton: size from the strip, the frame drawn in each state, the
// background copy under transparent frames, and activation by mouse and keys.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "SkinTestFolder.h"
#include "controls/CMyButton.h"
#include "controls/ControlId.h"

namespace {

using skintest::kFrameColours;
using skintest::PixelOf;

// Buttons load skin files by bare name while folder exists; window is the parent that FindControl
// looks through.
class CMyButtonTest : public ::testing::Test {
protected:
    skintest::SkinTestFolder folder;
    QWidget window;
};

TEST_F(CMyButtonTest, StripDecidesTheSizeWhateverWidthAndHeightAreGiven) {
    CMyButton button(&window, 1005);
    // The 500 by 7 size given is ignored: the button takes the strip's frame size, 109 by 35, at
    // the given position 30, 40.
    ASSERT_TRUE(button.LoadSkin("strip.png", 30, 40, 500, 7, nullptr));
    EXPECT_EQ(button.geometry(), QRect(30, 40, 109, 35));
    EXPECT_EQ(button.FrameSize(), QSize(109, 35));
}

TEST_F(CMyButtonTest, MissingStripFailsAndLeavesTheButtonAsItWas) {
    CMyButton button(&window);
    button.setGeometry(1, 2, 3, 4);
    // A failed load returns false and leaves the geometry and the picture as they were.
    EXPECT_FALSE(button.LoadSkin("nothere.png", 30, 40, 0, 0, nullptr));
    EXPECT_EQ(button.geometry(), QRect(1, 2, 3, 4));
    EXPECT_FALSE(button.HasPicture());
    button.grab(); // paints without a picture
}

// Which frame shows in each state: disabled wins over everything, then
// pressed (by the mouse or held down by SetDown), then hover.
TEST_F(CMyButtonTest, FrameForEachState) {
    // Each case builds a fresh button, sets hover, the mouse's pushed state and SetDown, and
    // disables last, so a disabled button that is also hovered or held down still shows frame 3.
    const struct {
        const char* name;
        bool enabled, hover, mouseDown, heldDown;
        int frame;
    } cases[] = {
        {"normal", true, false, false, false, 0},
        {"hover", true, true, false, false, 1},
        {"pressed", true, true, true, false, 2},
        {"held down", true, false, false, true, 2},
        {"held down under the mouse", true, true, false, true, 2},
        {"disabled", false, false, false, false, 3},
        {"disabled under the mouse", false, true, false, false, 3},
        {"disabled and held down", false, false, false, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMyButton button(&window);
        ASSERT_TRUE(button.LoadSkin("strip.png", 0, 0, 0, 0, nullptr));
        if (c.hover) {
            // Sending an enter event directly marks the button as hovered without moving a real
            // mouse.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(&button, &enter);
        }
        button.setDown(c.mouseDown); // the platform's pushed state
        button.SetDown(c.heldDown);
        button.setEnabled(c.enabled);
        EXPECT_EQ(button.CurrentFrame(), c.frame);
        // The pixel at 50, 17 lies inside the 109 by 35 frame, and its colour tells which frame of
        // the strip was drawn.
        EXPECT_EQ(PixelOf(button, QPoint(50, 17)), kFrameColours[c.frame]);
    }
}

TEST_F(CMyButtonTest, LeavingReturnsToTheNormalFrame) {
    CMyButton button(&window);
    ASSERT_TRUE(button.LoadSkin("strip.png", 0, 0, 0, 0, nullptr));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.CurrentFrame(), CMyButton::FrameHover);
    QEvent leave(QEvent::Leave);
    // Leave clears the hover and brings back the normal frame.
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.CurrentFrame(), CMyButton::FrameNormal);
}

TEST_F(CMyButtonTest, HidingUnderTheMouseForgetsTheHover) {
    window.show();
    CMyButton button(&window);
    ASSERT_TRUE(button.LoadSkin("strip.png", 0, 0, 0, 0, nullptr));
    button.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    button.hide(); // as Play is hidden when Pause takes its place
    button.show();
    // Showing again starts from the normal frame, even though no Leave event was sent.
    EXPECT_EQ(button.CurrentFrame(), CMyButton::FrameNormal);
}

TEST_F(CMyButtonTest, TransparentFramesShowTheBackgroundCopyFromItsPlace) {
    QPixmap background(200, 100);
    background.fill(Qt::white);
    {
        QPainter painter(&background);
        painter.fillRect(QRect(60, 30, 10, 10), Qt::magenta); // exactly under the button
    }
    CMyButton button(&window);
    // clear.png is a 10 by 10 frame; placing it at 60, 30 means the copied patch of background is
    // exactly the magenta square, seen at both corners.
    ASSERT_TRUE(button.LoadSkin("clear.png", 60, 30, 0, 0, &background));
    EXPECT_EQ(button.size(), QSize(10, 10));
    EXPECT_EQ(PixelOf(button, QPoint(0, 0)), QColor(Qt::magenta));
    EXPECT_EQ(PixelOf(button, QPoint(9, 9)), QColor(Qt::magenta));
}

TEST_F(CMyButtonTest, ClicksAndKeysReachTheWindowWithTheControlId) {
    const struct {
        const char* name;
        std::function<void(CMyButton&)> act;
    } cases[] = {
        {"mouse", [](CMyButton& b) { QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10)); }},
        {"space", [](CMyButton& b) { QTest::keyClick(&b, Qt::Key_Space); }},
        {"return", [](CMyButton& b) { QTest::keyClick(&b, Qt::Key_Return); }},
        {"enter", [](CMyButton& b) { QTest::keyClick(&b, Qt::Key_Enter); }},
    };
    // A mouse click, Space, Return and Enter must each send Command exactly once, with the id 1028
    // as its first argument.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMyButton button(&window, 1028);
        ASSERT_TRUE(button.LoadSkin("strip.png", 0, 0, 0, 0, nullptr));
        QSignalSpy commands(&button, &CMyButton::Command);
        c.act(button);
        if (commands.count() == 0) commands.wait(1000); // Return and Enter click after a moment
        ASSERT_EQ(commands.count(), 1);
        EXPECT_EQ(commands.at(0).at(0).toInt(), 1028);
    }
}

TEST_F(CMyButtonTest, DisabledButtonIgnoresClicks) {
    CMyButton button(&window, 7);
    ASSERT_TRUE(button.LoadSkin("strip.png", 0, 0, 0, 0, nullptr));
    // A disabled button sends no Command for a click.
    button.setEnabled(false);
    QSignalSpy commands(&button, &CMyButton::Command);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(commands.count(), 0);
}

TEST_F(CMyButtonTest, TipIsToolTipAndAccessibleNameAndIdIsFound) {
    CMyButton button(&window, 1066);
    // One call sets both the tool tip and the accessible name.
    button.SetTip("Snapshot");
    EXPECT_EQ(button.toolTip(), QString("Snapshot"));
    EXPECT_EQ(button.accessibleName(), QString("Snapshot"));
    // FindControl returns the child of window with the matching id, and null for an id that no
    // child has.
    EXPECT_EQ(FindControl<CMyButton>(&window, 1066), &button);
    EXPECT_EQ(FindControl<CMyButton>(&window, 1067), nullptr);
    // The button must accept focus by Tab.
    EXPECT_TRUE(button.focusPolicy() & Qt::TabFocus);
}

} // namespace
