/*
 * Holds the calls a program makes on the encoder: build a list of tasks, give them outputs, start
 * a batch, then pause, stop or wait for it. Tasks are known by their index in one list, and the
 * calls that change the list are refused while a batch works. start collects the tasks that have
 * an output and launches the workers, plus the event thread if there is none yet. Run and pause
 * flags are guarded by sched, the batch counts by evMutex.
 */
#include "EncoderState.h"

#include "OutputParts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace brindle::engine {

namespace {

// Unix nice values: a higher number gets less processor time, and negative ones usually need extra
// rights.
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
    // Reached only by a value outside the enum, which then counts as Normal.
    return 0;
}

} // namespace

using encoding::Event;
using encoding::TaskInput;
using encoding::TaskRec;

TFFEncoder::TFFEncoder() : d(std::make_unique<Impl>(*this)) {}

// The order matters: stop(true) waits for the batch's last event, which the event thread has to
// deliver, so that thread may be told to quit only afterwards. It exists only once start has been
// called, and it must be joined, since destroying a joinable std::thread ends the program.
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
    // Dropping the records runs ~TaskRec, which closes held inputs, unregisters adapters and
    // removes a reserved output file that is still empty and was never run.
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
    // The options come first because the check opens the input with them. A failure drops the new
    // record before it joins the list, so no index is used up.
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
    // The adapter must be registered before addTask, which opens the input at once under the name
    // built from this id.
    int id = registerMemoryAdapter(adapter);
    int index = addTask(memoryInputName(id, privateData), inputOptions);
    // After a failure no task owns the id, so it is released here. Otherwise ~TaskRec releases it,
    // after closing the inputs that read through it.
    if (index < 0)
        unregisterMemoryAdapter(id);
    else
        d->tasks[index]->memoryIds.push_back(id);
    return index;
}

// Returns the input's position within its task, not a task index. The input joins the task only
// after it has passed the check, so a failure leaves the task's inputs as they were.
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
    // Parsed before any file is created, so a refused option string leaves no new file behind.
    if (!parseOutputOptions(output.options, opts, lastError_))
        return false;
    TaskRec& t = *d->tasks[taskIndex];
    // A new name gives up the empty file reserved under the old one; with the same name the
    // reservation is kept and used again.
    if (t.hasOutput && t.output.fileName != output.fileName)
        t.forgetReservedFile();
    // Created at once, so the next task's name search already sees it.
    std::string name = output.fileName;
    // True when the file on disk is this task's own reservation from an earlier call. Without this
    // test the search below would find the name taken and move on to another.
    const bool ours = t.hasOutput && !t.ran && t.output.fileName == name;
    if (output.nextName && !ours) {
        // Bounded: a name source that keeps giving taken names is a fault, not a wait.
        int err = parts::reserveNew(name);
        // Only a taken name leads to another try: if a.mp4 exists and nextName gives a_1.mp4, that
        // one is reserved. Another error, such as a missing folder, ends the search at once.
        for (int tries = 0; err == EEXIST && tries < 1000; ++tries) {
            std::string next = output.nextName();
            // err still holds EEXIST here, so leaving the loop leads to the error return below.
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
        // Opening with "wb" empties an existing file now, not when the task runs.
        std::FILE* f = std::fopen(name.c_str(), "wb");
        if (!f) {
            lastError_ = "Cannot create the output file " + name + ": " + std::strerror(errno);
            return false;
        }
        std::fclose(f);
    }
    t.output = output;
    // The search may have settled on another name than the one asked for, so the copied name is
    // replaced. outputFileName then returns the real one.
    t.output.fileName = name;
    t.options = opts;
    t.hasOutput = true;
    // The new output has not been run yet, so its reserved file may again be removed if it stays
    // empty.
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
    // Later tasks move down by one: after removing task 1, the former task 2 answers to index 1.
    // ~TaskRec frees what the removed task held.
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
    // Threads left from an earlier batch are joined before the state they share is reset.
    d->joinWorkers();
    // Holds task indices, not records: with tasks 0, 1 and 2, where 1 has no output, the list is
    // 0, 2. A task that ran in an earlier batch is taken again.
    d->runList.clear();
    for (size_t i = 0; i < d->tasks.size(); ++i)
        if (d->tasks[i]->hasOutput)
            d->runList.push_back(int(i));
    if (d->runList.empty()) {
        lastError_ = "No task has an output";
        return false;
    }
    // Started once and kept for later batches; the destructor ends it.
    if (!d->eventThread.joinable())
        d->eventThread = std::thread([this] { d->eventLoop(); });
    d->control.reset();
    // stop cancels the batch's token, so each batch needs a fresh one.
    d->batchToken = CancelToken::make();
    d->next = 0;
    // Asking for 8 with 3 tasks gives 3, and 0 or less gives 1. The list is not empty here, so the
    // upper bound is never below the lower.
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
        // From here batch is ahead of endedBatch, and waitForEnd blocks until this batch's last
        // event has been delivered.
        ++d->batch;
    }
    // Both are set before the first thread exists, so no worker sees the count of an earlier batch
    // or one still growing.
    d->working = true;
    d->liveWorkers = n;
    for (int i = 0; i < n; ++i)
        d->workers.emplace_back([this] { d->workerLoop(); });
    return true;
}

// Leaves each task's own paused flag alone, so that resume can tell which tasks were paused
// singly. activeTasks stays as it is too: a paused batch gives up no places.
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
    // A task paused by pauseTask stays paused: after pauseTask(2, true), pause and resume, task 2
    // still waits for its own call.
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
    // A repeated call must not change activeTasks a second time.
    if (t.paused == paused)
        return true;
    t.paused = paused;
    // While the whole batch is paused, releasing one task only clears its own flag; it goes on
    // when resume is called.
    t.control.setPaused(paused || d->batchPaused);
    // With two places and two running tasks, a pause takes the count from 2 to 1, and a waiting
    // task may bring it back to 2. Resuming the first then makes it 3, and no further task starts
    // until it falls below 2.
    d->activeTasks += paused ? -1 : 1;
    // The place it leaves goes to a waiting task.
    if (paused && d->next < d->runList.size() && !d->control.stopping()) {
        // The paused task keeps its worker thread, so a new thread is needed to take the next one.
        // It is counted before it starts.
        ++d->liveWorkers;
        d->workers.emplace_back([this] { d->workerLoop(); });
    }
    return true;
}

// Tells only of a pause by pauseTask; a task held by pause() alone reads as not paused.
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
    // A task asked to stop counts as no longer running, even while its stages are still ending.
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
    // For a task that has not started, this flag is all that is set. A running one is also told
    // through its control, and cancelling its token breaks blocking calls on its inputs.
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
    // Threads of a batch that has ended may still need joining, so an idle encoder returns early
    // only when none are left.
    if (!d->working && d->workers.empty())
        return;
    // Set first, so that pauseTask, which looks at it, adds no more workers.
    d->control.requestStop();
    {
        std::lock_guard lock(d->sched);
        for (const std::unique_ptr<TaskRec>& t : d->tasks)
            if (t->running)
                t->control.requestStop();
    }
    // The running tasks' tokens are children of this one, so a single cancel reaches them all.
    d->batchToken->cancel();
    if (!wait)
        return;
    d->joinWorkers();
    // Inside a callback the last event cannot be waited for, since this very thread has to deliver
    // it.
    if (!d->onEventThread())
        waitForEnd();
}

// Returns at once when no batch was ever started, as both counts are then 0, and does nothing on
// the event thread.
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

// Tells of the whole batch only, not of tasks paused singly.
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
    // Preset to a failure, so the early returns below need only add the text.
    result.outcome = TerminateOutcome::Failed;
    TFFEncoder e;
    int i = e.addTask(input, inputOptions);
    if (i < 0 || !e.setOutput(i, OutputSpec{output, outputOptions})) {
        result.errorText = e.lastError();
        return result;
    }
    // Set before start, since the event thread calls it. The batch's closing event has task index
    // -1 and is skipped, or it would overwrite the task's own result.
    e.OnTerminate = [&](const TTerminateInfo& t) {
        if (t.taskIndex >= 0)
            result = t;
    };
    if (!e.start(1)) {
        result.errorText = e.lastError();
        return result;
    }
    // The closing event has been delivered once this returns, so result is complete.
    e.waitForEnd();
    return result;
}

} // namespace brindle::engine
