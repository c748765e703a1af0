#pragma once
// The saved task list: what a crashed, killed or powered-off run leaves for the next start to
// offer back. A versioned text file of one record per task (every stored field of TDVDItem by
// its own name), with the thumbnails beside it as files named by their content, written only
// when they are new.
//
// Used on the user-interface thread only. No Qt, so its tests need no window.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TDVDItem.h"

namespace brindle::session {

inline constexpr int SessionVersion = 1;
inline constexpr const char* SessionFileName = "tasks.session";
inline constexpr const char* ThumbnailFolderName = "thumbnails";

// A download that was under way: where its partial file goes and how long the stream is.
struct SessionDownload {
    std::string target; // the finished file; the partial one is target + ".part"
    int64_t expectedSize = 0;
    bool operator==(const SessionDownload&) const = default;
};

struct SessionEntry {
    TaskPtr task;
    SessionDownload download; // empty target: no download was running
    std::string outputFile; // the file its conversion writes or wrote, when a batch had named it
    std::string thumbnail; // read back: the name of its picture's file
};

struct TaskSession {
    bool batchRunning = false; // a conversion batch was under way
    bool merge = false; // the merge switch
    bool dvdMode = false;
    int currentIndex = -1;
    // The profile catalogue generation the tasks' ProfileIndex values number (1 when the file
    // does not say: the first).
    int catalogue = 1;
    std::vector<SessionEntry> tasks;
};

// The text of a session; the thumbnails are named by thumbnailName() of each task's picture.
std::string sessionText(const TaskSession& session);
// Parses a session's text; false with `error` set when it is not one this version can read.
enum class ParseResult { Ok, Damaged, Newer };
ParseResult parseSession(const std::string& text, TaskSession& session, std::string& error);

// A picture's file name: a hash of its size, depth and bytes; "" for an empty picture.
std::string thumbnailName(const Bitmap& picture);

// The session file and its thumbnails in one folder, which is made on the first write.
class SessionStore {
public:
    explicit SessionStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path file() const { return folder_ / SessionFileName; }

    // Writes `session` unless its text is what this store wrote last; an empty list removes
    // the file instead (nothing to restore). False when a write failed (it is tried again at
    // the next call).
    bool save(const TaskSession& session);
    // Forgets the saved list and its thumbnails.
    void remove();
    // Whether there is a file to offer.
    bool exists() const;

    struct Loaded {
        enum class Status { Missing, Ok, Damaged, Newer } status = Status::Missing;
        TaskSession session;
        std::string error; // why it could not be read
    };
    // Reads the saved list with its thumbnails (a missing thumbnail leaves the task without one).
    Loaded load() const;

    // How many times the file was written (for the tests of the coalescing).
    int writes() const { return writes_; }

private:
    std::filesystem::path folder_;
    std::string lastText_;
    bool lastKnown_ = false; // lastText_ is what the file holds
    int writes_ = 0;
};

// The store of this installation: the user's data folder, one folder per program folder so
// that two installations never share a list.
std::filesystem::path defaultSessionFolder();
std::filesystem::path sessionFolderFor(const std::filesystem::path& dataFolder,
                                       const std::filesystem::path& programFolder);

} // namespace brindle::session
