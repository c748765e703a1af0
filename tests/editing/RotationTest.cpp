#include "FrameEffects.h"
#include "Pictures.h"

#include <gtest/gtest.h>

using namespace brindle::editing;
using namespace pictures;

namespace {

Bitmap rotated(Bitmap b, int degrees)
{
    rotate(b, degrees);
    return b;
}

} // namespace

TEST(Rotation, NinetyOnAWidePictureGivesTheShrunkSquareBetweenBlackBars)
{
    // Left half red, right half blue.
    Bitmap b = filled(720, 480, 0, 0, 255);
    for (int y = 0; y < 480; ++y)
        for (int x = 360; x < 720; ++x) {
            uint8_t* p = b.row(y) + 3 * x;
            p[0] = 255, p[2] = 0;
        }
    rotate(b, 90);
    ASSERT_EQ(b.width, 720);
    ASSERT_EQ(b.height, 480);
    // The middle square (x 120..599) holds the turned 480 x 720 picture shrunk by 2/3, so
    // 320 x 480 at x 200..519; the rest is black.
    const std::array<int, 3> black{0, 0, 0}, red{0, 0, 255}, blue{255, 0, 0};
    for (int y : {0, 100, 239, 240, 479}) {
        EXPECT_EQ(at(b, 0, y), black);
        EXPECT_EQ(at(b, 199, y), black);
        EXPECT_EQ(at(b, 520, y), black);
        EXPECT_EQ(at(b, 719, y), black);
    }
    // Turning clockwise puts the left (red) half on top.
    EXPECT_EQ(at(b, 210, 10), red);
    EXPECT_EQ(at(b, 510, 200), red);
    EXPECT_EQ(at(b, 210, 300), blue);
    EXPECT_EQ(at(b, 510, 470), blue);
}

TEST(Rotation, TallPictureGetsItsSquareCentredVertically)
{
    // Turned about the square's centre, the whole 8 x 4 turned picture stays in the square; shrunk
    // to side 4 it is 4 x 2, in rows 3..4 of the picture.
    Bitmap b = rotated(filled(4, 8, 9, 9, 9), 90);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(at(b, x, 0)[0], 0);
        EXPECT_EQ(at(b, x, 1)[0], 0);
        EXPECT_EQ(at(b, x, 3)[0], 9);
        EXPECT_EQ(at(b, x, 4)[0], 9);
        EXPECT_EQ(at(b, x, 7)[0], 0);
    }
}

TEST(Rotation, EquivalentAnglesGiveTheSamePicture)
{
    const Bitmap src = numbered(36, 20);
    EXPECT_EQ(rotated(src, -90).data, rotated(src, 270).data);
    EXPECT_EQ(rotated(src, 90).data, rotated(src, -270).data);
    EXPECT_EQ(rotated(src, 360).data, src.data);
    // Two +90 steps take the 180-degree branch: a plain half turn, no shrinking.
    Bitmap both = src;
    flipHorizontal(both);
    flipVertical(both);
    EXPECT_EQ(rotated(src, 90 + 90).data, both.data);
    EXPECT_EQ(rotated(src, -180).data, both.data);
    EXPECT_NE(rotated(src, 90).data, rotated(src, -90).data);
}

TEST(Rotation, HalfTurnOfAnOddWidthLeavesTheRuleBlackColumn)
{
    // About (w div 2, h div 2) the half turn of an odd width reads one column outside the
    // picture on the right: that column stays black.
    Bitmap b = rotated(numbered(5, 4), 180);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(at(b, 4, y), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(at(b, 0, 0), at(numbered(5, 4), 3, 3));
}

TEST(Rotation, QuarterTurnPathMatchesThePerPixelRule)
{
    // rotate() takes integer steps for multiples of 90 and turns and shrinks in one go; they
    // must be the rule's pixels. One scratch picture for all sizes, as a conversion reuses it.
    struct Size {
        int w, h;
    } sizes[] = {{7, 4}, {4, 7}, {6, 6},   {5, 5},   {1, 3},  {8, 3},   {1, 1},
                 {3, 1}, {2, 1}, {33, 17}, {17, 33}, {64, 9}, {101, 50}};
    Bitmap scratch;
    for (const Size& s : sizes)
        for (int degrees : {90, 180, 270, -90, 450}) {
            const Bitmap src = numbered(s.w, s.h);
            const int side = std::max(s.w, s.h);
            const bool square = degrees % 180 != 0;
            Bitmap expected, actual = src;
            expected.allocate(square ? side : s.w, square ? side : s.h, 24);
            rotateInto(src, expected, square ? side / 2 : s.w / 2, square ? side / 2 : s.h / 2, degrees);
            if (square) {
                Bitmap shrunk;
                resizeBilinear(expected, std::min(s.w, s.h), std::min(s.w, s.h), shrunk);
                Bitmap whole;
                whole.allocate(s.w, s.h, 24);
                const int ox = s.h < s.w ? (s.w - s.h) / 2 : 0, oy = s.h < s.w ? 0 : (s.h - s.w) / 2;
                for (int y = 0; y < shrunk.height; ++y)
                    for (int x = 0; x < shrunk.width; ++x)
                        for (int c = 0; c < 3; ++c)
                            whole.row(y + oy)[3 * (x + ox) + c] = shrunk.row(y)[3 * x + c];
                expected = whole;
            }
            rotate(actual, degrees, &scratch);
            EXPECT_EQ(actual.data, expected.data) << s.w << "x" << s.h << " by " << degrees;
        }
}

TEST(Rotation, BilinearResizeKeepsFlatAreasAndAveragesBetweenPixels)
{
    Bitmap two = grey({{0, 200}});
    Bitmap out;
    resizeBilinear(two, 4, 1, out);
    // Pixel centres at source x -0.25, 0.25, 0.75, 1.25: clamped ends, quarter steps between.
    EXPECT_EQ(greyRows(out), (std::vector<std::vector<int>>{{0, 50, 150, 200}}));
    resizeBilinear(filled(9, 7, 1, 2, 3), 4, 3, out);
    for (size_t i = 0; i < out.data.size(); i += 3)
        ASSERT_EQ(at(out, int(i / 3) % 4, int(i / 3) / 4), (std::array<int, 3>{1, 2, 3}));
}

TEST(Crop, CutOutStaysInsideThePictureAndIsNeverEmpty)
{
    const Bitmap src = numbered(10, 6);
    Bitmap c = cropped(src, {2, 1, 5, 4});
    ASSERT_EQ(c.width, 3);
    ASSERT_EQ(c.height, 3);
    EXPECT_EQ(at(c, 0, 0), at(src, 2, 1));
    EXPECT_EQ(at(c, 2, 2), at(src, 4, 3));
    Bitmap none = cropped(src, {4, 4, 4, 4});
    EXPECT_EQ(none.width, 1);
    EXPECT_EQ(none.height, 1);
    Bitmap outside = cropped(src, {-5, -5, 50, 50});
    EXPECT_EQ(outside.width, 10);
    EXPECT_EQ(outside.height, 6);
}
