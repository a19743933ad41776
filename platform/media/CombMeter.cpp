/*
 * Measures combing on the luma plane by weaving: each sampled odd line of `bottom` is compared,
 * column by column, with the even lines above and below it in `top`. A point counts as combed when
 * both differences have the same sign and their product exceeds kLevel squared (144).
 */
#include "platform/media/CombMeter.h"

extern "C" {
#include <libavutil/frame.h>
}

double CombMeter::CombedShare(const AVFrame* top, const AVFrame* bottom) {
    if (!top || !bottom || top->width != bottom->width || top->height != bottom->height ||
        top->height < 4 || top->width < 4)
        return 0;
    const int w = top->width, h = top->height;
    const int level2 = kLevel * kLevel;
    long long points = 0, combed = 0;
    // Odd line r (from the bottom field) against even lines r - 1 and r + 1 (top field).
    for (int r = 1; r + 1 < h; r += 4) {
        const std::uint8_t* above = top->data[0] + std::ptrdiff_t(r - 1) * top->linesize[0];
        const std::uint8_t* mid = bottom->data[0] + std::ptrdiff_t(r) * bottom->linesize[0];
        const std::uint8_t* below = top->data[0] + std::ptrdiff_t(r + 1) * top->linesize[0];
        for (int x = 0; x < w; x += 4) {
            const int a = int(mid[x]) - above[x];
            const int b = int(mid[x]) - below[x];
            // Example: mid 100, above 80, below 85 gives 20 × 15 = 300 > 144, so the point is
            // combed; differences of opposite sign give a negative product and never count.
            combed += a * b > level2;
            ++points;
        }
    }
    return points ? double(combed) / double(points) : 0;
}
