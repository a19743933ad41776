/*
 * A frameless dialog that takes the size of its background picture, paints it and masks itself to
 * a rounded rectangle. It also moves when the user drags it. The mask is in widget coordinates and
 * tied to rect(), so ApplyClip runs again on load, on resize and on show. Dragging either goes to
 * the window system or uses dragOffset_, which the press sets, the moves use and a left-button
 * release ends.
 */
#include "controls/SkinnedDialog.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "controls/SkinPalette.h"
#include "controls/SkinPictures.h"

QRegion SkinnedDialog::RoundedRegion(const QRect& area, int diameter) {
    // The diameter is clamped to the area's smaller side so the corner ellipses never overlap past
    // the area; 20 on a 400 x 300 area gives d = 20 and r = 10.
    const int d = std::min({diameter, area.width(), area.height()});
    const int r = d / 2;
    // A cross of two rectangles: one narrowed by r at the left and right, one shortened by r at
    // the top and bottom. The four ellipses then round the corners they leave open.
    QRegion region(area.adjusted(r, 0, -r, 0));
    region += QRegion(area.adjusted(0, r, 0, -r));
    region += QRegion(QRect(area.left(), area.top(), d, d), QRegion::Ellipse);
    // right() is left + width - 1, so adding 1 before subtracting d puts the ellipse flush with
    // the edge: for x from 0 to 399 it starts at 380.
    region += QRegion(QRect(area.right() + 1 - d, area.top(), d, d), QRegion::Ellipse);
    region += QRegion(QRect(area.left(), area.bottom() + 1 - d, d, d), QRegion::Ellipse);
    region += QRegion(QRect(area.right() + 1 - d, area.bottom() + 1 - d, d, d), QRegion::Ellipse);
    return region;
}

SkinnedDialog::SkinnedDialog(QWidget* parent) : QDialog(parent) {
    // Replacing the flags drops the desktop frame and title bar while keeping dialog behaviour.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QPalette palette = this->palette();
    SkinPalette::ApplyTo(palette);
    setPalette(palette);
}

bool SkinnedDialog::LoadBackground(const QString& picture) {
    QPixmap pixmap = SkinPictures::Load(picture);
    if (pixmap.isNull()) return false;
    background_ = pixmap;
    // Fixes both the minimum and the maximum size to the picture's logical size, so the user
    // cannot resize the window.
    setFixedSize(SkinPictures::LogicalSize(background_));
    // Clipped at once, so the mask follows the new size even while no resize event has been
    // delivered yet.
    ApplyClip();
    update();
    return true;
}

void SkinnedDialog::CentreWindow() {
    QRect area;
    // With an owner, the dialog centres on the owner's whole top-level window frame; without one,
    // on the available area of its screen or the primary screen; when neither is known it stays
    // where it is.
    if (parentWidget())
        area = parentWidget()->window()->frameGeometry();
    else if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // With an area centred at (960, 540), a 486 x 548 dialog moves to (717, 266).
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void SkinnedDialog::paintEvent(QPaintEvent* event) {
    // Without a picture the dialog paints the default platform background.
    if (background_.isNull()) return QDialog::paintEvent(event);
    QPainter painter(this);
    // The pixmap carries its device pixel ratio, so an @2x picture is drawn at logical size.
    painter.drawPixmap(0, 0, background_);
}

void SkinnedDialog::ApplyClip() {
    setMask(RoundedRegion(rect(), kCornerDiameter));
}

void SkinnedDialog::resizeEvent(QResizeEvent* event) {
    ApplyClip();
    QDialog::resizeEvent(event);
}

void SkinnedDialog::showEvent(QShowEvent* event) {
    ApplyClip(); // a hidden window gets its resize events only now
    QDialog::showEvent(event);
}

void SkinnedDialog::mousePressEvent(QMouseEvent* event) {
    // A non-left button, or a dialog that is not draggable, gets the default handling.
    if (!draggable_ || event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    // The desktop moves the window where it can (Wayland needs this); else by hand.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    // The offset between the cursor and the frame's top-left corner keeps that point under the
    // cursor, so the window does not jump when the move starts.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void SkinnedDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QDialog::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - dragOffset_);
}

void SkinnedDialog::mouseReleaseEvent(QMouseEvent* event) {
    // dragging_ is only ever set by a press that startSystemMove did not take over, and only a
    // left release clears it.
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}
