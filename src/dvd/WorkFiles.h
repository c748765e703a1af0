#pragma once
// The DVD work files: a title's sample and the read adapters' copy of what they read (up to a
// part of 1 GiB). Each lives in the folder of temporary files (temporaryFolder(): the program
// folder of a portable copy, the user's cache folder for an installed one) under a name of its
// own, locked while its owner has it open and removed when the owner is done; a killed run leaves
// an unlocked file, which the next one removes.
//
// Threading: a WorkFile belongs to one thread at a time; creating one and removing the stale ones
// may happen on any thread (a lock of the folder orders them, also between processes).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace brindle::dvd {

inline constexpr const char* SampleStem = "TempData";
inline constexpr const char* ReadCacheStem = "TempData1";

class WorkFile {
public:
    // A new file "<stem>.<pid>.<n>.Dat" in the folder of temporary files, open for reading and
    // writing and locked; nullptr when it cannot be made. The first one a process makes first
    // removes the files that runs before it left.
    static std::unique_ptr<WorkFile> create(const std::string& stem);
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    const std::string& path() const { return path_; }
    // The open file; it holds the lock, so it is closed only when the work file goes.
    std::FILE* stream() const { return stream_; }

private:
    WorkFile(std::string path, std::FILE* stream) : path_(std::move(path)), stream_(stream) {}
    std::string path_;
    std::FILE* stream_;
};

// Removes from `folder` the work files that no one holds locked and whose process is gone (the
// second test spares those of an earlier version, which held no lock). Returns how many went.
int removeStaleWorkFiles(const std::filesystem::path& folder);

} // namespace brindle::dvd
