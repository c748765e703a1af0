/*
 * Runs each download on a worker thread of its own while its task is changed on the user-interface
 * thread only. DownloadList::start creates the object, its timer and its thread; the worker
 * streams into a partial file, checks the size, renames it and has the task completed. It reaches
 * the task through closures queued to the list and waits for them, unless cancelled. At the end it
 * queues finished, which moves the object from active_ to ended_, and reap then joins the thread.
 */
#include "TDownloadThread.h"

#include <QLocale>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "DownloadNames.h"
#include "FFDecoder.h"
#include "HttpClient.h"
#include "ProgramFolder.h"
#include "IniFile.h"
#include "TaskList.h"
#include "TimeText.h"

namespace brindle::download {

namespace fs = std::filesystem;
using engine::CancelToken;

namespace {

constexpr const char* StillPictureDuration = "00:00:00.040";

} // namespace

void readTransferLimits(const fs::path& records, HttpOptions& options)
{
    const IniFile ini(records);
    // The current value is the default, so an absent key changes nothing: 30000 ms is offered as
    // 30 and comes back as 30000. Only 1 to 3600 seconds are taken, which also keeps the product
    // within an int.
    const auto seconds = [&](const char* key, int& ms) {
        const int64_t s = ini.readInt(LimitsSection, key, ms / 1000);
        if (s > 0 && s <= 3600)
            ms = static_cast<int>(s * 1000);
    };
    seconds("HeaderTimeout", options.headerTimeoutMs);
    seconds("LowSpeedTime", options.lowSpeedTimeMs);
    const int64_t bytes = ini.readInt(LimitsSection, "LowSpeedLimit", options.lowSpeedBytes);
    // Zero is accepted here, unlike for the times, because it switches the lowest speed off.
    if (bytes >= 0 && bytes <= (int64_t(1) << 30))
        options.lowSpeedBytes = bytes;
}

// The decimal sign follows the user's locale; in an English one, 1572864 of 3145728 bytes reads
// "1.50 MB / 3.00 MB".
std::string progressText(int64_t position, int64_t expected)
{
    const QLocale locale;
    auto mb = [&](int64_t bytes) {
        return locale.toString(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 2).toStdString();
    };
    return mb(position) + " MB / " + mb(expected) + " MB";
}

int downloadPercent(int64_t position, int64_t expected)
{
    if (expected <= 0)
        return 0;
    // Under the default rounding mode a half goes to the even number: 1 byte of 8 is 12.5 and
    // gives 12.
    return static_cast<int>(std::nearbyint(static_cast<double>(position) / static_cast<double>(expected) * 100.0));
}

// Assumes the rest runs at the average pace so far: 30 seconds at 25 percent leave 30 / 25 * 75 =
// 90 seconds. At 0 percent there is no pace to go by, so the previous estimate stays. Both times
// are in microseconds, as tick counts them.
int64_t remainingTime(int64_t elapsed, int percent, int64_t previous)
{
    if (percent == 0)
        return previous;
    return static_cast<int64_t>(
        std::nearbyint(static_cast<double>(elapsed) / static_cast<double>(percent) * (100.0 - percent)));
}

// Returns an empty text on success, else the text to show on the task. It makes the same checks as
// probeDownloadedFile, but gives each step its own message. It runs inside a hand-over, so on the
// user-interface thread.
std::string completeDownloadTask(TDVDItem& task, const std::string& path, const FileTaskContext& context)
{
    try {
        engine::TFFDecoder decoder; // this completion's own
        if (!decoder.open(path))
            return FormatRefusedText;
        decoder.seek(100000);
        if (!decoder.decodeNextFrame())
            return DecodeFailedText;
        const std::string& info = decoder.informationText();
        const size_t d = info.find("Duration:");
        if (d != std::string::npos && info.compare(d + 10, 12, StillPictureDuration) == 0)
            return FormatRefusedText;
        decoder.close();
        // The download's own fields (page, stream, its thread) are not touched by the fill.
        if (!fillFileTask(decoder, path, task, context))
            return VideoDecodeFailedText;
        task.StatusText.clear();
        task.StateText = "Ready";
        return {};
    } catch (const std::exception&) {
        return VideoDecodeFailedText;
    }
}

} // namespace brindle::download

// ---- TDownloadThread ---------------------------------------------------------------------

namespace brindle {

using namespace download;
namespace fs = std::filesystem;
using engine::CancelToken;

// The token is a child of the list's, so stopAll ends every download while stop ends just this
// one.
TDownloadThread::TDownloadThread(DownloadList& list, DownloadStart start)
    : list_(list), start_(std::move(start)), task_(start_.task), cancel_(CancelToken::child(list.all_)),
      handOvers_(std::make_shared<HandOvers>())
{}

// The cancel must come before the join. The worker may be waiting for a closure that this very
// thread would have to run, and only the cancellation frees it from that wait.
TDownloadThread::~TDownloadThread()
{
    cancel_->cancel();
    if (thread_.joinable())
        thread_.join();
}

void TDownloadThread::stop() { cancel_->cancel(); }

// The worker's hand-overs to the user-interface thread, counted: the worker waits for the one
// it posted last, and a cancellation wakes it.
struct TDownloadThread::HandOvers {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t posted = 0; // written by the worker only
    uint64_t done = 0;
};

// Returns the closure's number, for await. The closure runs later on the list's thread, so what it
// captures must be copies or outlive the call.
uint64_t TDownloadThread::post(std::function<void(TDVDItem&)> fn)
{
    const uint64_t n = ++handOvers_->posted;
    QMetaObject::invokeMethod(
        &list_,
        [this, h = handOvers_, n, fn = std::move(fn)] {
            // Looked at when the closure runs, not when it is posted: a download cancelled in
            // between, or a task that has gone, is left alone. The number is still marked done
            // below, so the worker is not kept waiting.
            if (!cancel_->cancelled())
                if (TaskPtr task = task_.lock())
                    fn(*task);
            {
                std::lock_guard<std::mutex> lock(h->mutex);
                h->done = n;
            }
            h->cv.notify_all();
        },
        Qt::QueuedConnection);
    return n;
}

// Waits for both the time `until` and closure n, and returns false once cancelled. The two waits
// overlap: with a 50 ms pause, an update taking 20 ms costs 50 in all and one taking 80 costs 80.
bool TDownloadThread::await(uint64_t n, std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> lock(handOvers_->mutex);
    // Only a cancellation cuts the pause short; a closure that is done early does not.
    handOvers_->cv.wait_until(lock, until, [&] { return cancel_->cancelled(); });
    handOvers_->cv.wait(lock, [&] { return handOvers_->done >= n || cancel_->cancelled(); });
    return !cancel_->cancelled();
}

bool TDownloadThread::handOver(std::function<void(TDVDItem&)> fn)
{
    // A time long past skips the pause, leaving only the wait for the closure.
    return await(post(std::move(fn)), std::chrono::steady_clock::time_point::min());
}

// Streams into the partial file and gives it its final name once its size is right. False with an
// empty `why` can mean a cancellation, so run checks the token before it reports anything.
bool TDownloadThread::transfer(std::string& why)
{
    const fs::path partial = partialPath(start_.target);
    std::FILE* file = nullptr;
    bool writeFailed = false;
    int writeError = 0, openError = 0;
    bool heldElsewhere = false;
    int64_t position = 0;
    size_t piece = 0;
    const int64_t expected = start_.expectedSize;
    // The numbers are worked out on the worker and copied into the closure, so the user-interface
    // thread does not read `position` while it changes.
    auto update = [&] {
        const int percent = downloadPercent(position, expected);
        std::string text = progressText(position, expected);
        return [this, percent, text = std::move(text)](TDVDItem& task) {
            // The status line belongs to tick, which writes the remaining time there, so it is
            // read back and kept.
            const std::string status = task.downloadProgress().status;
            task.setDownloadProgress(percent, text, status);
            list_.host_.repaintTasks();
        };
    };

    HttpOptions options = transferOptions(list_.cookies_);
    options.stallTimeoutMs = list_.stallTimeoutMs_;
    options.caFile = list_.caFile_;
    // Comes after the defaults are set, since each value in the options serves as the fallback for
    // its key.
    readTransferLimits(downloadRecordsFile(), options);
    std::error_code sizeError;
    const int64_t have = start_.resume ? static_cast<int64_t>(fs::file_size(partial, sizeError)) : 0;
    // A partial file is continued only if it has some bytes but not all: 400 of 1000 asks for the
    // bytes from 400 on. An empty, missing, full or overlong one is fetched from the start.
    if (start_.resume && !sizeError && have > 0 && have < expected)
        options.rangeFrom = have;
    bool otherRange = false;
    // A slow stream still shows its progress once a second, whole pieces or not.
    auto reported = std::chrono::steady_clock::now();
    auto sink = [&](const char* data, size_t n) {
        while (n > 0) {
            // Takes no more than the current piece still lacks, so a large block is split and each
            // full piece gets its own update and pause.
            const size_t take = std::min(n, PieceBytes - piece);
            // Flushing each time brings a full disk to light here, where errno still tells the
            // cause, and leaves the bytes in the file for a later resume.
            if (std::fwrite(data, 1, take, file) != take || std::fflush(file) != 0) {
                writeError = errno;
                writeFailed = true;
                return false;
            }
            position += static_cast<int64_t>(take);
            piece += take;
            data += take;
            n -= take;
            if (piece == PieceBytes) {
                piece = 0;
                // The pause runs while the user-interface thread takes the update; the next
                // piece waits for both, so the thread's round trip adds nothing to the pace.
                reported = std::chrono::steady_clock::now();
                const auto resume = reported + std::chrono::milliseconds(PiecePauseMs);
                if (!await(post(update()), resume))
                    return false;
            }
        }
        // The time of the last report is set before the wait and is already past, so this update
        // adds no pause of its own.
        if (std::chrono::steady_clock::now() - reported >= std::chrono::seconds(1)) {
            reported = std::chrono::steady_clock::now();
            if (!await(post(update()), reported))
                return false;
        }
        return true;
    };
    // Decides from the head whether to take the body, and opens the file only then, so a refused
    // answer leaves an existing partial file untouched. It can run twice, once for each request
    // below.
    auto started = [&](const StreamHead& head) {
        if (head.status >= 400)
            return false;
        // Only the exact range asked for continues the file; a whole answer starts it again,
        // and any other part is refused (the stream is then asked for whole).
        const bool continues = options.rangeFrom > 0 && answersRange(head, options.rangeFrom, expected);
        if (!continues && head.status == 206) {
            otherRange = true;
            return false;
        }
        // Locked before it is cut: another program writing the same part keeps its bytes.
        const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (continues ? O_APPEND : 0), 0644);
        // Does not wait for the lock. The lock belongs to this opening of the file, so it also
        // keeps out a second download within the same program, and it lasts until the file is
        // closed.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            heldElsewhere = true;
            return false;
        }
        // From here the stream owns the descriptor and fclose closes both. If cutting or fdopen
        // fails, `file` stays null and the descriptor is closed by hand below.
        if (fd >= 0 && (continues || ::ftruncate(fd, 0) == 0))
            file = ::fdopen(fd, continues ? "ab" : "wb");
        if (!file) {
            openError = errno;
            if (fd >= 0)
                ::close(fd);
        }
        // Progress counts the whole file: resuming at 400 of 1000 bytes starts from 40 percent.
        if (file && continues)
            position = options.rangeFrom;
        return file != nullptr;
    };
    StreamResult r = download::streamUrl(start_.streamUrl, started, sink, cancel_, options);
    // The refusal came before any file was opened, so the second request starts clean. It asks for
    // no range and cuts the old part; another partial answer is refused again and there is no
    // third try.
    if (otherRange && !cancel_->cancelled()) {
        options.rangeFrom = -1;
        r = download::streamUrl(start_.streamUrl, started, sink, cancel_, options);
    }
    // Closing can report a late write error. An earlier one is kept, as it is nearer to the cause.
    if (file && std::fclose(file) != 0 && !writeFailed) {
        writeError = errno;
        writeFailed = true;
    }
    // Leaves the partial file in place, so that a later start with `resume` can go on from it.
    if (cancel_->cancelled())
        return false;
    // Shows the bytes after the last full piece; at an exact multiple they have been reported
    // already.
    if (piece > 0 && !handOver(update()))
        return false;
    std::error_code ec;
    if (writeFailed) {
        // A part that no longer fits would only keep the disk full.
        fs::remove(partial, ec);
        why = writeError == ENOSPC ? "the disk is full"
                                   : "cannot write " + partial.filename().string() + ": " + std::strerror(writeError);
        return false;
    }
    if (!file || r.end != StreamEnd::Complete) {
        // Goes from the most specific cause to the most general: both file problems also end the
        // stream as refused, so they must be asked about first.
        why = heldElsewhere   ? "another download is writing " + partial.filename().string()
            : openError       ? "cannot create " + partial.filename().string() + ": " + std::strerror(openError)
            : r.status >= 400 ? "the server answered " + std::to_string(r.status)
                              : r.error;
        return false;
    }
    // Measures the file itself, so a resumed download is checked over old and new bytes together.
    const auto size = fs::file_size(partial, ec);
    if (ec || static_cast<int64_t>(size) != expected) {
        why = "the server sent " + std::to_string(ec ? 0 : size) + " bytes of " + std::to_string(expected);
        return false;
    }
    // Renaming comes last, so the final name stands for a file of the full expected size.
    fs::rename(partial, start_.target, ec);
    if (ec)
        why = "cannot name the file " + start_.target.filename().string() + ": " + ec.message();
    return !ec;
}

void TDownloadThread::run()
{
    // The waits in await look at the token but sleep on the condition variable, so a cancellation
    // has to notify it. Without this a stopped worker could sleep on until its closure had run.
    engine::CancelWake wake(cancel_, [h = handOvers_] {
        { // taken so that a worker between its check and its wait still hears it
            std::lock_guard<std::mutex> lock(h->mutex);
        }
        h->cv.notify_all();
    });
    std::string why;
    const bool ok = transfer(why);
    if (!cancel_->cancelled()) {
        if (!ok) {
            // Keeps the percentage reached, so the task shows how far it got beside the reason.
            handOver([this, why](TDVDItem& task) {
                task.setDownloadProgress(task.downloadProgress().percent, downloadFailedText(why), "");
                list_.host_.repaintTasks();
            });
        } else {
            // The timer stops first so that no tick writes over the result. The page is recorded
            // before the file is decoded, so it is known even when the completion fails.
            handOver([this](TDVDItem& task) {
                if (tick_)
                    tick_->stop();
                IniFile ini(downloadRecordsFile());
                ini.writeString(DownloadIniSection, start_.target.filename().string(), start_.pageUrl);
                FileTaskContext context = list_.host_.fileTaskContext();
                const std::string failure = completeDownloadTask(task, start_.target.string(), context);
                if (!failure.empty()) {
                    task.setDownloadProgress(task.downloadProgress().percent, failure, "");
                } else {
                    list_.host_.downloadCompleted(task);
                }
                list_.host_.repaintTasks();
            });
        }
    }
    const bool stopped = cancel_->cancelled();
    // Queued after this worker's hand-overs, and Qt delivers queued calls to one receiver in
    // order. None of those closures, which use `this`, is therefore still pending when finished
    // lets the object go.
    QMetaObject::invokeMethod(
        &list_, [list = &list_, self = this, stopped] { list->finished(self, stopped); }, Qt::QueuedConnection);
}

void TDownloadThread::tick()
{
    TaskPtr task = task_.lock();
    if (!task || cancel_->cancelled())
        return;
    // Adds one second in microseconds for each run of the 1000 ms timer. Percentage and state are
    // written back as read, since they belong to the worker's updates.
    elapsed_ += 1000000;
    const TDVDItem::DownloadSnapshot s = task->downloadProgress();
    remaining_ = remainingTime(elapsed_, s.percent, remaining_);
    task->setDownloadProgress(s.percent, s.state, "Remaining time: " + timeText(remaining_));
    list_.host_.repaintTasks();
}

} // namespace brindle

// ---- DownloadList ------------------------------------------------------------------------

namespace brindle::download {

DownloadList::DownloadList(DownloadHost& host, const CookieJar* cookies, QObject* parent)
    : QObject(parent), host_(host), cookies_(cookies)
{}

DownloadList::~DownloadList()
{
    // Cancels all downloads at once, so that they wind down together while the joins below go one
    // by one.
    all_->cancel();
    active_.clear(); // each joins its thread, which ends at once after the cancel
    ended_.clear();
}

TDownloadThread* DownloadList::start(DownloadStart start)
{
    reap();
    TaskPtr task = start.task;
    auto download = std::unique_ptr<TDownloadThread>(new TDownloadThread(*this, std::move(start)));
    TDownloadThread* d = download.get();
    // Drops the strong reference and leaves the weak task_, so a download does not keep a removed
    // task alive.
    d->start_.task.reset();
    task->DownloadThread = d;
    task->Downloading = true;
    // Shows the percentage and state the task already had, so a resumed download does not jump
    // back to zero.
    task->setDownloadProgress(task->DownloadPercent, task->DownloadState, "Remaining time: " + timeText(0));
    d->tick_ = new QTimer(this);
    d->tick_->setInterval(1000);
    connect(d->tick_, &QTimer::timeout, this, [d] { d->tick(); });
    d->tick_->start();
    active_.push_back(std::move(download));
    // The thread starts last, when the timer, the task and the entry in active_ are in place.
    d->thread_ = std::thread([d] { d->run(); });
    host_.downloadsChanged();
    return d;
}

bool DownloadList::writes(const fs::path& target) const
{
    for (const auto& d : active_)
        if (d->target() == target)
            return true;
    return false;
}

void DownloadList::stopAll() { all_->cancel(); }

void DownloadList::finished(TDownloadThread* download, bool /*stopped*/)
{
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        if (it->get() != download)
            continue;
        if (download->tick_) {
            download->tick_->stop();
            download->tick_->deleteLater();
            download->tick_ = nullptr;
        }
        if (TaskPtr task = download->task_.lock())
            if (task->DownloadThread == download)
                task->DownloadThread = nullptr;
        // Moved, not destroyed, since destroying it would join the thread here. Once out of
        // active_, its target no longer counts for writes.
        ended_.push_back(std::move(*it));
        active_.erase(it);
        break;
    }
    host_.downloadsChanged();
    // The worker is at its last step; its thread is joined once it has returned.
    QMetaObject::invokeMethod(
        this, [this] { reap(); }, Qt::QueuedConnection);
}

// Destroying an entry joins its thread. An entry gets here through finished, which the worker
// queues as its last act, so the join is short.
void DownloadList::reap() { ended_.clear(); }

} // namespace brindle::download
