// The effect table: every row sets a stored field, and the toggles follow the rows' signs.
#include "EffectTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace brindle::editing;
using brindle::EffectValues;

TEST(EffectTable, EveryRowSetsAStoredFieldAndShowsItsOwnToggleOnly)
{
    std::set<std::string> names;
    for (const EffectRow& row : effectRows()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(effectToggle(row.name), static_cast<int>(names.size()));
        EXPECT_NE(row.toggleValue, 0) << row.name;
        EffectValues v;
        ASSERT_TRUE(setEffectLevel(v, row.key, row.toggleValue)) << row.name << " sets no stored field";
        EXPECT_TRUE(anyEffect(v));
        for (const EffectRow& other : effectRows())
            EXPECT_EQ(effectShown(other, v), &other == &row) << row.name << " shows " << other.name;
        clearEffects(v);
        EXPECT_EQ(v, EffectValues{});
    }
    EXPECT_EQ(effectToggle("none of them"), -1);

    // Levels the toggles never set: a field of its own shows at any level, a shared one by sign.
    EffectValues v;
    v.Blur = -2;
    v.Lightness = 30;
    EXPECT_TRUE(effectShown(effectRows()[static_cast<size_t>(effectToggle("blur") - 1)], v));
    EXPECT_TRUE(effectShown(effectRows()[static_cast<size_t>(effectToggle("brighter") - 1)], v));
    EXPECT_FALSE(effectShown(effectRows()[static_cast<size_t>(effectToggle("darker") - 1)], v));
    // Flips, rotation and crop are no effect and stay when the effects are cleared.
    v.FlipVertical = true;
    v.Rotation = 180;
    v.CropOn = true;
    clearEffects(v);
    EXPECT_FALSE(anyEffect(v));
    EXPECT_TRUE(v.FlipVertical && v.Rotation == 180 && v.CropOn);
    EXPECT_FALSE(needsOverlay(v));
    v.OldFilm = 1;
    EXPECT_TRUE(needsOverlay(v));
}
