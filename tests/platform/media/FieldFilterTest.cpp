// FieldFilter and CombMeter on small pictures of moving vertical stripes,
// each field drawn at its own instant: what the judge calls progressive,
// interlaced and telecined, and what comes out of each treatment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/media/CombMeter.h"
#include "platform/media/FieldFilter.h"

namespace {

constexpr int kW = 128, kH = 64;
constexpr REFERENCE_TIME kFrame = 333667; // 29.97 fps

// A picture whose even lines show the stripes at instant `top` and odd lines at `bottom`.
AVFrame* Picture(int top, int bottom) {
    AVFrame* f = av_frame_alloc();
    f->width = kW;
    f->height = kH;
    f->format = 0; // AV_PIX_FMT_YUV420P
    if (av_frame_get_buffer(f, 32) < 0) return f;
    for (int y = 0; y < kH; ++y) {
        const int instant = y % 2 ? bottom : top;
        for (int x = 0; x < kW; ++x)
            f->data[0][y * f->linesize[0] + x] =
                std::uint8_t(128 + 96 * std::sin(2 * M_PI * (x - 6 * instant) / 48.0));
    }
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < kH / 2; ++y)
            for (int x = 0; x < kW / 2; ++x)
                f->data[p][y * f->linesize[p] + x] = 128;
    f->interlaced_frame = top != bottom;
    f->top_field_first = 1;
    return f;
}

struct Pictures {
    std::vector<AVFrame*> frames;
    ~Pictures() {
        for (AVFrame*& f : frames)
            av_frame_free(&f);
    }
};

// n pictures of each kind: progressive (both fields at one instant),
// interlaced (fields one instant apart), telecined (film frames in 3:2).
Pictures Make(const char* kind, int n) {
    Pictures p;
    for (int i = 0; i < n; ++i) {
        if (std::string(kind) == "progressive") {
            p.frames.push_back(Picture(i, i));
        } else if (std::string(kind) == "interlaced") {
            p.frames.push_back(Picture(2 * i, 2 * i + 1));
        } else {
            // Film frames A B C D as (top, bottom): AA BB BC CD DD.
            static const int pattern[5][2] = {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {3, 3}};
            const int film = i / 5 * 4;
            p.frames.push_back(Picture(film + pattern[i % 5][0], film + pattern[i % 5][1]));
        }
    }
    return p;
}

struct Out {
    std::vector<REFERENCE_TIME> starts;
    int combed = 0;
    std::vector<const AVFrame*> same; // pictures passed as given
};

Out Filtered(FieldMode mode, const Pictures& in) {
    FieldFilter filter;
    filter.SetMode(mode);
    filter.SetFrameRate({30000, 1001});
    Out out;
    auto sink = [&](const AVFrame* f, REFERENCE_TIME s, REFERENCE_TIME e) {
        EXPECT_GT(e, s);
        out.starts.push_back(s);
        out.combed += CombMeter::Combed(f, f);
        return S_OK;
    };
    for (size_t i = 0; i < in.frames.size(); ++i)
        EXPECT_EQ(S_OK, filter.Push(in.frames[i], REFERENCE_TIME(i) * kFrame,
                                    REFERENCE_TIME(i + 1) * kFrame, sink));
    EXPECT_EQ(S_OK, filter.Drain(sink));
    return out;
}

TEST(CombMeter, WovenInstantsComb) {
    Pictures p = Make("interlaced", 1);
    AVFrame* clean = Picture(3, 3);
    EXPECT_TRUE(CombMeter::Combed(p.frames[0], p.frames[0]));
    EXPECT_FALSE(CombMeter::Combed(clean, clean));
    av_frame_free(&clean);
}

TEST(FieldFilter, JudgesKinds) {
    struct Case {
        const char* kind;
        PictureKind expected;
    } cases[] = {{"progressive", PictureKind::Progressive},
                 {"interlaced", PictureKind::Interlaced},
                 {"telecined", PictureKind::Telecined}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Pictures p = Make(c.kind, FieldFilter::kWindow);
        EXPECT_EQ(c.expected, FieldFilter::Judge(p.frames.data(), int(p.frames.size()), nullptr));
    }
}

// Progressive pictures leave auto as they came, with their own times.
TEST(FieldFilter, AutoPassesProgressivePicturesUntouched) {
    Pictures p = Make("progressive", 45);
    Out out = Filtered(FieldAuto, p);
    ASSERT_EQ(45u, out.starts.size());
    for (size_t i = 0; i < out.starts.size(); ++i)
        EXPECT_EQ(REFERENCE_TIME(i) * kFrame, out.starts[i]);
    EXPECT_EQ(0, out.combed);
}

TEST(FieldFilter, AutoDeinterlacesInterlacedVideo) {
    Pictures p = Make("interlaced", 60);
    EXPECT_EQ(60, Filtered(FieldOff, p).combed);
    Out out = Filtered(FieldAuto, p);
    EXPECT_EQ(60u, out.starts.size());
    EXPECT_EQ(0, out.combed);
}

// Telecined film gets its frames back: 4 of every 5 pictures, paced at 23.976.
TEST(FieldFilter, AutoRecoversFilmFrames) {
    Pictures p = Make("telecined", 60);
    Out out = Filtered(FieldAuto, p);
    EXPECT_NEAR(48.0, double(out.starts.size()), 1.0);
    EXPECT_EQ(0, out.combed);
    for (size_t i = 1; i < out.starts.size(); ++i)
        EXPECT_NEAR(417083.0, double(out.starts[i] - out.starts[i - 1]), 2.0);
}

// On deinterlaces progressive pictures too (no harm to clean ones); off passes all.
TEST(FieldFilter, OnAndOff) {
    Pictures p = Make("progressive", 30);
    Out on = Filtered(FieldOn, p);
    EXPECT_EQ(30u, on.starts.size());
    EXPECT_EQ(0, on.combed);
    Pictures i = Make("interlaced", 30);
    Out off = Filtered(FieldOff, i);
    EXPECT_EQ(30u, off.starts.size());
    EXPECT_EQ(30, off.combed);
}

} // namespace
