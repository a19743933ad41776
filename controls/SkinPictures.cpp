/*
 * Finds skin pictures in a folder and loads them. Names are resolved without regard to case, and
 * an "@2x" twin is preferred when the device pixel ratio is above 1. CopyArea and LogicalSize
 * convert between logical and physical pixels using each pixmap's ratio. The folder override sits
 * in one function-local static that Folder and SetFolder share; while it is empty, FindDataFile
 * picks the folder.
 */
#include "controls/SkinPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <cmath>

#include "platform/win/DataFiles.h"
#include "platform/win/DebugTrace.h"

namespace fs = std::filesystem;

namespace {

fs::path& FolderOverride() {
    // Empty until SetFolder gives a path; an empty path sends Folder back to FindDataFile.
    static fs::path folder;
    return folder;
}

// "name.png" -> "name@2x.png"; with `asPng` any extension becomes ".png"
// (the twins of BMP and JPEG pictures are PNG files).
QString AtTwoName(const QString& name, bool asPng) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = asPng || dot < 0 ? QStringLiteral(".png") : name.mid(dot);
    return stem + QStringLiteral("@2x") + extension;
}

QPixmap ReadPixmap(const QString& path) {
    QImageReader reader(path);
    // Turning off auto-transform keeps the pixels as stored and ignores any orientation metadata,
    // so the picture lines up with the coordinates the controls copy from.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        DebugTrace("skin picture %s unreadable: %s\n", qUtf8Printable(path),
                   qUtf8Printable(reader.errorString()));
        return {};
    }
    return QPixmap::fromImage(image);
}

} // namespace

fs::path SkinPictures::Folder() {
    if (!FolderOverride().empty()) return FolderOverride();
    return FindDataFile("skin");
}

void SkinPictures::SetFolder(const fs::path& folder) {
    FolderOverride() = folder;
}

QString SkinPictures::BareName(const QString& picture) {
    QString name = picture;
    // Backslashes become slashes so that Windows-style references split at their last separator
    // too.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.mid(slash + 1);
}

QString SkinPictures::Resolve(const QString& picture) {
    const QString name = BareName(picture);
    if (name.isEmpty()) return {};
    const QDir folder(QString::fromStdString(Folder().string()));
    // The exact name is tried first, so the folder is listed only when that file is absent.
    if (QFileInfo(folder.filePath(name)).isFile()) return folder.filePath(name);
    const QStringList entries = folder.entryList(QDir::Files);
    // When several files differ only by case, the first one in entryList's order wins.
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder.filePath(entry);
    return {};
}

QPixmap SkinPictures::Load(const QString& picture, qreal devicePixelRatio) {
    // A ratio of zero or below means "use the application's"; without a GUI application instance
    // it is taken as 1.0.
    if (devicePixelRatio <= 0)
        devicePixelRatio = QGuiApplication::instance() ? qApp->devicePixelRatio() : 1.0;
    if (devicePixelRatio > 1.0) {
        QString twice = Resolve(AtTwoName(BareName(picture), false));
        // The twin with the picture's own extension is tried first, then the PNG twin.
        if (twice.isEmpty()) twice = Resolve(AtTwoName(BareName(picture), true));
        if (!twice.isEmpty()) {
            QPixmap pixmap = ReadPixmap(twice);
            if (!pixmap.isNull()) {
                // Always marked as ratio 2, whatever the screen's actual ratio, so its logical
                // size is half its pixel size and matches the 1x picture.
                pixmap.setDevicePixelRatio(2.0);
                return pixmap;
            }
        }
    }
    // Reached when the ratio is 1 or less, or when no readable twin exists; the plain picture is
    // then used.
    const QString path = Resolve(picture);
    if (path.isEmpty()) {
        DebugTrace("skin picture %s not found in %s\n", qUtf8Printable(picture),
                   Folder().string().c_str());
        return {};
    }
    return ReadPixmap(path);
}

QPixmap SkinPictures::CopyArea(const QPixmap& surface, const QRect& area) {
    if (surface.isNull() || area.isEmpty()) return {};
    const qreal ratio = surface.devicePixelRatio();
    // With ratio 2, the area (10, 5, 30, 20) becomes the pixel rectangle (20, 10, 60, 40); lround
    // handles fractional ratios, so 5 at 1.5 gives 8.
    const QRect pixels(std::lround(area.x() * ratio), std::lround(area.y() * ratio),
                       std::lround(area.width() * ratio), std::lround(area.height() * ratio));
    QPixmap part = surface.copy(pixels);
    // The copy gets the surface's ratio back, so its logical size equals `area`.
    part.setDevicePixelRatio(ratio);
    return part;
}

QSize SkinPictures::LogicalSize(const QPixmap& pixmap) {
    if (pixmap.isNull()) return {};
    // Pixel size divided by the ratio: a 200 x 100 pixmap at ratio 2 gives 100 x 50.
    return pixmap.deviceIndependentSize().toSize();
}
