/*
 * Builds the skin's font, draws the keyboard focus ring and fills a palette, all from the colour
 * functions declared with the class.
 */
#include "controls/SkinPalette.h"

#include <QPainter>
#include <QPalette>
#include <QPen>

QFont SkinPalette::Font(int pixelSize, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Full hinting snaps glyphs to whole pixels, which keeps small pixel-sized text sharp over the
    // skin pictures.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void SkinPalette::DrawFocusRing(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(AccentLight(), 2);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Insetting by 1.5 keeps the 2-pixel antialiased pen fully inside `rect`, so the ring is not
    // cut off at the widget's edge; the corners have a 4-pixel radius.
    painter.drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    painter.restore();
}

void SkinPalette::ApplyTo(QPalette& palette) {
    palette.setColor(QPalette::WindowText, Text());
    palette.setColor(QPalette::Window, Body());
    palette.setColor(QPalette::Highlight, Accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Only WindowText and Text get a disabled colour here; every other role keeps whatever the
    // palette passed in already held.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, TextDisabled());
    palette.setColor(QPalette::Disabled, QPalette::Text, TextDisabled());
}
