// CMySliderCtrl: values under the mouse, messages to the parent with their
// numbers, follow mode, the setters that a drag locks out, and painting of
// the filled part and the thumb.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "SkinTestFolder.h"
#include "controls/CMySliderCtrl.h"

namespace {

using skintest::Message;

class CMySliderCtrlTest : public ::testing::Test {
protected:
    // Replaces any previous slider with a fresh one with id 1033. It is resized after SetImages
    // because the pictures set the size, and the range is set last.
    CMySliderCtrl& MakeSlider(int minimum, int maximum, int width = 200) {
        slider = std::make_unique<CMySliderCtrl>(&parent, 1033);
        EXPECT_TRUE(slider->SetImages("track.png", "filled.png", "knob.png"));
        slider->resize(width, 10);
        slider->SetRange(minimum, maximum);
        return *slider;
    }

    skintest::SkinTestFolder folder;
    skintest::MessageRecorder parent;
    std::unique_ptr<CMySliderCtrl> slider;
};

TEST_F(CMySliderCtrlTest, PictureGivesTheSizeAndAMissingOneFails) {
    CMySliderCtrl s(&parent);
    s.move(26, 367);
    ASSERT_TRUE(s.SetImages("track.png", "filled.png", "knob.png"));
    // The pictures give a 200 by 10 size at the position already set; a failing picture leaves the
    // geometry unchanged.
    EXPECT_EQ(s.geometry(), QRect(26, 367, 200, 10));
    EXPECT_FALSE(s.SetImages("track.png", "nothere.png", "knob.png"));
    EXPECT_EQ(s.geometry(), QRect(26, 367, 200, 10));
}

// A press at x selects minimum + range x x / width, truncated; x is held
// inside the control while dragging.
TEST_F(CMySliderCtrlTest, PressedValueUnderTheMouse) {
    // For 0..360 with width 100 and x 99, 360 × 99 / 100 = 356.4, truncated to 356; for 0..1000
    // with width 300, a press at x 1 gives 3.
    const struct {
        int minimum, maximum, width, x, thumb;
    } cases[] = {
        {0, 1000, 200, 50, 250},  // the classic case
        {0, 1000, 200, 0, 0},
        {0, 1000, 200, 200, 1000},
        {0, 1000, 300, 1, 3},      // 3.33 truncated
        {0, 256, 100, 50, 128},    // brightness slider
        {100, 200, 100, 50, 150},  // the minimum counts
        {0, 360, 100, 99, 356},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " x " << c.x);
        CMySliderCtrl& s = MakeSlider(c.minimum, c.maximum, c.width);
        parent.Deliver(); // the last case's release
        parent.messages.clear();
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(c.x, 5));
        EXPECT_EQ(s.GetThumb(), c.thumb);
        const auto& posted = parent.Deliver();
        ASSERT_EQ(posted.size(), 1u);
        // The press posts one message with the control id as wParam and the value as lParam; 0x400
        // + 31 is the same 0x41f that each drag move posts.
        EXPECT_EQ(posted[0].message, 0x400 + 31);
        EXPECT_EQ(posted[0].wParam, 1033);
        EXPECT_EQ(posted[0].lParam, c.thumb);
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(c.x, 5));
    }
}

TEST_F(CMySliderCtrlTest, DragPostsEveryMoveClampedAndReleasePostsTheSlider) {
    CMySliderCtrl& s = MakeSlider(0, 1000);
    QSignalSpy moved(&s, &CMySliderCtrl::ThumbMoved);
    QSignalSpy released(&s, &CMySliderCtrl::ThumbReleased);
    // The press at 20 gives 100 and the move to 100 gives 500, while the moves outside the control
    // are held to 0 and 1000. The release adds a fifth message carrying the slider's address.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(20, 5));
    QTest::mouseMove(&s, QPoint(100, 5));
    QTest::mouseMove(&s, QPoint(-50, 5)); // left of the control
    QTest::mouseMove(&s, QPoint(900, 5)); // right of it
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(900, 5));
    const auto& posted = parent.Deliver();
    ASSERT_EQ(posted.size(), 5u);
    const int thumbs[] = {100, 500, 0, 1000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(posted[i].message, 0x41f);
        EXPECT_EQ(posted[i].lParam, thumbs[i]);
    }
    EXPECT_EQ(posted[4].message, 0x420);
    EXPECT_EQ(posted[4].wParam, 1033);
    EXPECT_EQ(posted[4].lParam, reinterpret_cast<qintptr>(&s));
    EXPECT_EQ(moved.count(), 4);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0).at(0).toInt(), 1033);
    EXPECT_FALSE(s.IsDragging());
}

TEST_F(CMySliderCtrlTest, MovesWithoutAPressPostNothing) {
    CMySliderCtrl& s = MakeSlider(0, 1000);
    // Without a press, neither the move nor the release posts anything.
    QTest::mouseMove(&s, QPoint(100, 5));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_TRUE(parent.Deliver().empty());
}

TEST_F(CMySliderCtrlTest, SettersAreIgnoredWhileDragging) {
    CMySliderCtrl& s = MakeSlider(0, 1000);
    s.SetStartAndPos(100, 200);
    // The press moves both thumb and position to 500 while the start of 100 stays; the setters
    // called during the drag change nothing.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(100, 5)); // thumb and position 500
    s.SetPos(10);
    s.SetThumb(20);
    s.SetStartAndPos(30, 40);
    EXPECT_EQ(s.GetThumb(), 500);
    EXPECT_EQ(s.GetStartAndPos(), std::make_pair(100, 500));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(100, 5));
    // After the release the setters work again, and the thumb follows the position.
    s.SetPos(10);
    EXPECT_EQ(s.GetThumb(), 10);
}

TEST_F(CMySliderCtrlTest, FollowModeDecidesWhetherThePositionFollowsTheThumb) {
    const struct {
        bool follow;
        int thumbAfterSetPos, positionAfterPress;
    } cases[] = {{true, 300, 750}, {false, 0, 300}};
    // With follow on, SetPos moves the thumb to 300, and a press at 150 of 200 moves the position
    // with the thumb to 750. With follow off, SetPos leaves the thumb at 0 and the press leaves
    // the position at 300.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.follow);
        CMySliderCtrl& s = MakeSlider(0, 1000);
        s.SetFollow(c.follow);
        s.SetPos(300);
        EXPECT_EQ(s.GetThumb(), c.thumbAfterSetPos);
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(150, 5));
        EXPECT_EQ(s.GetThumb(), 750);
        EXPECT_EQ(s.GetStartAndPos().second, c.positionAfterPress);
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(150, 5));
    }
}

TEST_F(CMySliderCtrlTest, StartAndPosKeepsNegativeArgumentsAndArrivesAsAMessage) {
    CMySliderCtrl& s = MakeSlider(0, 1000);
    s.SetStartAndPos(100, 900);
    // An argument of -1 keeps that part: here the start stays 100, and in the next call the
    // position stays 800. The same rule holds for the posted message, which sendPostedEvents
    // delivers.
    s.SetStartAndPos(-1, 800);
    EXPECT_EQ(s.GetStartAndPos(), std::make_pair(100, 800));
    s.SetStartAndPos(200, -1);
    EXPECT_EQ(s.GetStartAndPos(), std::make_pair(200, 800));
    PostSkinMessage(&s, kMsgSetStartAndPos, 250, -1);
    QCoreApplication::sendPostedEvents(&s, SkinMessageEvent::EventType());
    EXPECT_EQ(s.GetStartAndPos(), std::make_pair(250, 800));
}

TEST_F(CMySliderCtrlTest, PaintsTrackFilledPartAndThumb) {
    CMySliderCtrl& s = MakeSlider(0, 1000); // 200 wide, knob 10 wide
    s.SetFollow(false);
    // With width 200 and range 0..1000, the values 250 and 500 map to columns 50 and 100; the knob
    // at the maximum sits at 200 - 10 = 190.
    s.SetStartAndPos(250, 500); // columns 50..100 filled
    s.SetThumb(1000);           // knob at the right end: 190..199
    EXPECT_EQ(s.FilledColumns(), std::make_pair(50, 100));
    EXPECT_EQ(s.ThumbLeft(), 190);
    const QImage image = s.grab().toImage();
    // The pixels just outside each edge show the track's grey and the ones inside show blue; the
    // knob covers x 195.
    EXPECT_EQ(image.pixelColor(49, 5), QColor(Qt::gray));
    EXPECT_EQ(image.pixelColor(50, 5), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(99, 5), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(100, 5), QColor(Qt::gray));
    EXPECT_EQ(image.pixelColor(195, 5), QColor(Qt::red));
}

// An empty range (the slider's state before SetRange) or no width must not
// divide by zero.
TEST_F(CMySliderCtrlTest, EmptyRangeOrWidthIsSafe) {
    const struct {
        int minimum, maximum, width;
    } cases[] = {{0, 0, 200}, {5, 5, 200}, {10, 0, 200}, {0, 1000, 0}};
    for (const auto& c : cases) {
        // Each case has zero, equal or inverted bounds, or zero width; ValueAtX then gives the
        // minimum, and painting and a press must still go through.
        CMySliderCtrl& s = MakeSlider(c.minimum, c.maximum, c.width);
        s.resize(c.width, 10);
        s.SetPos(3);
        EXPECT_EQ(s.ValueAtX(50), c.minimum);
        s.grab();
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(0, 5));
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(0, 5));
    }
}

TEST_F(CMySliderCtrlTest, KeysMoveTheThumbWithinTheRange) {
    const struct {
        Qt::Key key;
        int from, to;
    } cases[] = {
        {Qt::Key_Right, 500, 510}, {Qt::Key_Left, 500, 490}, {Qt::Key_PageUp, 500, 600},
        {Qt::Key_PageDown, 50, 0}, {Qt::Key_Home, 500, 0},   {Qt::Key_End, 500, 1000},
        {Qt::Key_Right, 1000, 1000},
    };
    // Right and Left step by 10, PageUp by 100, and Home and End go to the ends; PageDown from 50
    // stops at 0, and Right at 1000 stays there.
    for (const auto& c : cases) {
        CMySliderCtrl& s = MakeSlider(0, 1000);
        s.SetPos(c.from);
        // Delivering and clearing drops anything posted before the key, so only the key's messages
        // are counted.
        parent.Deliver();
        parent.messages.clear();
        QTest::keyClick(&s, c.key);
        EXPECT_EQ(s.GetThumb(), c.to) << c.key;
        const auto& posted = parent.Deliver();
        ASSERT_EQ(posted.size(), 2u); // a move, then a release so the window seeks
        EXPECT_EQ(posted[0].lParam, c.to);
        EXPECT_EQ(posted[1].message, kMsgSliderReleased);
    }
}

} // namespace
