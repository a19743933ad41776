/*
 * Turns QAbstractButton into a picture button: LoadSkin fixes the frame size and place from the
 * strip, and each paint picks one quarter of the strip through CurrentFrame. The event handlers
 * only set hoverFrame_ or keyboardFocus_ and request a repaint, so the drawn frame follows the
 * state. Every click, including animateClick from Return, passes through clicked and on to
 * Command.
 */
#include "controls/CMyButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "controls/ControlId.h"
#include "controls/SkinPictures.h"
#include "controls/SkinPalette.h"

CMyButton::CMyButton(QWidget* parent, int controlId) : QAbstractButton(parent) {
    SetControlId(controlId);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, true);
    // The id is read when the click happens, so a later SetControlId changes what Command carries.
    connect(this, &QAbstractButton::clicked, this, [this] { emit Command(ControlId()); });
}

CMyButton* CMyButton::Create(QWidget* parent, const Entry& entry, const QPixmap* background,
                             QSize fallback, const QString& tip) {
    auto* button = new CMyButton(parent, entry.id);
    // Width and height go in as zero because the strip sizes the button; without a picture the
    // button still takes the entry's point, at fallback size.
    if (!button->LoadSkin(QString::fromLatin1(entry.picture), entry.x, entry.y, 0, 0, background))
        button->setGeometry(QRect(QPoint(entry.x, entry.y), fallback));
    button->SetTip(tip);
    return button;
}

bool CMyButton::LoadSkin(const QString& picture, int x, int y, int /*width*/, int /*height*/,
                         const QPixmap* background) {
    QPixmap strip = SkinPictures::Load(picture);
    if (strip.isNull()) return false;
    const QSize whole = SkinPictures::LogicalSize(strip);
    strip_ = strip;
    // Integer division drops leftover columns: a 437-wide strip gives 109-wide frames and one
    // unused column.
    frameSize_ = QSize(whole.width() / 4, whole.height());
    // The background copy is taken once, at (x, y); it does not follow a later move of the button.
    background_ = background ? SkinPictures::CopyArea(*background, QRect(QPoint(x, y), frameSize_))
                             : QPixmap();
    setGeometry(x, y, frameSize_.width(), frameSize_.height());
    update();
    return true;
}

void CMyButton::SetDown(bool down) {
    heldDown_ = down;
    update();
}

void CMyButton::SetTip(const QString& text) {
    setToolTip(text);
    setAccessibleName(text);
}

int CMyButton::ControlId() const {
    return ControlIdOf(this);
}

void CMyButton::SetControlId(int id) {
    ::SetControlId(this, id);
}

int CMyButton::CurrentFrame() const {
    // Disabled is tested first, so a held-down button that is disabled still shows frame 3.
    if (!isEnabled()) return FrameDisabled;
    if (isDown() || heldDown_) return FramePressed;
    return hoverFrame_;
}

QSize CMyButton::sizeHint() const {
    return frameSize_.isValid() ? frameSize_ : QSize(40, 24);
}

void CMyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull()) painter.drawPixmap(0, 0, background_);
    if (!strip_.isNull()) {
        const qreal ratio = strip_.devicePixelRatio();
        // Source coordinates are physical pixels of the strip: frame 2 of 109-wide frames at ratio
        // 2 starts at 2 x 109 x 2 = 436.
        const QRectF source(CurrentFrame() * frameSize_.width() * ratio, 0,
                            frameSize_.width() * ratio, frameSize_.height() * ratio);
        painter.drawPixmap(QRectF(QPointF(0, 0), QSizeF(frameSize_)), strip_, source);
    }
    if (keyboardFocus_ && hasFocus()) SkinPalette::DrawFocusRing(painter, rect());
}

void CMyButton::enterEvent(QEnterEvent* event) {
    hoverFrame_ = FrameHover;
    update();
    QAbstractButton::enterEvent(event);
}

void CMyButton::leaveEvent(QEvent* event) {
    hoverFrame_ = FrameNormal;
    update();
    QAbstractButton::leaveEvent(event);
}

// A hidden button gets no leave notice (Play hidden under the mouse while
// Pause shows): it must not come back in its hover frame.
void CMyButton::hideEvent(QHideEvent* event) {
    hoverFrame_ = FrameNormal;
    QAbstractButton::hideEvent(event);
}

void CMyButton::keyPressEvent(QKeyEvent* event) {
    // Only plain Return or Enter click here; Space and keys with modifiers go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CMyButton::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Mouse, window activation and other reasons clear the flag, so the ring shows only after
    // keyboard navigation.
    keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CMyButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}
