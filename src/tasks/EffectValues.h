#pragma once
// The picture edits of one task: the effect levels, the flips, the rotation and the crop switch,
// as the editor sets them, the saved task list keeps them and a conversion applies them. Plain
// values; which effects there are and what they do is the effect table's (editing/effects).
#include <string_view>

namespace brindle {

struct EffectValues {
    // The picture effects' levels (a switch: 0 or 1). The editor keeps at most one of them on.
    int Lightness = 0; // 60 or -80: a lightness shift followed by a fixed contrast step
    int Mosaic = 0; // block size
    int Saturation = 0; // -255 or 125: the amount used is 255 + Saturation
    int Blur = 0; // strength: passes of distance n .. 1
    int Sharpen = 0; // neighbour distance
    int Emboss = 0;
    int Noise = 0; // amplitude
    int OldFilm = 0; // level
    bool Sketch = false;
    // The geometry, combined with any effect.
    bool FlipVertical = false;
    bool FlipHorizontal = false;
    int Rotation = 0; // degrees, a multiple of 90, not wrapped
    bool CropOn = false; // the task's crop rectangle differs from the picture

    bool operator==(const EffectValues&) const = default;
};

// Every field but CropOn, by the key the saved task list keeps it under, in the list's order;
// `visit(key, field)` gets an int or bool field. A new field goes last.
template <typename Values, typename Visit>
void visitStoredEffects(Values& v, Visit&& visit)
{
    visit("Lightness", v.Lightness);
    visit("Mosaic", v.Mosaic);
    visit("Saturation", v.Saturation);
    visit("Blur", v.Blur);
    visit("Sharpen", v.Sharpen);
    visit("Emboss", v.Emboss);
    visit("Noise", v.Noise);
    visit("OldFilm", v.OldFilm);
    visit("FlipVertical", v.FlipVertical);
    visit("FlipHorizontal", v.FlipHorizontal);
    visit("Sketch", v.Sketch);
    visit("Rotation", v.Rotation);
}

// A stored field by its key, a switch as 0 or 1; 0 for a key that names none.
int effectLevel(const EffectValues& v, std::string_view key);
// Sets the field `key` names (a switch: on for any level but 0); false when it names none.
bool setEffectLevel(EffectValues& v, std::string_view key, int level);
// Any field changes the picture: a level, a flip, a rotation or the crop.
bool changesPicture(const EffectValues& v);

} // namespace brindle
