/*
 * Turns outside text into file names and finds a target that is free. Titles and formats are
 * reduced to ASCII letters, digits and underscores; the search then numbers the name until neither
 * the disk, the caller nor a locked partial file claims it. It creates nothing, so a returned name
 * is not reserved.
 */
#include "DownloadNames.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brindle::download {

namespace fs = std::filesystem;

// Works on bytes: a two-byte UTF-8 letter becomes two underscores, and the length stays the same.
std::string sanitiseTitle(const std::string& title)
{
    std::string out = title;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')))
            c = '_';
    }
    return out;
}

std::string sanitiseFormat(const std::string& format)
{
    std::string out = sanitiseTitle(format.substr(0, 16));
    return out.empty() ? "flv" : out;
}

std::string formatOfLabel(const std::string& label)
{
    const size_t cut = label.find_first_of(",(");
    return sanitiseFormat(cut == std::string::npos ? label : label.substr(0, cut));
}

bool partHeld(const fs::path& partial)
{
    const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The lock is tried without waiting, and EWOULDBLOCK means a conflicting exclusive lock.
    // Closing the descriptor drops a lock won here.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

fs::path partialPath(const fs::path& target)
{
    fs::path p = target;
    p += PartialSuffix;
    return p;
}

fs::path freeTarget(const fs::path& folder, std::string base, const std::string& format,
                    const std::function<bool(const fs::path&)>& taken)
{
    // Cut before numbering, so that "_(k)" is never lost.
    if (base.size() > MaxBaseLength)
        base.resize(MaxBaseLength);
    std::error_code ec;
    for (int k = 0;; ++k) {
        const std::string name = (k == 0 ? base : base + "_(" + std::to_string(k) + ")") + "." + format;
        const fs::path target = folder / name;
        if (fs::exists(target, ec) || (taken && taken(target)) || partHeld(partialPath(target)))
            continue;
        return target;
    }
}

} // namespace brindle::download
