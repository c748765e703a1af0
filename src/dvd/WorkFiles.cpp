/*
 * Makes uniquely named, locked work files and clears out those whose process has died. A file's
 * name carries its owner's process id, which the clean-up parses back out to decide whether the
 * file may go. create() runs that clean-up once per process, then holds a shared lock of the
 * folder until its own file is locked. removeStaleWorkFiles() takes the exclusive lock, so it
 * never meets a file that is made but not yet locked.
 */
#include "WorkFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <string_view>
#include <vector>

#include "FolderLock.h"
#include "ProgramFolder.h"

namespace brindle::dvd {

namespace fs = std::filesystem;

namespace {

bool digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// The process id in a work file's name: "<stem>.<pid>.<n>.Dat", or an earlier version's
// "<stem>.<pid>.Dat"; 0 for any other name.
pid_t ownerOf(const std::string& name)
{
    constexpr std::string_view Ext = ".Dat";
    std::string_view rest = name;
    if (!rest.ends_with(Ext))
        return 0;
    // For "TempData.4711.2.Dat" the rest shrinks to "TempData.4711.2", then to "4711.2", which
    // gives 4711.
    rest.remove_suffix(Ext.size());
    bool known = false;
    for (std::string_view stem : {ReadCacheStem, SampleStem})
        if (rest.starts_with(std::string(stem) + ".")) {
            rest.remove_prefix(stem.size() + 1);
            known = true;
            break;
        }
    const size_t dot = rest.find('.');
    const std::string_view pid = rest.substr(0, dot);
    // Nine digits at most keep the value within the range of pid_t.
    if (!known || !digits(pid) || pid.size() > 9 || (dot != std::string_view::npos && !digits(rest.substr(dot + 1))))
        return 0;
    pid_t value = 0;
    std::from_chars(pid.data(), pid.data() + pid.size(), value);
    return value;
}

// Signal 0 only tests whether the process exists. EPERM means that it runs under another user, so
// only ESRCH counts as gone.
bool processGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

std::unique_ptr<WorkFile> WorkFile::create(const std::string& stem)
{
    const fs::path folder = temporaryFolder();
    static std::once_flag cleaned;
    // This comes before the shared lock below, because the clean-up wants the exclusive lock of
    // the same folder.
    std::call_once(cleaned, [&] {
        removeStaleWorkFiles(folder);
        // Where an earlier version left its work files.
        std::error_code ec;
        if (!fs::equivalent(folder, programFolder(), ec))
            removeStaleWorkFiles(programFolder());
    });
    static std::atomic<unsigned> next{1};
    FolderLock shared(folder, LOCK_SH);
    for (int tries = 0; tries < 100; ++tries) {
        const std::string path =
            (folder / (stem + "." + std::to_string(::getpid()) + "." + std::to_string(next++) + ".Dat")).string();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A name can be taken by a leftover of an earlier process with the same id; the
            // counter has moved on, so the next try uses a new name.
            if (errno == EEXIST || errno == EINTR)
                continue;
            return nullptr;
        }
        std::FILE* stream = ::fdopen(fd, "w+b");
        if (!stream || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Once fdopen() succeeds the stream owns the descriptor, so just one of the two is
            // closed.
            if (stream)
                std::fclose(stream);
            else
                ::close(fd);
            ::unlink(path.c_str());
            return nullptr;
        }
        return std::unique_ptr<WorkFile>(new WorkFile(path, stream));
    }
    return nullptr;
}

WorkFile::~WorkFile()
{
    // Removed while still locked, so no clean-up takes it for a leftover in between.
    ::unlink(path_.c_str());
    std::fclose(stream_);
}

int removeStaleWorkFiles(const fs::path& folder)
{
    FolderLock exclusive(folder, LOCK_EX);
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t owner = ownerOf(it->path().filename().string());
        std::error_code ignored;
        if (owner > 0 && it->is_regular_file(ignored) && !it->is_symlink(ignored) && processGone(owner))
            found.push_back(it->path());
    }
    int removed = 0;
    // Removal waits until the listing is done, so the folder does not change under the iterator.
    for (const fs::path& p : found) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && fs::remove(p, ec))
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace brindle::dvd
