#include <gtest/gtest.h>

#include "TaskThumbnail.h"

using namespace brindle;

namespace {

Bitmap solid(int w, int h, int depth, uint8_t b, uint8_t g, uint8_t r)
{
    Bitmap bm;
    bm.allocate(w, h, depth);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bm.row(y) + x * bm.bytesPerPixel();
            p[0] = b;
            p[1] = g;
            p[2] = r;
            if (depth == 32)
                p[3] = 255;
        }
    return bm;
}

// The bounding box of pixels that are not black.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box litBox(const Bitmap& bm)
{
    Box b;
    for (int y = 0; y < bm.height; ++y)
        for (int x = 0; x < bm.width; ++x) {
            const uint8_t* p = bm.row(y) + x * 3;
            if (p[0] || p[1] || p[2]) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    return b;
}

} // namespace

TEST(TaskThumbnail, FitsInsideCentredOnBlack)
{
    struct Case {
        int w, h, depth;
        Box lit; // inclusive
    } cases[] = {
        {640, 200, 24, {0, 29, 129, 69}}, // wide: 130 x 41, bars above and below
        {200, 400, 32, {40, 0, 89, 99}}, // tall: 50 x 100, bars left and right
        {1920, 1080, 32, {0, 13, 129, 85}}, // 16:9: 130 x 73
        {260, 200, 24, {0, 0, 129, 99}}, // same shape: fills
        {64, 48, 24, {33, 26, 96, 73}}, // already fits: its own size
    };
    for (const auto& c : cases) {
        Bitmap t = fitThumbnail(solid(c.w, c.h, c.depth, 40, 120, 200));
        ASSERT_EQ(t.width, 130);
        ASSERT_EQ(t.height, 100);
        ASSERT_EQ(t.depth, 24);
        Box b = litBox(t);
        EXPECT_EQ(b.left, c.lit.left) << c.w << "x" << c.h;
        EXPECT_EQ(b.top, c.lit.top) << c.w << "x" << c.h;
        EXPECT_EQ(b.right, c.lit.right) << c.w << "x" << c.h;
        EXPECT_EQ(b.bottom, c.lit.bottom) << c.w << "x" << c.h;
        // A flat colour stays that colour: the filter's weights add up to one.
        const uint8_t* mid = t.row((b.top + b.bottom) / 2) + (b.left + b.right) / 2 * 3;
        EXPECT_EQ(mid[0], 40);
        EXPECT_EQ(mid[1], 120);
        EXPECT_EQ(mid[2], 200);
    }
}

TEST(TaskThumbnail, SmoothsInsteadOfPickingPixels)
{
    // One-pixel black and white stripes shrink to an even grey, not to stripes or one colour.
    Bitmap stripes;
    stripes.allocate(1300, 1000, 24);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1300; ++x)
            std::fill_n(stripes.row(y) + x * 3, 3, static_cast<uint8_t>(x % 2 ? 255 : 0));
    Bitmap t = fitThumbnail(stripes);
    for (int x : {1, 40, 65, 128}) {
        const uint8_t v = t.row(50)[x * 3];
        EXPECT_NEAR(v, 128, 3) << x;
    }
}

TEST(TaskThumbnail, BadSourcesGiveNothing)
{
    Bitmap noData;
    noData.width = 10;
    noData.height = 10;
    EXPECT_TRUE(fitThumbnail(Bitmap()).empty());
    EXPECT_TRUE(fitThumbnail(noData).empty());
}

TEST(TaskThumbnail, MusicPicture)
{
    Bitmap drawn = musicThumbnail();
    ASSERT_EQ(drawn.width, 130);
    ASSERT_EQ(drawn.height, 100);
    // Dark, with a lighter note in it.
    int bright = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 130; ++x)
            bright += drawn.row(y)[x * 3 + 2] > 128;
    EXPECT_GT(bright, 300);
    EXPECT_LT(bright, 130 * 100 / 4);
    EXPECT_LT(drawn.row(2)[2], 60);

    // A picture handed in by the window is used instead, made to fit.
    Bitmap art = musicThumbnail(solid(260, 200, 32, 1, 2, 3));
    ASSERT_EQ(art.width, 130);
    EXPECT_EQ(art.depth, 24);
    EXPECT_EQ(art.row(99)[129 * 3 + 2], 3);
}
