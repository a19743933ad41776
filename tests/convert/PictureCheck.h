// Looks at the pictures of a written file for the fidelity tests: decodes the
// luma of every picture with ffmpeg (as the peer tool a user would trust) and
// counts combed and repeated pictures, finds the black bars and reads the
// sample aspect ratio with ffprobe. Made for the authored stripe titles,
// whose clean pictures have all rows alike: a picture is combed when its even
// and odd lines differ. Header only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sink/MediaProbe.h"

namespace picture_check {

struct Report {
    bool ok = false;
    int width = 0, height = 0;
    double sar = 1.0; // sample aspect ratio (1 when the file names none)
    long pictures = 0;
    long combed = 0;   // pictures whose even and odd lines differ
    long repeated = 0; // pictures equal to the one before
    // Picture area of the last picture, bars left out (columns, rows).
    int left = 0, right = 0, top = 0, bottom = 0;
    std::vector<std::uint32_t> sums; // a checksum per picture

    double CombedShare() const { return pictures ? double(combed) / double(pictures) : 1.0; }
    // Width / height the picture area is shown with.
    double DisplayAspect() const {
        return bottom > top ? sar * double(right - left) / double(bottom - top) : 0.0;
    }
};

// Mean absolute difference of two rows.
inline double RowDifference(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    long sum = 0;
    for (int x = from; x < to; ++x)
        sum += std::abs(int(a[x]) - int(b[x]));
    return to > from ? double(sum) / double(to - from) : 0.0;
}

inline void FindBars(const std::vector<std::uint8_t>& y, int w, int h, Report& r) {
    auto columnBright = [&](int x) {
        long s = 0;
        for (int row = 0; row < h; ++row)
            s += y[size_t(row) * w + x];
        return double(s) / h > 24.0;
    };
    auto rowBright = [&](int row) {
        long s = 0;
        for (int x = 0; x < w; ++x)
            s += y[size_t(row) * w + x];
        return double(s) / w > 24.0;
    };
    r.left = 0;
    while (r.left < w && !columnBright(r.left))
        ++r.left;
    r.right = w;
    while (r.right > r.left && !columnBright(r.right - 1))
        --r.right;
    r.top = 0;
    while (r.top < h && !rowBright(r.top))
        ++r.top;
    r.bottom = h;
    while (r.bottom > r.top && !rowBright(r.bottom - 1))
        --r.bottom;
}

inline Report Analyse(const std::string& path) {
    Report r;
    std::string info = probe::Run("ffprobe -v error -select_streams v:0 -show_entries "
                                  "stream=width,height,sample_aspect_ratio -of default=nw=1 '" +
                                  path + "' 2>/dev/null");
    std::sscanf(info.c_str() + (info.find("width=") != std::string::npos ? info.find("width=") : 0),
                "width=%d", &r.width);
    auto at = info.find("height=");
    if (at != std::string::npos) std::sscanf(info.c_str() + at, "height=%d", &r.height);
    at = info.find("sample_aspect_ratio=");
    int sn = 0, sd = 0;
    if (at != std::string::npos &&
        std::sscanf(info.c_str() + at, "sample_aspect_ratio=%d:%d", &sn, &sd) == 2 && sn > 0 &&
        sd > 0)
        r.sar = double(sn) / sd;
    if (r.width <= 0 || r.height <= 0) return r;

    const std::string cmd =
        "ffmpeg -v error -i '" + path + "' -map 0:v:0 -f rawvideo -pix_fmt gray -";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    const int w = r.width, h = r.height;
    std::vector<std::uint8_t> cur(size_t(w) * h), prev;
    while (fread(cur.data(), 1, cur.size(), p) == cur.size()) {
        FindBars(cur, w, h, r);
        double lines = 0, change = 0;
        int n = 0;
        for (int row = r.top; row + 1 < r.bottom; row += 2, ++n)
            lines +=
                RowDifference(&cur[size_t(row) * w], &cur[size_t(row + 1) * w], r.left, r.right);
        if (n && lines / n > 6.0) ++r.combed;
        if (!prev.empty()) {
            for (int row = 0; row < h; row += 2)
                change += RowDifference(&cur[size_t(row) * w], &prev[size_t(row) * w], 0, w);
            if (change / ((h + 1) / 2) < 0.5) ++r.repeated;
        }
        std::uint32_t sum = 2166136261u;
        for (std::uint8_t b : cur)
            sum = (sum ^ b) * 16777619u;
        r.sums.push_back(sum);
        ++r.pictures;
        prev = cur;
    }
    pclose(p);
    r.ok = r.pictures > 0;
    return r;
}

} // namespace picture_check
