// TitlePictureProbe: a short look at a title's pictures, to tell interlaced
// video, telecined film and progressive pictures apart before a conversion
// (a "Same as source" rate) and for `dvdconv streams`. Reads the first
// megabytes of the title through libDvd, decodes up to kPictures pictures
// with libavcodec and judges them as the decoder's field filter does; soft
// telecine shows as progressive pictures carrying repeat-field flags.
//
// Moves the disc handle's read area (callers select theirs afterwards).
// Threads: any one thread per disc handle.
#pragma once

#include "platform/dvd/LibDvd.h"
#include "platform/media/FieldTypes.h"

class TitlePictureProbe {
public:
    static constexpr int kPictures = 90;       // three judged windows
    static constexpr int kReadBytes = 6 << 20; // at most this much of the title

    struct Result {
        PictureKind kind = PictureKind::Unknown;
        bool softTelecine = false; // coded as film frames with repeat-field flags
        int pictures = 0;          // pictures looked at
        // Film: 23.976 frames per second once the pulldown is undone.
        bool Film() const { return softTelecine || kind == PictureKind::Telecined; }
    };

    // False when the title cannot be read or holds no MPEG video.
    static bool Run(DvdHandle disc, int title, Result* result);
};
