// CMySelectCtrl: handle places, dragging each handle, the handles meeting
// but never crossing, and the messages to the parent.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "SkinTestFolder.h"
#include "controls/CMySelectCtrl.h"

namespace {

class CMySelectCtrlTest : public ::testing::Test {
protected:
    // 210 wide with a 10-wide handle: handle lefts run 0..200, a fraction f
    // puts a handle at 200 f; dragging maps x in 5..205 to (x - 5) / 200.
    CMySelectCtrl& MakeSelector() {
        selector = std::make_unique<CMySelectCtrl>(&parent, 1115);
        selector->setGeometry(0, 0, 210, 8);
        EXPECT_TRUE(selector->SetImage("handle.png", nullptr));
        selector->SetRange(0, 1000);
        return *selector;
    }
    void Drag(CMySelectCtrl& s, int fromX, int toX) {
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(fromX, 4));
        QTest::mouseMove(&s, QPoint(toX, 4));
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(toX, 4));
    }

    skintest::SkinTestFolder folder;
    skintest::MessageRecorder parent;
    std::unique_ptr<CMySelectCtrl> selector;
};

TEST_F(CMySelectCtrlTest, SetImageResetsTheFractionsAndCopiesTheBackground) {
    QPixmap background(300, 50);
    background.fill(Qt::yellow);
    CMySelectCtrl s(&parent);
    s.setGeometry(0, 0, 210, 8);
    s.SetFractions(0.3f, 0.6f);
    ASSERT_TRUE(s.SetImage("handle.png", &background));
    EXPECT_EQ(s.GetFractions(), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(skintest::PixelOf(s, QPoint(100, 4)), QColor(Qt::yellow)); // between the handles
    EXPECT_EQ(skintest::PixelOf(s, QPoint(2, 4)), QColor(Qt::green));    // start handle
    EXPECT_EQ(skintest::PixelOf(s, QPoint(205, 4)), QColor(Qt::green));  // end handle
    EXPECT_FALSE(s.SetImage("nothere.png", &background));
}

TEST_F(CMySelectCtrlTest, SetFractionsKeepsNegativesAndOrder) {
    const struct {
        float start, end;
        float wantStart, wantEnd;
    } cases[] = {
        {0.2f, 0.7f, 0.2f, 0.7f},
        {-1.0f, 0.5f, 0.0f, 0.5f},  // start kept
        {0.4f, -1.0f, 0.4f, 1.0f},  // end kept
        {0.8f, 0.3f, 0.3f, 0.3f},   // crossing asked: start meets end
        {1.5f, 2.0f, 1.0f, 1.0f},   // held to the range
        {0.9f, -1.0f, 0.9f, 1.0f},
    };
    for (const auto& c : cases) {
        CMySelectCtrl& s = MakeSelector();
        s.SetFractions(c.start, c.end);
        EXPECT_EQ(s.GetFractions(), std::make_pair(c.wantStart, c.wantEnd)) << c.start << " " << c.end;
    }
}

TEST_F(CMySelectCtrlTest, HandleRectanglesFollowTheFractions) {
    CMySelectCtrl& s = MakeSelector();
    s.SetFractions(0.25f, 0.75f);
    EXPECT_EQ(s.StartHandle(), QRect(50, 0, 10, 8));
    EXPECT_EQ(s.EndHandle(), QRect(150, 0, 10, 8));
}

TEST_F(CMySelectCtrlTest, DraggingMovesOneHandleAndPostsTheRange) {
    const struct {
        const char* name;
        int fromX, toX;
        float start, end;
        int startValue, endValue;
    } cases[] = {
        {"start to the middle", 2, 105, 0.5f, 1.0f, 500, 1000},
        {"end to a quarter", 205, 55, 0.0f, 0.25f, 0, 250},
        {"start left of the control", 2, -40, 0.0f, 1.0f, 0, 1000},
        {"end right of the control", 205, 400, 0.0f, 1.0f, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMySelectCtrl& s = MakeSelector();
        parent.messages.clear();
        QSignalSpy changed(&s, &CMySelectCtrl::RangeChanged);
        Drag(s, c.fromX, c.toX);
        EXPECT_FLOAT_EQ(s.GetFractions().first, c.start);
        EXPECT_FLOAT_EQ(s.GetFractions().second, c.end);
        const auto& posted = parent.Deliver();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].message, 0x41e);
        EXPECT_EQ(posted[0].wParam, c.startValue);
        EXPECT_EQ(posted[0].lParam, c.endValue);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(1).toInt(), c.startValue);
        EXPECT_EQ(s.GetDragging(), CMySelectCtrl::DragNone);
    }
}

TEST_F(CMySelectCtrlTest, HandlesMeetButNeverCross) {
    CMySelectCtrl& s = MakeSelector();
    s.SetFractions(0.2f, 0.6f); // start handle 40..49, end handle 120..129
    Drag(s, 45, 400);           // start dragged far past the end handle
    EXPECT_LE(s.GetFractions().first, s.GetFractions().second);
    EXPECT_LE(s.StartHandle().right() + 1, s.EndHandle().left());
    EXPECT_GE(s.StartHandle().right() + 1, s.EndHandle().left() - 1); // they meet
    Drag(s, s.EndHandle().right() - 1, -100); // end dragged far past the start handle
    EXPECT_LE(s.GetFractions().first, s.GetFractions().second);
    EXPECT_LE(s.StartHandle().right() + 1, s.EndHandle().left());
}

TEST_F(CMySelectCtrlTest, MetHandlesCanBePulledApartEitherWay) {
    CMySelectCtrl& s = MakeSelector();
    s.SetFractions(0.5f, 0.5f); // both handles at 100..109
    Drag(s, 101, 20);           // the left half takes the start handle
    EXPECT_LT(s.GetFractions().first, 0.5f);
    EXPECT_FLOAT_EQ(s.GetFractions().second, 0.5f);
    s.SetFractions(0.5f, 0.5f);
    Drag(s, 108, 190); // the right half takes the end handle
    EXPECT_FLOAT_EQ(s.GetFractions().first, 0.5f);
    EXPECT_GT(s.GetFractions().second, 0.5f);
}

TEST_F(CMySelectCtrlTest, PressOutsideTheHandlesDoesNothing) {
    CMySelectCtrl& s = MakeSelector();
    Drag(s, 100, 150);
    EXPECT_EQ(s.GetFractions(), std::make_pair(0.0f, 1.0f));
    EXPECT_TRUE(parent.Deliver().empty());
}

TEST_F(CMySelectCtrlTest, TooNarrowForItsHandlesIsSafe) {
    CMySelectCtrl& s = MakeSelector();
    s.resize(6, 8); // narrower than two half handles
    Drag(s, 1, 5);
    s.grab();
    EXPECT_LE(s.GetFractions().first, s.GetFractions().second);
}

} // namespace
