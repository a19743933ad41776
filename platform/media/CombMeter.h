// CombMeter: tells whether a top and a bottom field woven together make a
// clean picture or a combed one (the fields show different instants of moving
// content). Works on the luma plane of planar 4:2:0 pictures, sampling every
// other line pair and every fourth column, so one measurement costs little
// beside decoding.
//
// A woven line is combed where it differs from both lines around it in the
// same direction by more than kLevel; the picture is combed when more than
// kShare of the sampled points are. Pure function, any thread.
#pragma once

#include <cstdint>

struct AVFrame;

class CombMeter {
public:
    static constexpr int kLevel = 12;      // luma steps
    static constexpr double kShare = 0.02; // of the sampled points

    // Share (0..1) of combed points when the even lines of `top` are woven
    // with the odd lines of `bottom`. Both pictures must have the same size;
    // 0 when they do not or are smaller than 4 lines.
    static double CombedShare(const AVFrame* top, const AVFrame* bottom);
    static bool Combed(const AVFrame* top, const AVFrame* bottom) {
        return CombedShare(top, bottom) > kShare;
    }
};
