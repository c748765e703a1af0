/*
 * Reads and writes INI files as lists of text lines, so comments, blank lines and unknown keys
 * survive a write. Reads go through lines(), which keeps the parsed lines and compares the file's
 * stamp on each call; the typed readers build on readRaw. Writes edit a copy of those lines,
 * replace the file through replaceFileAtomically and then hand the copy to remember(). deleteKey
 * alone reads the file directly and leaves the kept lines to be found outdated. The temporary name
 * used by a replacement is the pattern removeStaleTemporaries looks for, so the two must change
 * together.
 */
#include "IniFile.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AsciiText.h"
#include "BoundedFile.h"
#include "TimeText.h"

namespace brindle {

namespace {

using ascii::trim;

bool sameName(const std::string& a, const std::string& b) { return ascii::equalNoCase(a, b); }

// Settings files, "User.ini" and "Download.ini" with thousands of records stay far below this.
constexpr uint64_t MaxIniBytes = uint64_t(16) << 20;

// The file's lines; one that cannot be taken (a pipe, a device, a runaway size) is set aside and
// reads as empty, so every key keeps its default and the next write makes a fresh file.
std::vector<std::string> readLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::string text;
    const BoundedRead r = readBoundedFile(path, MaxIniBytes, text);
    // Only these two results move the file out of the way; any other failure, such as a missing
    // file, just yields no lines.
    if (r == BoundedRead::NotRegular || r == BoundedRead::TooLarge)
        setAside(path, boundedReadReason(r, MaxIniBytes));
    if (r != BoundedRead::Ok)
        return lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes the line feed and this the carriage return, so files with either line
        // ending read alike.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Changes the first matching key of the first section with that name, or else adds the key at the
// end of that section, or else adds the section at the end of the file.
void setValue(std::vector<std::string>& lines, const std::string& section, const std::string& key,
              const std::string& value)
{
    bool inSection = false;
    size_t insertAt = std::string::npos; // after the last line of the section
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto s = iniSectionOf(lines[i])) {
            // The next heading ends the search, so a later section of the same name is not
            // touched.
            if (inSection)
                break;
            inSection = sameName(*s, section);
            if (inSection)
                insertAt = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        std::string k, v;
        if (iniKeyOf(lines[i], k, v) && sameName(k, key)) {
            lines[i] = key + "=" + value;
            return;
        }
        // Blank lines do not move the insertion point. For "[A]", "x=1", "", "[B]" it stays at 2,
        // so a new key follows "x=1" and the blank line still separates the sections.
        if (!trim(lines[i]).empty())
            insertAt = i + 1;
    }
    if (insertAt == std::string::npos) {
        // Sets a new section apart with one blank line, unless the file is empty or already ends
        // in one.
        if (!lines.empty() && !trim(lines.back()).empty())
            lines.push_back("");
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
    } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), key + "=" + value);
    }
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

} // namespace

std::optional<std::string> iniSectionOf(const std::string& line)
{
    std::string t = trim(line);
    // The length test comes first because front() and back() need a non-empty string. "[ Setup ]"
    // gives "Setup", and "[]" gives an empty name.
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
        return trim(t.substr(1, t.size() - 2));
    return std::nullopt;
}

bool iniKeyOf(const std::string& line, std::string& key, std::string& value)
{
    // Only the first equals sign separates, so "a=b=c" is key "a" with value "b=c".
    auto eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    // Key and value are already overwritten when this returns false, so callers must test the
    // result before using them.
    return !key.empty() && key[0] != ';';
}

std::optional<int64_t> iniInteger(const std::string& s)
{
    if (s.empty())
        return std::nullopt;
    // from_chars does not accept a leading plus, so it is skipped by hand.
    size_t start = (s[0] == '+') ? 1 : 0;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data() + start, s.data() + s.size(), v);
    // The whole text must be used up: "12" gives 12, while "12abc" and a number too large for 64
    // bits give nothing.
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<double> iniNumber(const std::string& s)
{
    double v = 0;
    // from_chars ignores the locale, so the decimal point is a dot everywhere. It also accepts
    // "inf" and "nan", so callers needing a range must check it.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

bool replaceFileAtomically(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::path tmp = path;
    // The temporary file lies in the same folder because a rename is atomic only within one file
    // system. The process id keeps two programs from writing to the same one.
    tmp += ".tmp" + std::to_string(::getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = (std::fflush(f) == 0) && ok;
    // The content must be on disk before the rename, or a power loss could leave the new name on
    // an incomplete file. Each call stands before "&& ok" so that it runs, and the file is closed,
    // even after a failure.
    ok = (::fsync(::fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    std::error_code ec;
    if (ok)
        std::filesystem::rename(tmp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    // The rename lives in the folder: without this a power loss may bring back the old file.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

namespace {

// A change within this long of a parse might share the file's time stamp with the state parsed.
constexpr int64_t RacyNs = 1000000000;

int64_t nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::optional<struct stat> statOf(const std::filesystem::path& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace

const std::vector<std::string>& IniFile::lines() const
{
    const auto st = statOf(path_);
    // The stamp is taken before the file is read. A change made during the read then differs from
    // it and causes another parse, instead of being hidden behind a newer stamp.
    if (!st) {
        stamp_.reset();
        lines_.clear();
        return lines_;
    }
    const Stamp now{uint64_t(st->st_dev), uint64_t(st->st_ino), uint64_t(st->st_size), nanoseconds(st->st_mtim),
                    nanoseconds(st->st_ctim)};
    if (stamp_ && trusted_ && *stamp_ == now)
        return lines_;
    lines_ = readLines(path_);
    ++parses_;
    stamp_ = now;
    struct timespec clock = {};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    // A file modified at 10.0 s and parsed at 10.4 s is not trusted, so the next read parses it
    // again; parsed at 11.5 s, it is trusted until its stamp changes.
    trusted_ = nanoseconds(clock) - now.modifiedNs > RacyNs;
    return lines_;
}

// Takes the lines just written as the parsed state, so the first read after a write needs no
// parse.
void IniFile::remember(std::vector<std::string> lines) const
{
    // Our own replacement is a new file (a new inode), so its stamp cannot be shared by a
    // later change of anyone else's.
    const auto st = statOf(path_);
    if (!st) {
        stamp_.reset();
        return;
    }
    stamp_ = Stamp{uint64_t(st->st_dev), uint64_t(st->st_ino), uint64_t(st->st_size), nanoseconds(st->st_mtim),
                   nanoseconds(st->st_ctim)};
    trusted_ = true;
    lines_ = std::move(lines);
}

void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& extension)
{
    std::error_code ec;
    const std::string mark = extension + ".tmp";
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // Only what replaceFileAtomically names: "<name><extension>.tmp<pid>".
        const std::string name = entry.path().filename().string();
        // The last occurrence counts, so what follows it is the end of the name:
        // "User.ini.tmp4242" leaves "4242".
        const size_t at = name.rfind(mark);
        if (at == std::string::npos)
            continue;
        const std::string digits = name.substr(at + mark.size());
        // Nine digits at most keep the number within a 32-bit process id.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH proves
        // that it is gone; a refusal for lack of rights means that it is running.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // its writer may still be at work
        std::error_code ignored;
        if (entry.is_regular_file(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
}

// The first match in the file wins. A key with nothing after its equals sign gives an empty
// string, which is different from nullopt for an absent key.
std::optional<std::string> IniFile::readRaw(const std::string& section, const std::string& key) const
{
    bool inSection = false;
    for (const auto& line : lines()) {
        if (auto s = iniSectionOf(line)) {
            inSection = sameName(*s, section);
            continue;
        }
        std::string k, v;
        if (inSection && iniKeyOf(line, k, v) && sameName(k, key))
            return v;
    }
    return std::nullopt;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const
{
    return readRaw(section, key).value_or(def);
}

int64_t IniFile::readInt(const std::string& section, const std::string& key, int64_t def) const
{
    auto raw = readRaw(section, key);
    return raw ? iniInteger(*raw).value_or(def) : def;
}

double IniFile::readFloat(const std::string& section, const std::string& key, double def) const
{
    auto raw = readRaw(section, key);
    return raw ? iniNumber(*raw).value_or(def) : def;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const
{
    // Goes through readInt, so a word such as "true" is no integer and reads as the default.
    return readInt(section, key, def ? 1 : 0) != 0;
}

bool IniFile::writeMany(const std::vector<Entry>& entries)
{
    // Starts from the file's present state, so changes made by others since the last read are
    // kept.
    std::vector<std::string> lines = this->lines();
    for (const auto& e : entries) {
        // A line break in a value would start a new key or section in the file.
        std::string value = e.value;
        value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }),
                    value.end());
        setValue(lines, e.section, e.key, value);
    }
    // On failure the kept lines are left alone and still describe the old file.
    if (!replaceFileAtomically(path_, joinLines(lines)))
        return false;
    remember(std::move(lines));
    return true;
}

bool IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    return writeMany({{section, key, value}});
}

bool IniFile::writeInt(const std::string& section, const std::string& key, int64_t value)
{
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeFloat(const std::string& section, const std::string& key, double value)
{
    return writeString(section, key, decimalText(value));
}

bool IniFile::writeBool(const std::string& section, const std::string& key, bool value)
{
    return writeString(section, key, value ? "1" : "0");
}

bool IniFile::deleteKey(const std::string& section, const std::string& key)
{
    // Works past the kept lines and does not update them. The replacement is a new file with
    // another stamp, so the next read parses it.
    auto lines = readLines(path_);
    bool inSection = false, found = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto s = iniSectionOf(lines[i])) {
            inSection = sameName(*s, section);
            continue;
        }
        std::string k, v;
        if (inSection && iniKeyOf(lines[i], k, v) && sameName(k, key)) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            found = true;
            break;
        }
    }
    return !found || replaceFileAtomically(path_, joinLines(lines));
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> out;
    for (const auto& line : lines())
        if (auto s = iniSectionOf(line))
            out.push_back(*s);
    return out;
}

} // namespace brindle
