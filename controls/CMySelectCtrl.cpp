/*
 * Holds two handle places as fractions and turns mouse drags into new fractions. A press picks a
 * handle, and each move runs DragTo, which clamps that handle against the edge and the other
 * handle, repaints and reports both handles in range units. HandleAt spreads a fraction over the
 * width left after one handle, so fraction 1 puts the handle flush with the right edge. The
 * background copy comes from the geometry at SetImage time, so the control is to be placed first.
 */
#include "controls/CMySelectCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "controls/ControlId.h"
#include "controls/SkinMessageEvent.h"
#include "controls/SkinPictures.h"

CMySelectCtrl::CMySelectCtrl(QWidget* parent, int controlId) : QWidget(parent) {
    SetControlId(this, controlId);
}

bool CMySelectCtrl::SetImage(const QString& handle, const QPixmap* background) {
    QPixmap picture = SkinPictures::Load(handle);
    if (picture.isNull()) return false;
    handle_ = picture;
    background_ = background ? SkinPictures::CopyArea(*background, geometry()) : QPixmap();
    start_ = 0.0f;
    end_ = 1.0f;
    update();
    return true;
}

void CMySelectCtrl::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
}

void CMySelectCtrl::SetFractions(float start, float end) {
    // Values above 1 are cut to 1; negatives leave that fraction as it was.
    if (start >= 0.0f) start_ = std::min(start, 1.0f);
    if (end >= 0.0f) end_ = std::min(end, 1.0f);
    // Example with 0.2..0.5: SetFractions(0.7, -1) moves end to 0.7, while SetFractions(-1, 0.1)
    // moves start to 0.1.
    if (start_ > end_) {
        // Keep the one the caller set; the other moves to meet it.
        if (start >= 0.0f && end < 0.0f)
            end_ = start_;
        else
            start_ = end_;
    }
    update();
}

int CMySelectCtrl::ControlId() const {
    return ControlIdOf(this);
}

QSize CMySelectCtrl::sizeHint() const {
    return {200, handle_.isNull() ? 16 : SkinPictures::LogicalSize(handle_).height()};
}

int CMySelectCtrl::HandleWidth() const {
    return SkinPictures::LogicalSize(handle_).width();
}

QRect CMySelectCtrl::HandleAt(float fraction) const {
    // Width 200 with a 16-wide handle at 0.5 gives left (200 - 16) x 0.5 = 92.
    const int left = int((width() - HandleWidth()) * fraction);
    return QRect(left, 0, HandleWidth(), height());
}

void CMySelectCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull()) painter.drawPixmap(0, 0, background_);
    if (handle_.isNull()) return;
    painter.drawPixmap(StartHandle().topLeft(), handle_);
    painter.drawPixmap(EndHandle().topLeft(), handle_);
}

void CMySelectCtrl::mousePressEvent(QMouseEvent* event) {
    // Other buttons, or no picture, go to the base class and start no drag.
    if (event->button() != Qt::LeftButton || handle_.isNull())
        return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // Where the handles meet, the end handle is the one that can still move
    // right and the start handle the one that can move left: pick by side.
    const QRect startHandle = StartHandle();
    const QRect endHandle = EndHandle();
    // At start 0 the start handle cannot move left, so a press on the overlap then always takes
    // the end handle.
    if (startHandle.contains(at) && endHandle.contains(at))
        dragging_ = at.x() < endHandle.left() + endHandle.width() / 2 && start_ > 0.0f
                        ? DragStart
                        : DragEnd;
    else if (startHandle.contains(at))
        dragging_ = DragStart;
    else if (endHandle.contains(at))
        dragging_ = DragEnd;
}

void CMySelectCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ == DragNone) return QWidget::mouseMoveEvent(event);
    DragTo(int(event->position().x()));
}

void CMySelectCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = DragNone;
    QWidget::mouseReleaseEvent(event);
}

// Moves the dragged handle under x, held between the control's edge and the
// other handle, and tells the parent.
void CMySelectCtrl::DragTo(int x) {
    // The pointer x is taken as the handle's centre. room is the centre's travel, so width 200
    // with a 16-wide handle gives half 8 and room 184.
    const int half = HandleWidth() / 2;
    const int room = width() - 2 * half;
    // A control no wider than a handle has no travel, and the divisions below would fail.
    if (room <= 0) return;
    if (dragging_ == DragStart) {
        // The start centre may reach half a handle left of the end handle's left edge, so the
        // handles meet without crossing.
        const int high = std::max(half, EndHandle().left() - half);
        // Width 200, handle 16, x 100 gives (100 - 8) / 184 = 0.5; the min with end_ keeps
        // rounding from passing the end.
        start_ = std::min(float(std::clamp(x, half, high) - half) / room, end_);
    } else {
        const int low = std::min(width() - half, StartHandle().right() + 1 + half);
        end_ = std::max(float(std::clamp(x, low, width() - half) - half) / room, start_);
    }
    update();
    // Span is 64-bit so max minus min cannot overflow. The values are span times fraction with
    // minimum_ not added: range 100..1100 at 0.5 gives 500.
    const qint64 span = qint64(maximum_) - minimum_;
    const int startValue = int(span * start_);
    const int endValue = int(span * end_);
    PostSkinMessage(parent(), kMsgSelectorMoved, startValue, endValue);
    emit RangeChanged(ControlId(), startValue, endValue);
}
