// Each effect against a small picture whose answer was worked out by hand.
#include "FrameEffects.h"
#include "Pictures.h"
#include "VectorKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

using namespace brindle::editing;
namespace kernels = brindle::editing::kernels;
using brindle::EffectValues;
using brindle::VectorBuild;
using namespace pictures;
using Rows = std::vector<std::vector<int>>;

namespace {

// Runs `check` on the baseline build of the vector loops and on each wider one the processor
// has.
void forEachVectorBuild(const std::function<void(const char*)>& check)
{
    kernels::limit(VectorBuild::Baseline);
    check(" (baseline)");
    kernels::limit(VectorBuild::Avx2);
    if (kernels::avx2())
        check(" (avx2)");
    kernels::limit(VectorBuild::Avx512);
    if (kernels::avx512())
        check(" (avx512)");
}

Bitmap randomPicture(int w, int h, uint32_t seed)
{
    Bitmap b;
    b.allocate(w, h, 24);
    std::mt19937 gen(seed);
    for (uint8_t& v : b.data)
        v = static_cast<uint8_t>(gen() % 256);
    return b;
}

// The noise stream every build must give: sixteen xorshift lanes seeded from the caller's
// stream, in each group of 32 pixels two from each lane's draw (low half, then high half), the
// pixels after the last whole group from the caller's stream itself.
Bitmap noiseByRule(Bitmap b, int a, uint64_t seed)
{
    NoiseRandom random(seed);
    uint32_t lanes[16];
    for (uint32_t& s : lanes)
        s = static_cast<uint32_t>(random.below(0x7fffffff)) | 1u;
    const size_t n = static_cast<size_t>(b.width) * b.height, whole = n / 32 * 32;
    for (size_t i = 0; i < n; ++i) {
        uint32_t& x = lanes[i % 32 / 2];
        if (i < whole && i % 2 == 0) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
        }
        const int v =
            i < whole ? static_cast<int>(((i % 2 ? x >> 16 : x & 0xffff) * a) >> 16) - a / 2 : random.below(a) - a / 2;
        for (int c = 0; c < 3; ++c)
            b.data[3 * i + c] = static_cast<uint8_t>(std::clamp(b.data[3 * i + c] + v, 0, 255));
    }
    return b;
}

} // namespace

TEST(Effects, LightnessShiftsThenStretchesContrast)
{
    struct Case {
        int value, amount, expected;
    } cases[] = {
        {100, 60, 140}, // 100 + (155 * 60) shr 8 = 136, then 136 + (8 * 150) div 256
        {100, -80, 35}, // 100 - (100 * 80) shr 8 = 69, then 69 - (59 * 150) div 256
        {200, 60, 255}, // 212 + 49, clamped
        {127, 0, 127}, // no shift; 127 is on the bright side of the contrast step and moves by 0
        {126, 0, 125}, // 126 - (2 * 150) div 256
        {0, -80, 0},
    };
    for (const Case& c : cases) {
        Bitmap b = grey({{c.value}});
        lightness(b, c.amount);
        EXPECT_EQ(at(b, 0, 0), (std::array<int, 3>{c.expected, c.expected, c.expected}))
            << c.value << " with " << c.amount;
    }
}

TEST(Effects, SaturationMovesChannelsAwayFromOrToTheirMean)
{
    // Amount 0 (offset -255) gives the plain mean in every channel.
    Bitmap b = filled(2, 1, 50, 100, 200);
    b.row(0)[3] = 1, b.row(0)[4] = 2, b.row(0)[5] = 255;
    saturation(b, 255 - 255);
    EXPECT_EQ(at(b, 0, 0), (std::array<int, 3>{116, 116, 116}));
    EXPECT_EQ(at(b, 1, 0), (std::array<int, 3>{86, 86, 86}));
    // Amount 380 (offset 125): m = 116, grey = 116 - (116 * 380) shr 8 = -56, each channel
    // -56 + (c * 380) shr 8.
    Bitmap v = filled(1, 1, 50, 100, 200);
    saturation(v, 255 + 125);
    EXPECT_EQ(at(v, 0, 0), (std::array<int, 3>{18, 92, 240}));
}

TEST(Effects, SketchDrawsEdgesFromTheUnchangedGreyPicture)
{
    Bitmap b = grey({{90, 90, 110, 180}, {93, 150, 108, 0}});
    // The grey value is R div 3 + G div 3 + B div 3: 101 here where (R + G + B) div 3 is 103,
    // which puts the pixel's step from its neighbour 108 over 5.
    uint8_t* last = b.row(1) + 9;
    last[0] = 101, last[1] = 104, last[2] = 104;
    sketch(b);
    EXPECT_EQ(greyRows(b), (Rows{{255, 60, 120, 0}, {0, 60, 60, 180}}));
}

TEST(Effects, MosaicCutsBlocksFromTheTopLeftAndSamplesInsideThePicture)
{
    Bitmap b = numbered(30, 25);
    mosaic(b, 20);
    // Block columns 0..19 take column 10, 20..29 the last column; rows 0..19 take row 10,
    // 20..24 the last row.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 30; ++x) {
            const int sx = x < 20 ? 10 : 29, sy = y < 20 ? 10 : 24;
            ASSERT_EQ(at(b, x, y), (std::array<int, 3>{sx, sy, (sx * 7 + sy * 13) % 256})) << x << "," << y;
        }
}

TEST(Effects, BlurReadsTheRowsAboveAlreadyBlurred)
{
    Bitmap b = grey({{0, 0, 0}, {0, 255, 0}, {0, 0, 0}});
    blur(b, 1);
    EXPECT_EQ(greyRows(b), (Rows{{63, 15, 67}, {19, 32, 20}, {12, 12, 16}}));
    // Strength 2: a pass of distance 2 ([80, 120, 140, 160, 170] on one row, which reads itself
    // from the left), then one of distance 1.
    Bitmap row = grey({{40, 80, 120, 160, 200}});
    blur(row, 2);
    EXPECT_EQ(greyRows(row), (Rows{{100, 120, 140, 155, 162}}));
}

TEST(Effects, SharpenReadsChangedNeighboursToTheLeft)
{
    Bitmap b = grey({{100, 50, 200, 10}});
    sharpen(b, 1);
    EXPECT_EQ(greyRows(b), (Rows{{118, 0, 255, 0}}));
}

TEST(Effects, EmbossTakesItsReferenceFromBelowAndTheLastRowsFromPixelOne)
{
    Bitmap b = grey({{0, 10, 20}, {30, 40, 50}, {60, 70, 80}, {90, 100, 110}});
    emboss(b);
    EXPECT_EQ(greyRows(b), (Rows{{107, 107, 112}, {107, 107, 112}, {107, 112, 117}, {122, 127, 132}}));
}

TEST(Effects, NoiseAddsOneOffsetPerPixelWithinTheAmplitude)
{
    Bitmap b = filled(100, 100, 100, 100, 100);
    NoiseRandom random(7);
    noise(b, 30, random);
    std::set<int> seen;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const auto p = at(b, x, y);
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            seen.insert(p[0]);
        }
    // random(30) - 15 is -15 .. 14.
    EXPECT_EQ(*seen.begin(), 85);
    EXPECT_EQ(*seen.rbegin(), 114);
    EXPECT_EQ(seen.size(), 30u);
    Bitmap edge = filled(64, 64, 0, 255, 0);
    noise(edge, 30, random);
    for (size_t i = 0; i < edge.data.size(); i += 3) {
        ASSERT_LE(edge.data[i], 14);
        ASSERT_GE(edge.data[i + 1], 240);
    }
}

namespace {

struct FixedOverlay : OverlaySource {
    int calls = 0;
    bool next(int w, int h, Bitmap& out) override
    {
        ++calls;
        out = filled(w, h, 128, 128, 128);
        return true;
    }
};

} // namespace

TEST(Effects, OldFilmMultipliesWithTheOverlayThenFadesTheColour)
{
    EXPECT_EQ(([] {
                  Bitmap b = grey({{200, 255, 0}});
                  multiply(b, grey({{128, 255, 255}}));
                  return greyRows(b);
              }()),
              (Rows{{100, 255, 0}}));
    FixedOverlay overlay;
    EffectContext context;
    context.overlay = &overlay;
    EffectValues v;
    v.OldFilm = 10;
    Bitmap b = filled(2, 2, 50, 100, 200);
    ApplyFrameEffects(b, v, context);
    // (25, 50, 100) after the multiply; then saturation with amount 255 - 250 = 5.
    EXPECT_EQ(at(b, 1, 1), (std::array<int, 3>{57, 57, 58}));
    EXPECT_EQ(overlay.calls, 1);
    // Without an overlay clip the look still fades the colour.
    EffectContext bare;
    Bitmap c = filled(1, 1, 25, 50, 100);
    ApplyFrameEffects(c, v, bare);
    EXPECT_EQ(at(c, 0, 0), (std::array<int, 3>{57, 57, 58}));
}

// Values no editor sets (every effect at once), so the order of the chain shows in the bytes.
TEST(Effects, ChainRunsEveryStepInItsPlace)
{
    EffectValues v;
    v.Lightness = 30;
    v.Saturation = -50;
    v.Sketch = true;
    v.Mosaic = 3;
    v.Blur = 1;
    v.Sharpen = 1;
    v.Emboss = 1;
    v.Noise = 20;
    v.OldFilm = 4;
    v.FlipVertical = v.FlipHorizontal = true;
    v.Rotation = 90;
    const Bitmap source = randomPicture(37, 23, 5);
    Bitmap expected = source;
    NoiseRandom random(11);
    multiply(expected, filled(37, 23, 128, 128, 128));
    flipVertical(expected);
    flipHorizontal(expected);
    lightness(expected, 30);
    saturation(expected, 205);
    sketch(expected);
    mosaic(expected, 3);
    blur(expected, 1);
    sharpen(expected, 1);
    emboss(expected);
    noise(expected, 20, random);
    saturation(expected, 155);
    rotate(expected, 90);
    FixedOverlay overlay;
    EffectContext context;
    context.overlay = &overlay;
    context.random = NoiseRandom(11);
    Bitmap chained = source;
    ApplyFrameEffects(chained, v, context);
    EXPECT_EQ(chained.data, expected.data);
}

TEST(Effects, FlipsMirrorRowsAndColumns)
{
    Bitmap b = numbered(3, 2);
    flipVertical(b);
    EXPECT_EQ(at(b, 0, 0), at(numbered(3, 2), 0, 1));
    EXPECT_EQ(at(b, 2, 1), at(numbered(3, 2), 2, 0));
    Bitmap h = numbered(3, 2);
    flipHorizontal(h);
    EXPECT_EQ(at(h, 0, 0), at(numbered(3, 2), 2, 0));
    EXPECT_EQ(at(h, 1, 1), at(numbered(3, 2), 1, 1));
    EXPECT_EQ(at(h, 2, 1), at(numbered(3, 2), 0, 1));
}

TEST(Effects, ChainKeepsTheSizeAndMakesThirtyTwoBitFramesTwentyFourBit)
{
    Bitmap b;
    b.allocate(4, 2, 32);
    for (size_t i = 0; i < b.data.size(); ++i)
        b.data[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 100);
    EffectValues v;
    v.Lightness = 60;
    EffectContext context;
    ApplyFrameEffects(b, v, context);
    EXPECT_EQ(b.depth, 24);
    EXPECT_EQ(b.width, 4);
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(greyRows(b), (Rows{{140, 140, 140, 140}, {140, 140, 140, 140}}));
    v.Rotation = 90;
    ApplyFrameEffects(b, v, context);
    EXPECT_EQ(b.width, 4);
    EXPECT_EQ(b.data.size(), 4u * 2 * 3);
}

TEST(Effects, LightnessGivesTheRuleForEveryChannelValue)
{
    // The vector path and the byte path must both give the rule, for all 256 values.
    auto rule = [](int c, int a) {
        int v = a > 0 ? c + (((255 - c) * a) >> 8) : c - ((c * -a) >> 8);
        v = std::clamp(v, 0, 255);
        const int step = (std::abs(128 - v) * 150) / 256;
        return std::clamp(v <= 126 ? v - step : v + step, 0, 255);
    };
    forEachVectorBuild([&](const char* build) {
        for (int amount : {60, -80, 255, -255}) {
            Bitmap b;
            b.allocate(257, 1, 24); // 771 bytes: vector blocks and a tail
            for (size_t i = 0; i < b.data.size(); ++i)
                b.data[i] = static_cast<uint8_t>(i % 256);
            lightness(b, amount);
            for (size_t i = 0; i < b.data.size(); ++i)
                ASSERT_EQ(b.data[i], rule(int(i % 256), amount))
                    << "value " << i % 256 << " amount " << amount << build;
        }
    });
}

TEST(Effects, VectorPathsGiveThePlainRuleAtEverySize)
{
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {2, 1}, {1, 7}, {5, 3}, {11, 1}, {16, 1}, {17, 3}, {21, 2}, {33, 5}, {127, 3}, {640, 2}};
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    forEachVectorBuild([&](const char* build) {
        for (const Size& s : sizes) {
            const Bitmap src = randomPicture(s.w, s.h, uint32_t(s.w * 31 + s.h));
            for (int amount : {0, 5, 380, 255}) {
                Bitmap b = src;
                saturation(b, amount);
                for (size_t i = 0; i < b.data.size(); i += 3) {
                    const int m = (src.data[i] + src.data[i + 1] + src.data[i + 2]) / 3;
                    const int grey = m - ((m * amount) >> 8);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(b.data[i + c], clamp(grey + ((src.data[i + c] * amount) >> 8)))
                            << build << " " << s.w << "x" << s.h << " amount " << amount << " byte " << i + c;
                }
            }
            for (int amount : {60, -80}) {
                Bitmap b = src, one;
                lightness(b, amount);
                for (size_t i = 0; i < b.data.size(); ++i) {
                    one = grey({{src.data[i]}});
                    lightness(one, amount);
                    ASSERT_EQ(b.data[i], one.data[0]) << build << " " << s.w << "x" << s.h << " byte " << i;
                }
            }
            Bitmap m = src;
            flipHorizontal(m);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x)
                    ASSERT_EQ(at(m, x, y), at(src, s.w - 1 - x, y)) << build << " " << s.w << "x" << s.h;
            // The same stream on a flat mid grey shows each pixel's offset; the picture must get
            // exactly that offset, clamped.
            Bitmap b = src, flat = filled(s.w, s.h, 128, 128, 128);
            NoiseRandom r1(99), r2(99);
            noise(b, 30, r1);
            noise(flat, 30, r2);
            for (size_t i = 0; i < b.data.size(); ++i)
                ASSERT_EQ(b.data[i], clamp(src.data[i] + flat.data[i / 3 * 3] - 128))
                    << build << " " << s.w << "x" << s.h << " byte " << i;
            // 256 is the widest amplitude whose offsets still fit a signed byte; 300 is past it.
            for (int a : {30, 256, 300}) {
                Bitmap n = src;
                NoiseRandom r(99);
                noise(n, a, r);
                ASSERT_EQ(n.data, noiseByRule(src, a, 99).data)
                    << build << " " << s.w << "x" << s.h << " amplitude " << a;
            }
        }
    });
    // All builds draw the same numbers.
    Bitmap a = randomPicture(97, 13, 5), b = a;
    NoiseRandom ra(3), rb(3);
    kernels::limit(VectorBuild::Baseline);
    noise(a, 30, ra);
    kernels::limit(VectorBuild::Avx512);
    noise(b, 30, rb);
    EXPECT_EQ(a.data, b.data);
}
