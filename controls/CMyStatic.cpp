/*
 * Paints one line of text, elided at the right and vertically centred, over a copy of the window
 * background taken by SetBackground. SetText and SetTextColour only store and repaint, and mouse
 * events pass to the window beneath.
 */
#include "controls/CMyStatic.h"

#include <QPainter>

#include "controls/ControlId.h"
#include "controls/SkinPalette.h"
#include "controls/SkinPictures.h"

CMyStatic::CMyStatic(QWidget* parent, int controlId)
    : QWidget(parent), colour_(SkinPalette::TextOnDark()) {
    ::SetControlId(this, controlId);
    setFont(SkinPalette::Font(13, true));
    setAttribute(Qt::WA_TransparentForMouseEvents, true); // a press drags the window
}

void CMyStatic::SetBackground(const QPixmap* surface) {
    // The copy matches the geometry at call time, so after a move or resize the old area shows
    // until SetBackground runs again.
    background_ = surface ? SkinPictures::CopyArea(*surface, geometry()) : QPixmap();
    update();
}

void CMyStatic::SetText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
}

void CMyStatic::SetTextColour(const QColor& colour) {
    colour_ = colour;
    update();
}

int CMyStatic::ControlId() const {
    return ControlIdOf(this);
}

QSize CMyStatic::sizeHint() const {
    const QFontMetrics metrics(font());
    // Adds 4 pixels of slack beyond the text's advance; the height is one font line.
    return {metrics.horizontalAdvance(text_) + 4, metrics.height()};
}

void CMyStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull()) painter.drawPixmap(0, 0, background_);
    painter.setPen(colour_);
    painter.setFont(font());
    const QString shown = painter.fontMetrics().elidedText(text_, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
