/*
 * Draws one-colour symbols with QPainter into any box. Draw saves the painter, maps a 24 x 24
 * design square onto the box through Begin, and sets a round-capped pen with no brush as the
 * default. It then picks one drawing by the Icon value, either inline or through the shared
 * helpers Disc, Gear, Folder, Triangle and Bracket. Those helpers change pen and brush freely,
 * because Draw restores the painter once the symbol is drawn. All coordinates below are design
 * units, scaled with the box.
 */
#include "SkinIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Every symbol is drawn in a 24 x 24 design square scaled to the box.
void Begin(QPainter& p, const QRectF& box) {
    // The shorter side sets the scale, so a box that is not square leaves margins on its longer
    // axis. For example, a 40 x 30 box at the origin gives side 30, a shift of (5, 0) and a scale
    // of 1.25.
    const qreal side = std::min(box.width(), box.height());
    // The shift comes before the scale, so the offset is in device units and later design
    // coordinates are scaled around it.
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
}

// Round caps and joins give short strokes and sharp corners rounded ends at every size. The width
// is in design units, so strokes thicken as the box grows.
QPen Line(const QColor& c, qreal w = 2.0) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws an outline ring, a filled hub at 22% of the radius, and a short arc at 62% of the radius.
void Disc(QPainter& p, const QColor& c, QPointF centre, qreal r) {
    p.setPen(Line(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
    p.setBrush(c);
    p.drawEllipse(centre, r * 0.22, r * 0.22);
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. Here the
    // arc starts at 30° and spans 60°.
    p.drawArc(QRectF(centre.x() - r * 0.62, centre.y() - r * 0.62, r * 1.24, r * 1.24), 30 * 16,
              60 * 16);
}

void Gear(QPainter& p, const QColor& c) {
    QPainterPath teeth;
    const QPointF m(12, 12);
    // Places eight teeth 45° apart.
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(i * 45.0);
        QTransform t;
        t.translate(m.x(), m.y());
        t.rotateRadians(a);
        QPainterPath tooth;
        // Each tooth runs from radius 5.5 to 10.5, which overlaps the 7.5 ring, so the union below
        // merges teeth and ring into one outline.
        tooth.addRoundedRect(QRectF(-2.4, -10.5, 4.8, 5), 1, 1);
        teeth.addPath(t.map(tooth));
    }
    QPainterPath ring;
    ring.addEllipse(m, 7.5, 7.5);
    QPainterPath hole;
    hole.addEllipse(m, 3.2, 3.2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Filled without a pen, so the hole cut by the subtraction shows through.
    p.drawPath(teeth.united(ring).subtracted(hole));
}

// The back is always outlined. An open folder adds a slanted front flap, filled at 35% opacity,
// that reaches x 23, past the back's right edge at 21.
void Folder(QPainter& p, const QColor& c, bool open) {
    QPainterPath back;
    back.moveTo(3, 6);
    back.lineTo(9, 6);
    back.lineTo(11, 8);
    back.lineTo(21, 8);
    back.lineTo(21, 19);
    back.lineTo(3, 19);
    back.closeSubpath();
    p.setPen(Line(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(back);
    if (open) {
        QPainterPath front;
        front.moveTo(3, 19);
        front.lineTo(6.5, 11.5);
        front.lineTo(23, 11.5);
        front.lineTo(20, 19);
        front.closeSubpath();
        QColor fill = c;
        fill.setAlphaF(0.35);
        p.setBrush(fill);
        p.drawPath(front);
    }
}

// Draws a triangle centred on y = 12 that is 2 × size tall and 1.6 × size wide, with its base at x
// when it points right and its tip at x when it points left. Play uses x 8 and size 7.5, which
// puts the tip at x 20 and spans y 4.5 to 19.5.
void Triangle(QPainter& p, const QColor& c, qreal x, qreal size, bool right) {
    QPainterPath t;
    if (right) {
        t.moveTo(x, 12 - size);
        t.lineTo(x + size * 1.6, 12);
        t.lineTo(x, 12 + size);
    } else {
        t.moveTo(x + size * 1.6, 12 - size);
        t.lineTo(x, 12);
        t.lineTo(x + size * 1.6, 12 + size);
    }
    t.closeSubpath();
    p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPath(t);
}

void Bracket(QPainter& p, const QColor& c, bool left) {
    p.setPen(Line(c, 2.2));
    p.setBrush(Qt::NoBrush);
    QPainterPath b;
    // A left bracket stands at x 6 with its arms reaching to 10, and a right bracket stands at x
    // 18 with arms to 14.
    const qreal x = left ? 6 : 18, inward = left ? 4 : -4;
    b.moveTo(x + inward, 4);
    b.lineTo(x, 4);
    b.lineTo(x, 20);
    b.lineTo(x + inward, 20);
    p.drawPath(b);
    // An arrow pointing down onto the mark.
    const qreal ax = left ? 15 : 9;
    p.drawLine(QPointF(ax, 5), QPointF(ax, 15));
    p.drawLine(QPointF(ax - 3.5, 11.5), QPointF(ax, 15));
    p.drawLine(QPointF(ax + 3.5, 11.5), QPointF(ax, 15));
}

} // namespace

void SkinIcons::Draw(QPainter& p, Icon icon, const QRectF& box, const QColor& c) {
    // Paired with restore at the end, so neither the design-square transform nor any pen or brush
    // leaks back to the caller.
    p.save();
    Begin(p, box);
    p.setPen(Line(c));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    // Draws nothing, but the painter is still saved and restored.
    case Icon::None: break;
    case Icon::AddDisc:
        Disc(p, c, QPointF(10.5, 12.5), 8.5);
        p.setPen(Line(c, 2.4));
        p.drawLine(QPointF(20, 2.5), QPointF(20, 9.5));
        p.drawLine(QPointF(16.5, 6), QPointF(23.5, 6));
        break;
    case Icon::Disc: Disc(p, c, QPointF(12, 12), 10); break;
    case Icon::Effect: {
        p.setPen(Line(c, 1.8));
        p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
        QPainterPath half;
        half.moveTo(12, 6.5);
        // Sweeps 180° from the top, closing over the left half of the circle, which is then
        // filled.
        half.arcTo(QRectF(6.5, 6.5, 11, 11), 90, 180);
        half.closeSubpath();
        p.setBrush(c);
        p.drawPath(half);
        // Eight short rays run from radius 8 to 10.5.
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(i * 45.0);
            p.drawLine(QPointF(12 + 8 * qCos(a), 12 + 8 * qSin(a)),
                       QPointF(12 + 10.5 * qCos(a), 12 + 10.5 * qSin(a)));
        }
        break;
    }
    case Icon::Crop:
        p.setPen(Line(c, 2.2));
        p.drawPolyline(QPolygonF({QPointF(6, 2), QPointF(6, 18), QPointF(22, 18)}));
        p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(18, 6), QPointF(18, 22)}));
        break;
    case Icon::Trim: {
        p.setPen(Line(c, 1.8));
        p.drawRoundedRect(QRectF(2, 7, 20, 10), 1.5, 1.5);
        // Places perforations at x 5, 9, 13 and 17 along both edges of the strip.
        for (int x = 5; x <= 19; x += 4) {
            p.drawPoint(QPointF(x, 9.2));
            p.drawPoint(QPointF(x, 14.8));
        }
        p.setPen(Line(c, 2.4));
        p.drawLine(QPointF(8, 3), QPointF(8, 21));
        p.drawLine(QPointF(16, 3), QPointF(16, 21));
        break;
    }
    case Icon::Gear: Gear(p, c); break;
    case Icon::Play: Triangle(p, c, 8, 7.5, true); break;
    case Icon::Pause:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
        p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
        break;
    case Icon::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
        break;
    case Icon::Back:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(5, 6, 2.4, 12));
        // The two triangles span x 8.5 to 18.1 and 13.5 to 23.1, so they overlap. Next uses the
        // mirror of this layout.
        Triangle(p, c, 8.5, 6, false);
        Triangle(p, c, 13.5, 6, false);
        break;
    case Icon::Next:
        Triangle(p, c, 5, 6, true);
        Triangle(p, c, 10, 6, true);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(16.6, 6, 2.4, 12));
        break;
    case Icon::Camera:
        p.setPen(Line(c, 1.8));
        p.drawRoundedRect(QRectF(2.5, 7, 19, 13), 2.5, 2.5);
        p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(16, 7)}));
        p.drawEllipse(QPointF(12, 13.5), 4, 4);
        break;
    case Icon::Folder: Folder(p, c, false); break;
    case Icon::FolderOpen: Folder(p, c, true); break;
    case Icon::Check:
        p.setPen(Line(c, 2.6));
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 6.5)}));
        break;
    case Icon::Cross:
        p.setPen(Line(c, 2.2));
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case Icon::Minus:
        p.setPen(Line(c, 2.2));
        p.drawLine(QPointF(6.5, 16), QPointF(17.5, 16));
        break;
    case Icon::Trash:
        p.setPen(Line(c, 1.8));
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6.5)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10.5, 10), QPointF(10.5, 17.5));
        p.drawLine(QPointF(13.5, 10), QPointF(13.5, 17.5));
        break;
    case Icon::Reset:
        p.setPen(Line(c, 2.0));
        // Spans 290° from 100°, which leaves a 70° gap in the ring.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 100 * 16, 290 * 16);
        Triangle(p, c, 10, 3.2, false);
        break;
    case Icon::Save:
        p.setPen(Line(c, 1.8));
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.drawRect(QRectF(7.5, 3.5, 9, 6));
        p.drawRect(QRectF(6.5, 13, 11, 7.5));
        break;
    case Icon::GoToMark:
        p.setPen(Line(c, 2.2));
        p.drawPolyline(QPolygonF({QPointF(21, 4), QPointF(17, 4), QPointF(17, 20), QPointF(21, 20)}));
        p.drawLine(QPointF(3, 12), QPointF(13, 12));
        p.drawPolyline(QPolygonF({QPointF(9, 8), QPointF(13, 12), QPointF(9, 16)}));
        break;
    case Icon::MarkIn: Bracket(p, c, true); break;
    case Icon::MarkOut: Bracket(p, c, false); break;
    case Icon::Film:
        p.setPen(Line(c, 1.8));
        p.drawRoundedRect(QRectF(3, 2.5, 18, 19), 2, 2);
        p.drawLine(QPointF(7, 2.5), QPointF(7, 21.5));
        p.drawLine(QPointF(17, 2.5), QPointF(17, 21.5));
        // Places holes at y 6, 10.5, 15 and 19.5 on both sides of the film.
        for (qreal y = 6; y < 20; y += 4.5) {
            p.drawPoint(QPointF(5, y));
            p.drawPoint(QPointF(19, y));
        }
        break;
    case Icon::ChevronDown:
        p.setPen(Line(c, 2.0));
        p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
        break;
    }
    p.restore();
}
