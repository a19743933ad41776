/*
 * Maps between range values and widget columns. ValueAtX turns a press into a value, and ColumnOf
 * and ThumbLeft turn values back into pixels, all in 64-bit arithmetic against Span. Mouse
 * presses, drags and keys all go through MoveThumbTo, which sets thumb_ (and position_ when
 * following) and reports the thumb. dragging_ is set on press and cleared on release, and while it
 * is set the outside setters return at once. Painting layers the track, the filled columns from
 * start_ to position_, the thumb and, after keyboard focus changes, a ring.
 */
#include "controls/CMySliderCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "controls/ControlId.h"
#include "controls/SkinMessageEvent.h"
#include "controls/SkinPalette.h"
#include "controls/SkinPictures.h"

CMySliderCtrl::CMySliderCtrl(QWidget* parent, int controlId) : QWidget(parent) {
    SetControlId(this, controlId);
    setFocusPolicy(Qt::StrongFocus);
}

bool CMySliderCtrl::SetImages(const QString& track, const QString& filledTrack,
                              const QString& thumb) {
    QPixmap trackPicture = SkinPictures::Load(track);
    QPixmap filledPicture = SkinPictures::Load(filledTrack);
    QPixmap thumbPicture = SkinPictures::Load(thumb);
    if (trackPicture.isNull() || filledPicture.isNull() || thumbPicture.isNull()) return false;
    track_ = trackPicture;
    filled_ = filledPicture;
    thumbPicture_ = thumbPicture;
    resize(SkinPictures::LogicalSize(track_));
    update();
    return true;
}

void CMySliderCtrl::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // Stored values are not clamped to the new range; ColumnOf and ThumbLeft clamp when drawing.
    update();
}

void CMySliderCtrl::SetFollow(bool follow) {
    follow_ = follow;
}

void CMySliderCtrl::SetPos(int value) {
    if (dragging_) return;
    position_ = value;
    // With follow off, SetPos moves only the filled end and leaves the thumb where it is.
    if (follow_) thumb_ = value;
    update();
}

void CMySliderCtrl::SetThumb(int value) {
    if (dragging_) return;
    thumb_ = value;
    update();
}

void CMySliderCtrl::SetStartAndPos(int start, int position) {
    if (dragging_) return;
    if (start >= 0) start_ = start;
    if (position >= 0) position_ = position;
    update();
}

int CMySliderCtrl::ControlId() const {
    return ControlIdOf(this);
}

int CMySliderCtrl::ValueAtX(int x) const {
    const int w = width();
    // No width, or an empty or reversed range, maps every x to minimum_.
    if (w <= 0 || Span() <= 0) return minimum_;
    x = std::clamp(x, 0, w);
    // Range 0..1000, width 200, x 50 gives 1000 x 50 / 200 = 250; the 64-bit Span keeps the
    // product from overflowing int.
    return int(minimum_ + Span() * x / w);
}

int CMySliderCtrl::ColumnOf(int value) const {
    if (Span() <= 0) return 0;
    // Width 200, range 0..1000, value 250 gives column 50; values outside the range clamp to 0 or
    // the width.
    const qint64 column = qint64(width()) * (qint64(value) - minimum_) / Span();
    return int(std::clamp<qint64>(column, 0, width()));
}

int CMySliderCtrl::ThumbLeft() const {
    if (Span() <= 0) return 0;
    // The thumb travels the track width less its own width, so at maximum its right edge meets the
    // track's.
    const int room = width() - SkinPictures::LogicalSize(thumbPicture_).width();
    const qint64 left = qint64(room) * (qint64(thumb_) - minimum_) / Span();
    // A thumb wider than the control gives negative room, and the clamp then pins it at 0.
    return int(std::clamp<qint64>(left, 0, std::max(room, 0)));
}

std::pair<int, int> CMySliderCtrl::FilledColumns() const {
    const int first = ColumnOf(start_);
    // A position before start gives an empty filled part, not a reversed one.
    return {first, std::max(first, ColumnOf(position_))};
}

QSize CMySliderCtrl::sizeHint() const {
    return track_.isNull() ? QSize(100, 16) : SkinPictures::LogicalSize(track_);
}

void CMySliderCtrl::MoveThumbTo(int value) {
    thumb_ = value;
    if (follow_) position_ = value;
    PostSkinMessage(parent(), kMsgSliderThumb, ControlId(), value);
    emit ThumbMoved(ControlId(), value);
    update();
}

bool CMySliderCtrl::event(QEvent* event) {
    if (event->type() == SkinMessageEvent::EventType()) {
        const auto* message = static_cast<SkinMessageEvent*>(event);
        if (message->Message() == kMsgSetStartAndPos) {
            // Goes through SetStartAndPos, so the message is ignored mid-drag and negative
            // arguments keep their values.
            SetStartAndPos(int(message->WParam()), int(message->LParam()));
            return true;
        }
    }
    return QWidget::event(event);
}

void CMySliderCtrl::paintEvent(QPaintEvent*) {
    if (track_.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(QRect(QPoint(0, 0), SkinPictures::LogicalSize(track_)), track_);
    const auto [first, last] = FilledColumns();
    if (last > first) {
        const qreal ratio = filled_.devicePixelRatio();
        const int h = SkinPictures::LogicalSize(filled_).height();
        painter.drawPixmap(QRectF(first, 0, last - first, h), filled_,
                           QRectF(first * ratio, 0, (last - first) * ratio, h * ratio));
    }
    painter.drawPixmap(ThumbLeft(), 0, thumbPicture_);
    // Qt sets WA_KeyboardFocusChange on the window when focus moves by keyboard, so focus from a
    // mouse press alone draws no ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange))
        SkinPalette::DrawFocusRing(painter, rect());
}

void CMySliderCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true; // the widget holds the mouse until release
    // A press jumps the thumb to the pointer at once, before any move.
    MoveThumbTo(ValueAtX(int(event->position().x())));
}

void CMySliderCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    MoveThumbTo(ValueAtX(int(event->position().x())));
}

void CMySliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no drag in progress goes to the base class and reports nothing.
    if (event->button() != Qt::LeftButton || !dragging_)
        return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    // lParam carries the slider's address as an integer so the parent can tell which slider was
    // let go.
    PostSkinMessage(parent(), kMsgSliderReleased, ControlId(), reinterpret_cast<qintptr>(this));
    emit ThumbReleased(ControlId(), this);
}

void CMySliderCtrl::keyPressEvent(QKeyEvent* event) {
    if (dragging_ || Span() <= 0) return QWidget::keyPressEvent(event);
    // Step is 1 percent and page 10 percent of the span, at least 1: range 0..1000 gives 10 and
    // 100.
    const int step = int(std::max<qint64>(1, Span() / 100));
    const int page = int(std::max<qint64>(1, Span() / 10));
    qint64 value = thumb_;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: value -= step; break;
    case Qt::Key_Right:
    case Qt::Key_Up: value += step; break;
    case Qt::Key_PageDown: value -= page; break;
    case Qt::Key_PageUp: value += page; break;
    case Qt::Key_Home: value = minimum_; break;
    case Qt::Key_End: value = maximum_; break;
    default: return QWidget::keyPressEvent(event);
    }
    // Clamped in 64 bits, so steps past either end stop at the range limits.
    MoveThumbTo(int(std::clamp<qint64>(value, minimum_, maximum_)));
    // With no drag to end, each key press is reported as a whole move: a thumb message followed by
    // a release.
    PostSkinMessage(parent(), kMsgSliderReleased, ControlId(), reinterpret_cast<qintptr>(this));
    emit ThumbReleased(ControlId(), this);
}
