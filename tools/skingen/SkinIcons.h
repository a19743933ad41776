// SkinIcons: the small line-and-fill symbols on the skin's buttons, drawn
// with QPainter paths into any square, in one colour.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

enum class Icon {
    None, AddDisc, Effect, Crop, Trim, Gear, Play, Pause, Stop, Back, Next, Camera,
    Folder, FolderOpen, Check, Cross, Minus, Trash, Reset, Save, GoToMark, MarkIn, MarkOut,
    Disc, Film, ChevronDown
};

class SkinIcons {
public:
    // Draws `icon` centred in `box` (a square works best) in `colour`.
    static void Draw(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour);
};
