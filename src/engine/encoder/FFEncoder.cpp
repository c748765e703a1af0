#include "FFEncoder.h"

#include "EngineOptions.h"
#include "FormatQuery.h"
#include "InputOpen.h"
#include "OutputParts.h"
#include "Transcoder.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace brindle::engine {

namespace {

struct TaskInput {
    std::string name;
    InputOptions options;
    InputSpec spec;
    AVFormatContext* ctx = nullptr;
};

// Where the first of two runs leaves its measurements for the second; gone with the task's run.
struct PassFolder {
    std::string path;
    bool make(std::string& error)
    {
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

struct TaskRec {
    // Breaks the inputs' blocking calls while the task is only held (opened at add time); a
    // run gives them its own token. Cancelled when the task goes.
    CancelToken::Ptr life = CancelToken::make();
    std::vector<TaskInput> inputs;
    std::vector<int> memoryIds; // adapters registered for this task
    bool hasOutput = false;
    OutputSpec output;
    OutputOptions options;
    bool ran = false;
    // One task's own pause and stop, set under Impl::sched; its stages look at `control`.
    RunControl control;
    CancelToken::Ptr runToken; // the running task's token
    bool running = false;
    bool paused = false;
    bool stopWanted = false;

    ~TaskRec()
    {
        life->cancel();
        for (TaskInput& in : inputs)
            if (in.ctx)
                closeInput(in.ctx);
        for (int id : memoryIds)
            unregisterMemoryAdapter(id);
        forgetReservedFile();
    }

    // The empty file reserved by setOutput goes when the task never wrote it.
    void forgetReservedFile()
    {
        if (hasOutput && !ran)
            removeEmptyReservation();
    }
    void removeEmptyReservation()
    {
        std::error_code ec;
        if (std::filesystem::is_regular_file(output.fileName, ec) &&
            std::filesystem::file_size(output.fileName, ec) == 0)
            std::filesystem::remove(output.fileName, ec);
    }
};

struct Event {
    bool terminate = false;
    int task = -1;
    int64_t pos = 0, total = 0;
    TTerminateInfo info;
    bool quit = false;
    uint64_t batch = 0; // of a -1 terminate
};

int niceFor(ThreadPriority p)
{
    switch (p) {
    case ThreadPriority::Idle:
        return 19;
    case ThreadPriority::Lowest:
        return 10;
    case ThreadPriority::Lower:
        return 5;
    case ThreadPriority::Normal:
        return 0;
    case ThreadPriority::Higher:
        return -5;
    case ThreadPriority::Highest:
        return -10;
    }
    return 0;
}

} // namespace

struct TFFEncoder::Impl {
    TFFEncoder& owner;
    std::vector<std::unique_ptr<TaskRec>> tasks;
    RunControl control;
    ThreadRegistry threads;
    ThreadPriority priority = ThreadPriority::Normal;
    std::mutex hookMutex;

    std::atomic<bool> working{false};
    // Who runs: a worker takes the next task only while fewer than `places` tasks run unpaused,
    // so a task paused alone gives its place to a waiting one (a worker is added for it).
    std::mutex sched;
    int places = 1;
    int activeTasks = 0;
    bool batchPaused = false;
    std::vector<int> runList;
    std::atomic<size_t> next{0};
    std::atomic<int> liveWorkers{0};
    std::vector<std::thread> workers;
    // Cancelled by stop(); every running task's token is its child.
    CancelToken::Ptr batchToken = CancelToken::make();

    std::mutex evMutex;
    std::condition_variable evCv;
    std::deque<Event> events;
    std::thread eventThread;
    // Under evMutex: the batch last started, and the last one whose -1 terminate was delivered.
    uint64_t batch = 0, endedBatch = 0;
    std::condition_variable endCv;

    explicit Impl(TFFEncoder& o) : owner(o) {}

    bool onEventThread() const { return std::this_thread::get_id() == eventThread.get_id(); }

    void post(Event e)
    {
        std::lock_guard lock(evMutex);
        events.push_back(std::move(e));
        evCv.notify_one();
    }

    void eventLoop()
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
            if (e.terminate && e.task < 0) {
                std::lock_guard lock(evMutex);
                endedBatch = std::max(endedBatch, e.batch);
                endCv.notify_all();
            }
        }
    }

    bool openTaskInput(TaskInput& in, const CancelToken::Ptr& token, std::string& error)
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

    // Adding a task checks that its input opens; a file input is then closed again and opened
    // when the task runs, so a long batch holds descriptors only for the tasks running. A
    // memory input stays open: its adapter serves the title chosen while the task was added.
    // So does a pipe: what the check read is gone from it.
    static bool checkTaskInput(Impl& self, TaskInput& in, const CancelToken::Ptr& token, std::string& error)
    {
        if (!self.openTaskInput(in, token, error))
            return false;
        // A pipe or device cannot be read twice: it stays open like a memory input.
        std::error_code ec;
        if (in.name.rfind("memory:", 0) != 0 && std::filesystem::is_regular_file(in.name, ec))
            closeInput(in.ctx);
        return true;
    }

    // Only files can be read a second time.
    static bool readTwice(const TaskRec& t)
    {
        std::error_code ec;
        for (const TaskInput& in : t.inputs)
            if (in.name.rfind("memory:", 0) == 0 || !std::filesystem::is_regular_file(in.name, ec))
                return false;
        return true;
    }

    bool reopenInputs(TaskRec& t, const CancelToken::Ptr& token, std::string& error)
    {
        closeInputs(t);
        for (TaskInput& in : t.inputs)
            if (!openTaskInput(in, token, error))
                return false;
        return true;
    }

    // The first of two runs: the picture alone, to a muxer that writes nothing.
    static void measuringRun(OutputOptions& o)
    {
        o.format = "null";
        o.noAudio = o.noSubtitle = true;
        o.loudness.reset();
        std::erase_if(o.maps, [](const StreamMap& m) { return m.kind != MapKind::Video; });
    }

    void runTask(int index)
    {
        TaskRec& t = *tasks[index];
        TTerminateInfo info;
        info.taskIndex = index;
        const CancelToken::Ptr token = CancelToken::child(batchToken);
        {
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
            const bool twoPass = t.options.passes == 2 && twoPassEncoder(t.options.videoCodec) &&
                !t.output.joinInputs && !t.options.noVideo && readTwice(t);
            PassFolder folder;
            if (twoPass && !folder.make(error))
                opened = false;
            TranscodeResult r = TranscodeResult::Failed;
            TranscodeJob job;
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
                    e.pos = pass == 0 ? pos : pass == 1 ? pos / 2 : total / 2 + pos / 2;
                    e.total = total;
                    post(std::move(e));
                };
                Transcoder tr(job, t.control, threads);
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
        leaveTask(t);
        Event e;
        e.terminate = true;
        e.task = index;
        e.info = info;
        post(std::move(e));
    }

    void leaveTask(TaskRec& t)
    {
        std::lock_guard lock(sched);
        if (!t.paused)
            --activeTasks;
        t.running = t.paused = false;
        t.runToken.reset();
    }

    // The inputs have been read to the end: a later run opens them again.
    static void closeInputs(TaskRec& t)
    {
        for (TaskInput& in : t.inputs)
            if (in.ctx)
                closeInput(in.ctx);
    }

    void workerLoop()
    {
        {
            EngineThreadScope scope(threads);
            while (!control.stopping()) {
                size_t k;
                {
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

    void joinWorkers()
    {
        for (std::thread& w : workers)
            if (w.joinable())
                w.join();
        workers.clear();
    }
};

TFFEncoder::TFFEncoder() : d(std::make_unique<Impl>(*this)) {}

TFFEncoder::~TFFEncoder()
{
    // From inside OnProgress or OnTerminate the event thread would go on in freed state once the
    // callback returned: refused outright (see the header), in every build.
    if (d->onEventThread()) {
        std::fputs("TFFEncoder destroyed on its own event thread (inside one of its callbacks)\n", stderr);
        std::abort();
    }
    stop(true);
    if (d->eventThread.joinable()) {
        Event e;
        e.quit = true;
        d->post(std::move(e));
        d->eventThread.join();
    }
}

bool TFFEncoder::clear()
{
    if (d->working) {
        lastError_ = "Cannot clear the tasks while converting";
        return false;
    }
    d->tasks.clear();
    return true;
}

int TFFEncoder::addTask(const std::string& fileName, const std::string& inputOptions)
{
    if (d->working) {
        lastError_ = "Cannot add a task while converting";
        return -1;
    }
    auto t = std::make_unique<TaskRec>();
    TaskInput in;
    in.name = fileName;
    if (!parseInputOptions(inputOptions, in.options, lastError_) || !Impl::checkTaskInput(*d, in, t->life, lastError_))
        return -1;
    t->inputs.push_back(std::move(in));
    d->tasks.push_back(std::move(t));
    return int(d->tasks.size()) - 1;
}

int TFFEncoder::addMemoryTask(MemoryAccessAdapter* adapter, const std::string& privateData,
                              const std::string& inputOptions)
{
    if (!adapter) {
        lastError_ = "No memory adapter";
        return -1;
    }
    if (d->working) {
        lastError_ = "Cannot add a task while converting";
        return -1;
    }
    int id = registerMemoryAdapter(adapter);
    int index = addTask(memoryInputName(id, privateData), inputOptions);
    if (index < 0)
        unregisterMemoryAdapter(id);
    else
        d->tasks[index]->memoryIds.push_back(id);
    return index;
}

int TFFEncoder::addInput(int taskIndex, const std::string& fileName, const std::string& inputOptions)
{
    if (d->working) {
        lastError_ = "Cannot add an input while converting";
        return -1;
    }
    if (taskIndex < 0 || taskIndex >= int(d->tasks.size())) {
        lastError_ = "No task " + std::to_string(taskIndex);
        return -1;
    }
    TaskInput in;
    in.name = fileName;
    if (!parseInputOptions(inputOptions, in.options, lastError_) ||
        !Impl::checkTaskInput(*d, in, d->tasks[taskIndex]->life, lastError_))
        return -1;
    auto& inputs = d->tasks[taskIndex]->inputs;
    inputs.push_back(std::move(in));
    return int(inputs.size()) - 1;
}

bool TFFEncoder::setOutput(int taskIndex, const OutputSpec& output)
{
    if (d->working) {
        lastError_ = "Cannot set an output while converting";
        return false;
    }
    if (taskIndex < 0 || taskIndex >= int(d->tasks.size())) {
        lastError_ = "No task " + std::to_string(taskIndex);
        return false;
    }
    if (output.hookDepth != 24) {
        lastError_ = "Hook bitmaps are 24-bit only";
        return false;
    }
    if (output.fileName.empty()) {
        lastError_ = "No output file name";
        return false;
    }
    OutputOptions opts;
    if (!parseOutputOptions(output.options, opts, lastError_))
        return false;
    TaskRec& t = *d->tasks[taskIndex];
    if (t.hasOutput && t.output.fileName != output.fileName)
        t.forgetReservedFile();
    // Created at once, so the next task's name search already sees it.
    std::string name = output.fileName;
    const bool ours = t.hasOutput && !t.ran && t.output.fileName == name;
    if (output.nextName && !ours) {
        // Bounded: a name source that keeps giving taken names is a fault, not a wait.
        int err = parts::reserveNew(name);
        for (int tries = 0; err == EEXIST && tries < 1000; ++tries) {
            std::string next = output.nextName();
            if (next.empty() || next == name)
                break;
            name = std::move(next);
            err = parts::reserveNew(name);
        }
        if (err != 0) {
            lastError_ = "Cannot create the output file " + name + ": " + std::strerror(err);
            return false;
        }
    } else {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        if (!f) {
            lastError_ = "Cannot create the output file " + name + ": " + std::strerror(errno);
            return false;
        }
        std::fclose(f);
    }
    t.output = output;
    t.output.fileName = name;
    t.options = opts;
    t.hasOutput = true;
    t.ran = false;
    return true;
}

bool TFFEncoder::removeTask(int taskIndex)
{
    if (d->working) {
        lastError_ = "Cannot remove a task while converting";
        return false;
    }
    if (taskIndex < 0 || taskIndex >= int(d->tasks.size())) {
        lastError_ = "No task " + std::to_string(taskIndex);
        return false;
    }
    d->tasks.erase(d->tasks.begin() + taskIndex);
    return true;
}

int TFFEncoder::taskCount() const { return int(d->tasks.size()); }

std::string TFFEncoder::outputOptions(int taskIndex) const
{
    if (taskIndex < 0 || taskIndex >= int(d->tasks.size()))
        return {};
    return d->tasks[taskIndex]->output.options;
}

std::string TFFEncoder::outputFileName(int taskIndex) const
{
    if (taskIndex < 0 || taskIndex >= int(d->tasks.size()))
        return {};
    return d->tasks[taskIndex]->output.fileName;
}

bool TFFEncoder::start(int tasksAtOnce)
{
    if (d->working) {
        lastError_ = "Already converting";
        return false;
    }
    d->joinWorkers();
    d->runList.clear();
    for (size_t i = 0; i < d->tasks.size(); ++i)
        if (d->tasks[i]->hasOutput)
            d->runList.push_back(int(i));
    if (d->runList.empty()) {
        lastError_ = "No task has an output";
        return false;
    }
    if (!d->eventThread.joinable())
        d->eventThread = std::thread([this] { d->eventLoop(); });
    d->control.reset();
    d->batchToken = CancelToken::make();
    d->next = 0;
    int n = std::clamp(tasksAtOnce, 1, int(d->runList.size()));
    {
        std::lock_guard lock(d->sched);
        d->places = n;
        d->activeTasks = 0;
        d->batchPaused = false;
        for (const std::unique_ptr<TaskRec>& t : d->tasks)
            t->stopWanted = t->paused = t->running = false;
    }
    {
        std::lock_guard lock(d->evMutex);
        ++d->batch;
    }
    d->working = true;
    d->liveWorkers = n;
    for (int i = 0; i < n; ++i)
        d->workers.emplace_back([this] { d->workerLoop(); });
    return true;
}

void TFFEncoder::pause()
{
    if (!d->working)
        return;
    std::lock_guard lock(d->sched);
    d->batchPaused = true;
    d->control.setPaused(true);
    for (const std::unique_ptr<TaskRec>& t : d->tasks)
        if (t->running)
            t->control.setPaused(true);
}

void TFFEncoder::resume()
{
    std::lock_guard lock(d->sched);
    d->batchPaused = false;
    d->control.setPaused(false);
    for (const std::unique_ptr<TaskRec>& t : d->tasks)
        if (t->running && !t->paused)
            t->control.setPaused(false);
}

bool TFFEncoder::pauseTask(int taskIndex, bool paused)
{
    if (!d->working || taskIndex < 0 || taskIndex >= int(d->tasks.size()))
        return false;
    std::lock_guard lock(d->sched);
    TaskRec& t = *d->tasks[size_t(taskIndex)];
    if (!t.running || t.stopWanted)
        return false;
    if (t.paused == paused)
        return true;
    t.paused = paused;
    t.control.setPaused(paused || d->batchPaused);
    d->activeTasks += paused ? -1 : 1;
    // The place it leaves goes to a waiting task.
    if (paused && d->next < d->runList.size() && !d->control.stopping()) {
        ++d->liveWorkers;
        d->workers.emplace_back([this] { d->workerLoop(); });
    }
    return true;
}

bool TFFEncoder::isTaskPaused(int taskIndex) const
{
    std::lock_guard lock(d->sched);
    return taskIndex >= 0 && taskIndex < int(d->tasks.size()) && d->tasks[size_t(taskIndex)]->paused;
}

bool TFFEncoder::isTaskRunning(int taskIndex) const
{
    std::lock_guard lock(d->sched);
    if (taskIndex < 0 || taskIndex >= int(d->tasks.size()))
        return false;
    const TaskRec& t = *d->tasks[size_t(taskIndex)];
    return t.running && !t.stopWanted;
}

bool TFFEncoder::stopTask(int taskIndex)
{
    if (!d->working || taskIndex < 0 || taskIndex >= int(d->tasks.size()))
        return false;
    std::lock_guard lock(d->sched);
    TaskRec& t = *d->tasks[size_t(taskIndex)];
    if (!t.hasOutput || t.stopWanted)
        return false;
    t.stopWanted = true;
    if (t.running) {
        t.control.requestStop();
        if (t.runToken)
            t.runToken->cancel();
    }
    return true;
}

void TFFEncoder::stop(bool wait)
{
    if (!d->working && d->workers.empty())
        return;
    d->control.requestStop();
    {
        std::lock_guard lock(d->sched);
        for (const std::unique_ptr<TaskRec>& t : d->tasks)
            if (t->running)
                t->control.requestStop();
    }
    d->batchToken->cancel();
    if (!wait)
        return;
    d->joinWorkers();
    if (!d->onEventThread())
        waitForEnd();
}

void TFFEncoder::waitForEnd()
{
    if (d->onEventThread())
        return;
    {
        std::unique_lock lock(d->evMutex);
        d->endCv.wait(lock, [&] { return d->endedBatch == d->batch; });
    }
    // Every worker has posted its last event by now: they are only leaving.
    d->joinWorkers();
}

bool TFFEncoder::isWorking() const { return d->working; }

bool TFFEncoder::isPaused() const { return d->control.paused(); }

void TFFEncoder::setThreadPriority(ThreadPriority priority)
{
    d->priority = priority;
    d->threads.setNice(niceFor(priority));
}

ThreadPriority TFFEncoder::threadPriority() const { return d->priority; }

std::string TFFEncoder::partFileName(const std::string& outputFile) { return outputFile + parts::Suffix; }

int TFFEncoder::removeStaleOutputs(const std::string& folder) { return parts::removeStale(folder); }

TTerminateInfo TFFEncoder::convert(const std::string& input, const std::string& inputOptions, const std::string& output,
                                   const std::string& outputOptions)
{
    TTerminateInfo result;
    result.taskIndex = 0;
    result.outcome = TerminateOutcome::Failed;
    TFFEncoder e;
    int i = e.addTask(input, inputOptions);
    if (i < 0 || !e.setOutput(i, OutputSpec{output, outputOptions})) {
        result.errorText = e.lastError();
        return result;
    }
    e.OnTerminate = [&](const TTerminateInfo& t) {
        if (t.taskIndex >= 0)
            result = t;
    };
    if (!e.start(1)) {
        result.errorText = e.lastError();
        return result;
    }
    e.waitForEnd();
    return result;
}

} // namespace brindle::engine
