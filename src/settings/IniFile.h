#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brindle {

// A Windows-style INI file: "[Section]" lines, then "key=value" lines; no quotes, section and
// key names compared without regard to case. Every read goes to the file and every write
// reaches it at once. A read parses the file again only when its identity, size or times
// changed since the last parse (or when it changed so recently that a change within the same
// clock tick could hide), so a value written by anyone is seen by the next read.
// A write replaces the whole file atomically (temporary file beside it, then rename): a crash
// or a full disk leaves the old file intact.
// Not thread-safe by itself: each INI file has one thread that uses it (the UI thread for
// the settings and profile files, the download engine's hand-over for "Download.ini").
class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    std::optional<std::string> readRaw(const std::string& section, const std::string& key) const;
    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;
    // A value that is not a whole decimal integer reads as the default.
    int64_t readInt(const std::string& section, const std::string& key, int64_t def) const;
    double readFloat(const std::string& section, const std::string& key, double def) const;
    // Any non-zero integer is true.
    bool readBool(const std::string& section, const std::string& key, bool def) const;

    // Failures are not reported to the user; the result says whether the file was replaced.
    bool writeString(const std::string& section, const std::string& key, const std::string& value);
    bool writeInt(const std::string& section, const std::string& key, int64_t value);
    bool writeFloat(const std::string& section, const std::string& key, double value);
    bool writeBool(const std::string& section, const std::string& key, bool value);

    // Several keys in one replacement of the file (used where a group of keys moves together).
    struct Entry {
        std::string section, key, value;
    };
    bool writeMany(const std::vector<Entry>& entries);

    // Removes a key; true when it is gone (or was never there).
    bool deleteKey(const std::string& section, const std::string& key);

    std::vector<std::string> sections() const;

    // How often the file was parsed (for the tests of the rule above).
    int parseCount() const { return parses_; }

private:
    struct Stamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedNs = 0, changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    const std::vector<std::string>& lines() const;
    void remember(std::vector<std::string> lines) const;

    std::filesystem::path path_;
    mutable std::optional<Stamp> stamp_; // of the parsed lines below; none: parse again
    mutable bool trusted_ = false;
    mutable std::vector<std::string> lines_;
    mutable int parses_ = 0;
};

// The reader's grammar, for files of the same form read elsewhere: "[name]" -> name (nullopt for
// other lines); "key=value" with both trimmed (false for other lines and ";" comments); a whole
// decimal integer ("+" allowed) and a decimal number, nullopt for anything else.
std::optional<std::string> iniSectionOf(const std::string& line);
bool iniKeyOf(const std::string& line, std::string& key, std::string& value);
std::optional<int64_t> iniInteger(const std::string& value);
std::optional<double> iniNumber(const std::string& value);

// Removes "NAME<extension>.tmpPID" files in `folder` that a write left behind when it was
// killed, for every PID that is no running process. Start-up calls it for the program folder.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& extension = ".ini");

// Replaces a file's content atomically and durably (written, synced, renamed over the old one,
// the folder synced); false when anything fails (the old file stays).
bool replaceFileAtomically(const std::filesystem::path& path, const std::string& content);

} // namespace brindle
