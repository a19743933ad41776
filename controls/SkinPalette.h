// The colours and fonts of the skin, shared by the skinned controls and the
// skin generator (tools/skingen), so what the controls draw themselves
// (focus rings, link and progress texts, tree selection) matches the pictures.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

class QPainter;
class QPalette;

class SkinPalette {
public:
    // Window body (the light grey the dialogs' static texts sit on).
    static QColor Body() { return QColor(208, 211, 217); }
    static QColor BodyLight() { return QColor(226, 229, 234); }
    // Title band across the top of every window.
    static QColor Band() { return QColor(38, 44, 54); }
    static QColor BandLight() { return QColor(58, 66, 80); }
    // Accent: selection, focus, the Start button.
    static QColor Accent() { return QColor(49, 106, 197); }
    static QColor AccentLight() { return QColor(92, 146, 230); }
    // Texts: on the body, on the band and accent, greyed.
    static QColor Text() { return QColor(28, 32, 38); }
    static QColor TextOnDark() { return QColor(240, 243, 247); }
    static QColor TextDisabled() { return QColor(146, 152, 161); }
    // Edges of panels and buttons.
    static QColor Edge() { return QColor(150, 157, 168); }
    static QColor EdgeDark() { return QColor(104, 111, 122); }
    // Video wells.
    static QColor Well() { return QColor(18, 20, 24); }

    // The skin's font family at a pixel size.
    static QFont Font(int pixelSize, bool bold = false);

    // A rounded accent ring inside `rect`, for controls with keyboard focus.
    static void DrawFocusRing(QPainter& painter, const QRect& rect);
    // A palette for texts and lists placed over the skin's body colour.
    static void ApplyTo(QPalette& palette);
};
