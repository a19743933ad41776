// OutputShape: the output file's frame size, frame rate and pixel shape for a
// title, and how the video converter fits each item into it. Pure arithmetic.
//
// A DVD picture's pixels are not square: 720 x 480 shown 4:3 has pixels 8:9
// wide, shown 16:9 32:27. "Keep Original" shows the crop rectangle with the
// shape it has on the disc: where the container can say so (MP4, MKV, AVI,
// MPEG, ...), the crop fills the whole output frame and the file's sample
// aspect ratio makes it display right, which keeps every output pixel for
// picture; FLV and 3GP cannot carry one, so there the crop is fitted by its
// display ratio into square pixels between black bars. The other aspect modes
// fill or fit the output frame itself and keep square pixels.
//
// "Same as source": a profile frame size of 0 x 0 is the crop's own size
// (with the title's pixel shape, or widened to square pixels where the
// container needs them), a frame rate of 0 the title's own (25 for PAL,
// 23.976 for film, else 29.97). In a merged file the first item decides;
// later items are fitted and paced to it.
#pragma once

#include <string>

#include "convert/ConvertTask.h"
#include "platform/dvd/LibDvd.h"
#include "profiles/OutputProfile.h"

struct Ratio {
    int num = 1, den = 1;
    double Value() const { return double(num) / double(den); }
    bool operator==(const Ratio&) const = default;
};

class OutputShape {
public:
    // False for containers that cannot carry a sample aspect ratio (by the
    // file name's extension: .flv, .3gp, .3g2).
    static bool CarriesSampleAspect(const std::string& path);

    // Pixel shape of a title's pictures: display aspect over the pixel ratio.
    static Ratio SourcePixelAspect(const DvdVideoAttributes& video);

    // The crop rectangle of `picture` in a picture of the title, even-sized;
    // the whole picture when it is empty or outside.
    static void CropSize(const DvdVideoAttributes& video, const PictureSettings& picture,
                         int* width, int* height);

    // Frames per second x 1000 of a title: film (after inverse telecine) is
    // 23976, PAL 25000, NTSC 29970.
    static int SourceFrameRate(const DvdVideoAttributes& video, bool film);

    // The file's parameters for its first item: `params` with a 0 x 0 size and
    // a 0 rate resolved, and in *sampleAspect the file's pixel shape.
    static EncodeParams PlanFile(const EncodeParams& params, const DvdVideoAttributes& video,
                                 const PictureSettings& picture, bool film,
                                 bool carriesSampleAspect, Ratio* sampleAspect);

    // Shape of an item's input pixel in output pixels (the converter's pixel
    // aspect) for a file of the given sample aspect ratio.
    static Ratio ItemPixelAspect(const DvdVideoAttributes& video, Ratio fileSampleAspect);
};
