#include "ProgramFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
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

fs::path made(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

std::string withSeparator(std::string s)
{
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}
} // namespace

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
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.empty())
        if (const char* v = std::getenv(("XDG_" + kind + "_DIR").c_str()))
            value = v;
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
        return homeFolder() / value.substr(value.size() > 5 ? 6 : 5);
    if (!value.empty() && value.front() == '/')
        return value;
    return homeFolder() / fallback;
}

int processorCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

} // namespace brindle
