/*
 * Keeps a crop rectangle in the owner's coordinates that is confined to an area and never smaller
 * than a minimum size. ZoneAt hit-tests a point against a two-pixel frame and the inside of that
 * rectangle, and sets the matching resize or move cursor. ApplyChange moves the edges that zone
 * governs and posts kMsgCropChanged to the owner when the rectangle really changes. Track grabs
 * the mouse and runs a nested event loop whose filter feeds each pointer move to ApplyChange until
 * the left button is released. Init must come first, since every other call measures against its
 * area.
 */
#include "edit/CropTracker.h"

#include "controls/SkinMessageEvent.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMouseEvent>
#include <QWidget>

namespace {

// Contains its left and top edges, not its right and bottom ones.
bool Contains(LONG l, LONG t, LONG r, LONG b, int x, int y) {
    return x >= l && x < r && y >= t && y < b;
}

// Zones run clockwise from the top-left corner: 1 top-left, 2 top, 3 top-right, 4 right, 5
// bottom-right, 6 bottom, 7 bottom-left, 8 left. Zone 9, the inside, moves no single edge here; it
// is handled as a whole-rectangle move.
bool MovesLeft(int zone) { return zone == 1 || zone == 7 || zone == 8; }
bool MovesTop(int zone) { return zone == 1 || zone == 2 || zone == 3; }
bool MovesRight(int zone) { return zone == 3 || zone == 4 || zone == 5; }
bool MovesBottom(int zone) { return zone == 5 || zone == 6 || zone == 7; }

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Watches the application's events during one drag: moves and the release of
// the left button in the window change the rectangle; the drag ends at that
// release or as soon as the window no longer holds the grab or is hidden.
class DragFilter : public QObject {
public:
    DragFilter(CropTracker& tracker, QWidget* window, int zone, QPoint start, QEventLoop& loop)
        : tracker_(tracker), window_(window), zone_(zone), last_(start), loop_(loop) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_) return false;
        // The filter sees the events of every object, so losing the grab or hiding the window ends
        // the drag on any event, not just the window's own.
        if (QWidget::mouseGrabber() != window_ || !window_->isVisible()) return Finish(false);
        if (watched != window_) return false;
        if (event->type() == QEvent::MouseMove) {
            Step(static_cast<QMouseEvent*>(event)->position().toPoint());
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Step(static_cast<QMouseEvent*>(event)->position().toPoint());
            // The release is consumed, so the window never gets a release without its matching
            // press handling.
            return Finish(true);
        }
        return false;
    }

private:
    void Step(QPoint p) {
        // The delta is taken from the last seen point, and last_ advances even when clamping
        // refuses the change. Pointer travel past a limit is therefore not stored up.
        tracker_.ApplyChange(zone_, p.x() - last_.x(), p.y() - last_.y());
        last_ = p;
    }
    bool Finish(bool swallow) {
        done_ = true;
        loop_.quit();
        return swallow;
    }

    CropTracker& tracker_;
    QWidget* window_;
    int zone_;
    QPoint last_;
    QEventLoop& loop_;
    bool done_ = false;
};

}  // namespace

void CropTracker::Init(QWidget* owner, const RECT& area, LONG minimumWidth, LONG minimumHeight) {
    owner_ = owner;
    area_ = area;
    minimumWidth_ = minimumWidth;
    minimumHeight_ = minimumHeight;
    // The rectangle starts out covering the whole area.
    rect_ = area;
}

void CropTracker::SetRelativeRect(const RECT& relative) {
    // Relative coordinates are offsets from the area's top-left. For example, an area at 14,70
    // with relative {0,0,380,284} gives {14,70,394,354}.
    rect_ = RECT{relative.left + area_.left, relative.top + area_.top,
                 relative.right + area_.left, relative.bottom + area_.top};
}

RECT CropTracker::GetRelativeRect() const {
    return RECT{rect_.left - area_.left, rect_.top - area_.top,
                rect_.right - area_.left, rect_.bottom - area_.top};
}

Qt::CursorShape CropTracker::CursorForZone(int zone) {
    switch (zone) {
    case 1: case 5: return Qt::SizeFDiagCursor;
    case 2: case 6: return Qt::SizeVerCursor;
    case 3: case 7: return Qt::SizeBDiagCursor;
    case 4: case 8: return Qt::SizeHorCursor;
    case 9: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

int CropTracker::ZoneAt(int x, int y) {
    const LONG l = rect_.left, t = rect_.top, r = rect_.right, b = rect_.bottom;
    const RECT zones[9] = {
        {l, t, l + 2, t + 2},         {l + 2, t, r - 2, t + 2},     {r - 2, t, r, t + 2},
        {r - 2, t + 2, r, b - 2},     {r - 2, b - 2, r, b},         {l + 2, b - 2, r - 2, b},
        {l, b - 2, l + 2, b},         {l, t + 2, l + 2, b - 2},     {l + 2, t + 2, r - 2, b - 2},
    };
    int zone = 0;
    // The first zone that holds the point wins; on no hit the result is 0 and the cursor is left
    // as it was.
    for (int i = 0; i < 9 && zone == 0; ++i) {
        const RECT& z = zones[i];
        if (Contains(z.left, z.top, z.right, z.bottom, x, y)) zone = i + 1;
    }
    if (zone != 0) {
        cursor_ = CursorForZone(zone);
        if (owner_) owner_->setCursor(cursor_);
    }
    return zone;
}

int CropTracker::ZoneAtCursor(QWidget* window) {
    if (!window) return 0;
    const QPoint p = window->mapFromGlobal(QCursor::pos());
    return ZoneAt(p.x(), p.y());
}

bool CropTracker::ApplyChange(int zone, int dx, int dy) {
    RECT n = rect_;
    const RECT& a = area_;
    // Example: with left 100, right 150, minimum width 32 and dx 30, the new left of 130 would
    // leave a width of 20, so it becomes 118. The area's left edge is then applied as the outer
    // limit.
    if (MovesLeft(zone)) {
        n.left = rect_.left + dx;
        if (rect_.right - n.left < minimumWidth_) n.left = rect_.right - minimumWidth_;
        if (n.left < a.left) n.left = a.left;
    }
    if (MovesTop(zone)) {
        n.top = rect_.top + dy;
        if (rect_.bottom - n.top < minimumHeight_) n.top = rect_.bottom - minimumHeight_;
        if (n.top < a.top) n.top = a.top;
    }
    if (MovesRight(zone)) {
        n.right = rect_.right + dx;
        if (n.right - rect_.left < minimumWidth_) n.right = rect_.left + minimumWidth_;
        if (n.right > a.right) n.right = a.right;
    }
    if (MovesBottom(zone)) {
        n.bottom = rect_.bottom + dy;
        if (n.bottom - rect_.top < minimumHeight_) n.bottom = rect_.top + minimumHeight_;
        if (n.bottom > a.bottom) n.bottom = a.bottom;
    }
    if (zone == 9) {
        const LONG w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
        // A move keeps the size. For example, with the area's left at 14, a rectangle at left 20
        // and width 100 moved by dx -10 stops at left 14, right 114.
        n = RECT{rect_.left + dx, rect_.top + dy, rect_.right + dx, rect_.bottom + dy};
        if (n.left < a.left) { n.left = a.left; n.right = a.left + w; }
        if (n.right > a.right) { n.right = a.right; n.left = a.right - w; }
        if (n.top < a.top) { n.top = a.top; n.bottom = a.top + h; }
        if (n.bottom > a.bottom) { n.bottom = a.bottom; n.top = a.bottom - h; }
    }
    // An unchanged rectangle posts nothing and returns false.
    if (SameRect(n, rect_)) return false;
    rect_ = n;
    if (owner_) PostSkinMessage(owner_, kMsgCropChanged, 0, 0);
    return true;
}

bool CropTracker::Track(QWidget* window, int x, int y) {
    // Refuses to start while another widget holds the grab, or if grabbing fails.
    if (!window || QWidget::mouseGrabber() != nullptr) return false;
    window->grabMouse();
    if (QWidget::mouseGrabber() != window) return false;
    const int zone = ZoneAt(x, y);
    QEventLoop loop;
    DragFilter filter(*this, window, zone, QPoint(x, y), loop);
    QCoreApplication::instance()->installEventFilter(&filter);
    // Blocks here, still dispatching events, until the filter calls Finish.
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&filter);
    if (QWidget::mouseGrabber() == window) window->releaseMouse();
    return true;
}
