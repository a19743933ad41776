// CropTracker: moves and resizes the crop rectangle over the edit dialog's
// left preview pane with the mouse. A plain object the dialog holds, not a
// widget: the dialog hands it hover and left-button presses; the tracker picks
// the cursor, runs a drag of its own while the button is held (mouse grab and
// a nested event loop, so the dialog keeps painting and playing), keeps the
// rectangle inside its area and above a minimum size, and posts
// kMsgCropChanged to its owner after every change. It draws nothing.
// Rectangles are (left, top, right, bottom) in the owner's client
// coordinates, right and bottom exclusive. User-interface thread only.
#pragma once

#include "platform/com/WinTypes.h"

#include <Qt>

class QWidget;

// Tracker to its owner after every change of the rectangle (wParam 0, lParam 0).
constexpr int kMsgCropChanged = 2000;

class CropTracker {
public:
    CropTracker() = default;

    // Stores owner, area and minimum size; the rectangle becomes the whole area.
    void Init(QWidget* owner, const RECT& area, LONG minimumWidth, LONG minimumHeight);

    // rect = the given rectangle moved by the area's top-left (no clamping, no message).
    void SetRelativeRect(const RECT& relative);
    RECT GetRelativeRect() const;
    RECT GetRect() const { return rect_; }
    RECT GetArea() const { return area_; }

    // Zone 0 (outside) to 9 (interior) at the point; sets that zone's cursor
    // on the owner (zone 0 leaves the cursor alone).
    int ZoneAt(int x, int y);
    // ZoneAt of the mouse pointer's position in `window`'s coordinates.
    int ZoneAtCursor(QWidget* window);

    // The drag for a press at (x, y) in `window`: false when another widget
    // holds the mouse grab; true after the drag ends (button released, grab
    // lost or the window hidden).
    bool Track(QWidget* window, int x, int y);

    // Applies a mouse step of (dx, dy) to the edges zone `zone` moves, with the
    // minimum size and then the area enforced; posts kMsgCropChanged when
    // the rectangle changed. Returns whether it changed.
    bool ApplyChange(int zone, int dx, int dy);

    // The cursor the last zone lookup chose (Qt::ArrowCursor before any).
    Qt::CursorShape CursorShape() const { return cursor_; }

    static Qt::CursorShape CursorForZone(int zone);

private:
    QWidget* owner_ = nullptr;
    RECT area_{};
    LONG minimumWidth_ = 0;
    LONG minimumHeight_ = 0;
    RECT rect_{};
    Qt::CursorShape cursor_ = Qt::ArrowCursor;
};
