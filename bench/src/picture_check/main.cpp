// picture_check_bench W H < raw 8-bit luma pictures (ffmpeg -f rawvideo -pix_fmt gray -)
// Counts the pictures, the combed ones and those equal to the one before, for
// bench/fidelity. Made for the fidelity discs' stripe titles, whose clean
// pictures have all rows alike: a picture is combed when its even and odd
// lines differ (black bars left out). Prints "pictures N combed C repeated R".
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double RowDifference(const unsigned char* a, const unsigned char* b, int from, int to) {
    long sum = 0;
    for (int x = from; x < to; ++x)
        sum += std::abs(int(a[x]) - int(b[x]));
    return to > from ? double(sum) / double(to - from) : 0.0;
}

// The picture area: columns and rows brighter than black bars.
void Area(const std::vector<unsigned char>& y, int w, int h, int* l, int* r, int* t, int* b) {
    auto column = [&](int x) {
        long s = 0;
        for (int row = 0; row < h; ++row)
            s += y[size_t(row) * w + x];
        return double(s) / h > 24.0;
    };
    auto line = [&](int row) {
        long s = 0;
        for (int x = 0; x < w; ++x)
            s += y[size_t(row) * w + x];
        return double(s) / w > 24.0;
    };
    for (*l = 0; *l < w && !column(*l);)
        ++*l;
    for (*r = w; *r > *l && !column(*r - 1);)
        --*r;
    for (*t = 0; *t < h && !line(*t);)
        ++*t;
    for (*b = h; *b > *t && !line(*b - 1);)
        --*b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_check_bench WIDTH HEIGHT < gray pictures\n");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    if (w <= 0 || h <= 0) return 2;
    std::vector<unsigned char> cur(size_t(w) * h), prev;
    long pictures = 0, combed = 0, repeated = 0;
    while (std::fread(cur.data(), 1, cur.size(), stdin) == cur.size()) {
        int l, r, t, b;
        Area(cur, w, h, &l, &r, &t, &b);
        double lines = 0;
        int n = 0;
        for (int row = t; row + 1 < b; row += 2, ++n)
            lines += RowDifference(&cur[size_t(row) * w], &cur[size_t(row + 1) * w], l, r);
        if (n && lines / n > 6.0) ++combed;
        if (!prev.empty()) {
            double change = 0;
            for (int row = 0; row < h; row += 2)
                change += RowDifference(&cur[size_t(row) * w], &prev[size_t(row) * w], 0, w);
            if (change / ((h + 1) / 2) < 0.5) {
                ++repeated;
                std::fprintf(stderr, "picture %ld repeats the one before\n", pictures);
            }
        }
        prev = cur;
        ++pictures;
    }
    std::printf("pictures %ld combed %ld repeated %ld\n", pictures, combed, repeated);
    return 0;
}
