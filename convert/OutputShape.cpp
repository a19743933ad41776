/*
 * Turns a title's video attributes, picture settings and profile into output-file parameters:
 * Reduce keeps ratios in lowest terms, SourcePixelAspect gives the disc's pixel shape, CropSize
 * the even crop size, and PlanFile combines them, while ItemPixelAspect relates a later item's
 * pixels to the file's shape.
 */
#include "convert/OutputShape.h"

#include <algorithm>
#include <cctype>
#include <cmath>

extern "C" {
#include <libavutil/rational.h>
}

namespace {

Ratio Reduce(long long num, long long den) {
    // A zero or negative part gives the default 1:1, and av_reduce caps both terms at 1 << 20.
    if (num <= 0 || den <= 0) return {};
    AVRational r{};
    av_reduce(&r.num, &r.den, num, den, 1 << 20);
    return {r.num, r.den};
}

std::string LowerExtension(const std::string& path) {
    auto dot = path.rfind('.');
    // The dot is kept and the letters lowered, so ".FLV" matches ".flv" below.
    std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

bool OutputShape::CarriesSampleAspect(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext != ".flv" && ext != ".3gp" && ext != ".3g2";
}

Ratio OutputShape::SourcePixelAspect(const DvdVideoAttributes& v) {
    if (v.width <= 0 || v.height <= 0 || v.aspectX <= 0 || v.aspectY <= 0) return {};
    // 720 x 480 shown 4:3 gives 4*480 : 3*720 = 1920:2160, reduced to 8:9.
    return Reduce((long long)v.aspectX * v.height, (long long)v.aspectY * v.width);
}

void OutputShape::CropSize(const DvdVideoAttributes& v, const PictureSettings& p, int* width,
                           int* height) {
    int l = std::clamp(p.cropLeft, 0, v.width), r = std::clamp(p.cropRight, 0, v.width);
    int t = std::clamp(p.cropTop, 0, v.height), b = std::clamp(p.cropBottom, 0, v.height);
    // Crop fields act as edge coordinates; clearing the low bit makes each side even, e.g. 711 - 8
    // = 703 becomes 702.
    int w = (r - l) & ~1, h = (b - t) & ~1;
    if (w < 2 || h < 2) {
        w = v.width & ~1;
        h = v.height & ~1;
    }
    *width = w;
    *height = h;
}

int OutputShape::SourceFrameRate(const DvdVideoAttributes& v, bool film) {
    if (film) return 23976;
    return v.pal ? 25000 : 29970;
}

EncodeParams OutputShape::PlanFile(const EncodeParams& params, const DvdVideoAttributes& v,
                                   const PictureSettings& picture, bool film, bool carries,
                                   Ratio* sampleAspect) {
    EncodeParams out = params;
    const Ratio pixel = SourcePixelAspect(v);
    int cw = 0, ch = 0;
    CropSize(v, picture, &cw, &ch);
    const bool keep = picture.aspectMode == AspectKeepOriginal;
    // A 720-wide 16:9 crop (pixels 32:27) without sample aspect becomes 720*32/27/2 = 426.67,
    // rounded to 427, so 854 wide.
    if (out.Width <= 0 || out.Height <= 0) {
        out.Width = cw;
        out.Height = ch;
        if (keep && !carries) // square pixels: widen (or narrow) to the display ratio
            out.Width = std::max(2, int(std::lround(double(cw) * pixel.Value() / 2.0)) * 2);
    }
    if (out.FrameRate <= 0) out.FrameRate = SourceFrameRate(v, film);
    Ratio sar;
    if (keep && carries)
        // Display ratio of the crop, over the frame's pixel ratio.
        sar = Reduce((long long)cw * pixel.num * out.Height, (long long)ch * pixel.den * out.Width);
    // Stays 1:1 unless Keep Original meets a carrying container; an output size equal to the crop
    // yields the pixel shape itself.
    if (sampleAspect) *sampleAspect = sar;
    return out;
}

Ratio OutputShape::ItemPixelAspect(const DvdVideoAttributes& v, Ratio file) {
    const Ratio pixel = SourcePixelAspect(v);
    // An 8:9 title in an 8:9 file gives 1:1; a 32:27 title gives 288:216 = 4:3.
    return Reduce((long long)pixel.num * file.den, (long long)pixel.den * file.num);
}
