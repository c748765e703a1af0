/*
 * Decides where the program's files live and how many processors it may plan with. One layout, a
 * copy kind with a program folder, is worked out on first use or set by setProgramFolder, and the
 * folder functions derive their paths from it: a portable copy stays in its program folder, an
 * installed one uses the XDG folders. The processor count combines the CPU affinity with the
 * cgroup quota.
 */
#include "ProgramFolder.h"

#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

namespace brindle {

namespace fs = std::filesystem;

namespace {
std::optional<ProgramLayout>& overrideLayout()
{
    static std::optional<ProgramLayout> layout;
    return layout;
}

const ProgramLayout& layout()
{
    // The override is looked at on every call, so it takes effect even after the detected layout
    // has been cached. The detected one is worked out once, when first needed without an override.
    if (overrideLayout())
        return *overrideLayout();
    static const ProgramLayout found =
        decideLayout(executableFolder(), [](const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0; });
    return found;
}

fs::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    // Without a usable HOME the password database is asked, and the temporary folder is the last
    // resort, so callers get a path in any case.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return fs::temp_directory_path();
}

// An XDG base folder: the variable when it is absolute (a relative one is to be ignored), else
// its default under the home folder.
fs::path xdgFolder(const char* variable, const char* fallback)
{
    if (const char* v = std::getenv(variable); v && v[0] == '/')
        return v;
    return homeFolder() / fallback;
}

// The user's own folders are made private (0700), as the XDG rules ask, parents included.
fs::path made(const fs::path& folder)
{
    // mkdir makes one level at a time, so the path is built up from its root: "/home", then
    // "/home/u", and so on. Failures are not reported; the path is returned either way and a later
    // open will fail.
    fs::path part;
    for (const fs::path& name : folder) {
        part /= name;
        ::mkdir(part.c_str(), 0700); // an existing one is left as it is
    }
    return folder;
}

std::string withSeparator(std::string s)
{
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}
} // namespace

// A "format.dat" beside the executable wins over the shared folder. Otherwise "/usr/bin" leads to
// "/usr/share/brindle", which counts as installed even if it is writable. When neither holds the
// file, the executable's folder is used.
ProgramLayout decideLayout(const fs::path& executableFolder, const std::function<bool(const fs::path&)>& writable)
{
    std::error_code ec;
    if (!fs::exists(executableFolder / "format.dat", ec)) {
        const fs::path shared = (executableFolder / ".." / "share" / "brindle").lexically_normal();
        if (fs::exists(shared / "format.dat", ec))
            return {CopyKind::Installed, shared};
    }
    return {writable(executableFolder) ? CopyKind::Portable : CopyKind::Installed, executableFolder};
}

CopyKind copyKind() { return layout().kind; }

fs::path executableFolder()
{
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    // The current folder is only a fallback, since it depends on where the program was started.
    if (ec)
        return fs::current_path(ec);
    return exe.parent_path();
}

fs::path programFolder() { return layout().programFolder; }

void setProgramFolder(const fs::path& folder, CopyKind kind) { overrideLayout() = ProgramLayout{kind, folder}; }

std::string programFile(const std::string& name) { return (programFolder() / name).string(); }

fs::path settingsFolder()
{
    return installedCopy() ? made(xdgFolder("XDG_CONFIG_HOME", ".config") / "brindle") : programFolder();
}

fs::path settingsFile(const std::string& name) { return settingsFolder() / name; }

fs::path temporaryFolder()
{
    return installedCopy() ? made(xdgFolder("XDG_CACHE_HOME", ".cache") / "brindle") : programFolder();
}

fs::path temporaryFile(const std::string& name) { return temporaryFolder() / name; }

fs::path mergeWorkFolder() { return temporaryFolder() / "MergeVideo"; }

fs::path downloadFolder() { return (installedCopy() ? userDataFolder() : programFolder()) / "Download_Video"; }

fs::path downloadRecordsFile()
{
    return installedCopy() ? settingsFile("Download.ini") : downloadFolder() / "Download.ini";
}

std::string defaultOutputFolder()
{
    if (installedCopy())
        return withSeparator((userDirectory("VIDEOS", "Videos") / "Brindle").string());
    const std::string folder = withSeparator(programFolder().string());
    const std::string out = folder + "OutputVideo/";
    std::error_code ec;
    return fs::is_directory(out, ec) ? out : folder;
}

fs::path snapshotFolder() { return installedCopy() ? userDirectory("PICTURES", "Pictures") : programFolder(); }

fs::path userDataFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share") / ProgramName; }

fs::path userDirectory(const std::string& kind, const std::string& fallback)
{
    // user-dirs.dirs holds shell assignments: XDG_VIDEOS_DIR="$HOME/Videos" or an absolute path.
    const std::string key = "XDG_" + kind + "_DIR=";
    std::ifstream in(xdgFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    std::string line, value;
    // The loop runs to the end so that the last assignment wins, as it would in a shell.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    // The environment variable counts only when the file gives no value.
    if (value.empty())
        if (const char* v = std::getenv(("XDG_" + kind + "_DIR").c_str()))
            value = v;
    // "$HOME/Videos" is cut after the slash, at 6, because joining "/Videos" would replace the
    // home folder. The check of value[5] keeps a name such as "$HOMEPAGE" from matching.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
        return homeFolder() / value.substr(value.size() > 5 ? 6 : 5);
    if (!value.empty() && value.front() == '/')
        return value;
    return homeFolder() / fallback;
}

// "150000 100000" is 1.5 and gives 2; "50000 100000" is 0.5 and gives 1.
std::optional<int> cpuQuotaProcessors(const std::string& cpuMax)
{
    std::istringstream in(cpuMax);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0)
        return std::nullopt;
    char* end = nullptr;
    const long long q = std::strtoll(quota.c_str(), &end, 10);
    // The quota must be a number to its last character. Zero and negative values mean no limit
    // here, which covers the -1 of cgroup version 1.
    if (end == quota.c_str() || *end != '\0' || q <= 0)
        return std::nullopt;
    // A quota of 1.5 processors keeps two busy half the time: two threads, not one.
    return std::max(1, static_cast<int>(std::ceil(static_cast<double>(q) / static_cast<double>(period))));
}

namespace {

std::string firstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The CPU limit of this process's cgroup and of the cgroups above it (the tightest wins), in
// processors; none where no limit is set or no cgroup file system is mounted.
std::optional<int> cgroupProcessors()
{
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    std::optional<int> tightest;
    const auto take = [&tightest](std::optional<int> n) {
        if (n && (!tightest || *n < *tightest))
            tightest = n;
    };
    // A line reads "id:controllers:path", for example "0::/user.slice".
    while (std::getline(self, line)) {
        const auto first = line.find(':');
        // Without a first colon the second search is skipped, as npos + 1 would wrap to 0 and
        // start over.
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::filesystem::path group = line.substr(second + 1);
        if (controllers.empty()) { // the unified hierarchy
            // For "/a/b" this reads the limits of "/a/b", "/a" and "/", since a parent's limit
            // binds its children too. The root is its own parent, which ends the loop. A missing
            // cpu.max reads as an empty line and sets no limit.
            for (std::filesystem::path at = group;; at = at.parent_path()) {
                take(cpuQuotaProcessors(
                    firstLine(std::filesystem::path("/sys/fs/cgroup") / at.relative_path() / "cpu.max")));
                if (at == at.parent_path())
                    break;
            }
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            // The commas put around the list make "cpu" match only as a whole name, not inside
            // "cpuset".
            const std::filesystem::path dir =
                std::filesystem::path("/sys/fs/cgroup/cpu,cpuacct") / group.relative_path();
            std::filesystem::path base =
                std::filesystem::exists(dir) ? dir : "/sys/fs/cgroup/cpu" / group.relative_path();
            // Version 1 keeps quota and period in two files; joined with a space they have the
            // form of cpu.max.
            take(
                cpuQuotaProcessors(firstLine(base / "cpu.cfs_quota_us") + " " + firstLine(base / "cpu.cfs_period_us")));
        }
    }
    return tightest;
}

} // namespace

int processorCount()
{
    // The processors this process may run on (taskset, a container's cpuset), not the machine's.
    int n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        n = CPU_COUNT(&set);
    // The affinity call can fail, for instance when the kernel's processor mask is larger than
    // cpu_set_t, and then n is still 0.
    if (n <= 0)
        n = static_cast<int>(std::thread::hardware_concurrency());
    // Read once: the quota of a container does not change under a running program.
    static const std::optional<int> quota = cgroupProcessors();
    if (quota && *quota < n)
        n = *quota;
    // hardware_concurrency may return 0 when the count is unknown, so the result is held to at
    // least 1.
    return n <= 0 ? 1 : n;
}

} // namespace brindle
