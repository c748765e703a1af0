#pragma once
// A lock of a folder itself (flock on the folder), between the threads and programs that make,
// lock and clean up files in it: shared while a file is made and locked, exclusive while leftovers
// are removed, so a clean-up never meets a file between its creation and its lock. A folder that
// cannot be opened is simply not locked.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace brindle {

class FolderLock {
public:
    // mode: LOCK_SH or LOCK_EX; waits for the lock.
    FolderLock(const std::filesystem::path& folder, int mode)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0)
            while (::flock(fd_, mode) < 0 && errno == EINTR) {}
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

} // namespace brindle
