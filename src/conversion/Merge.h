#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandBuilder.h"
#include "TDVDItem.h"

namespace brindle::conversion {

// Shown the first time merging is switched on ("Merge_Tip").
inline constexpr const char* MergeTipText =
    "1.After activate the \"Merge into one file\", all of selected items \r  will be merged to one video "
    "file. \r2.If you have used video cutting, this function will be disabled.";

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// What every part of a merge shares, so that the parts can be joined by stream copy.
struct CommonValues {
    std::string options; // put in front of every part's own options
    std::optional<PictureSize> size; // every part's output size, when the profile keeps the source's
};

// From the eligible file tasks, in list order. Each is built once to read its rates (adding
// nothing to the merge list); the build writes back into the task as a build always does.
CommonValues fileCommonValues(const std::vector<TDVDItem*>& eligible, const RunSettings& settings, RunState& state);

// From the first title marked as main movie; empty values when there is none.
CommonValues dvdCommonValues(const std::vector<TDVDItem*>& titles, const RunSettings& settings, RunState& state);

// The picture size all parts take: the height halfway between the smallest and the largest,
// the width keeping the widest picture's shape.
PictureSize commonPictureSize(int maxWidth, int maxHeight, int minHeight);

// A part's option string without its own rates ("-b:v", "-b:a", "-ac ", "-ar ", "-r ", each from
// the option up to the next "-"), the common options in front.
std::string partOptions(const std::string& common, const std::string& options);

// The value of `option` (e.g. "-b:v ") in an option string: the text after it up to the next
// space, or "" when the option is absent.
std::string optionValue(const std::string& options, const std::string& option);

// The silent track of the task at `listIndex`: "temp<index>.wav" in the merge folder, long enough
// to cover the task (two seconds more than its duration).
std::string silentTrackPath(int listIndex);
std::string silentTrackSeconds(int64_t durationUs);

// Where the joined file goes: the output folder, the last processed task's output name and the
// ending its parts were written with, with the first free "_(new_k)" when that file exists.
std::string joinOutputPath(const std::string& outputDir, const TDVDItem& last, const std::string& firstPart);

// Removes every file in the merge folder (creating the folder when missing). False when the
// folder cannot be created.
bool resetMergeFolder();

} // namespace brindle::conversion
