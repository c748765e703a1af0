/*
 * Finds the folders the program works from. programFile() builds on programFolder(), which prefers
 * the folder stored by setProgramFolder() and otherwise asks executableFolder(), while
 * userDataFolder() depends on the environment and ignores that override.
 */
#include "ProgramFolder.h"

#include <cstdlib>
#include <system_error>
#include <thread>

namespace brindle {

namespace {
// Built on first use, so it is ready whatever the order of static initialisation. An empty path
// means no override, so setting an empty folder restores the default.
std::filesystem::path& overrideFolder()
{
    static std::filesystem::path folder;
    return folder;
}
} // namespace

std::filesystem::path executableFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path programFolder()
{
    if (!overrideFolder().empty())
        return overrideFolder();
    return executableFolder();
}

void setProgramFolder(const std::filesystem::path& folder) { overrideFolder() = folder; }

std::string programFile(const std::string& name) { return (programFolder() / name).string(); }

std::filesystem::path userDataFolder()
{
    // A relative XDG_DATA_HOME is to be ignored, as Qt's own data paths do.
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path() / ".local" / "share";
    return base / ProgramName;
}

int processorCount()
{
    // hardware_concurrency() may return 0 when the count is unknown.
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

} // namespace brindle
