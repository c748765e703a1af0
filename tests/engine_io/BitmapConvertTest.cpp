// The conversions between pictures and bitmaps against the library's accurate scaler: the way in
// byte for byte, the hooks' way back within a level.
#include "BitmapConvert.h"
#include "ToBitmapKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

using namespace brindle::engine;

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

Frame makeFrame(int w, int h, AVPixelFormat format, AVColorSpace cs)
{
    Frame f(av_frame_alloc());
    f->width = w;
    f->height = h;
    f->format = format;
    f->colorspace = cs;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

// Flat 16 x 16 blocks of varied colours, so both converters see the same colour in every block.
std::vector<uint8_t> blocks(int w, int h)
{
    std::vector<uint8_t> bgr(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int bx = x / 16, by = y / 16;
            uint8_t* p = &bgr[(size_t(y) * w + x) * 3];
            p[0] = uint8_t((bx * 37 + by * 11) % 256);
            p[1] = uint8_t((bx * 53 + by * 97) % 256);
            p[2] = uint8_t((bx * 29 + by * 61 + 40) % 256);
        }
    return bgr;
}

} // namespace

TEST(BitmapConvert, TheWayBackAgreesWithTheAccurateScaler)
{
    struct Case {
        AVPixelFormat format;
        AVColorSpace cs;
        bool full;
    };
    const int w = 128, h = 96;
    const std::vector<uint8_t> bgr = blocks(w, h);
    for (const Case& c :
         {Case{AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, false}, Case{AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, false},
          Case{AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT470BG, true}, Case{AV_PIX_FMT_YUV420P, AVCOL_SPC_BT2020_NCL, false}}) {
        SCOPED_TRACE(int(c.cs));
        Frame ours = makeFrame(w, h, c.format, c.cs), theirs = makeFrame(w, h, c.format, c.cs);
        ASSERT_TRUE(bgr24ToYuv420(bgr.data(), w * 3, ours.get(), c.cs, c.full));
        SwsContext* sws = fromBitmapContext(nullptr, theirs.get(), c.format, c.full);
        ASSERT_NE(sws, nullptr);
        const uint8_t* src[4] = {bgr.data(), nullptr, nullptr, nullptr};
        const int stride[4] = {w * 3, 0, 0, 0};
        sws_scale(sws, src, stride, 0, h, theirs->data, theirs->linesize);
        sws_freeContext(sws);
        for (int plane = 0; plane < 3; ++plane) {
            const int pw = plane ? w / 2 : w, ph = plane ? h / 2 : h;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    // Block edges are blurred by the scaler's wider filter; block insides must agree.
                    const int step = plane ? 8 : 16, margin = plane ? 3 : 4;
                    if (x % step < margin || x % step >= step - margin || y % step < margin ||
                        y % step >= step - margin)
                        continue;
                    const int a = ours->data[plane][y * ours->linesize[plane] + x];
                    const int b = theirs->data[plane][y * theirs->linesize[plane] + x];
                    ASSERT_LE(std::abs(a - b), 1) << "plane " << plane << " at " << x << "," << y;
                }
        }
    }
}

TEST(BitmapConvert, TheWayBackGivesTheSameBytesInBothBuilds)
{
    // Noise and extremes at sizes that leave odd rows, odd columns and vector tails.
    for (auto [w, h] : {std::pair{1920, 1080}, {101, 37}, {18, 3}, {35, 2}}) {
        std::vector<uint8_t> bgr(size_t(w) * h * 3);
        uint32_t seed = uint32_t(w * 31 + h);
        for (uint8_t& b : bgr) {
            seed = seed * 1664525u + 1013904223u;
            b = (seed >> 29) == 0 ? uint8_t((seed >> 8) & 1 ? 255 : 0) : uint8_t(seed >> 24);
        }
        for (bool full : {false, true}) {
            Frame vector = makeFrame(w, h, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709);
            Frame plain = makeFrame(w, h, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709);
            tobitmap::forceBaseline(false);
            ASSERT_TRUE(bgr24ToYuv420(bgr.data(), w * 3, vector.get(), AVCOL_SPC_BT709, full));
            tobitmap::forceBaseline(true);
            ASSERT_TRUE(bgr24ToYuv420(bgr.data(), w * 3, plain.get(), AVCOL_SPC_BT709, full));
            tobitmap::forceBaseline(false);
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < (p ? (h + 1) / 2 : h); ++y)
                    ASSERT_EQ(std::memcmp(vector->data[p] + y * vector->linesize[p],
                                          plain->data[p] + y * plain->linesize[p], size_t(p ? (w + 1) / 2 : w)),
                              0)
                        << w << "x" << h << " plane " << p << " row " << y;
        }
    }
}

TEST(BitmapConvert, GreyStaysGreyAtEverySizeAndOtherFormatsAreLeftToTheScaler)
{
    for (auto [w, h] : {std::pair{1, 1}, {3, 5}, {7, 2}, {16, 9}}) {
        std::vector<uint8_t> bgr(size_t(w) * h * 3);
        for (size_t i = 0; i < bgr.size(); i += 3)
            bgr[i] = bgr[i + 1] = bgr[i + 2] = uint8_t(i * 7 % 256);
        Frame f = makeFrame(w, h, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709);
        ASSERT_TRUE(bgr24ToYuv420(bgr.data(), w * 3, f.get(), AVCOL_SPC_BT709, false));
        for (int y = 0; y < (h + 1) / 2; ++y)
            for (int x = 0; x < (w + 1) / 2; ++x) {
                EXPECT_EQ(f->data[1][y * f->linesize[1] + x], 128) << w << "x" << h;
                EXPECT_EQ(f->data[2][y * f->linesize[2] + x], 128) << w << "x" << h;
            }
        EXPECT_EQ(f->data[0][0], 16) << "black is 16 in the limited range";
    }
    Frame nv12 = makeFrame(4, 4, AV_PIX_FMT_NV12, AVCOL_SPC_BT709);
    std::vector<uint8_t> bgr(4 * 4 * 3, 200);
    EXPECT_FALSE(bgr24ToYuv420(bgr.data(), 12, nv12.get(), AVCOL_SPC_BT709, false));
}

namespace {

// Noise with frequent extremes over gradients: the colour filter's sums overshoot and clip.
void fill(AVFrame* f, uint32_t seed)
{
    for (int p = 0; p < 3; ++p) {
        const int pw = p ? f->width / 2 : f->width, ph = p ? f->height / 2 : f->height;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                const int smooth = (x * 255 / pw + y * 97 / ph + p * 60) % 256;
                const int v = (seed & 7) == 0 ? ((seed >> 8) & 1) * 255 : (seed & 7) < 3 ? int(seed >> 24) : smooth;
                f->data[p][y * f->linesize[p] + x] = uint8_t(v);
            }
    }
}

} // namespace

TEST(BitmapConvert, TheWayInGivesTheAccurateScalersBytesInBothBuilds)
{
    ASSERT_TRUE(BitmapConverter::ownLoopsAgree());
    struct Case {
        int w, h;
        AVPixelFormat format;
        AVColorSpace cs;
        AVColorRange range;
        AVPixelFormat bitmap;
    };
    const Case cases[] = {
        {1920, 1080, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AV_PIX_FMT_BGR24},
        {720, 576, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AV_PIX_FMT_BGR24},
        {320, 240, AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, AV_PIX_FMT_BGRA},
        {322, 242, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_JPEG, AV_PIX_FMT_BGR24},
        {98, 18, AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE240M, AVCOL_RANGE_MPEG, AV_PIX_FMT_BGRA},
        {36, 16, AV_PIX_FMT_YUV420P, AVCOL_SPC_FCC, AVCOL_RANGE_MPEG, AV_PIX_FMT_BGR24},
        // Not ours: odd sizes and other formats go to the library, and still come out.
        {71, 41, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AV_PIX_FMT_BGR24},
        {64, 48, AV_PIX_FMT_YUV422P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AV_PIX_FMT_BGR24},
    };
    for (bool baseline : {false, true}) {
        tobitmap::forceBaseline(baseline);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " colourspace " + std::to_string(c.cs) +
                         (baseline ? " baseline" : " active"));
            Frame f = makeFrame(c.w, c.h, c.format, c.cs);
            f->color_range = c.range;
            fill(f.get(), uint32_t(c.w * 7919 + c.h));
            const int stride = c.w * (c.bitmap == AV_PIX_FMT_BGRA ? 4 : 3);
            std::vector<uint8_t> ours(size_t(stride) * c.h, 1), theirs(ours.size(), 2);
            BitmapConverter own, library;
            library.setLibraryOnly(true);
            ASSERT_TRUE(library.convert(f.get(), c.bitmap, theirs.data(), stride));
            // Twice, so that a cached plan is used as well as a new one.
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(own.convert(f.get(), c.bitmap, ours.data(), stride));
                const auto diff = std::mismatch(ours.begin(), ours.end(), theirs.begin());
                ASSERT_TRUE(diff.first == ours.end())
                    << "first difference at row " << (diff.first - ours.begin()) / stride << ", byte "
                    << (diff.first - ours.begin()) % stride << ": " << int(*diff.first) << " against "
                    << int(*diff.second);
            }
        }
    }
    tobitmap::forceBaseline(false);
}
