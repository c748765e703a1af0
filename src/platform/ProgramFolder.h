#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brindle {

// Where every file the program reads or writes lives; nothing else builds such a path.
//
// A portable copy keeps everything in its program folder, the folder of its executable holding
// "format.dat" (the build's app/, a copy in the user's own folder), because the user may write
// there. An installed copy (the executable in a bin/ folder beside ../share/brindle, or a program
// folder the user may not write) reads its shipped data from its program folder and writes into
// the user's own folders, by the XDG base directory rules.
//
// Set once at start (main thread) before other threads exist; read-only afterwards. Tests point
// the program folder at a temporary folder so that nothing is written into the build tree.
enum class CopyKind { Portable, Installed };

struct ProgramLayout {
    CopyKind kind = CopyKind::Portable;
    std::filesystem::path programFolder; // the shipped data
};
// The rule apart from the machine: `writable` tells whether the user may write a folder.
ProgramLayout decideLayout(const std::filesystem::path& executableFolder,
                           const std::function<bool(const std::filesystem::path&)>& writable);

CopyKind copyKind();
inline bool installedCopy() { return copyKind() == CopyKind::Installed; }

// The folder of the shipped data (catalogue, pictures, sounds, "Data/oldfilm.dat"), and a file in
// it as UTF-8 text. Read-only in an installed copy.
std::filesystem::path programFolder();
std::string programFile(const std::string& name);
// Tests and the preview tools: another program folder, portable unless told.
void setProgramFolder(const std::filesystem::path& folder, CopyKind kind = CopyKind::Portable);

// Folder of the running executable (from /proc/self/exe).
std::filesystem::path executableFolder();

// The settings files ("Se001.ini", "User.ini", "Download.ini"): the program folder, or
// $XDG_CONFIG_HOME/brindle (~/.config/brindle), made here when missing.
std::filesystem::path settingsFolder();
std::filesystem::path settingsFile(const std::string& name);

// Temporary work files (a DVD title's sample and read cache, a thumbnail being fetched): the
// program folder, or $XDG_CACHE_HOME/brindle (~/.cache/brindle), made here when missing.
std::filesystem::path temporaryFolder();
std::filesystem::path temporaryFile(const std::string& name);

// The merge work folder "MergeVideo": in the program folder, or in temporaryFolder(). Not made
// here (the runner makes and empties it).
std::filesystem::path mergeWorkFolder();

// The download folder "Download_Video": in the program folder, or in userDataFolder(). Not made here.
std::filesystem::path downloadFolder();
// The download records "Download.ini": in the download folder, or in settingsFolder().
std::filesystem::path downloadRecordsFile();

// The output folder when [Setup] OutputDIR is absent, ending in "/": "OutputVideo" in the program
// folder if that exists, else the program folder; in an installed copy "Brindle" in the user's
// videos folder (XDG_VIDEOS_DIR of user-dirs.dirs, else ~/Videos), made by the first conversion.
std::string defaultOutputFolder();

// The folder the editor's snapshot dialog opens in: the program folder, or the user's pictures
// folder (XDG_PICTURES_DIR, else ~/Pictures).
std::filesystem::path snapshotFolder();

// The user's own data folder for the program ($XDG_DATA_HOME, or ~/.local/share, then the
// program's name): what must outlive one run but belongs to the user, not the installation
// (the link window's browser profile, the saved task list), for every kind of copy. Not made here.
std::filesystem::path userDataFolder();
inline constexpr const char* ProgramName = "Quillmoor Brindle";
inline constexpr const char* ProgramVersion = BRINDLE_VERSION; // the project's version, from the build

// A folder of xdg-user-dirs ("VIDEOS", "PICTURES") as user-dirs.dirs names it, else
// `fallback` under the home folder.
std::filesystem::path userDirectory(const std::string& kind, const std::string& fallback);

// Processor count the conversion, options and engine code plan with (at least 1): the
// processors the calling thread may run on, lowered to the cgroup's CPU quota where one is set.
int processorCount();

// The processors a cgroup CPU limit ("QUOTA PERIOD", as in cpu.max) amounts to, rounded up;
// none for "max" or a text that is no limit.
std::optional<int> cpuQuotaProcessors(const std::string& cpuMax);

} // namespace brindle
