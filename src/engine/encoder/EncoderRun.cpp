// The batch encoder at work: its workers run the tasks (one or two runs each), and its event
// thread delivers their progress and ends.
#include "EncoderState.h"

#include "FormatQuery.h"
#include "OutputParts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace brindle::engine {

namespace {

// Where the first of two runs leaves its measurements for the second; gone with the task's run.
struct PassFolder {
    // Stays empty until mkdtemp has succeeded, so the destructor removes nothing that was not made
    // here.
    std::string path;
    bool make(std::string& error)
    {
        // mkdtemp overwrites the six X's in place, hence the writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "brindle-pass-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error = std::string("Cannot make a folder for the first pass: ") + std::strerror(errno);
            return false;
        }
        path = pattern;
        return true;
    }
    ~PassFolder()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

} // namespace

using encoding::Event;
using encoding::TaskInput;
using encoding::TaskRec;

void TFFEncoder::Impl::post(Event e)
{
    std::lock_guard lock(evMutex);
    events.push_back(std::move(e));
    evCv.notify_one();
}

// Delivers events one at a time, in the order posted, until a quit event; whatever is queued
// behind that is not delivered. The lock is dropped before a handler runs, so a handler may cause
// further posts without a deadlock.
void TFFEncoder::Impl::eventLoop()
{
    while (true) {
        Event e;
        {
            std::unique_lock lock(evMutex);
            evCv.wait(lock, [&] { return !events.empty(); });
            e = std::move(events.front());
            events.pop_front();
        }
        if (e.quit)
            return;
        try {
            if (!e.terminate) {
                if (owner.OnProgress)
                    owner.OnProgress(e.task, e.pos, e.total);
            } else {
                if (e.task < 0)
                    working = false; // a batch-end handler may start the next batch
                if (owner.OnTerminate)
                    owner.OnTerminate(e.info);
            }
        } catch (...) {
            // a throwing handler must not end the event thread
        }
        // Comes after the handler and outside the try block, so whoever waits for endedBatch is
        // released only once the batch-end handler has returned, even by throwing. The max keeps
        // the number from going back.
        if (e.terminate && e.task < 0) {
            std::lock_guard lock(evMutex);
            endedBatch = std::max(endedBatch, e.batch);
            endCv.notify_all();
        }
    }
}

bool TFFEncoder::Impl::openTaskInput(TaskInput& in, const CancelToken::Ptr& token, std::string& error)
{
    in.spec = InputSpec{};
    in.spec.name = in.name;
    in.spec.format = in.options.format;
    in.spec.sampleRate = in.options.sampleRate;
    in.spec.channels = in.options.channels;
    in.spec.sampleFormat = in.options.sampleFormat;
    in.spec.token = token;
    in.spec.probeTimeLimitMs = kProbeTimeLimitMs;
    in.spec.probeByteLimit = kProbeByteLimit;
    in.ctx = openInput(in.spec, error);
    return in.ctx != nullptr;
}

// Opens the input to learn whether it can be read. Only a regular file counts as one that can be
// closed and opened again, so other inputs stay open. A file is closed again once kHeldFileInputs
// are held, and runTask reopens it.
bool TFFEncoder::Impl::checkTaskInput(Impl& self, TaskInput& in, const CancelToken::Ptr& token, std::string& error)
{
    if (!self.openTaskInput(in, token, error))
        return false;
    std::error_code ec;
    in.file = in.name.rfind("memory:", 0) != 0 && std::filesystem::is_regular_file(in.name, ec);
    if (in.file && self.heldFileInputs() >= kHeldFileInputs)
        closeInput(in.ctx);
    return true;
}

int TFFEncoder::Impl::heldFileInputs() const
{
    int held = 0;
    for (const auto& t : tasks)
        for (const TaskInput& in : t->inputs)
            held += in.file && in.ctx;
    return held;
}

// A second run has to read the inputs from the start again, which this allows only for regular
// files. With no inputs at all the result is true.
bool TFFEncoder::Impl::readTwice(const TaskRec& t)
{
    return std::all_of(t.inputs.begin(), t.inputs.end(), [](const TaskInput& in) { return in.file; });
}

// The first run has already read from these inputs, so each is opened anew. After a failure some
// may be open; runTask closes them.
bool TFFEncoder::Impl::reopenInputs(TaskRec& t, const CancelToken::Ptr& token, std::string& error)
{
    closeInputs(t);
    for (TaskInput& in : t.inputs)
        if (!openTaskInput(in, token, error))
            return false;
    return true;
}

// The first pass needs nothing but the video's measurements, so everything else is cut from the
// job's copy of the options.
void TFFEncoder::Impl::measuringRun(OutputOptions& o)
{
    o.format = "null";
    o.noAudio = o.noSubtitle = true;
    o.loudness.reset();
    std::erase_if(o.maps, [](const StreamMap& m) { return m.kind != MapKind::Video; });
}

// Runs one task that workerLoop has already counted in activeTasks; each way out gives that place
// back, directly or through leaveTask. One end event is posted, except when the task is cancelled
// before its first run.
void TFFEncoder::Impl::runTask(int index)
{
    TaskRec& t = *tasks[index];
    TTerminateInfo info;
    info.taskIndex = index;
    const CancelToken::Ptr token = CancelToken::child(batchToken);
    {
        // One lock covers the test of stopWanted and the publishing of runToken, so other code
        // under sched finds the task either still waiting or running with a token to cancel.
        std::lock_guard lock(sched);
        if (t.stopWanted) {
            // Stopped while it waited: it writes nothing, and says so.
            --activeTasks;
            t.forgetReservedFile();
            info.outcome = TerminateOutcome::Stopped;
            Event e;
            e.terminate = true;
            e.task = index;
            e.info = info;
            post(std::move(e));
            return;
        }
        t.control.reset();
        t.control.setPaused(batchPaused);
        t.runToken = token;
        t.running = true;
        t.paused = false;
    }
    t.ran = true;
    std::string error;
    bool opened = true;
    for (TaskInput& in : t.inputs) {
        // An input kept open since its check needs this run's token, or a cancel of this task
        // would not reach its reads.
        if (in.ctx) {
            setInputToken(in.ctx, token);
        } else if (!openTaskInput(in, token, error)) {
            opened = false;
            break;
        }
    }
    if (opened) {
        // A two-pass task measures its video in a first run that writes nothing, then
        // encodes it in a second; each run is half of the task's progress.
        const bool twoPass = t.options.passes == 2 && twoPassEncoder(t.options.videoCodec) && !t.output.joinInputs &&
            !t.options.noVideo && readTwice(t);
        PassFolder folder;
        if (twoPass && !folder.make(error))
            opened = false;
        TranscodeResult r = TranscodeResult::Failed;
        TranscodeJob job;
        // A single run is pass 0; a two-pass task goes through 1 and 2. The job is rebuilt each
        // time, because measuringRun has cut down the options of the first.
        for (int pass = twoPass ? 1 : 0; opened && pass <= (twoPass ? 2 : 0); ++pass) {
            if (pass == 2 && !reopenInputs(t, token, error)) {
                opened = false;
                break;
            }
            job = TranscodeJob();
            for (TaskInput& in : t.inputs)
                job.inputs.push_back({in.name, in.options, in.ctx});
            job.outputPath = t.output.fileName;
            job.writePath = partFileName(t.output.fileName);
            job.options = t.options;
            job.options.pass = pass;
            job.options.passFolder = folder.path;
            if (pass == 1)
                measuringRun(job.options);
            job.join = t.output.joinInputs;
            if (t.output.videoInputHook && owner.OnVideoInputHook)
                job.inputHook = [this, index](Bitmap& b) {
                    // Tasks on several workers can reach the handlers at once; the shared mutex
                    // lets one picture through at a time, across both hooks.
                    std::lock_guard lock(hookMutex);
                    owner.OnVideoInputHook(index, b);
                };
            if (t.output.videoOutputHook && owner.OnVideoOutputHook)
                job.outputHook = [this, index](Bitmap& b) {
                    std::lock_guard lock(hookMutex);
                    owner.OnVideoOutputHook(index, b);
                };
            // The mux stage reports its last position after the trailer; run() has joined it
            // when this is read. A measuring run writes nothing.
            job.progress = [this, index, pass, &info](int64_t pos, int64_t total) {
                if (pass != 1)
                    info.writtenUs = pos;
                Event e;
                e.task = index;
                // With a total of 100, position 40 is reported as 20 in the first pass and as 50 +
                // 20 = 70 in the second.
                e.pos = pass == 0 ? pos : pass == 1 ? pos / 2 : total / 2 + pos / 2;
                e.total = total;
                post(std::move(e));
            };
            Transcoder tr(job, t.control, threads);
            // By the second pass the task has begun, so a cancel there carries on to the end event
            // below.
            if (token->cancelled() && pass < 2) {
                // Stopped before it began: it never started, so it reports nothing, and its
                // empty reservation goes now rather than stay under the final name.
                closeInputs(t);
                t.ran = false;
                t.forgetReservedFile();
                leaveTask(t);
                return;
            }
            {
                // The wake-up refers to tr, so its scope closes before tr is destroyed.
                CancelWake wake(token, [&tr] { tr.abort(); });
                r = tr.run(error);
            }
            if (r != TranscodeResult::Finished)
                break;
        }
        info.notice = job.notice;
        info.outcome = r == TranscodeResult::Finished ? TerminateOutcome::Finished
            : r == TranscodeResult::Failed            ? TerminateOutcome::Failed
                                                      : TerminateOutcome::Stopped;
    }
    if (!opened)
        info.outcome = TerminateOutcome::Failed;
    closeInputs(t);
    if (!opened) // nothing was written: the reservation would read as an empty result
        t.removeEmptyReservation();
    if (!opened && token->cancelled())
        info.outcome = TerminateOutcome::Stopped; // an open that was cancelled did not fail
    info.errorText = info.failed() ? error : std::string();
    // Done before the event is posted, so an end handler no longer finds the task marked as
    // running.
    leaveTask(t);
    Event e;
    e.terminate = true;
    e.task = index;
    e.info = info;
    post(std::move(e));
}

// A paused task is not counted in activeTasks at this point, so only one that is not paused gives
// its place back.
void TFFEncoder::Impl::leaveTask(TaskRec& t)
{
    std::lock_guard lock(sched);
    if (!t.paused)
        --activeTasks;
    t.running = t.paused = false;
    t.runToken.reset();
}

void TFFEncoder::Impl::closeInputs(TaskRec& t)
{
    for (TaskInput& in : t.inputs)
        if (in.ctx)
            closeInput(in.ctx);
}

// Each worker takes the next entry of runList until the list or the places run out. The last one
// to leave posts the batch's end, with the task number -1 by which eventLoop knows it.
void TFFEncoder::Impl::workerLoop()
{
    {
        EngineThreadScope scope(threads);
        while (!control.stopping()) {
            size_t k;
            {
                // Claim and count change under one lock, so no two workers get the same entry. The
                // places are tested before next++, so a worker that leaves there does not skip a
                // task.
                std::lock_guard lock(sched);
                // More run than there are places (a paused task was resumed): this one goes.
                if (activeTasks >= places)
                    break;
                k = next++;
                if (k >= runList.size())
                    break;
                ++activeTasks;
            }
            runTask(runList[k]);
        }
    }
    if (--liveWorkers == 0) {
        Event e;
        {
            std::lock_guard lock(evMutex);
            e.batch = batch;
        }
        e.terminate = true;
        e.task = -1;
        e.info.taskIndex = -1;
        e.info.outcome = control.stopping() ? TerminateOutcome::Stopped : TerminateOutcome::Finished;
        post(std::move(e));
    }
}

// Must not be called from a worker, since a thread cannot join itself.
void TFFEncoder::Impl::joinWorkers()
{
    for (std::thread& w : workers)
        if (w.joinable())
            w.join();
    workers.clear();
}

} // namespace brindle::engine
