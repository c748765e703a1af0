/*
 * Reserves output names, creates locked part files and clears away parts left behind by runs that
 * ended early. Locks on the folder order creation against clean-up, and a lock on the part itself
 * shows whether a writer is alive, since the system drops it when the process ends.
 */
#include "OutputParts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "FolderLock.h"

namespace brindle::engine::parts {

namespace {

namespace fs = std::filesystem;

// Looks at the name itself and not through a link; a missing file or any error gives false, so in
// doubt nothing is removed.
bool isEmptyRegularFile(const fs::path& p)
{
    std::error_code ec;
    const auto st = fs::symlink_status(p, ec);
    return !ec && fs::is_regular_file(st) && fs::file_size(p, ec) == 0 && !ec;
}

} // namespace

int createLocked(const std::string& part)
{
    fs::path folder = fs::path(part).parent_path();
    if (folder.empty())
        folder = ".";
    FolderLock shared(folder, LOCK_SH);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

int reserveNew(const std::string& name)
{
    // O_EXCL also refuses a dangling link, which would lead the output elsewhere.
    int fd;
    // Tries again when a signal interrupts the open.
    while ((fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)) < 0 && errno == EINTR) {}
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int removeStale(const std::string& folder)
{
    FolderLock exclusive(folder, LOCK_EX);
    std::error_code ec;
    // Names are gathered first so that the folder does not change while it is being read.
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == Suffix && it->is_regular_file(ec) && !it->is_symlink(ec))
            found.push_back(p);
    }
    int removed = 0;
    for (const fs::path& part : found) {
        fs::path reserved = part;
        // "a.mp4.part" gives "a.mp4".
        reserved.replace_extension();
        if (!isEmptyRegularFile(reserved)) // a whole file under that name: the part is not ours
            continue;
        const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // The part goes before its reservation: in the other order, an interruption between the
        // two would leave a part without an empty reservation, which the test above skips in later
        // runs.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && fs::remove(part, ec)) {
            fs::remove(reserved, ec);
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

} // namespace brindle::engine::parts
