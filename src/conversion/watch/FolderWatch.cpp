/*
 * Watches one folder and converts the media files that appear in it, one at a time. inotify events
 * and a scan at the start put files into pending_; check() moves those that have stopped changing
 * to queue_, and startNext() hands the front one to the converter. finish() writes the source and
 * its outputs to the record, so that a later start skips them, and goes on with the next. A file
 * is known by its path, size and modification time, so a changed one counts as new. start() must
 * succeed first; stop() keeps the folder locked until a running conversion has ended.
 */
#include "FolderWatch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QSocketNotifier>
#include <QTimer>

#include "AddFiles.h"
#include "AsciiText.h"

namespace brindle::watch {

namespace {

namespace fs = std::filesystem;

// Holds one callback at a time: a new schedule() replaces the one before.
class SteadyWatchClock : public WatchClock {
public:
    SteadyWatchClock()
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Emptied before the call, because the callback may schedule again (check() does) and
            // would otherwise overwrite the function that is running.
            if (auto fire = std::exchange(fire_, {}))
                fire();
        });
    }
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void schedule(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        // An empty function cancels what is pending; starting a running timer begins its delay
        // anew.
        fire_ = std::move(fire);
        if (fire_)
            timer_.start(delay);
        else
            timer_.stop();
    }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

// An output as the watcher sees files: "out//x.mp4" and "out/./x.mp4" are the file it notes.
std::string canonicalPath(const std::string& path)
{
    // The weak form also resolves a path whose last parts do not exist yet, as an output may not
    // when it is announced.
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// IN_ONLYDIR is no event: it makes adding the watch fail when the path is not a directory.
constexpr uint32_t WatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM |
    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr std::string_view OutputMark = "_Output_";

} // namespace

std::unique_ptr<WatchClock> makeSteadyWatchClock() { return std::make_unique<SteadyWatchClock>(); }

FolderWatch::FolderWatch(fs::path folder, WatchConverter& converter, WatchClock& clock, WatchListener& listener,
                         WatchTiming timing)
    : folder_(std::move(folder)), converter_(converter), clock_(clock), listener_(listener), timing_(timing)
{}

FolderWatch::~FolderWatch()
{
    // The conversion's end comes after this is gone: it must find nothing to call.
    alive_.reset();
    // Cancelled only after alive_ is gone, so an end reported from within cancel() does not reach
    // finish().
    if (running_)
        converter_.cancel();
    // The clock is borrowed and its callback holds this, so it has to be cleared here.
    clock_.schedule(std::chrono::milliseconds(0), {});
    releaseFolder();
}

fs::path FolderWatch::recordFile() const { return recordFileFor(folder_); }

std::optional<FolderWatch::Settling> FolderWatch::settling(const fs::path& file) const
{
    // Only the file's name counts: keys are built from folder_, which start() makes canonical, so
    // a path through a link is found as well.
    const auto it = pending_.find((folder_ / file.filename()).string());
    if (it == pending_.end())
        return std::nullopt;
    return Settling{it->second.changedAt, it->second.closed};
}

// "a_Output_2.mp4" is refused, while "a_Output_b.mp4" passes the mark check as no digit follows.
// The search goes on after such a mark, so "a_Output_b_Output_2.mp4" is refused at the second one.
bool FolderWatch::consideredName(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name.back() == '~')
        return false;
    for (const char* partial : {".part", ".tmp", ".crdownload", ".partial", ".download"})
        if (ascii::endsWithNoCase(name, partial))
            return false;
    // The name the program gives a file's output ("clip_avi_Output_1.mp4", outputBaseName), so
    // that what the window's own batches write into the folder is no source either.
    for (size_t at = name.find(OutputMark); at != std::string::npos; at = name.find(OutputMark, at + 1))
        if (at + OutputMark.size() < name.size() && name[at + OutputMark.size()] >= '0' &&
            name[at + OutputMark.size()] <= '9')
            return false;
    return isSupportedMediaName(name);
}

bool FolderWatch::start(std::string& error)
{
    if (watching())
        return true;
    std::error_code ec;
    // Links are resolved first, so that one folder reached by two names has the same lock and
    // record.
    const fs::path canonical = fs::canonical(folder_, ec);
    if (ec || !fs::is_directory(canonical, ec)) {
        error = folder_.string() + " is no folder";
        return false;
    }
    folder_ = canonical;
    // One watcher per folder, or two programs would convert each file twice.
    const fs::path lock = lockFileFor(folder_);
    fs::create_directories(lock.parent_path(), ec);
    // O_CLOEXEC matters for the lock: a child program inheriting the descriptor would keep the
    // folder locked after this one closed it.
    lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const bool held = lockFd_ >= 0 && errno == EWOULDBLOCK;
        // The text is made before releaseFolder(), whose close() may change errno.
        error = held ? folder_.string() + " is watched by another program already"
                     : "cannot lock " + lock.string() + ": " + std::strerror(errno);
        releaseFolder();
        return false;
    }
    // The watch is in place before the folder is scanned, so a file arriving in between is not
    // missed; one seen by both has a single entry in pending_. Non-blocking, so that readEvents()
    // can read until nothing is left.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0 || ::inotify_add_watch(inotify_, folder_.c_str(), WatchedEvents) < 0) {
        error = "cannot watch " + folder_.string() + ": " + std::strerror(errno);
        releaseFolder();
        return false;
    }
    record_ = std::make_unique<WatchRecord>(recordFileFor(folder_));
    stopping_ = false;
    notifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &FolderWatch::readEvents);
    // What came while nobody watched: settled like the rest, unless the record has it.
    for (const auto& entry : fs::directory_iterator(folder_, ec))
        noteFile(entry.path().filename().string(), false);
    scheduleCheck();
    return true;
}

void FolderWatch::closeInotify()
{
    // The notifier goes before its descriptor is closed, so that it never watches a closed one.
    notifier_.reset();
    if (inotify_ >= 0)
        ::close(inotify_);
    inotify_ = -1;
}

void FolderWatch::releaseFolder()
{
    closeInotify();
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

void FolderWatch::stop(bool cancelRunning)
{
    stopping_ = true;
    closeInotify();
    pending_.clear();
    queue_.clear();
    clock_.schedule(std::chrono::milliseconds(0), {});
    // With a conversion running, stopped() comes later from finish(), even when it is cancelled.
    if (!running_) {
        releaseFolder();
        listener_.stopped();
        return;
    }
    // The folder stays this watcher's until its last conversion is noted.
    if (cancelRunning)
        converter_.cancel();
}

void FolderWatch::readEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    bool folderGone = false, overflow = false;
    while (inotify_ >= 0) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length: len covers the name with its padding, so this lands on the
            // next header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                folderGone = true;
            if (e->mask & IN_Q_OVERFLOW)
                overflow = true;
            // Events about the folder itself and the overflow carry no name.
            if (e->len == 0)
                continue;
            const std::string name(e->name);
            // A rename inside the folder gives two events: the old name is dropped here and the
            // new one is noted as closed.
            if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                pending_.erase((folder_ / name).string());
            else
                noteFile(name, (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0);
        }
    }
    // Handled after the loop, as stop() closes the descriptor being read. A running conversion may
    // still finish.
    if (folderGone) {
        listener_.warning(folder_.string() + " is gone; it is no longer watched");
        stop(false);
        return;
    }
    if (overflow) {
        // Events were lost: every file there is looked at again.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder_, ec))
            noteFile(entry.path().filename().string(), false);
    }
    scheduleCheck();
}

void FolderWatch::noteFile(const std::string& name, bool closed)
{
    if (!consideredName(name))
        return;
    const fs::path path = folder_ / name;
    if (ownOutputs_.count(path.string()))
        return;
    const auto key = keyOf(path);
    if (!key)
        return;
    // Makes the entry or overwrites it, so each event restarts the wait, and a write after a close
    // makes the file open again.
    Candidate& c = pending_[key->path];
    c.size = key->size;
    c.modifiedNs = key->modifiedNs;
    c.changedAt = clock_.now();
    c.closed = closed;
}

void FolderWatch::check()
{
    const auto now = clock_.now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        Candidate& c = it->second;
        const auto key = keyOf(it->first);
        if (!key) {
            it = pending_.erase(it);
            continue;
        }
        if (key->size != c.size || key->modifiedNs != c.modifiedNs) {
            // Still growing: it starts over, and a close seen before counts no more.
            c.size = key->size;
            c.modifiedNs = key->modifiedNs;
            c.changedAt = now;
            c.closed = false;
            ++it;
            continue;
        }
        const auto still = now - c.changedAt;
        // With a quiet time of 2 s and a settle time of 30 s, a closed file is ready after 2 s
        // without change, one whose close was not seen after 30 s.
        const bool settled = (c.closed && still >= timing_.quiet) || still >= timing_.settle;
        if (!settled) {
            ++it;
            continue;
        }
        if (key->size == 0) {
            // No media yet (and what an output's reservation looks like): looked at again later.
            c.changedAt = now;
            c.closed = false;
            ++it;
            continue;
        }
        // The same version already recorded, running or queued is dropped. A source changed during
        // its conversion has another key and is queued again.
        it = pending_.erase(it);
        const bool known =
            record_->contains(*key) || running_ == key || std::find(queue_.begin(), queue_.end(), *key) != queue_.end();
        if (!known)
            queue_.push_back(*key);
    }
    startNext();
    scheduleCheck();
}

void FolderWatch::scheduleCheck()
{
    if (pending_.empty() || stopping_) {
        clock_.schedule(std::chrono::milliseconds(0), {});
        return;
    }
    const auto now = clock_.now();
    auto next = WatchClock::TimePoint::max();
    for (const auto& [path, c] : pending_)
        next = std::min(next, c.changedAt + (c.closed ? timing_.quiet : timing_.settle));
    // Rounded up: with 1.4 ms left, a timer of 1 ms would find the file not yet settled. A time
    // already past gives 0.
    const auto delay = std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(next - now));
    clock_.schedule(delay, [this] { check(); });
}

void FolderWatch::startNext()
{
    if (running_ || stopping_ || queue_.empty())
        return;
    const FileKey key = queue_.front();
    queue_.pop_front();
    if (keyOf(key.path) != key) {
        // Changed since it settled: it settles again.
        noteFile(fs::path(key.path).filename().string(), false);
        // The queue is one shorter at each call, so this ends. The file noted again gets its timer
        // from scheduleCheck(), which both callers run after startNext().
        startNext();
        return;
    }
    // Set before the converter starts, since finish() reads it however early the end comes.
    running_ = key;
    listener_.converting(key.path);
    const std::weak_ptr<bool> alive = alive_;
    converter_.start(
        key.path,
        [this, alive](const std::string& output) {
            if (alive.expired())
                return;
            // Noted as soon as the output is named, so that its own write events do not make it a
            // source.
            ownOutputs_.insert(canonicalPath(output));
            pending_.erase(canonicalPath(output));
        },
        [this, alive](const WatchOutcome& outcome) {
            if (!alive.expired())
                finish(outcome);
        });
}

void FolderWatch::finish(const WatchOutcome& outcome)
{
    const FileKey key = *running_;
    running_.reset();
    // A cancelled source stays out of the record, so the scan of a later start takes it up again.
    if (outcome.kind != WatchOutcome::Kind::Cancelled && record_) {
        bool written = true;
        // A source changed while it was converted is another file: it comes up again.
        if (keyOf(key.path) == key)
            written = record_->add(key);
        // Outputs in a watched folder are never sources, also after a restart.
        for (const std::string& named : outcome.outputs) {
            const std::string output = canonicalPath(named);
            ownOutputs_.insert(output);
            pending_.erase(output);
            // Only outputs directly in the folder need recording, as only those are scanned. add()
            // stands before written, so one failed write does not skip the rest.
            if (const auto out = keyOf(output); out && fs::path(output).parent_path() == folder_)
                written = record_->add(*out) && written;
        }
        if (!written)
            listener_.warning("cannot write " + record_->file().string() +
                              ": after a restart these files would be converted again");
    }
    listener_.finished(key.path, outcome);
    // The lock is given up before stopped(), so the folder is free when the listener hears of it.
    if (stopping_) {
        releaseFolder();
        listener_.stopped();
        return;
    }
    startNext();
    scheduleCheck();
}

} // namespace brindle::watch
