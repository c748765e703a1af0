/*
 * Pins the numbers behind the controls' drawing: the blend table, the picture blend built on the
 * same rule, rounding division, the fade and the cutting of a strip into frames. Expected values
 * are worked out by hand, so a change in rounding shows up at once. Fades are driven by direct
 * tick() calls through runFade, with no timer involved.
 */
#include <gtest/gtest.h>

#include "ControlsTest.h"
#include "VelCommon.h"

using namespace brindle;

TEST(BlendTable, EntriesAreProductShiftedRightWithFloorForNegatives)
{
    struct Case {
        int level, diff, expected;
    };
    // The product is divided by 256 and floored: 255 * 255 = 65025 gives 254, while -65025 gives
    // -255 and 10 * -1 gives -1, not 0.
    const Case cases[] = {{0, 200, 0},  {255, 255, 254}, {255, -255, -255}, {128, 100, 50},
                          {10, -1, -1}, {1, 255, 0},     {200, -128, -100}};
    for (const Case& c : cases)
        EXPECT_EQ(BlendTable::instance().at(c.level, c.diff), c.expected) << c.level << "," << c.diff;
}

TEST(VelBlend, MovesEveryChannelTowardsTheHoverPicture)
{
    QImage normal(2, 1, QImage::Format_RGB32);
    normal.fill(QColor(100, 0, 255));
    QImage hover(2, 1, QImage::Format_RGB32);
    hover.fill(QColor(200, 255, 0));
    EXPECT_EQ(velBlend(normal, hover, 0).pixelColor(0, 0), QColor(100, 0, 255));
    // At 128 red gains 100 * 128 / 256 = 50. Blue falls by 127.5, floored to -128, so it also
    // lands on 127.
    EXPECT_EQ(velBlend(normal, hover, 128).pixelColor(1, 0), QColor(150, 127, 127));
    // The top level still leaves rising channels one short: 100 + 99 = 199. Exact hover colours
    // need the hover frame itself.
    EXPECT_EQ(velBlend(normal, hover, 255).pixelColor(0, 0), QColor(199, 254, 0));
}

TEST(VelRoundDiv, RoundsHalvesToEven)
{
    struct Case {
        long long num, den;
        int expected;
    };
    const Case cases[] = {{5, 2, 2},  {7, 2, 4},  {-5, 2, -2}, {-7, 2, -4},
                          {10, 4, 2}, {11, 4, 3}, {0, 9, 0},   {440LL * 474, 515, 405}};
    for (const Case& c : cases)
        EXPECT_EQ(velRoundDiv(c.num, c.den), c.expected) << c.num << "/" << c.den;
}

// The levels a fade draws, tick by tick, until it stops.
static std::vector<int> runFade(VelFade& fade, int* finalFrame)
{
    std::vector<int> drawn;
    // The cap keeps a fade that never finishes from hanging the test.
    for (int i = 0; i < 100; ++i) {
        const VelFade::Step s = fade.tick();
        if (s.blendLevel >= 0)
            drawn.push_back(s.blendLevel);
        if (s.finished) {
            *finalFrame = s.finalFrame;
            break;
        }
    }
    return drawn;
}

TEST(VelFade, InDrawsZeroToTwoFiftyThenTheHoverFrameAndOutComesBack)
{
    VelFade fade;
    fade.setDirection(VelFade::Direction::In);
    // A preset that is no expected frame, so a fade that never finishes fails the check on it.
    int final = -2;
    std::vector<int> in = runFade(fade, &final);
    ASSERT_EQ(in.size(), 26u);
    EXPECT_EQ(in.front(), 0);
    EXPECT_EQ(in.back(), 250);
    EXPECT_EQ(final, FrameHover);
    EXPECT_EQ(fade.level(), 255);
    EXPECT_EQ(fade.direction(), VelFade::Direction::None);

    fade.setDirection(VelFade::Direction::Out);
    std::vector<int> out = runFade(fade, &final);
    ASSERT_EQ(out.size(), 26u);
    EXPECT_EQ(out.front(), 255);
    EXPECT_EQ(out.back(), 5);
    EXPECT_EQ(final, FrameNormal);
    EXPECT_EQ(fade.level(), 0);
}

TEST(VelFade, AFadeInAfterAPressEndsAtTheNextTick)
{
    VelFade fade;
    // Starts the fade at the top level, where only 255 is left to draw.
    fade.halt(255);
    fade.setDirection(VelFade::Direction::In);
    int final = -2;
    EXPECT_EQ(runFade(fade, &final), std::vector<int>{255});
    EXPECT_EQ(final, FrameHover);
}

TEST(VelFrameRect, AFrameIsAQuarterOfTheStrip)
{
    EXPECT_EQ(velFrameRect(QSize(160, 50), 0), QRect(0, 0, 40, 50));
    EXPECT_EQ(velFrameRect(QSize(160, 50), 3), QRect(120, 0, 40, 50));
}
