// The skin: the pictures every window and skinned control draws itself from,
// in the folder "skin" found like the other data files (working folder, then
// beside the program; see platform/win/DataFiles.h).
//
// Names are looked up without regard to case, so "Cancel.png" and
// "cancel.png" are one picture, as they were on the platform the windows were
// first drawn for. Where the screen is scaled above 100 % and the skin holds
// "name@2x.png", that picture is used with a device pixel ratio of 2, so
// controls stay crisp at the same logical size. A picture that cannot be
// loaded is named in the debug trace and yields a null pixmap.
//
// All sizes and places here are logical pixels. User-interface thread only.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>
#include <filesystem>

class SkinPictures {
public:
    // The skin folder in use: the one SetFolder gave, else FindDataFile("skin").
    static std::filesystem::path Folder();
    // Replaces the folder (tests, a chosen skin); an empty path restores the lookup.
    static void SetFolder(const std::filesystem::path& folder);

    // The bare file name of a picture reference: ".\skin\cancel.png",
    // "skin/cancel.png" and "cancel.png" all give "cancel.png".
    static QString BareName(const QString& picture);
    // The file of the skin folder whose name equals `picture`'s bare name
    // without regard to case (an exact match first); empty when there is none.
    static QString Resolve(const QString& picture);

    // Loads a picture. `devicePixelRatio` 0 takes the application's; above 1
    // the "@2x" file is preferred when it exists. Null (and a trace line) when
    // the picture is missing or unreadable.
    static QPixmap Load(const QString& picture, qreal devicePixelRatio = 0);

    // The part of `surface` under the logical rectangle `area`, keeping the
    // surface's pixel ratio; null when the surface is null.
    static QPixmap CopyArea(const QPixmap& surface, const QRect& area);
    // Logical size of a pixmap (its pixel size over its ratio).
    static QSize LogicalSize(const QPixmap& pixmap);
};
