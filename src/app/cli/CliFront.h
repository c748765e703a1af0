#pragma once
// The pieces of brindle-cli that do not need a terminal: the command line, finding profiles and
// the lines that show a task's progress.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "CliOverrides.h"
#include "ProfileList.h"
#include "Settings.h"
#include "TDVDItem.h"
#include "TaskList.h"

namespace brindle::cli {

struct CommandLine {
    bool help = false;
    bool version = false; // --version
    bool listProfiles = false;
    std::string category; // --list-profiles CATEGORY
    std::string profile; // --profile NAME-or-INDEX
    std::string outputDir; // --output DIR
    bool merge = false; // --merge
    bool showOptions = false; // --show-options: each task's engine options on standard error
    std::optional<int> batchCountIndex; // --batch N: 1..10, or 0 for "auto"
    std::vector<std::string> files;
    std::string dvd; // --dvd PATH: a drive's mount point, a DVD folder or an ISO image
    std::vector<int> titles; // --title N (1-based, repeatable)
    bool mainMovie = false; // --main-movie
    std::string audio; // --audio LANG|INDEX
    std::vector<std::string> downloads; // --download URL, repeatable
    int quality = 0; // --quality N: the index in the quality list
    std::optional<double> loudness; // --normalize-loudness [LUFS]: -16 unless given
    std::optional<int64_t> targetSize; // --target-size SIZE, in bytes
    std::optional<int> qualityLevel; // --quality-level N
    Overrides overrides; // --size, --video-bitrate, ... --subtitle
    bool jsonProgress = false; // --progress=json
};

// nullopt with `error` for an unknown option or a missing or bad value, or for no sources where
// `sourcesNeeded` (not for a command that brings its own, such as a watched folder).
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::string& error,
                                            bool sourcesNeeded = true);

const char* usageText();

// A profile by its index in the list, or by its name or picture name (case ignored). -1 with
// `error` when there is none or the name fits several.
int findProfile(const ProfileList& profiles, const std::string& key, std::string& error);

// The category page of a name ("Audio", "dvd/vcd") or number; -1 when there is none.
int findCategory(const std::string& key);

// The page name a profile of the list is shown on: "Custom" for custom profiles.
std::string pageNameOf(const ProfileList& profiles, int index);

// "index<TAB>page<TAB>name" for every profile of the list, or of one page.
std::vector<std::string> profileLines(const ProfileList& profiles, const Settings& settings, int category = -1);

// Why a file given on the command line cannot be a source ("no such file", "is a folder", "is not
// a regular file (a pipe)", "cannot be read: permission denied"); nothing for a readable file.
std::optional<std::string> sourceProblem(const std::string& path);

// The source's canonical path, so that "x", "./x" and "dir/../x" are one task.
std::string sourcePath(const std::string& path);

// A name fit for one line of a terminal: control characters shown as "\\xNN".
std::string printable(const std::string& text);

// One task's line: a bar of `width` cells, the percentage, the state and the file name. Once the
// batch is over, a task that did not finish says so.
std::string progressLine(const TDVDItem& task, int width, bool batchOver = false);

} // namespace brindle::cli
