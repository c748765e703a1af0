#pragma once
#include <span>

namespace brindle {

// Profiles are stored by index (the settings' current and recent profiles, a custom profile's
// base, a saved task's profile), so a catalogue that gains entries ahead of others moves them.
// Each such catalogue is a new generation; a stored index carries the generation it was written
// with and is moved forward once when read. Bump it together with the header of "format.dat"
// (resources/make_format_dat.py) and add the new entries' positions below.
inline constexpr int CatalogueGeneration = 2;

// `count` entries that generation `generation` put before the entry that had index `position`
// in the generation before it (position = that generation's count: at the end).
struct CatalogueInsertion {
    int generation;
    int position;
    int count;
};
std::span<const CatalogueInsertion> catalogueInsertions();

// A profile index stored under `generation` as the current catalogue numbers it. Indexes past
// the catalogue (custom profiles) move by every insertion; a negative one (no profile) and one
// from a newer generation than this program knows stay as they are.
int upgradeProfileIndex(int index, int generation);

} // namespace brindle
