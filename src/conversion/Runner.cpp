/*
 * Takes a batch from the ticked tasks to the engine and turns the engine's events back into list
 * texts, totals and messages. run() leads through pass() to startPass(), at once or after a wait
 * on the probe timer, and startPass() builds each eligible task and hands it over through
 * addToEngine(). Once the engine has started, control returns through queued onProgress() and
 * onTerminate() calls and the one-second timer. Engine indices and list indices are separate
 * numbers: taskMap_ leads from the first to the second, and engineTasks_ holds the task itself.
 * phase_ decides which calls still act, so an event arriving after the batch is dropped.
 */
#include "Runner.h"

#include "TargetRate.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "FFDecoder.h"
#include "ProgramFolder.h"
#include "SoundPlayer.h"

namespace brindle::conversion {

namespace {

constexpr int64_t Second = 1000000;

// onTerminate() takes a task out of this set by marking it converted or, on failure, unticking it;
// a merely stopped task stays in and can run again.
bool eligible(const TDVDItem& t) { return t.Ticked && !t.Converted && !t.Downloading; }

} // namespace

Runner::Runner(TaskList& tasks, RunStore store, RunnerView& view, CompletionActions& actions, QObject* parent)
    : QObject(parent), tasks_(tasks), store_(std::move(store)), view_(view), actions_(actions),
      processors_(processorCount())
{
    // Must agree with Second, which updateStatusTexts() adds to a running task's Elapsed on each
    // tick.
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &Runner::updateRemainingTimes);
    probeWait_.setInterval(30);
    connect(&probeWait_, &QTimer::timeout, this, &Runner::onProbeWaitTick);
    Timer_merge.setInterval(500);
    Timer_merge.setSingleShot(true);
    connect(&Timer_merge, &QTimer::timeout, this, &Runner::onTimerMerge);

    // The engine calls these on its event thread; queued delivery keeps their order.
    engine_.OnProgress = [this](int index, int64_t position, int64_t total) {
        QMetaObject::invokeMethod(
            this, [this, index, position, total] { onProgress(index, position, total); }, Qt::QueuedConnection);
    };
    engine_.OnTerminate = [this](const engine::TTerminateInfo& info) {
        // The info is copied into the lambda because the call runs later, when the engine's
        // reference may be gone.
        QMetaObject::invokeMethod(
            this, [this, info] { onTerminate(info); }, Qt::QueuedConnection);
    };
    // The picture hooks are called directly, not queued: the frame is a reference to be changed
    // before the engine goes on with it. They therefore run on the engine's calling thread, not
    // through this object's event loop.
    engine_.OnVideoInputHook = [this](int index, Bitmap& frame) { applyEffect(index, frame, true); };
    engine_.OnVideoOutputHook = [this](int index, Bitmap& frame) { applyEffect(index, frame, false); };
}

// The engine's callbacks hold this, so it is stopped before the members they use are destroyed.
Runner::~Runner() { engine_.stop(true); }

void Runner::run()
{
    if (phase_ != Phase::Idle)
        return;
    // The totals and the estimate are reset here and not in pass(), so that the later passes of a
    // DVD batch add to the same ones.
    firstPass_ = true;
    summary_ = Summary();
    estimate_.begin();
    pass();
}

void Runner::pass()
{
    const bool first = firstPass_;
    view_.hideProfilePicker();
    view_.stopPreview();
    // Counted afresh for each pass; startPass() reads it for tasksAtOnce() after the tasks have
    // been built.
    build_.threadDemand = 0;

    if (first) {
        build_.mergeList.clear();
        mergedTasks_.clear();
        finishedParts_.clear();
        // phase_ is still Idle here, so after this failure run() can be called again.
        if (!resetMergeFolder()) {
            view_.showMessage(installedCopy() ? MergeFolderUserText + mergeFolder() : MergeFolderErrorText);
            return;
        }
    }
    phase_ = Phase::Preparing;
    view_.setBusyCursor(true);
    view_.setRunButton(true, false);

    if (first) {
        view_.showProgressWindow(AnalyzingText);
        view_.disableControls();
        // Titles still being probed: the batch goes on from the wait's timer, so this thread
        // returns to its loop (the probes hand their results to it) instead of waiting here.
        if (!probesSettled()) {
            probeWait_.start();
            return;
        }
        if (!probesWaited())
            return;
    }
    startPass(first);
}

void Runner::startPass(bool first)
{
    const bool dvd = tasks_.dvdMode();
    // When the engine refuses to clear, its end is awaited and it is cleared again; the maps below
    // are rebuilt for the new pass's engine indices.
    if (!engine_.clear()) {
        engine_.waitForEnd();
        engine_.clear();
    }
    // Indexed by engine index, with -1 for no list entry. The list's size is enough because each
    // entry adds at most one engine task.
    taskMap_.assign(static_cast<size_t>(tasks_.count()), -1);
    engineTasks_.clear();
    frameHooks_.clear();
    started_.clear();
    cancelledAlone_.clear();
    cancelShown_ = false;
    joinFailed_ = false;

    std::vector<TDVDItem*> candidates;
    for (const TaskPtr& t : tasks_.tasks())
        if (eligible(*t))
            candidates.push_back(t.get());
    // One part alone needs no joining, so the batch goes on as a plain conversion. This comes
    // before runSettings_.mergeMode is set, so the builder sees the corrected mode.
    if (first && candidates.size() < 2 && mergeMode_) {
        mergeMode_ = false;
        view_.setMergeSwitch(false);
    }

    runValues_ = store_.runValues();
    runSettings_ = view_.buildSettings(runValues_);
    if (first) // what runs killed before their end left there
        engine::TFFEncoder::removeStaleOutputs(runSettings_.outputDir.empty() ? Settings::defaultOutputDir()
                                                                              : runSettings_.outputDir);
    runSettings_.dvdMode = dvd;
    runSettings_.mergeMode = mergeMode_;
    // Worked out before the loop because each part's options depend on values taken from the whole
    // set of candidates.
    CommonValues common;
    if (mergeMode_)
        common = dvd ? dvdCommonValues(candidates, runSettings_, build_)
                     : fileCommonValues(candidates, runSettings_, build_);

    for (int i = 0; i < tasks_.count(); ++i) {
        const TaskPtr task = tasks_.ptr(i);
        TDVDItem& t = *task;
        if (!eligible(t))
            continue;
        conversionTaskIndex_ = i;
        // A task stopped in an earlier run still carries that run's figures, which would spoil its
        // remaining time.
        t.DoneTime = t.TotalTime = t.Elapsed = 0;
        t.Progress = 0;
        t.StatusText.clear();
        // Set before the build, where Build::targeted() ignores a target size for a part of a
        // merge.
        t.MergeThis = mergeMode_;
        // Only this task is refused; the loop goes on to the next. Parts of a merge skip the test
        // because their target size is not applied.
        if (const std::optional<std::string> why = mergeMode_ ? std::nullopt : targetSizeProblem(t)) {
            ++summary_.refused;
            view_.showMessage(*why);
            continue;
        }
        std::string silentTrack;
        if (mergeMode_) {
            // A part without sound gets a silent second input. The track is waited for before
            // addToEngine() opens it; if it cannot be started, silentTrack stays empty and the
            // part is added without it.
            if (t.AudioStreamCount < 1) {
                const std::string path = silentTrackPath(i);
                if (silent_.makeSilentTrack(path, silentTrackSeconds(t.Duration))) {
                    waitForSilentTrack();
                    silentTrack = path;
                }
            }
            // Written into the task before the build, which takes the output size from there.
            if (common.size) {
                t.OutWidth = common.size->width;
                t.OutHeight = common.size->height;
            }
        }
        std::optional<OutputOptions> out = buildOutputOptions(t, runSettings_, build_);
        if (mergeMode_ && out)
            out->options = partOptions(common.options, out->options);
        lastProcessed_ = task;
        addToEngine(i, task, buildInputOptions(t), std::move(out), silentTrack);
        // A DVD pass takes a single title, the first one that gets this far; the others wait for
        // later passes.
        if (dvd)
            break;
    }

    view_.setBusyCursor(false);
    if (first)
        view_.closeProgressWindow();
    cancelled_ = false;
    engine_.setThreadPriority(threadPriorityFromIndex(runValues_.threadMode));
    lastOutputFile_.clear();

    // Reached when each task was refused, or when none was eligible. Only a first pass can simply
    // go back to Idle, as it has no earlier results to report.
    if (engine_.taskCount() == 0) {
        view_.setRunButton(true, true);
        view_.setCancelButton(false, false);
        view_.showMessage(NothingToRunText);
        if (first) {
            phase_ = Phase::Idle;
            return;
        }
        // A later DVD pass found nothing it could start: the batch ends here, with what the
        // earlier passes made, instead of leaving the window in its converting state.
        phase_ = Phase::Running;
        endBatch(false);
        return;
    }
    if (first)
        view_.disableControls();
    // Has to follow the loop: the thread demand and the engine's task count are known only once
    // the tasks are built and added.
    const int n =
        tasksAtOnce(view_.batchCountIndex(runValues_), dvd, build_.threadDemand, processors_, engine_.taskCount());
    summary_.tasksAtOnce = n;
    summary_.added += engine_.taskCount();
    // The estimate knows the tasks that will run: the engine's, and in DVD mode the later titles.
    for (int i = 0; i < tasks_.count(); ++i) {
        const TDVDItem& t = tasks_.at(i);
        // In file mode a task the engine refused has no engine index and so does not lengthen the
        // estimate.
        if (eligible(t) && (dvd || engineIndexOf(&t) >= 0))
            estimate_.add(i, BatchEstimate::kindOf(t), BatchEstimate::outputLengthOf(t));
    }
    estimate_.setPlaces(n);
    // Set before the start because onProgress() and onTerminate() drop events in the other phases.
    phase_ = Phase::Running;
    if (!engine_.start(n)) {
        view_.showMessage(std::string("Cannot do convert, Error: ") + engine_.lastError());
        returnToIdle();
        emit batchEnded();
        return;
    }
    view_.setEditPicture(EditPicture::Pause);
    Timer1.start();
}

// Adds the input, then the silent track if there is one, then the output. A failure after the
// first step removes the task again, so no half-prepared one is left to start; each refusal is
// counted and shown.
void Runner::addToEngine(int listIndex, const TaskPtr& task, const InputOptions& in, std::optional<OutputOptions> out,
                         const std::string& silentTrack)
{
    const bool dvd = tasks_.dvdMode();
    int index = -1;
    if (dvd) {
        engine::MemoryAccessAdapter* adapter = adapterFactory_ ? adapterFactory_(listIndex) : nullptr;
        if (adapter)
            index = engine_.addMemoryTask(adapter, temporaryFile("TempData1.Dat").string(), in.options);
    } else {
        index = engine_.addTask(in.fileName, in.options);
    }
    if (index < 0) {
        ++summary_.refused;
        // Without a reader factory the engine was never asked, so it has no error of its own to
        // report.
        const std::string error = dvd && !adapterFactory_ ? "no DVD reader" : engine_.lastError();
        view_.showMessage((dvd ? "Title open error: \r" : "Title open error: ") + error);
        return;
    }
    engine::OutputSpec spec;
    if (!silentTrack.empty()) {
        if (engine_.addInput(index, silentTrack, "") < 0) {
            // Read before removeTask(), so that the removal cannot change the text.
            const std::string error = engine_.lastError();
            engine_.removeTask(index);
            ++summary_.refused;
            view_.showMessage("Cannot do convert, Error: " + error);
            return;
        }
        // Takes the first stream of the source and the first of the silent track; it must match
        // the order in which the inputs were added.
        if (out)
            out->options += " -map 0:0 -map 1:0";
    }
    if (out) {
        spec.fileName = out->path;
        spec.options = out->options + metadataOptions(runValues_.keepSourceTags);
        spec.videoInputHook = out->videoInputHook;
        spec.videoOutputHook = out->videoOutputHook;
        spec.joinInputs = out->join;
        spec.hookDepth = out->hookDepth;
        spec.nextName = out->nextFreePath;
    }
    if (!engine_.setOutput(index, spec)) {
        const std::string error = engine_.lastError();
        engine_.removeTask(index);
        ++summary_.refused;
        view_.showMessage("Cannot do convert, Error: \r" + error);
        return;
    }
    view_.taskStarted(dvd ? task->SourcePath : in.fileName, in.options, engine_.outputFileName(index), spec.options);
    // Another program took the name meanwhile: the part is joined under the name it got.
    if (const std::string got = engine_.outputFileName(index); out && got != out->path)
        std::replace(build_.mergeList.begin(), build_.mergeList.end(), out->path, got);
    taskMap_.at(static_cast<size_t>(index)) = listIndex;
    // Indices refused in between leave null entries, which engineTask() returns as null.
    if (engineTasks_.size() <= static_cast<size_t>(index))
        engineTasks_.resize(static_cast<size_t>(index) + 1);
    engineTasks_[static_cast<size_t>(index)] = task;
    // Made before the engine starts, since applyEffect() reads frameHooks_ without a lock.
    if (frameHookFactory_ && (spec.videoInputHook || spec.videoOutputHook)) {
        if (frameHooks_.size() <= static_cast<size_t>(index))
            frameHooks_.resize(static_cast<size_t>(index) + 1);
        frameHooks_[static_cast<size_t>(index)] = frameHookFactory_(*task);
    }
}

TaskPtr Runner::engineTask(int engineIndex) const
{
    if (engineIndex < 0 || static_cast<size_t>(engineIndex) >= engineTasks_.size())
        return nullptr;
    return engineTasks_[static_cast<size_t>(engineIndex)];
}

// Gives -1 for a refused task and for a DVD title of another pass, as engineTasks_ is cleared for
// each pass.
int Runner::engineIndexOf(const TDVDItem* task) const
{
    for (size_t e = 0; e < engineTasks_.size(); ++e)
        if (engineTasks_[e].get() == task)
            return static_cast<int>(e);
    return -1;
}

std::string Runner::outputFileOf(const TDVDItem& task) const
{
    const int e = engineIndexOf(&task);
    return e < 0 ? std::string() : engine_.outputFileName(e);
}

void Runner::applyEffect(int engineIndex, Bitmap& frame, bool beforeFilters)
{
    // frameHooks_ does not change while the engine runs; each hook is its own conversion's.
    if (engineIndex < 0 || static_cast<size_t>(engineIndex) >= frameHooks_.size())
        return;
    if (const FrameHook& hook = frameHooks_[static_cast<size_t>(engineIndex)])
        hook(frame, beforeFilters);
}

void Runner::onProgress(int taskIndex, int64_t position, int64_t total)
{
    if (phase_ != Phase::Running && phase_ != Phase::Merging)
        return;
    // started_ tells updateStatusTexts() which tasks are running and which still wait for a place.
    if (std::find(started_.begin(), started_.end(), taskIndex) == started_.end())
        started_.push_back(taskIndex);
    if (!cancelShown_) {
        cancelShown_ = true;
        view_.setCancelButton(true, true);
        view_.setRunButton(false, false);
    }
    // The join has no list entry, so its progress must not reach the estimate.
    if (phase_ == Phase::Running && taskIndex >= 0 && static_cast<size_t>(taskIndex) < taskMap_.size())
        estimate_.progress(taskMap_[static_cast<size_t>(taskIndex)], position, total);
    if (total > 0) {
        if (const TaskPtr t = engineTask(taskIndex)) {
            // Position 450 of 600 gives 75; a position beyond the total is held at 100. With an
            // unknown total the last value stays.
            t->Progress = static_cast<int>(std::clamp<int64_t>(position * 100 / total, 0, 100));
            t->DoneTime = position;
            t->TotalTime = total;
        }
    }
}

void Runner::updateRemainingTimes()
{
    // A paused batch does not run, so its time does not count.
    if (paused_)
        return;
    updateStatusTexts(true);
}

void Runner::updateStatusTexts(bool tick)
{
    if (!engine_.isWorking())
        return;
    for (const TaskPtr& task : tasks_.tasks()) {
        TDVDItem& t = *task;
        // A finished task has Progress 100, so the notice or length warning that onTerminate()
        // left in its text is not overwritten.
        if (!t.Ticked || t.Progress >= 100)
            continue;
        const int e = engineIndexOf(&t);
        // Without an engine task it is a title queued for a later pass, or one the engine refused.
        if (e < 0 && !tasks_.dvdMode())
            continue;
        // Tested before the paused and started cases, because a cancelled task may still be listed
        // in started_.
        if (e >= 0 && std::count(cancelledAlone_.begin(), cancelledAlone_.end(), e)) {
            t.StatusText = CancelledText;
        } else if (e >= 0 && engine_.isTaskPaused(e)) {
            t.StatusText = PausedText;
        } else if (e >= 0 && std::find(started_.begin(), started_.end(), e) != started_.end()) {
            // Only the timer's calls pass tick, so other refreshes do not add time; ten ticks make
            // 10,000,000. A paused task takes the branch above and its time stands still.
            if (tick)
                t.Elapsed += Second;
            t.StatusText = "Remaining time: " + remainingTimeText(t.TotalTime, t.DoneTime, t.Elapsed);
        } else if (!started_.empty()) {
            t.StatusText = WaitingText;
        }
    }
    view_.showBatchRemaining(phase_ == Phase::Running ? estimate_.text() : std::string());
    view_.repaintTasks();
}

void Runner::onTerminate(const engine::TTerminateInfo& info)
{
    if (phase_ != Phase::Running && phase_ != Phase::Merging)
        return;
    // Index -1 stands for the end of the whole engine run, not for a task.
    if (info.taskIndex == -1) {
        onBatchEnd();
        return;
    }
    const std::string output = engine_.outputFileName(info.taskIndex);
    if (phase_ == Phase::Merging) {
        // The join is no task of the list; only its file counts.
        if (info.finished()) {
            lastOutputFile_ = output;
            summary_.merged = true;
            summary_.outputs.push_back(output);
            if (runValues_.sound && view_.playsSound())
                playSound();
        } else {
            joinFailed_ = true;
            joinError_ = info.errorText;
        }
    } else if (const TaskPtr t = engineTask(info.taskIndex)) {
        const int listIndex = taskMap_.at(static_cast<size_t>(info.taskIndex));
        if (info.finished())
            estimate_.finished(listIndex);
        else
            estimate_.drop(listIndex);
        if (info.finished()) {
            t->Converted = true;
            t->Progress = 100;
            t->StatusText = info.notice; // a hardware encoder that gave way to software
            // Comes after the notice is set, so that a length warning replaces it.
            checkLength(*t, output, info.writtenUs);
            if (runValues_.keepSourceTags && !tasks_.dvdMode() && !t->MergeThis)
                keepFileTime(t->SourcePath, output);
            lastOutputFile_ = output;
            ++summary_.finished;
            // Parts are kept apart from the summary's outputs, where the joined file is entered
            // instead. Both lists grow together, so the same position in each means the same part.
            if (t->MergeThis) {
                mergedTasks_.push_back(t);
                finishedParts_.push_back(output);
            } else {
                summary_.outputs.push_back(output);
            }
            if (runValues_.sound && view_.playsSound())
                playSound();
        } else {
            t->Progress = 0;
            // Needs both marks: a task stopped with the whole batch gets an empty text, and one
            // that failed is reported as failed.
            const bool alone =
                std::count(cancelledAlone_.begin(), cancelledAlone_.end(), info.taskIndex) && info.stopped();
            t->StatusText = alone ? CancelledText : std::string();
        }
        if (info.failed()) {
            // Without this a later DVD pass, which looks for the first eligible title, would pick
            // the failed one again.
            t->Ticked = false;
            view_.taskFailed(*t, failureReason(t->SourcePath, info.errorText));
        }
    }
    view_.repaintTasks();
    // Last, because the message dialog lets later events in while it is open.
    if (info.failed()) {
        ++summary_.failed;
        const TaskPtr t = phase_ == Phase::Merging ? nullptr : engineTask(info.taskIndex);
        const std::string source = t ? t->SourcePath : std::string();
        std::string text = "Title " + output + "\r\r" + " can not be convert, click 'Ok' button continue.";
        if (t)
            text += "\r" + failureReason(source, info.errorText);
        // A failed join is told of once, with its reason and the parts kept, at the batch end.
        if (phase_ != Phase::Merging)
            view_.showMessage(text);
    }
}

// Warns of an empty or short output. A writtenUs of 0 or more is taken as the length; a negative
// one means unknown, and the file is opened and one picture decoded instead. A warned task still
// counts as finished.
void Runner::checkLength(TDVDItem& task, const std::string& output, int64_t writtenUs)
{
    // DVD titles state only an estimate of their length.
    if (tasks_.dvdMode())
        return;
    engine::TFFDecoder probe;
    // One picture is decoded: a single thread gives it soonest, without the frame threads' buffers.
    probe.setVideoThreads(1);
    const bool known = writtenUs >= 0;
    const bool opened = known || probe.open(output);
    const int64_t got = known ? writtenUs : opened ? probe.duration() : 0;
    std::optional<std::string> warning;
    if (!opened || (known ? writtenUs == 0 : !probe.decodeNextFrame())) {
        warning = std::string(EmptyOutputText);
    } else if (task.Duration > 0 && got > 0) {
        // A container that does not state its length counts as whole once it holds a frame.
        const int64_t start = std::max<int64_t>(task.TrimStart, 0);
        // An end at or before the start means no cut at the end. With a duration of 600 s cut from
        // 60 to 300, end is 300.
        const int64_t end = task.TrimEnd > start ? std::min(task.TrimEnd, task.Duration) : task.Duration;
        // Both values are positions in the source, hence the added start: 240 s written from 60
        // reach 300 and match, while 100 s reach only 160.
        warning = shortOutputWarning(start + got, end);
    }
    if (warning) {
        task.StatusText = *warning;
        ++summary_.warned;
        summary_.warnings.push_back(std::filesystem::path(task.SourcePath).filename().string() + ": " + *warning);
    }
}

void Runner::playSound()
{
    // The player is made at the first sound and kept for the next ones.
    if (!sound_)
        sound_ = std::make_unique<SoundPlayer>();
    sound_->play(runValues_.soundFile);
}

} // namespace brindle::conversion
