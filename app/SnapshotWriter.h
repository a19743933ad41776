// SnapshotWriter: writes a snapshot picture to a file in the format its
// extension names (case-insensitive): "bmp", "jpg"/"jpeg", "png" through Qt's
// image writers, "gif" through libavcodec's gif encoder (Qt's GIF plugin only
// reads). The picture keeps its size. Any thread.
#pragma once

#include <string>

class QImage;

class SnapshotWriter {
public:
    // False (with a trace line) for an empty picture, an unknown extension or
    // a file that could not be written; a partly written file is removed.
    static bool Save(const QImage& image, const std::string& path);

private:
    static bool SaveGif(const QImage& image, const std::string& path);
};
