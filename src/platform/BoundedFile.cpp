/*
 * Loads a file into memory under a size bound, and renames unwanted files while keeping a shared
 * list of them for a later message. The read result tells an absent file from a refused one, and
 * boundedReadReason words the refusal in a form that fits the `why` of setAside. Entries then wait
 * in the mutex-guarded list until takeSetAsideFiles hands them to a caller, who can pass them to
 * setAsideMessage.
 */
#include "BoundedFile.h"

#include <cerrno>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle {

namespace fs = std::filesystem;

namespace {

std::mutex setAsideLock;
std::vector<SetAsideFile> setAsideList;

} // namespace

BoundedRead readBoundedFile(const fs::path& path, uint64_t maxBytes, std::string& content)
{
    content.clear();
    // Without O_NONBLOCK the open of a pipe nobody writes would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? BoundedRead::Missing : BoundedRead::Failed;
    struct stat st = {};
    BoundedRead result = BoundedRead::Ok;
    if (::fstat(fd, &st) != 0)
        result = BoundedRead::Failed;
    else if (!S_ISREG(st.st_mode))
        result = BoundedRead::NotRegular;
    else if (uint64_t(st.st_size) > maxBytes)
        result = BoundedRead::TooLarge;
    // The size may still grow while it is read: never more than the bound plus one byte.
    char buffer[65536];
    while (result == BoundedRead::Ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            // A signal interrupted the read before any byte arrived, so it is simply tried again.
            if (errno == EINTR)
                continue;
            result = BoundedRead::Failed;
        } else if (content.size() + size_t(n) > maxBytes) {
            // Tested before the append, so `content` never outgrows the bound: with maxBytes
            // 100000, a read of 65536 is kept and a following one of 34465 ends here.
            result = BoundedRead::TooLarge;
        } else {
            content.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    // Pieces appended before a failure are dropped, so callers never see half a file.
    if (result != BoundedRead::Ok)
        content.clear();
    return result;
}

std::string boundedReadReason(BoundedRead result, uint64_t maxBytes)
{
    switch (result) {
    case BoundedRead::NotRegular:
        return "it is not a regular file";
    case BoundedRead::TooLarge:
        // The shift rounds down to whole units of 1048576 bytes: 1572864 reads as "1 MB".
        return "it is larger than " + std::to_string(maxBytes >> 20) + " MB";
    case BoundedRead::Failed:
        return "it cannot be read";
    case BoundedRead::Ok:
    case BoundedRead::Missing:
        break;
    }
    return {};
}

void setAside(const fs::path& path, const std::string& why)
{
    fs::path aside = path;
    aside += ".unread";
    std::error_code ec;
    fs::remove(aside, ec);
    fs::rename(path, aside, ec);
    // An empty `aside` marks a failed rename; the entry is still listed, and setAsideMessage then
    // leaves out the new name.
    if (ec)
        aside.clear();
    std::lock_guard<std::mutex> hold(setAsideLock);
    setAsideList.push_back({path, aside, why});
}

std::vector<SetAsideFile> takeSetAsideFiles()
{
    std::lock_guard<std::mutex> hold(setAsideLock);
    return std::exchange(setAsideList, {});
}

std::string setAsideMessage(const std::vector<SetAsideFile>& files)
{
    std::string text = files.size() == 1 ? "This file was set aside and its defaults used:"
                                         : "These files were set aside and their defaults used:";
    for (const SetAsideFile& f : files) {
        text += "\r" + f.file.string() + " (" + f.why + ")";
        if (!f.aside.empty())
            text += ", now " + f.aside.filename().string();
    }
    return text;
}

} // namespace brindle
