// SkinArt: the skin's building blocks: window bodies with their title band,
// panels, video wells, and the four frames of each kind of button.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

#include "SkinIcons.h"

// How a button looks: raised light face, flat on the dark title band, the
// red-hovered close button, the accent (Start), a round transport button, a tab.
enum class Face { Raised, Band, Close, Accent, Round, Tab };

// Where the symbol sits: none (text only), left of the text, above the text,
// or alone.
enum class Layout { TextOnly, IconLeft, IconAbove, IconOnly };

struct ButtonArt {
    Face face = Face::Raised;
    Layout layout = Layout::TextOnly;
    Icon icon = Icon::None;
    QString text;
    int textPixels = 12;
};

class SkinArt {
public:
    // A window: body gradient, a title band of `bandHeight` across the top,
    // rounded corners matching the window clip. `caption` is drawn nowhere
    // (windows write their own title); it only documents the picture.
    static void Window(QPainter& p, QSizeF size, qreal bandHeight = 34);
    // A lighter, framed area of the body.
    static void Panel(QPainter& p, const QRectF& rect);
    // A dark inset area for video.
    static void Well(QPainter& p, const QRectF& rect);
    // A thin groove (separator) from a to b.
    static void Groove(QPainter& p, QPointF a, QPointF b);

    // One frame (0 normal, 1 hover, 2 pressed, 3 disabled) of a button in `rect`.
    static void Button(QPainter& p, const QRectF& rect, int frame, const ButtonArt& art);

    // Text in the skin's font, centred in `rect`.
    static void Text(QPainter& p, const QRectF& rect, const QString& text, int pixels,
                     const QColor& colour, bool bold = true, int flags = Qt::AlignCenter);
};
