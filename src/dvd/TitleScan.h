#pragma once
// From a disc's VOB files to its titles: which title sets become tasks, in which order, and
// the task of each. Pure functions apart from loadTitles(), which reads the disc.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DvdDisc.h"
#include "IfoInfo.h"
#include "ProfileList.h"
#include "TaskList.h"

namespace brindle::dvd {

inline constexpr int64_t SmallestTitleVob = 4'194'304; // a VOB of exactly 4 MiB is left out
inline constexpr const char* NoTitlesText = "No DVD title(s) found. Maybe not a valid DVD.";
inline constexpr const char* NoDvdText =
    "No DVD Detected!\rPlease connect DVD drive and insert DVD disc, then try again.";
inline constexpr const char* ReplaceFilesQuestion =
    "If you want load DVD, you must remove current video.\rAre you sure remove current video?";
inline constexpr const char* MainMoviePrefix = "[Main Movie]";

struct TitleSetScan {
    std::vector<VobFile> vobs; // every VOB, by name without regard to case
    std::vector<std::string> titleSets; // "VTS_01", "VIDEO_", in loading order
};

// The title sets that have a title part over 4 MiB, ordered by their total size (menus
// included) ascending with the last two exchanged. Once a set is in, all its parts count,
// whatever their size.
TitleSetScan scanTitleSets(std::vector<VobFile> files);
// The sizes of a title set's VOBs; with menus or only its title parts.
int64_t titleSetSize(const TitleSetScan& scan, const std::string& titleSet, bool withMenus);
// Main-movie mode: only the title set whose title parts are largest (the first of equals).
void keepMainMovie(TitleSetScan& scan);

// The title set number of "VTS_03" (3); 0 for the manager's "VIDEO_".
int titleSetNumber(const std::string& titleSet);
// "1.2 GB" from 1000 MiB on, else "123 MB".
std::string titleSizeText(int64_t bytes);
// A volume label with the characters a file name cannot hold made "_".
std::string safeLabel(const std::string& label);

// Everything a title task is made from.
struct TitleFacts {
    std::string titleSet; // "VTS_03"
    int titleNumber = 0; // 0-based position in the order of adding
    std::string vobPath; // the first part
    int vobCount = 0;
    int64_t titleSize = 0;
    IfoInfo ifo;
};

TitleFacts titleFacts(const TitleSetScan& scan, const std::string& source, int index);
// The waiting task of a title, with the current profile's output values.
TaskPtr makeTitleTask(const TitleFacts& facts, const std::string& label, const ProfileList* profiles, int profileIndex,
                      const Bitmap& placeholder);
// The largest title becomes the main movie ("[Main Movie]" before its list name). Returns the
// main movie's list index, -1 if none.
int markMainMovie(TaskList& tasks);

// A whole disc read at once (the command line and benchmarks): scan, IFO of each title, the
// label, the main movie marked. `ifoFailed` is called for a title whose IFO cannot be read.
struct DiscTitles {
    std::string source;
    std::string label;
    std::vector<TaskPtr> titles;
    std::vector<bool> wide; // per title: the IFO says 16:9
    int mainMovie = -1;
};
bool loadTitles(const std::string& source, bool allTitles, const ProfileList* profiles, int profileIndex,
                DiscTitles& out, const std::function<void(int)>& ifoFailed = {});

} // namespace brindle::dvd
