/*
 * Reads, writes and tests the edits through the single walk of visitStoredEffects, so a field
 * added there is covered by these functions without a change here.
 */
#include "EffectValues.h"

#include <type_traits>

namespace brindle {

int effectLevel(const EffectValues& v, std::string_view key)
{
    int level = 0;
    visitStoredEffects(v, [&](std::string_view k, const auto& field) {
        if (k == key)
            level = static_cast<int>(field);
    });
    return level;
}

bool setEffectLevel(EffectValues& v, std::string_view key, int level)
{
    bool found = false;
    visitStoredEffects(v, [&](std::string_view k, auto& field) {
        if (k != key)
            return;
        // The cast takes the field's own type: -80 stays -80 in an int, while a bool stores true.
        field = static_cast<std::remove_reference_t<decltype(field)>>(level);
        found = true;
    });
    return found;
}

bool changesPicture(const EffectValues& v)
{
    bool any = v.CropOn;
    visitStoredEffects(v, [&](std::string_view, const auto& field) { any = any || field != 0; });
    return any;
}

} // namespace brindle
