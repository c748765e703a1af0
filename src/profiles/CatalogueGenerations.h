#pragma once

namespace brindle {

// Profiles are stored by index (the settings' current and recent profiles, a custom profile's
// base, a saved task's profile), so every entry a catalogue gains moves the ones after it, custom
// profiles included. Each such catalogue is a new generation; a stored index carries the
// generation it was written with and is moved forward when read. Bump it together with the
// header of "format.dat" (resources/make_format_dat.py) and list the new entries' positions in
// the table of CatalogueGenerations.cpp.
inline constexpr int CatalogueGeneration = 2;

// A profile index stored under `generation` as the current catalogue numbers it. Indexes past
// the catalogue (custom profiles) move by every insertion; a negative one (no profile) and one
// from a newer generation than this program knows stay as they are.
int upgradeProfileIndex(int index, int generation);

} // namespace brindle
