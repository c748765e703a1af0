/*
 * Runs a whole conversion: sets it up, starts the reading, decoding, filtering, encoding and audio
 * threads, muxes on the calling thread, joins the workers and then either puts the output in place
 * or removes it. Stages hand work on through queues, and a clock of muxed time per stream lets one
 * wait for the others. The failed and aborted flags are shared by all of them; a failure or a stop
 * aborts the queues and the clock, which wakes blocked stages so that the joins can finish.
 */
#include "Pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <pthread.h>
#include <unistd.h>

namespace brindle::engine {

// ---- mux clock -------------------------------------------------------------------------------

void MuxClock::reset(size_t streams)
{
    std::lock_guard lock(m_);
    // INT64_MIN marks a stream with nothing muxed yet, INT64_MAX one that has ended.
    muxedUs_.assign(streams, INT64_MIN);
    aborted_ = false;
}

void MuxClock::note(int stream, int64_t endUs)
{
    std::lock_guard lock(m_);
    int64_t& v = muxedUs_[size_t(stream)];
    // Time only moves forward, and an ended stream stays ended.
    if (endUs > v && v != INT64_MAX) {
        v = endUs;
        if (waiters_)
            cv_.notify_all();
    }
}

void MuxClock::end(int stream)
{
    std::lock_guard lock(m_);
    muxedUs_[size_t(stream)] = INT64_MAX;
    cv_.notify_all();
}

void MuxClock::abort()
{
    std::lock_guard lock(m_);
    aborted_ = true;
    cv_.notify_all();
}

// Compares the slowest of the caller's streams with the slowest of the others; the caller must
// hold the lock. With a lead of 1 s, own time 5 s and the others at 3 s, it is ahead. It is not
// when the others have all ended or its own streams have muxed nothing, but it is when another
// stream has yet to begin.
bool MuxClock::ahead(const std::vector<int>& mine, int64_t leadUs) const
{
    int64_t myMin = INT64_MAX, othersMin = INT64_MAX;
    for (size_t i = 0; i < muxedUs_.size(); ++i) {
        bool own = std::find(mine.begin(), mine.end(), int(i)) != mine.end();
        int64_t& m = own ? myMin : othersMin;
        m = std::min(m, muxedUs_[i]);
    }
    return othersMin != INT64_MAX && myMin != INT64_MIN && (othersMin == INT64_MIN || myMin > othersMin + leadUs);
}

// Returns false when woken by an abort, so the caller should give up and not go on producing.
bool MuxClock::waitUntilNotAhead(const std::vector<int>& mine, int64_t leadUs)
{
    std::unique_lock lock(m_);
    ++waiters_;
    cv_.wait(lock, [&] { return aborted_ || !ahead(mine, leadUs); });
    --waiters_;
    return !aborted_;
}

// ---- pipeline --------------------------------------------------------------------------------

Pipeline::Pipeline(TranscodeJob& j, RunControl& c, ThreadRegistry& t) : job(j), control(c), threads(t) {}

Pipeline::~Pipeline()
{
    if (partLock_ >= 0)
        ::close(partLock_);
    // The streams point into the output context, so they go before it.
    streams.clear();
    if (oc) {
        if (oc->pb)
            avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
}

void Pipeline::abortQueues()
{
    aborted_ = true;
    mux.abort();
    clock.abort();
    for (auto& s : streams) {
        if (s->packets)
            s->packets->abort();
        if (s->decoded)
            s->decoded->abort();
        if (s->filtered)
            s->filtered->abort();
    }
}

void Pipeline::abort()
{
    // During setup the streams are still being made and must not be walked, so only the flag is
    // set; run() checks it once setup is done.
    aborted_ = true;
    if (setupDone_)
        abortQueues();
}

void Pipeline::fail(const std::string& msg)
{
    {
        std::lock_guard lock(errorMutex_);
        // The first message is kept, since errors after it are often just consequences.
        if (error_.empty())
            error_ = msg;
    }
    failed_ = true;
    abortQueues();
}

std::string Pipeline::streamName(const OutStream& s) const
{
    return "#" + std::to_string(s.file) + ":" + std::to_string(s.ist->index);
}

// An exception must not leave the thread function, as that would end the program; it becomes a
// failure of the run. The registry scope lasts as long as the stage does.
void Pipeline::launch(const char* name, std::function<void()> fn)
{
    workers_.emplace_back([this, name, fn = std::move(fn)] {
        // Codec threads take the name of the stage that starts them: a profile reads by stage.
        pthread_setname_np(pthread_self(), name);
        try {
            EngineThreadScope scope(threads);
            fn();
        } catch (const std::exception& e) {
            fail(std::string("Internal error: ") + e.what());
        }
    });
}

TranscodeResult Pipeline::run(std::string& err)
{
    std::string setupError;
    if (!setup(setupError)) {
        err = setupError;
        removeOutput();
        return TranscodeResult::Failed;
    }
    clock.reset(streams.size());
    // The flag is raised before aborted_ is read, while abort() does the reverse, so a stop
    // arriving in between is seen by at least one side. The clock is reset earlier because a reset
    // clears its abort mark.
    setupDone_ = true;
    if (aborted_)
        abortQueues();
    std::vector<std::vector<int>> reads; // the files of each demux stage, read in turn
    // Joined inputs are read one after another by a single stage; otherwise each file with at
    // least one routed stream gets its own. Three inputs give {{0,1,2}} when joined and
    // {{0},{1},{2}} when not.
    if (job.join) {
        reads.emplace_back(job.inputs.size());
        for (size_t i = 0; i < job.inputs.size(); ++i)
            reads[0][i] = int(i);
    } else {
        for (size_t f = 0; f < job.inputs.size(); ++f)
            if (std::any_of(routes[f].begin(), routes[f].end(), [](auto& t) { return !t.empty(); }))
                reads.push_back({int(f)});
        demuxThreads = int(reads.size());
    }
    // A stream copy read by one stage has nothing to overlap: reading and writing on one thread
    // spares a wake-up per packet.
    const bool muxWhileReading =
        reads.size() == 1 && std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->copy; });
    try {
        if (!muxWhileReading)
            for (const std::vector<int>& files : reads)
                launch("demux", [this, files] { runDemux(*this, files); });
        for (auto& sp : streams) {
            OutStream* s = sp.get();
            if (s->copy)
                continue;
            if (s->type == AVMEDIA_TYPE_VIDEO) {
                if (s->filterOnDecoder) {
                    launch("vdecode", [this, s] { runVideoDecodeAndFilter(*this, *s); });
                } else {
                    launch("vdecode", [this, s] { runVideoDecode(*this, *s); });
                    launch("vfilter", [this, s] { runVideoFilter(*this, *s); });
                }
                launch("vencode", [this, s] { runVideoEncode(*this, *s); });
            } else {
                launch("audio", [this, s] { runAudio(*this, *s); });
            }
        }
    } catch (const std::exception& e) {
        // Threads already started are still running, so this goes through fail() and on to the
        // join below instead of returning.
        fail(std::string("Cannot start the conversion threads: ") + e.what());
    }
    if (!failed_) {
        try {
            if (muxWhileReading)
                runMuxWith(*this, [this, &reads] { runDemux(*this, reads[0]); });
            else
                runMux(*this);
        } catch (const std::exception& e) {
            fail(std::string("Internal error: ") + e.what());
        }
    }
    // Workers may be blocked on a queue that nobody empties now; without this the joins could
    // hang.
    if (failed_ || aborted_)
        abortQueues();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
    if (failed_) {
        std::lock_guard lock(errorMutex_);
        err = error_;
    }
    // Only after the joins, when the muxer has closed the file and no stage can fail any more.
    if (!failed_ && !aborted_ && !putInPlace(err))
        failed_ = true;
    if (failed_ || aborted_) {
        removeOutput();
        // A failure also sets aborted_, through abortQueues(), so failed_ must be asked first or
        // errors would be reported as stops.
        return failed_ ? TranscodeResult::Failed : TranscodeResult::Stopped;
    }
    return TranscodeResult::Finished;
}

// The finished file takes the reserved name; until now that name held nothing. Its bytes reach
// the disk first, so that after a power loss the name holds nothing or the whole file.
bool Pipeline::putInPlace(std::string& err)
{
    if (writePath_.empty())
        return true;
    // EINVAL means the target cannot be synced, as with some special files, and is no write error.
    if (partLock_ >= 0 && ::fsync(partLock_) < 0 && errno != EINVAL) {
        err = "Error writing the output file " + job.outputPath + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(writePath_, job.outputPath, ec);
    if (ec) {
        err = "Cannot put the finished output in place as " + job.outputPath + ": " + ec.message();
        return false;
    }
    // The part no longer exists under this name, so a later removal has nothing to look for.
    writePath_.clear();
    return true;
}

// An unfinished output is not a result: it goes rather than look like one.
void Pipeline::removeOutput()
{
    // The file is closed first so that no buffered data is written after the removal.
    if (oc && oc->pb)
        avio_closep(&oc->pb);
    std::error_code ec;
    if (!writePath_.empty())
        std::filesystem::remove(writePath_, ec);
    if (std::filesystem::is_regular_file(job.outputPath, ec)) // never a device such as /dev/full
        std::filesystem::remove(job.outputPath, ec);
}

// ---- the transcoder's face -------------------------------------------------------------------

struct Transcoder::State : Pipeline {
    using Pipeline::Pipeline;
};

Transcoder::Transcoder(TranscodeJob& job, RunControl& control, ThreadRegistry& threads)
    : s(std::make_unique<State>(job, control, threads))
{}

// Defined here because destroying the unique_ptr needs the complete State type.
Transcoder::~Transcoder() = default;

TranscodeResult Transcoder::run(std::string& error) { return s->run(error); }

void Transcoder::abort() { s->abort(); }

} // namespace brindle::engine
