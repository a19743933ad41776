// CropTracker: zones and cursors, the arithmetic of a drag with its minimum
// size and area clamps, message 2000 after every change and only then, and the
// drag on real widget events (mouse grab, moves, release, grab lost).
#include "edit/CropTracker.h"

#include "controls/SkinMessageEvent.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Built once per process on first call and never deleted; argc and argv are static because
// QApplication keeps references to them for its whole life.
QApplication& App() {
    static int argc = 1;
    static char name[] = "crop_tracker_test";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it among the exit handlers
    // crashes in Qt's input-device teardown.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Counts the tracker's messages once the posted events are delivered.
class Owner : public QWidget {
public:
    int changes = 0;
    // Consumes and counts only the kMsgCropChanged skin message; any other event, other skin
    // messages included, goes on to QWidget::event.
    bool event(QEvent* e) override {
        if (e->type() == SkinMessageEvent::EventType() &&
            static_cast<SkinMessageEvent*>(e)->Message() == kMsgCropChanged) {
            ++changes;
            return true;
        }
        return QWidget::event(e);
    }
};

bool Eq(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Posts rather than sends, so the events wait in the queue until Track or processEvents delivers
// them; `held` is the button state, so a release passes Qt::NoButton while the button reported
// stays LeftButton.
void Post(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButtons held) {
    const QPointF p(x, y);
    QCoreApplication::postEvent(
        w, new QMouseEvent(type, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier));
}

class CropTrackerTest : public ::testing::Test {
protected:
    // The 420 x 360 widget holds the whole area, whose far corner is (394, 339); Init sets a 32 x
    // 32 minimum size.
    void SetUp() override {
        owner.resize(420, 360);
        owner.show();
        tracker.Init(&owner, area, 32, 32);
    }
    // The tracker's messages are posted, so the count is only meaningful after the queue has been
    // processed.
    int Delivered() {
        QCoreApplication::processEvents();
        return owner.changes;
    }

    // Declared first so App() runs before the Owner member is built, since Qt needs a QApplication
    // before any QWidget exists.
    QApplication& app = App();  // before any widget
    const RECT area{14, 85, 394, 339};
    Owner owner;
    CropTracker tracker;
};

TEST_F(CropTrackerTest, InitTakesTheWholeAreaAndPostsNothing) {
    EXPECT_TRUE(Eq(tracker.GetRect(), area));
    // Relative coordinates subtract the area's origin: 394 - 14 = 380 and 339 - 85 = 254.
    EXPECT_TRUE(Eq(tracker.GetRelativeRect(), RECT{0, 0, 380, 254}));
    EXPECT_EQ(Delivered(), 0);
}

TEST_F(CropTrackerTest, ZonesFollowTheHalfOpenRule) {
    tracker.SetRelativeRect(RECT{0, 0, 100, 100});  // (14, 85, 114, 185)
    struct Case { int x, y, zone; Qt::CursorShape cursor; };
    // Corners and edges take the pixels just inside the rectangle: x = 112 and x = 113 both hit
    // the right edge, and (60, 120) is the interior. Each probe also sets the owner widget's
    // cursor.
    const Case cases[] = {
        {15, 86, 1, Qt::SizeFDiagCursor},   {14, 85, 1, Qt::SizeFDiagCursor},
        {50, 85, 2, Qt::SizeVerCursor},     {113, 86, 3, Qt::SizeBDiagCursor},
        {112, 120, 4, Qt::SizeHorCursor},   {113, 184, 5, Qt::SizeFDiagCursor},
        {60, 183, 6, Qt::SizeVerCursor},    {14, 184, 7, Qt::SizeBDiagCursor},
        {15, 120, 8, Qt::SizeHorCursor},    {60, 120, 9, Qt::SizeAllCursor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tracker.ZoneAt(c.x, c.y), c.zone) << c.x << "," << c.y;
        EXPECT_EQ(tracker.CursorShape(), c.cursor) << c.x << "," << c.y;
        EXPECT_EQ(owner.cursor().shape(), c.cursor);
    }
    // The right and bottom edges themselves lie outside; the cursor stays.
    const QPoint outside[] = {{114, 120}, {60, 185}, {13, 120}, {60, 84}};
    for (QPoint p : outside) {
        EXPECT_EQ(tracker.ZoneAt(p.x(), p.y()), 0) << p.x() << "," << p.y();
        EXPECT_EQ(tracker.CursorShape(), Qt::SizeAllCursor);
    }
}

TEST_F(CropTrackerTest, EdgesKeepTheMinimumSizeAndStayInTheArea) {
    struct Case { const char* what; RECT start; int zone, dx, dy; RECT expected; };
    // Worked through with minimum 32: the right edge moved 80 left from 114 would reach 34, only
    // 20 wide, so it stops at 14 + 32 = 46. A move by -50 puts the left at -20, which is clamped
    // to 14, and the right follows to keep the width of 100.
    const Case cases[] = {
        {"right edge 80 left stops at minimum width", {14, 85, 114, 185}, 4, -80, 0, {14, 85, 46, 185}},
        {"left edge past the right one", {14, 85, 114, 185}, 8, 200, 0, {82, 85, 114, 185}},
        {"bottom edge up past the top", {14, 85, 114, 185}, 6, 0, -500, {14, 85, 114, 117}},
        {"top edge down past the bottom", {14, 85, 114, 185}, 2, 0, 90, {14, 153, 114, 185}},
        {"right edge dragged to the far right gives the full width", {14, 85, 114, 185}, 4, 900, 0, {14, 85, 394, 185}},
        {"top-left corner out of the area", {40, 100, 114, 185}, 1, -100, -100, {14, 85, 114, 185}},
        {"bottom-right corner out of the area", {14, 85, 114, 185}, 5, 500, 500, {14, 85, 394, 339}},
        {"top-right corner", {14, 85, 114, 185}, 3, 10, 10, {14, 95, 124, 185}},
        {"bottom-left corner", {40, 85, 114, 185}, 7, -10, -10, {30, 85, 114, 175}},
        {"move past the left border keeps the width", {30, 100, 130, 200}, 9, -50, 0, {14, 100, 114, 200}},
        {"move past the bottom-right corner", {30, 100, 130, 200}, 9, 999, 999, {294, 239, 394, 339}},
        {"zone 0 changes nothing", {30, 100, 130, 200}, 0, 10, 10, {30, 100, 130, 200}},
    };
    for (const Case& c : cases) {
        // Each case starts from its own absolute rectangle, converted back to area-relative
        // coordinates.
        tracker.SetRelativeRect(RECT{c.start.left - area.left, c.start.top - area.top,
                                     c.start.right - area.left, c.start.bottom - area.top});
        tracker.ApplyChange(c.zone, c.dx, c.dy);
        const RECT r = tracker.GetRect();
        EXPECT_TRUE(Eq(r, c.expected)) << c.what << ": got " << r.left << "," << r.top << ","
                                       << r.right << "," << r.bottom;
    }
}

TEST_F(CropTrackerTest, MinimumSizeGivesWayToTheArea) {
    // A minimum larger than the room left: the area wins.
    tracker.Init(&owner, area, 1000, 32);
    // Absolute (114, 85, 214, 185), so the 1000 minimum alone would put the left edge at -786.
    tracker.SetRelativeRect(RECT{100, 0, 200, 100});
    tracker.ApplyChange(8, 5, 0);  // l' = r - 1000, then clamped to L
    EXPECT_EQ(tracker.GetRect().left, area.left);
}

TEST_F(CropTrackerTest, TravelBeyondALimitIsNotRemembered) {
    tracker.SetRelativeRect(RECT{10, 10, 110, 60});
    // From left 24, a move of -40 would reach -16. The rectangle stops at 14 and the 30 pixels of
    // excess are dropped, so the next +10 starts from 14 and gives 24.
    tracker.ApplyChange(9, -40, 0);
    EXPECT_EQ(tracker.GetRect().left, area.left);
    EXPECT_EQ(tracker.GetRect().right - tracker.GetRect().left, 100);
    tracker.ApplyChange(9, 10, 0);
    EXPECT_EQ(tracker.GetRect().left, area.left + 10);
}

TEST_F(CropTrackerTest, MessageAfterEveryChangeAndOnlyThen) {
    tracker.SetRelativeRect(RECT{0, 0, 100, 100});
    EXPECT_EQ(Delivered(), 0);
    // Returns true only when the rectangle changed, and each such change posts one message.
    EXPECT_TRUE(tracker.ApplyChange(9, 5, 5));
    EXPECT_TRUE(tracker.ApplyChange(9, 1, 0));
    EXPECT_EQ(Delivered(), 2);
    // Pinned against the top-left: moving further up-left changes nothing.
    tracker.SetRelativeRect(RECT{0, 0, 100, 100});
    EXPECT_FALSE(tracker.ApplyChange(9, -5, -5));
    EXPECT_FALSE(tracker.ApplyChange(4, 0, 7));  // right edge, vertical move only
    EXPECT_EQ(Delivered(), 2);
}

TEST_F(CropTrackerTest, SetRelativeRectStoresUnclampedWithoutMessage) {
    // The offsets are added to the origin (14, 85) with no clamp to the area or the minimum: -10
    // gives 4 and 75, and 900 gives 914 and 985.
    tracker.SetRelativeRect(RECT{-10, -10, 900, 900});
    EXPECT_TRUE(Eq(tracker.GetRect(), RECT{4, 75, 914, 985}));
    EXPECT_TRUE(Eq(tracker.GetRelativeRect(), RECT{-10, -10, 900, 900}));
    EXPECT_EQ(Delivered(), 0);
}

TEST_F(CropTrackerTest, DragFollowsMovesUntilRelease) {
    tracker.SetRelativeRect(RECT{0, 0, 100, 100});  // (14, 85, 114, 185)
    // Queued before Track, so Track delivers them during its own drag.
    Post(&owner, QEvent::MouseMove, 93, 120, Qt::LeftButton);
    Post(&owner, QEvent::MouseMove, 73, 120, Qt::LeftButton);
    Post(&owner, QEvent::MouseButtonRelease, 63, 120, Qt::NoButton);
    Post(&owner, QEvent::MouseMove, 10, 120, Qt::NoButton);  // after the drag: ignored
    // Grabbed at x = 113 on the right edge, which starts at 114. The moves to 93 and 73 and the
    // release at 63 give 94, 74 and 64, one message each, so three in all.
    ASSERT_TRUE(tracker.Track(&owner, 113, 120));           // right edge
    EXPECT_EQ(tracker.GetRect().right, 64);
    // The mouse grab has been given up by the time Track returns.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(tracker.GetRect().right, 64);
    EXPECT_EQ(owner.changes, 3);
}

TEST_F(CropTrackerTest, NoDragWhileAnotherWidgetHoldsTheGrab) {
    QWidget other;
    other.show();
    other.grabMouse();
    // Track refuses to start while another widget holds the grab, and the rectangle keeps the
    // whole area from Init.
    EXPECT_FALSE(tracker.Track(&owner, 60, 120));
    other.releaseMouse();
    EXPECT_TRUE(Eq(tracker.GetRect(), area));
}

TEST_F(CropTrackerTest, DragEndsWhenTheGrabIsLost) {
    tracker.SetRelativeRect(RECT{0, 0, 100, 100});
    QWidget other;
    other.show();
    Post(&owner, QEvent::MouseMove, 70, 130, Qt::LeftButton);  // interior, +10 +10
    // Queued, so the grab passes to `other` between the two posted moves, which ends the drag
    // after the first one.
    QMetaObject::invokeMethod(&other, [&other] { other.grabMouse(); }, Qt::QueuedConnection);
    Post(&owner, QEvent::MouseMove, 90, 150, Qt::LeftButton);  // after the loss: ignored
    // An interior point, so the drag moves the whole rectangle.
    ASSERT_TRUE(tracker.Track(&owner, 60, 120));
    // Only the first move applied: (14, 85, 114, 185) shifted by 10, 10.
    EXPECT_TRUE(Eq(tracker.GetRect(), RECT{24, 95, 124, 195}));
    EXPECT_EQ(QWidget::mouseGrabber(), &other);
    other.releaseMouse();
}

}  // namespace
