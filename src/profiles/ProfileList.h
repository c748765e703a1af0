#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "IniFile.h"
#include "Settings.h"
#include "TDVDItem.h"
#include "TFormat.h"

namespace brindle {

// What start-up shows before it ends when the profile list cannot be loaded.
inline constexpr const char* ProfileLoadFailedMessage = "Initialization failed, please reinstall! Code=003";

// The profile list: the catalogue (indexes 0..C-1) followed by up to 18 custom profiles from
// "User.ini", newest first, plus the current profile.
//
// Owned by the main window and used on the user-interface thread only. Tasks, the recent list
// and "Default" refer to profiles by index; such an index may point past the list (custom
// profiles lost since), so every lookup by a stored index goes through find() or is checked.
class ProfileList {
public:
    static constexpr int MaxCustom = 18;
    static constexpr int CustomPage = 0;
    static constexpr int RecentPage = 1;

    ProfileList();

    // Start-up: the catalogue "format.dat" and the custom profiles "User.ini", then the current
    // profile from "Default". False with `error` set when the catalogue cannot be read; the list
    // is then left as it was.
    bool load(const std::filesystem::path& catalogue, const std::filesystem::path& userIni, int defaultProfile,
              std::string* error);
    // The same with "Default" of `settings`, whose profile indexes are first brought to this
    // catalogue's generation (upgradeStoredIndexes).
    bool load(const std::filesystem::path& catalogue, const std::filesystem::path& userIni, Settings& settings,
              std::string* error);

    // The catalogue alone; replaces everything, custom profiles included.
    bool loadCatalogue(const std::filesystem::path& file, std::string* error);
    void setCatalogue(std::vector<TFormat> catalogue);
    // Appends the custom profiles of a "User.ini" after the catalogue (replacing earlier ones)
    // and makes it the file that saveCustom() writes. An "Index" written under an earlier
    // catalogue generation is read in this one's numbering (and so written by saveCustom()).
    void loadCustom(const std::filesystem::path& userIni);

    int size() const { return static_cast<int>(profiles_.size()); }
    int catalogueCount() const { return catalogueCount_; }
    int customCount() const { return size() - catalogueCount_; }
    bool valid(int index) const { return index >= 0 && index < size(); }
    // nullptr when the index is outside the list.
    const TFormat* find(int index) const { return valid(index) ? &profiles_[index] : nullptr; }
    const TFormat& operator[](int index) const { return profiles_.at(index); }
    const std::vector<TFormat>& all() const { return profiles_; }

    // The current profile: "Default" of the settings, or 0 when that is outside the list.
    int current() const { return current_; }
    void loadCurrent(int defaultProfile);

    // The indexes shown on a category page: 0 the custom profiles in list order, 1 the recent
    // list (entries that are -1 or outside the list left out), 2.. the catalogue entries of
    // that category.
    std::vector<int> page(int category, const ProfileChoices& choices) const;

    // The user picks profile `index`: it becomes the current profile, and when it is not
    // already "Default", "Default" and the recent list move to it in `choices`. False (and
    // nothing changed) for an index outside the list.
    bool pick(int index, ProfileChoices& choices);

    // Saves a custom profile from task `t` under `name`: the sections of "User.ini" move one
    // place down in one replacement of the file (the 18th is lost), "Save_1" gets the new
    // profile, and the list takes it at the first custom index (the oldest drops off beyond 18).
    // False when "User.ini" could not be written; the list is then unchanged.
    bool saveCustom(const TDVDItem& t, const std::string& name);
    // The same for a profile read from a profile file: built on its catalogue profile
    // (`CatalogueBase`, which must be one) with its name and fields. False when that base is no
    // catalogue profile or "User.ini" could not be written.
    bool addCustom(TFormat profile);
    // Overwrites the fields of custom profile `index` (its name and base stay) in its own
    // section of "User.ini". False for an index that is no custom profile or a failed write.
    bool replaceCustom(int index, const TFormat& values);
    // The custom profile of that name, or -1.
    int findCustom(const std::string& name) const;
    // `name`, or "name (2)", "name (3)", ... : the first no custom profile has.
    std::string freeCustomName(const std::string& name) const;

    const std::filesystem::path& userIniPath() const { return userIni_.path(); }

private:
    // Writes `f` as "Save_1" under "Index" `index`, the other sections one place down.
    bool insertNewest(TFormat f, int64_t index);

    std::vector<TFormat> profiles_;
    std::vector<int> sections_; // the "Save_N" of each custom profile, in list order
    int catalogueCount_ = 0;
    int current_ = 0;
    IniFile userIni_;
};

// Brings the [ProFiles] indexes of "Se001.ini" to the current catalogue generation, once: the
// file is stamped with it.
void upgradeStoredIndexes(Settings& settings);

// Copies profile `index` of the list into the task's output values, then estimates the output
// size and marks the task "Ready". False, leaving the task alone, when the index is outside
// the list.
bool ApplyProfile(const ProfileList& list, int index, TDVDItem& task, bool dvdMode);

// Whether converting the task writes a picture: not when the source has none, nor for an audio
// output (an audio profile's size is 0 x 0; a .wma file is audio only).
bool writesVideo(const TDVDItem& task);
// The estimated output size text of a task: "123 MB", or "1.5 GB" from 1000 MB on; from the
// streams that will be written. A target size shows the target, a constant quality its level
// ("Quality 23").
std::string EstimateSize(const TDVDItem& task, bool dvdMode);
// The bytes that estimate stands for: the target size when one is set.
int64_t estimatedBytes(const TDVDItem& task, bool dvdMode);

} // namespace brindle
