#pragma once
// A watched folder: every media file that appears in it is converted once it has stopped
// growing, one at a time, never twice, never the program's own outputs. Windowless: the options
// dialog's toggle and `brindle-cli --watch` are its fronts.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "WatchRecord.h"

class QSocketNotifier;

namespace brindle::watch {

// The time the settle rule runs on. The program's is the steady clock with Qt timers; tests
// hold one they step.
class WatchClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~WatchClock() = default;
    virtual TimePoint now() = 0;
    // `fire` once after `delay`, on the calling thread's event loop; a later call replaces an
    // earlier one that has not fired.
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};
// The steady clock and a single-shot QTimer.
std::unique_ptr<WatchClock> makeSteadyWatchClock();

struct WatchTiming {
    // Unchanged this long, a file whose writer keeps it open is taken as complete...
    std::chrono::milliseconds settle{3000};
    // ...and this long once it was closed after writing or moved in.
    std::chrono::milliseconds quiet{1000};
};

// How one watched file ends.
struct WatchOutcome {
    enum class Kind { Converted, Failed, Cancelled } kind = Kind::Failed;
    std::vector<std::string> outputs;
    std::string error;
};

// The conversion a watched file gets. User-interface thread only.
class WatchConverter {
public:
    virtual ~WatchConverter() = default;
    // Starts converting `source`. `writing` names each output as soon as its name is reserved
    // (before anything is written under it); `done` follows once, later, never inside start().
    virtual void start(const std::string& source, std::function<void(const std::string& output)> writing,
                       std::function<void(const WatchOutcome&)> done) = 0;
    // Cancels the running conversion, whose partial output goes; `done` follows as Cancelled.
    virtual void cancel() = 0;
};

// What the watcher tells its front.
class WatchListener {
public:
    virtual ~WatchListener() = default;
    virtual void converting(const std::string& /*source*/) {}
    virtual void finished(const std::string& /*source*/, const WatchOutcome& /*outcome*/) {}
    // A record that cannot be written: the file would be converted again after a restart.
    virtual void warning(const std::string& /*text*/) {}
    // stop() is complete: nothing runs any more.
    virtual void stopped() {}
};

// Owned by its front and used on the user-interface thread (the thread with the event loop the
// inotify descriptor is read on). Borrows the converter, clock and listener, which outlive it;
// destroyed while a conversion runs, it cancels it and ignores its end.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    FolderWatch(std::filesystem::path folder, WatchConverter& converter, WatchClock& clock, WatchListener& listener,
                WatchTiming timing = {});
    ~FolderWatch() override;

    // Locks the folder for this watcher, reads its record, starts inotify and takes the media
    // files already there (those the record does not hold). False with `error` for a folder that
    // is missing or watched by another program already, or when inotify cannot start.
    bool start(std::string& error);
    // Stops watching and drops what waits. A running conversion finishes first, or, with
    // `cancelRunning`, is cancelled (its partial output removed); listener.stopped() follows.
    void stop(bool cancelRunning);

    bool watching() const { return inotify_ >= 0; }
    bool busy() const { return running_.has_value(); }
    const std::filesystem::path& folder() const { return folder_; }
    // The record file (for messages and tests).
    std::filesystem::path recordFile() const;
    // A file waiting to settle: since when it has been unchanged, and whether it was closed
    // after writing (or moved in) since. Nothing for a file not waiting.
    struct Settling {
        WatchClock::TimePoint since;
        bool closed = false;
    };
    std::optional<Settling> settling(const std::filesystem::path& file) const;

    // Whether a file of this name is one the watcher would consider at all: a media name, not
    // hidden, not a partial name (".part", ".tmp", ".crdownload", ".partial", "~"), not named as
    // the program names a file's output.
    static bool consideredName(const std::string& name);

private:
    struct Candidate {
        uint64_t size = 0;
        int64_t modifiedNs = -1;
        WatchClock::TimePoint changedAt;
        bool closed = false; // closed after writing, or moved in, since the last change
    };

    void readEvents();
    void noteFile(const std::string& name, bool closed);
    void check();
    void scheduleCheck();
    void startNext();
    void finish(const WatchOutcome& outcome);
    void closeInotify();
    void releaseFolder(); // inotify and the folder's lock

    std::filesystem::path folder_;
    WatchConverter& converter_;
    WatchClock& clock_;
    WatchListener& listener_;
    WatchTiming timing_;
    std::unique_ptr<WatchRecord> record_;
    int lockFd_ = -1;
    int inotify_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<std::string, Candidate> pending_; // by path
    std::deque<FileKey> queue_;
    std::optional<FileKey> running_;
    std::set<std::string> ownOutputs_; // this run's outputs, by path
    bool stopping_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // what a late conversion end checks
};

} // namespace brindle::watch
