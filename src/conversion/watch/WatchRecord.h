#pragma once
// What a watched folder has converted (or could not), so that no file is converted twice, also
// across restarts: one file per watched folder under userDataFolder(), a line per file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace brindle::watch {

// A file as it was: its path with its size and modification time. A file changed since is
// another one.
struct FileKey {
    std::string path;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    auto operator<=>(const FileKey&) const = default;
};
// The key of a regular file now; nothing when it is gone or no regular file.
std::optional<FileKey> keyOf(const std::filesystem::path& path);

// Owned by the folder's watcher; user-interface thread only. One watcher per folder (the
// watcher holds lockFileFor()), so nobody else writes the file meanwhile.
class WatchRecord {
public:
    // Reads the record (a regular file of a bounded size) and drops the lines of files that are
    // no longer there as they were, so the record does not grow without end.
    explicit WatchRecord(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }
    bool contains(const FileKey& key) const { return done_.count(key) > 0; }
    // Noted and appended to the file at once (synced); false when the file cannot be written
    // (the key is kept for this run all the same).
    bool add(const FileKey& key);

private:
    std::filesystem::path file_;
    std::set<FileKey> done_;
};

// The record and the lock file of a watched folder: "Watched folders/<hash>.txt" and ".lock"
// under userDataFolder(), by the folder's absolute path.
std::filesystem::path recordFileFor(const std::filesystem::path& folder);
std::filesystem::path lockFileFor(const std::filesystem::path& folder);

} // namespace brindle::watch
