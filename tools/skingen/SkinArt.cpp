/*
 * Paints the skin's parts with QPainter: window bodies with a title band, panels, video wells,
 * grooves, text and button frames. A button frame first picks a Look (face fill, edge, content
 * colour and press shift) from the art's face and the frame number, then draws the face shape and
 * hands the shifted rect to Content, which places the symbol and text by the art's layout through
 * SkinIcons::Draw and Text. Frame numbers other than 1, 2 and 3 fall to the normal look.
 */
#include "SkinArt.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "controls/SkinPalette.h"

namespace {

// Blends each channel straight-line, alpha included, in floating point: t 0 gives a, t 1 gives b,
// and a red of 1.0 mixed with 0.0 at 0.5 gives 0.5.
QColor Mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The stops are pinned to r's top and bottom in painter coordinates, so each face must build its
// gradient from its own rect.
QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// Face fill, edge and content colour of one frame.
struct Look {
    QBrush fill;
    QColor edge;
    QColor content;
    qreal shift = 0; // content moves down when pressed
};

// Only the pressed frame sets a shift of 1; the disabled frame is a flat colour, not a gradient.
Look RaisedLook(const QRectF& r, int frame) {
    switch (frame) {
    case 1: return {Vertical(r, QColor(255, 255, 255), QColor(226, 234, 246)), SkinPalette::Accent(), SkinPalette::Text()};
    case 2: return {Vertical(r, QColor(190, 198, 210), QColor(214, 219, 227)), SkinPalette::EdgeDark(), SkinPalette::Text(), 1};
    case 3: return {QColor(222, 224, 228), QColor(184, 189, 197), SkinPalette::TextDisabled()};
    default: return {Vertical(r, QColor(250, 251, 252), QColor(220, 224, 230)), SkinPalette::Edge(), SkinPalette::Text()};
    }
}

Look AccentLook(const QRectF& r, int frame) {
    const QColor a = SkinPalette::Accent(), l = SkinPalette::AccentLight();
    switch (frame) {
    case 1: return {Vertical(r, l.lighter(112), Mix(l, a, 0.5)), QColor(30, 70, 140), Qt::white};
    case 2: return {Vertical(r, a.darker(125), a), QColor(24, 52, 104), Qt::white, 1};
    case 3: return {QColor(170, 176, 186), QColor(150, 156, 166), QColor(228, 230, 234)};
    default: return {Vertical(r, l, a), QColor(32, 74, 146), Qt::white};
    }
}

// Band faces have a transparent edge, so Button draws them with no pen; normal and disabled frames
// fill nothing, while hover and pressed lay a translucent overlay, or an opaque fill for the close
// button.
Look BandLook(int frame, bool close) {
    switch (frame) {
    case 1: return {close ? QColor(214, 64, 64) : QColor(255, 255, 255, 40), Qt::transparent, Qt::white};
    case 2: return {close ? QColor(168, 40, 40) : QColor(0, 0, 0, 90), Qt::transparent, Qt::white, 1};
    case 3: return {Qt::transparent, Qt::transparent, QColor(120, 128, 142)};
    default: return {Qt::transparent, Qt::transparent, SkinPalette::TextOnDark()};
    }
}

// Unlike a raised button, the pressed tab keeps a shift of 0, so its text does not move.
Look TabLook(const QRectF& r, int frame) {
    // The pressed frame marks the page shown: an accent tab.
    if (frame == 2) return {Vertical(r, SkinPalette::AccentLight(), SkinPalette::Accent()), QColor(32, 74, 146), Qt::white};
    return RaisedLook(r, frame);
}

Look LookOf(const ButtonArt& art, const QRectF& r, int frame) {
    switch (art.face) {
    case Face::Accent: return AccentLook(r, frame);
    case Face::Band: return BandLook(frame, false);
    case Face::Close: return BandLook(frame, true);
    case Face::Tab: return TabLook(r, frame);
    default: return RaisedLook(r, frame);
    }
}

// Sizes the symbol from r. A 36 by 36 round button gets a 22.32 square; a 109 by 58 tool button
// gets a 24.36 icon 6.96 below the top and text from 33.64 down; a 96 by 28 icon-left button gets
// 17.36, under the cap of 18.
void Content(QPainter& p, const QRectF& r, const ButtonArt& art, const QColor& colour) {
    const qreal h = r.height();
    switch (art.layout) {
    case Layout::IconOnly: {
        const qreal side = std::min(r.width(), h) * 0.62;
        SkinIcons::Draw(p, art.icon, QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), colour);
        break;
    }
    case Layout::IconAbove: {
        const qreal side = h * 0.42;
        SkinIcons::Draw(p, art.icon, QRectF(r.center().x() - side / 2, r.top() + h * 0.12, side, side), colour);
        SkinArt::Text(p, QRectF(r.left(), r.top() + h * 0.58, r.width(), h * 0.36), art.text, art.textPixels, colour);
        break;
    }
    case Layout::IconLeft: {
        const qreal side = std::min(h * 0.62, 18.0);
        // Measured in the bold font that Text uses by default, so the width matches the drawn text
        // and the icon, 6-pixel gap and text are centred as one group.
        QFont font = SkinPalette::Font(art.textPixels, true);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(art.text);
        const qreal total = side + 6 + textWidth;
        const qreal x = r.center().x() - total / 2;
        SkinIcons::Draw(p, art.icon, QRectF(x, r.center().y() - side / 2, side, side), colour);
        SkinArt::Text(p, QRectF(x + side + 6, r.top(), textWidth + 2, h), art.text, art.textPixels,
                      colour, true, Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    case Layout::TextOnly:
        SkinArt::Text(p, r, art.text, art.textPixels, colour);
        break;
    }
}

} // namespace

void SkinArt::Text(QPainter& p, const QRectF& rect, const QString& text, int pixels,
                   const QColor& colour, bool bold, int flags) {
    p.save();
    p.setFont(SkinPalette::Font(pixels, bold));
    p.setPen(colour);
    p.drawText(rect, flags | Qt::TextSingleLine, text);
    p.restore();
}

void SkinArt::Window(QPainter& p, QSizeF size, qreal bandHeight) {
    const QRectF whole(QPointF(0, 0), size);
    QPainterPath shape;
    // The clip rounds the body and band corners; restore drops it before the outline, which is
    // inset half a pixel so its 1-pixel pen lands inside the picture.
    shape.addRoundedRect(whole, 10, 10);
    p.save();
    p.setClipPath(shape);
    p.fillRect(whole, Vertical(whole, SkinPalette::BodyLight(), SkinPalette::Body()));
    const QRectF band(0, 0, size.width(), bandHeight);
    p.fillRect(band, Vertical(band, SkinPalette::BandLight(), SkinPalette::Band()));
    // A fine accent line under the band.
    p.fillRect(QRectF(0, bandHeight - 2, size.width(), 2), SkinPalette::Accent());
    p.restore();
    p.setPen(QPen(SkinPalette::EdgeDark(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void SkinArt::Panel(QPainter& p, const QRectF& rect) {
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    p.setBrush(Vertical(rect, QColor(238, 240, 243), QColor(228, 231, 236)));
    // The filled shape starts one pixel lower, so its light pen shows as a highlight just inside
    // the top, under the edge outline drawn next over the full rect.
    p.drawRoundedRect(rect.adjusted(0.5, 1.5, -0.5, -0.5), 6, 6);
    p.setPen(QPen(SkinPalette::Edge(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.restore();
}

void SkinArt::Well(QPainter& p, const QRectF& rect) {
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.setBrush(Qt::NoBrush);
    // A well grows outward from rect: a light ring 1.5 pixels out and the dark-edged fill 0.5 out,
    // so rect stays the free inner area.
    p.drawRoundedRect(rect.adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
    p.setPen(QPen(SkinPalette::EdgeDark(), 1));
    p.setBrush(SkinPalette::Well());
    p.drawRoundedRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5), 3, 3);
    p.restore();
}

void SkinArt::Groove(QPainter& p, QPointF a, QPointF b) {
    p.save();
    p.setPen(QPen(QColor(0, 0, 0, 50), 1));
    p.drawLine(a, b);
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    // The light line goes one pixel below a horizontal groove; any other line is treated as
    // vertical and gets it one pixel to the right.
    const QPointF down = a.y() == b.y() ? QPointF(0, 1) : QPointF(1, 0);
    p.drawLine(a + down, b + down);
    p.restore();
}

void SkinArt::Button(QPainter& p, const QRectF& rect, int frame, const ButtonArt& art) {
    const Look look = LookOf(art, rect, frame);
    p.save();
    // Faces are inset one pixel from rect, and an edge colour with zero alpha means no outline.
    QRectF face = rect.adjusted(1, 1, -1, -1);
    p.setPen(look.edge.alpha() ? QPen(look.edge, 1) : Qt::NoPen);
    p.setBrush(look.fill);
    if (art.face == Face::Round) {
        const Look raised = RaisedLook(rect, frame);
        p.setPen(QPen(raised.edge, 1));
        p.setBrush(raised.fill);
        const qreal side = std::min(face.width(), face.height());
        // The circle's diameter is the shorter side of the face, and its colours come from
        // RaisedLook whatever the frame's look was.
        p.drawEllipse(QRectF(face.center() - QPointF(side / 2, side / 2), QSizeF(side, side)).adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (art.face == Face::Band || art.face == Face::Close) {
        p.drawRoundedRect(face, 4, 4);
    } else {
        p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        if (frame != 2 && frame != 3) {
            // A faint highlight along the top edge.
            p.setPen(QPen(QColor(255, 255, 255, art.face == Face::Accent ? 90 : 200), 1));
            p.drawLine(QPointF(face.left() + 5, face.top() + 1.5), QPointF(face.right() - 5, face.top() + 1.5));
        }
    }
    // Content gets the full rect, not the inset face, moved down by the look's shift.
    Content(p, rect.translated(0, look.shift), art, look.content);
    p.restore();
}
