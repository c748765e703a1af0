/*
 * Holds the table that ties each effect toggle to a stored field, a level and a drawing function,
 * and answers questions about stored values from it. Small adapters give the drawing functions one
 * common signature. The queries walk the same rows, so a new row takes part in them without
 * further code. Two rows may write one field, and the sign of the level then tells them apart.
 */
#include "EffectTable.h"

#include <algorithm>
#include <array>

namespace brindle::editing {

namespace {

void applyLightness(Bitmap& b, int level, EffectContext&) { lightness(b, level); }
// The stored level is an offset from 255: -255 passes 0, which makes grey, and 125 passes 380.
void applySaturation(Bitmap& b, int level, EffectContext&) { saturation(b, 255 + level); }
void applySketch(Bitmap& b, int, EffectContext&) { sketch(b); }
void applyMosaic(Bitmap& b, int level, EffectContext&) { mosaic(b, level); }
void applyBlur(Bitmap& b, int level, EffectContext&) { blur(b, level); }
void applySharpen(Bitmap& b, int level, EffectContext&) { sharpen(b, level); }
void applyEmboss(Bitmap& b, int, EffectContext&) { emboss(b); }
void applyNoise(Bitmap& b, int level, EffectContext& context) { noise(b, level, context.random); }
// After the multiply with the overlay, the colour fades with the level.
void applyOldFilm(Bitmap& b, int level, EffectContext&) { saturation(b, std::max(0, 255 - 25 * level)); }

// Row order fixes the toggle numbers, while the last number fixes the drawing order, so mosaic is
// listed after noise yet drawn before blur.
constexpr EffectRow Rows[] = {
    // name, caption, stored key, toggle value, apply, step
    {"brighter", "Brighter", "Lightness", 60, applyLightness, 1},
    {"darker", "Darker", "Lightness", -80, applyLightness, 1},
    {"grey", "Grey", "Saturation", -255, applySaturation, 2},
    {"vivid", "Vivid", "Saturation", 125, applySaturation, 2},
    {"sketch", "Sketch", "Sketch", 1, applySketch, 3},
    {"blur", "Blur", "Blur", 2, applyBlur, 5},
    {"sharpen", "Sharpen", "Sharpen", 3, applySharpen, 6},
    {"emboss", "Emboss", "Emboss", 1, applyEmboss, 7},
    {"noise", "Noise", "Noise", 30, applyNoise, 8},
    {"mosaic", "Mosaic", "Mosaic", 20, applyMosaic, 4},
    {"old film", "Old Film", "OldFilm", 10, applyOldFilm, 9, true},
};

// The row must be an element of Rows itself, because its index comes from its address; a copy
// would give a meaningless index.
bool sharesKey(const EffectRow& row)
{
    static const auto shared = [] {
        std::array<bool, std::size(Rows)> out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = std::count_if(std::begin(Rows), std::end(Rows),
                                   [&](const EffectRow& r) { return std::string_view(r.key) == Rows[i].key; }) > 1;
        return out;
    }();
    return shared[static_cast<size_t>(&row - Rows)];
}

} // namespace

std::span<const EffectRow> effectRows() { return Rows; }

int effectToggle(std::string_view name)
{
    for (size_t i = 0; i < std::size(Rows); ++i)
        if (name == Rows[i].name)
            return static_cast<int>(i) + 1;
    return -1;
}

// With Lightness at -80, darker is shown and brighter is not. A field with a single row counts at
// any non-zero level, whatever its sign.
bool effectShown(const EffectRow& row, const EffectValues& values)
{
    const int level = effectLevel(values, row.key);
    return level != 0 && (!sharesKey(row) || (level > 0) == (row.toggleValue > 0));
}

bool anyEffect(const EffectValues& values)
{
    return std::any_of(std::begin(Rows), std::end(Rows),
                       [&](const EffectRow& r) { return effectLevel(values, r.key) != 0; });
}

// A shared field is simply zeroed twice.
void clearEffects(EffectValues& values)
{
    for (const EffectRow& r : Rows)
        setEffectLevel(values, r.key, 0);
}

bool needsOverlay(const EffectValues& values)
{
    return std::any_of(std::begin(Rows), std::end(Rows),
                       [&](const EffectRow& r) { return r.overlay && effectShown(r, values); });
}

} // namespace brindle::editing
