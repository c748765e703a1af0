/*
 * Keeps the set of files a watched folder is finished with, in memory and in a text file with one
 * "size time path" line per file. The constructor loads the lines, keeps those that still match
 * the file on disk and rewrites the record if some fell out; add() appends one line per new key.
 * keyOf() supplies the identity both sides compare, and the record and lock names come from a hash
 * of the folder's path.
 */
#include "WatchRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <cstdio>
#include <sstream>

#include "BoundedFile.h"
#include "IniFile.h"
#include "ProgramFolder.h"

namespace brindle::watch {

namespace {

// Thousands of lines of a few hundred bytes; a runaway file is set aside.
constexpr uint64_t MaxRecordBytes = uint64_t(32) << 20;

// A path on one line: "%", line breaks and other control characters percent-encoded.
std::string encodePath(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        // "%" itself must be encoded or decodePath() would take it for an escape: "a%b" becomes
        // "a%25b", and a line feed becomes "%0A". Bytes from 0x80 up pass unchanged, so UTF-8
        // names stay readable.
        if (c < 0x20 || c == '%' || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> decodePath(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned v = 0;
        // Two characters must follow the "%", and both must be hex digits: "%4" is too short, and
        // "%4G" stops the parser one character early. Either makes the whole path invalid.
        if (i + 3 > text.size() ||
            std::from_chars(text.data() + i + 1, text.data() + i + 3, v, 16).ptr != text.data() + i + 3)
            return std::nullopt;
        out += static_cast<char>(v);
        i += 2;
    }
    return out;
}

std::string lineOf(const FileKey& key)
{
    return std::to_string(key.size) + " " + std::to_string(key.modifiedNs) + " " + encodePath(key.path) + "\n";
}

std::optional<FileKey> parseLine(const std::string& line)
{
    // Only the first two spaces separate fields; later ones belong to the path, which is why it
    // comes last.
    const size_t a = line.find(' ');
    const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos)
        return std::nullopt;
    FileKey key;
    if (std::from_chars(line.data(), line.data() + a, key.size).ptr != line.data() + a ||
        std::from_chars(line.data() + a + 1, line.data() + b, key.modifiedNs).ptr != line.data() + b)
        return std::nullopt;
    auto path = decodePath(line.substr(b + 1));
    if (!path || path->empty())
        return std::nullopt;
    key.path = std::move(*path);
    return key;
}

// FNV-1a: the same name for a folder in every build.
std::string folderHash(const std::filesystem::path& folder)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : std::filesystem::absolute(folder).lexically_normal().string()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

} // namespace

std::optional<FileKey> keyOf(const std::filesystem::path& path)
{
    struct stat st = {};
    // stat() follows symbolic links, so a link to a regular file gets the size and time of its
    // target.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileKey{path.string(), static_cast<uint64_t>(st.st_size),
                   int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

WatchRecord::WatchRecord(std::filesystem::path file) : file_(std::move(file))
{
    std::string text;
    const BoundedRead r = readBoundedFile(file_, MaxRecordBytes, text);
    // An unusable record is moved out of the way and the set starts empty; a record that cannot be
    // read for another reason also leaves it empty.
    if (r == BoundedRead::NotRegular || r == BoundedRead::TooLarge)
        setAside(file_, boundedReadReason(r, MaxRecordBytes));
    if (r != BoundedRead::Ok)
        return;
    std::istringstream in(text);
    std::string line, kept;
    bool dropped = false;
    while (std::getline(in, line)) {
        const auto key = parseLine(line);
        // Only what is still there as it was can come up again.
        if (!key || keyOf(key->path) != key) {
            dropped = true;
            continue;
        }
        // A repeated line is left out of the rewritten text, as the set already holds its key.
        if (done_.insert(*key).second)
            kept += lineOf(*key);
        else
            dropped = true;
    }
    if (dropped)
        replaceFileAtomically(file_, kept);
}

bool WatchRecord::add(const FileKey& key)
{
    // The key goes into the set before the file is touched, so contains() holds for this run even
    // when the write below fails.
    if (!done_.insert(key).second)
        return true;
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string line = lineOf(key);
    // A short write counts as a failure, and so does a failed fsync(): true means the whole line
    // was handed to the disk.
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::filesystem::path recordFileFor(const std::filesystem::path& folder)
{
    return userDataFolder() / "Watched folders" / (folderHash(folder) + ".txt");
}

std::filesystem::path lockFileFor(const std::filesystem::path& folder)
{
    return userDataFolder() / "Watched folders" / (folderHash(folder) + ".lock");
}

} // namespace brindle::watch
