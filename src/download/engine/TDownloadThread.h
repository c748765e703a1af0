#pragma once
// The download engine: one TDownloadThread per stream being fetched, held by the DownloadList.
//
// Threads: the list, its downloads' public methods, the tick timers and every change to a task
// run on the user-interface thread (the thread that made the list). Each download's transfer runs
// on its own std::thread, which hands every task update to the user-interface thread and waits for
// it (a piece's pause runs meanwhile; the next piece waits for both); that wait, the pause and the
// request itself all end at once when the download's cancellation token is cancelled. After a
// stop the worker never touches its task.
// Ownership: the list owns its downloads until their threads end; a task refers to its download
// (TDVDItem::DownloadThread) without owning it, and the download holds only a weak reference to
// the task.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AddFiles.h"
#include "CancelToken.h"
#include "HttpClient.h"
#include "TDVDItem.h"

namespace brindle::download {

class CookieJar;

inline constexpr size_t PieceBytes = 102400; // read, write and report this much ...
inline constexpr int PiecePauseMs = 100; // ... then pause this long
inline constexpr const char* DownloadFailedText = "Download failed!";
// "Download failed!", then why when that is known: "Download failed! (the disk is full)".
inline std::string downloadFailedText(const std::string& why)
{
    return why.empty() ? DownloadFailedText : std::string(DownloadFailedText) + " (" + why + ")";
}
// What a finished download that cannot become a task says in its row, in the window's language.
inline constexpr const char* FormatRefusedText = "This video file's format cannot be converted!";
inline constexpr const char* DecodeFailedText = "This video file could not be decoded!";
inline constexpr const char* VideoDecodeFailedText = "Video Decode failed\xef\xbc\x81"; // ends in U+FF01

// What a download asks of its surroundings, on the user-interface thread.
class DownloadHost {
public:
    virtual ~DownloadHost() = default;
    virtual void repaintTasks() = 0;
    // Profile values and task count for turning a finished file into a task.
    virtual FileTaskContext fileTaskContext() = 0;
    // The task became an ordinary task: refresh the settings dialog, show the start button.
    virtual void downloadCompleted(TDVDItem&) {}
    // A download started or ended.
    virtual void downloadsChanged() {}
};

struct DownloadStart {
    TaskPtr task;
    int64_t expectedSize = 0; // > 0
    std::string pageUrl;
    std::filesystem::path target; // in the download folder; written as target + ".part" first
    std::string streamUrl;
    // Carry on from a partial file a crashed run left: its bytes are kept when the server
    // answers the range asked for, else the stream starts again from its first byte.
    bool resume = false;
};

// The request bounds "Download.ini" sets in [Limits] (HeaderTimeout and LowSpeedTime in seconds,
// LowSpeedLimit in bytes a second; 0 for no lowest speed), over `options`; a key that is missing
// or out of range keeps the default.
void readTransferLimits(const std::filesystem::path& records, HttpOptions& options);
inline constexpr const char* LimitsSection = "Limits";

// "x MB / y MB" of two byte counts, with the locale's separators and two decimals.
std::string progressText(int64_t position, int64_t expected);
// position / expected x 100, rounded half to even.
int downloadPercent(int64_t position, int64_t expected);
// The tick's estimate: elapsed / p x (100 - p), rounded; `previous` when p is 0.
int64_t remainingTime(int64_t elapsed, int percent, int64_t previous);

// Probes a finished file like the completion does and fills `task` from it; returns the failure
// text, or "" when the task is now an ordinary ready task.
std::string completeDownloadTask(TDVDItem& task, const std::string& path, const FileTaskContext& context);

class DownloadList;

} // namespace brindle::download

namespace brindle {

// One download; its name is the one the task record refers to.
class TDownloadThread {
public:
    ~TDownloadThread();
    TDownloadThread(const TDownloadThread&) = delete;
    TDownloadThread& operator=(const TDownloadThread&) = delete;

    // Asks the download to end; does not wait. The task is not touched afterwards.
    void stop();
    const std::filesystem::path& target() const { return start_.target; }
    const std::string& streamUrl() const { return start_.streamUrl; }
    int64_t expectedSize() const { return start_.expectedSize; }
    int64_t elapsed() const { return elapsed_; }

private:
    friend class download::DownloadList;
    TDownloadThread(download::DownloadList& list, download::DownloadStart start);
    void run(); // the worker
    // True when the whole stream is in the partial file; else `why` says what went wrong, when
    // anything did but a stop.
    bool transfer(std::string& why);
    struct HandOvers;
    // Queues `fn` for the user-interface thread (skipped once stopped); returns its number.
    uint64_t post(std::function<void(TDVDItem&)> fn);
    // Waits until `until` and until hand-over `n` has run; false when stopped meanwhile.
    bool await(uint64_t n, std::chrono::steady_clock::time_point until);
    // Runs `fn` on the user-interface thread and waits; false when stopped meanwhile.
    bool handOver(std::function<void(TDVDItem&)> fn);
    void tick();

    download::DownloadList& list_;
    download::DownloadStart start_; // start_.task is dropped as soon as the thread runs
    TaskRef task_;
    engine::CancelToken::Ptr cancel_;
    std::shared_ptr<HandOvers> handOvers_; // shared with the queued hand-overs
    QTimer* tick_ = nullptr; // on the user-interface thread
    int64_t elapsed_ = 0, remaining_ = 0;
    std::thread thread_;
};

} // namespace brindle

namespace brindle::download {

class DownloadList : public QObject {
    Q_OBJECT
public:
    // `host` outlives the list. `cookies` may be null.
    explicit DownloadList(DownloadHost& host, const CookieJar* cookies = nullptr, QObject* parent = nullptr);
    // Stops every download and lets their threads end (each ends within milliseconds of a stop).
    ~DownloadList() override;

    // Starts a download and stores it in the task. The target's partial file is created when
    // the stream answers.
    TDownloadThread* start(DownloadStart start);
    // Downloads in progress.
    int count() const { return static_cast<int>(active_.size()); }
    // Whether a download in progress writes `target`.
    bool writes(const std::filesystem::path& target) const;
    // Asks every download to stop; does not wait.
    void stopAll();

    // Shorter waits for tests: the time-outs of the stream request.
    void setStallTimeoutMs(int ms) { stallTimeoutMs_ = ms; }
    // Tests: the one certificate authority trusted (their loopback https server's).
    void setCaFile(std::string file) { caFile_ = std::move(file); }

private:
    friend class brindle::TDownloadThread;
    void finished(TDownloadThread* download, bool stopped);
    void reap();

    DownloadHost& host_;
    const CookieJar* cookies_;
    int stallTimeoutMs_ = 30000;
    std::string caFile_;
    engine::CancelToken::Ptr all_ = engine::CancelToken::make();
    std::vector<std::unique_ptr<TDownloadThread>> active_;
    std::vector<std::unique_ptr<TDownloadThread>> ended_; // threads at their last step, joined later
};

} // namespace brindle::download
