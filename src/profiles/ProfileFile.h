#pragma once
// Custom profiles as a small text file that travels to another machine: "[Profile]" sections of
// the keys "User.ini" keeps, read back with the same ranges.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ProfileList.h"
#include "TFormat.h"

namespace brindle {

// A profile file holds at most the custom profiles one list can, a few hundred bytes each.
inline constexpr uint64_t MaxProfileFileBytes = 64 * 1024;

// The file's text for the custom profiles at `indexes` of the list, in that order ("Name",
// "Index" and "Catalogue" of its catalogue base, then every field). Indexes that are no custom
// profile are left out.
std::string profileFileText(const ProfileList& list, const std::vector<int>& indexes);
// Writes that text to `file` (replaced whole); false with `error` when it cannot.
bool exportProfiles(const ProfileList& list, const std::vector<int>& indexes, const std::filesystem::path& file,
                    std::string& error);

// What a profile file holds: profiles whose `CatalogueBase` is a catalogue profile of `list`,
// with their names and fields (those the file leaves out from that profile), or nothing and an error that names the line ("line 4: Width=99999
// is outside 0 to 8192 (or -1)").
struct ProfileFileRead {
    std::vector<TFormat> profiles;
    std::string error;
};
ProfileFileRead parseProfileFile(const std::string& text, const ProfileList& list);
// The file read (a regular file of at most MaxProfileFileBytes), then parsed.
ProfileFileRead readProfileFile(const std::filesystem::path& file, const ProfileList& list);

} // namespace brindle
