// The hooks' way back from B,G,R into 4:2:0 against the library's accurate scaler.
#include "BitmapConvert.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
