#include "SkinCanvas.h"

#include <QImage>

namespace {

// The @2x twin; bitmaps and JPEG pictures get a PNG twin, which is far smaller
// than a BMP and sharper than a JPEG (the skin loader looks for both).
QString TwiceName(const QString& name) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = name.mid(dot) == QStringLiteral(".png") ? name.mid(dot) : QStringLiteral(".png");
    return name.left(dot) + QStringLiteral("@2x") + extension;
}

bool Opaque(const QString& name) {
    return name.endsWith(QStringLiteral(".jpg")) || name.endsWith(QStringLiteral(".bmp"));
}

} // namespace

bool SkinCanvas::Write(const QString& name, QSize size, const Draw& draw) {
    const bool ok = WriteOne(name, size, 1.0, draw) && WriteOne(TwiceName(name), size, 2.0, draw);
    (ok ? written_ : failed_).append(name);
    return ok;
}

bool SkinCanvas::WriteOne(const QString& name, QSize size, qreal scale, const Draw& draw) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.scale(scale, scale);
        draw(painter);
    }
    if (Opaque(name)) image = image.convertToFormat(QImage::Format_RGB32);
    const int quality = name.endsWith(QStringLiteral(".jpg")) ? 92 : -1;
    return image.save(folder_.filePath(name), nullptr, quality);
}
