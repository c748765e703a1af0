#pragma once
// The picture effects the editor offers, one row each: its toggle, the stored field it sets and
// the function that draws it. The editor's toggles, its window and the conversion's chain all
// read this table, so a new effect is its function and one row (and, for a new field, its line
// in EffectValues.h).
#include "FrameEffects.h"

#include <span>
#include <string_view>

namespace brindle::editing {

struct EffectRow {
    const char* name; // what tests and benchmarks call it: "old film"
    const char* caption; // its toggle's text
    const char* key; // the stored field it sets (EffectValues.h); rows may share one by sign
    int toggleValue; // what pressing its toggle sets the field to
    // Draws the effect with the field's level into a 24-bit picture, after the flips.
    void (*apply)(Bitmap& picture, int level, EffectContext& context);
    int step; // where it runs in the chain: by ascending step
    bool overlay = false; // each frame is first multiplied with the overlay clip (before the flips)
};

// In the order of the toggles: toggle n (from 1) is row n - 1; toggle 0 is "none".
std::span<const EffectRow> effectRows();
inline constexpr int NoEffect = 0;
// The toggle of the row named `name`; -1 when there is none.
int effectToggle(std::string_view name);
// Whether the row's toggle shows down for these values: its field is non-zero and, where rows
// share the field, has the sign of this row's toggle value.
bool effectShown(const EffectRow& row, const EffectValues& values);
// Whether any row's field is non-zero.
bool anyEffect(const EffectValues& values);
// Every row's field back to 0 (the flips, the rotation and the crop stay).
void clearEffects(EffectValues& values);
// Whether the values ask for the overlay clip.
bool needsOverlay(const EffectValues& values);

} // namespace brindle::editing
