#include "Runner.h"

#include "TargetRate.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cmath>
#include <filesystem>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "FFDecoder.h"
#include "ProgramFolder.h"
#include "SoundPlayer.h"
#include "TimeText.h"

namespace brindle::conversion {

namespace {

constexpr int64_t Second = 1000000;
constexpr int64_t Day = 24 * 3600 * Second;

bool eligible(const TDVDItem& t) { return t.Ticked && !t.Converted && !t.Downloading; }

// Lets the window work for a while; the runner's own waits are built on it.
} // namespace

int tasksAtOnce(int batchCountIndex, bool dvdMode, int threadDemand, int processors, int engineTasks)
{
    if (dvdMode)
        return 1;
    int n = batchCountIndex >= 1 && batchCountIndex <= 10 ? batchCountIndex : 10;
    if (n > 2 && threadDemand > 2 * processors)
        n = 2;
    return std::max(0, std::min(n, engineTasks));
}

std::string remainingTimeText(int64_t totalUs, int64_t doneUs, int64_t elapsedUs)
{
    const char* unknown = "??:??:??";
    if (doneUs <= 0 || elapsedUs <= 0)
        return unknown;
    const double speed = double(doneUs) / double(elapsedUs);
    const double left = std::nearbyint(double(totalUs - doneUs) / speed);
    if (!std::isfinite(left) || left < 0 || left > double(Day))
        return unknown;
    return timeText(static_cast<int64_t>(left));
}

std::string completionQuestion(bool mergeMode, int finishedTasks)
{
    std::string text;
    if (mergeMode)
        text = "Tasks have been merged!";
    else if (finishedTasks == 1)
        text = "1 task has been finished.";
    else if (finishedTasks > 1)
        text = std::to_string(finishedTasks) + " tasks has been finished.";
    return text + "\r" + "Do you want to open output folder?";
}

std::string failureReason(const std::string& sourcePath, const std::string& engineError)
{
    const std::string name = std::filesystem::path(sourcePath).filename().string();
    return name + ": " + (engineError.empty() ? std::string("the engine gave no reason") : engineError);
}

std::optional<std::string> shortOutputWarning(int64_t endUs, int64_t expectedEndUs)
{
    const int64_t slack = std::max<int64_t>(Second / 2, expectedEndUs / 100);
    if (expectedEndUs <= 0 || endUs >= expectedEndUs - slack)
        return std::nullopt;
    return "The source ends at " + timeText(std::max<int64_t>(endUs, 0)) + " of " + timeText(expectedEndUs) +
        "; the output is shorter.";
}

std::string metadataOptions(bool keepSourceTags)
{
    return keepSourceTags ? " -map_metadata 0 -map_chapters 0" : " -map_metadata -1 -map_chapters -1";
}

bool keepFileTime(const std::string& source, const std::string& output)
{
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(source, ec);
    if (ec)
        return false;
    std::filesystem::last_write_time(output, when, ec);
    return !ec;
}

engine::ThreadPriority threadPriorityFromIndex(int threadMode)
{
    if (threadMode < 0 || threadMode > 5)
        return engine::ThreadPriority::Normal;
    return static_cast<engine::ThreadPriority>(threadMode);
}

Runner::Runner(TaskList& tasks, Settings& settings, RunnerView& view, CompletionActions& actions, QObject* parent)
    : QObject(parent), tasks_(tasks), settings_(settings), view_(view), actions_(actions), processors_(processorCount())
{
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
        QMetaObject::invokeMethod(
            this, [this, info] { onTerminate(info); }, Qt::QueuedConnection);
    };
    engine_.OnVideoInputHook = [this](int index, Bitmap& frame) { applyEffect(index, frame, true); };
    engine_.OnVideoOutputHook = [this](int index, Bitmap& frame) { applyEffect(index, frame, false); };
}

Runner::~Runner() { engine_.stop(true); }

void Runner::mergeSwitchClicked(bool on)
{
    mergeMode_ = on;
    if (on && settings_.mergeTip() == "0") {
        view_.showMessage(MergeTipText);
        settings_.setMergeTip("1");
    }
}

void Runner::run()
{
    if (phase_ != Phase::Idle)
        return;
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
    build_.threadDemand = 0;

    if (first) {
        build_.mergeList.clear();
        mergedTasks_.clear();
        finishedParts_.clear();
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

bool Runner::probesSettled()
{
    if (!tasks_.dvdMode() || view_.progressWindowCancelled())
        return true;
    const auto& all = tasks_.tasks();
    return std::all_of(all.begin(), all.end(), [](const TaskPtr& t) { return t->Probed; });
}

void Runner::onProbeWaitTick()
{
    if (phase_ != Phase::Preparing) {
        probeWait_.stop();
        return;
    }
    if (!probesSettled())
        return;
    probeWait_.stop();
    if (probesWaited())
        startPass(true);
}

bool Runner::probesWaited()
{
    view_.restoreControls();
    if (!view_.progressWindowCancelled())
        return true;
    view_.closeProgressWindow();
    view_.setRunButton(true, true);
    view_.setCancelButton(false, false);
    view_.setBusyCursor(false);
    phase_ = Phase::Idle;
    return false;
}

void Runner::startPass(bool first)
{
    const bool dvd = tasks_.dvdMode();
    if (!engine_.clear()) {
        engine_.waitForEnd();
        engine_.clear();
    }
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
    if (first && candidates.size() < 2 && mergeMode_) {
        mergeMode_ = false;
        view_.setMergeSwitch(false);
    }

    runValues_ = settings_.runValues();
    runSettings_ = view_.buildSettings(runValues_);
    if (first) // what runs killed before their end left there
        engine::TFFEncoder::removeStaleOutputs(runSettings_.outputDir.empty() ? Settings::defaultOutputDir()
                                                                              : runSettings_.outputDir);
    runSettings_.dvdMode = dvd;
    runSettings_.mergeMode = mergeMode_;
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
        t.DoneTime = t.TotalTime = t.Elapsed = 0;
        t.Progress = 0;
        t.StatusText.clear();
        t.MergeThis = mergeMode_;
        if (const std::optional<std::string> why = mergeMode_ ? std::nullopt : targetSizeProblem(t)) {
            ++summary_.refused;
            view_.showMessage(*why);
            continue;
        }
        std::string silentTrack;
        if (mergeMode_) {
            if (t.AudioStreamCount < 1) {
                const std::string path = silentTrackPath(i);
                if (silent_.makeSilentTrack(path, silentTrackSeconds(t.Duration))) {
                    waitForSilentTrack();
                    silentTrack = path;
                }
            }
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
        if (dvd)
            break;
    }

    view_.setBusyCursor(false);
    if (first)
        view_.closeProgressWindow();
    cancelled_ = false;
    engine_.setThreadPriority(threadPriorityFromIndex(runValues_.threadMode));
    lastOutputFile_.clear();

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
    const int n =
        tasksAtOnce(view_.batchCountIndex(runValues_), dvd, build_.threadDemand, processors_, engine_.taskCount());
    summary_.tasksAtOnce = n;
    summary_.added += engine_.taskCount();
    // The estimate knows the tasks that will run: the engine's, and in DVD mode the later titles.
    for (int i = 0; i < tasks_.count(); ++i) {
        const TDVDItem& t = tasks_.at(i);
        if (eligible(t) && (dvd || engineIndexOf(&t) >= 0))
            estimate_.add(i, BatchEstimate::kindOf(t), BatchEstimate::outputLengthOf(t));
    }
    estimate_.setPlaces(n);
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

void Runner::waitForSilentTrack()
{
    if (!silent_.busy())
        return;
    QEventLoop loop;
    connect(&silent_, &TForm_WAVEFILE::finished, &loop, &QEventLoop::quit);
    if (silent_.busy())
        loop.exec();
}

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
        const std::string error = dvd && !adapterFactory_ ? "no DVD reader" : engine_.lastError();
        view_.showMessage((dvd ? "Title open error: \r" : "Title open error: ") + error);
        return;
    }
    engine::OutputSpec spec;
    if (!silentTrack.empty()) {
        if (engine_.addInput(index, silentTrack, "") < 0) {
            const std::string error = engine_.lastError();
            engine_.removeTask(index);
            ++summary_.refused;
            view_.showMessage("Cannot do convert, Error: " + error);
            return;
        }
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
    if (engineTasks_.size() <= static_cast<size_t>(index))
        engineTasks_.resize(static_cast<size_t>(index) + 1);
    engineTasks_[static_cast<size_t>(index)] = task;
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
    if (std::find(started_.begin(), started_.end(), taskIndex) == started_.end())
        started_.push_back(taskIndex);
    if (!cancelShown_) {
        cancelShown_ = true;
        view_.setCancelButton(true, true);
        view_.setRunButton(false, false);
    }
    if (phase_ == Phase::Running && taskIndex >= 0 && static_cast<size_t>(taskIndex) < taskMap_.size())
        estimate_.progress(taskMap_[static_cast<size_t>(taskIndex)], position, total);
    if (total > 0) {
        if (const TaskPtr t = engineTask(taskIndex)) {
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
        if (!t.Ticked || t.Progress >= 100)
            continue;
        const int e = engineIndexOf(&t);
        // Without an engine task it is a title queued for a later pass, or one the engine refused.
        if (e < 0 && !tasks_.dvdMode())
            continue;
        if (e >= 0 && std::count(cancelledAlone_.begin(), cancelledAlone_.end(), e)) {
            t.StatusText = CancelledText;
        } else if (e >= 0 && engine_.isTaskPaused(e)) {
            t.StatusText = PausedText;
        } else if (e >= 0 && std::find(started_.begin(), started_.end(), e) != started_.end()) {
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
            checkLength(*t, output, info.writtenUs);
            if (runValues_.keepSourceTags && !tasks_.dvdMode() && !t->MergeThis)
                keepFileTime(t->SourcePath, output);
            lastOutputFile_ = output;
            ++summary_.finished;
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
            const bool alone =
                std::count(cancelledAlone_.begin(), cancelledAlone_.end(), info.taskIndex) && info.stopped();
            t->StatusText = alone ? CancelledText : std::string();
        }
        if (info.failed())
            t->Ticked = false;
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

void Runner::onBatchEnd()
{
    Timer1.stop();
    engine_.waitForEnd();
    if (stopping_) {
        stopping_ = false;
        view_.closeWaitWindow();
        view_.restoreControls();
    }
    if (phase_ == Phase::Merging && joinFailed_) {
        mergeFailed(joinError_);
        return;
    }
    endBatch(phase_ == Phase::Running);
}

void Runner::endBatch(bool nextPassAllowed)
{
    if (nextPassAllowed && tasks_.dvdMode() && !cancelled_) {
        const auto& all = tasks_.tasks();
        if (std::any_of(all.begin(), all.end(), [](const TaskPtr& t) { return t->Ticked && !t->Converted; })) {
            firstPass_ = false;
            // From the event loop, so that passes do not pile up on the stack. A cancel in
            // between finds no engine task to stop, so it is looked at here.
            QTimer::singleShot(0, this, [this] {
                if (cancelled_)
                    endBatch(false);
                else
                    pass();
            });
            return;
        }
    }
    // A lone part is joined as well: it is the whole result and must not vanish with the folder.
    if (phase_ == Phase::Running && !build_.mergeList.empty() && !joinParts().empty()) {
        phase_ = Phase::Merging;
        Timer_merge.start();
        return;
    }
    // Parts that were never joined go with the merge folder: their tasks must be converted again.
    if (cancelled_)
        forgetParts();
    returnToIdle();
    if (lastOutputFile_.empty())
        cancelled_ = true;
    summary_.cancelled = cancelled_;
    summary_.lastOutputFile = lastOutputFile_;
    if (!summary_.warnings.empty()) {
        std::string text = "These files were converted, but their source ends early:";
        for (const std::string& w : summary_.warnings)
            text += "\r" + w;
        view_.showMessage(text);
    }
    if (!cancelled_)
        completion();
    emit batchEnded();
}

void Runner::returnToIdle()
{
    resetMergeFolder();
    view_.setEditPicture(EditPicture::Normal);
    firstPass_ = true;
    paused_ = false;
    view_.setRunButton(true, true);
    view_.setCancelButton(false, false);
    cancelShown_ = false;
    view_.restoreControls();
    view_.showBatchRemaining(std::string());
    view_.repaintTasks();
    phase_ = Phase::Idle;
    releaseEngineMemory();
}

void Runner::releaseEngineMemory()
{
    // What the batch's tasks hold (inputs, decoders, encoders, buffers) goes now rather than at
    // the next run, and the allocator hands the freed pages back to the system.
    if (engine_.isWorking())
        return;
    engine_.waitForEnd();
    engine_.clear();
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void Runner::completion()
{
    const std::string folder = runSettings_.outputDir; // the folder this batch wrote to
    switch (view_.completionAction()) {
    case CompletionAction::NoAction:
        break;
    case CompletionAction::Exit:
        actions_.exit();
        break;
    case CompletionAction::OpenDestinationFolder: {
        int finished = 0;
        for (const TaskPtr& t : tasks_.tasks())
            if (t->Ticked && t->Progress == 100)
                ++finished;
        if (view_.askOkCancel(completionQuestion(mergeMode_, finished)))
            openOutput(actions_, folder, lastOutputFile_);
        break;
    }
    case CompletionAction::ExitAndOpenDestinationFolder:
        openOutput(actions_, folder, lastOutputFile_);
        actions_.exit();
        break;
    case CompletionAction::RestartComputer:
        actions_.restart();
        break;
    case CompletionAction::ShutDown:
        actions_.shutdown();
        break;
    }
}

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
        const int64_t end = task.TrimEnd > start ? std::min(task.TrimEnd, task.Duration) : task.Duration;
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
    if (!sound_)
        sound_ = std::make_unique<SoundPlayer>();
    sound_->play(runValues_.soundFile);
}

void Runner::onTimerMerge()
{
    Timer_merge.stop();
    if (!engine_.clear()) {
        engine_.waitForEnd();
        engine_.clear();
    }
    engineTasks_.clear();
    frameHooks_.clear();
    started_.clear();
    cancelledAlone_.clear();
    const std::vector<std::string> parts = joinParts();
    const int index = engine_.addTask(parts.front(), "");
    if (index < 0) {
        mergeFailed(engine_.lastError());
        return;
    }
    for (size_t k = 1; k < parts.size(); ++k) {
        if (engine_.addInput(index, parts[k], "") < 0) {
            mergeFailed(engine_.lastError());
            return;
        }
    }
    engine::OutputSpec spec;
    spec.fileName = joinOutputPath(runSettings_.outputDir, *lastProcessed_, parts.front());
    spec.nextName = [outputDir = runSettings_.outputDir, last = lastProcessed_, first = parts.front()] {
        return joinOutputPath(outputDir, *last, first);
    };
    spec.options = " -c:v copy -c:a copy";
    spec.joinInputs = true;
    if (!engine_.setOutput(index, spec)) {
        const std::string error = engine_.lastError();
        engine_.removeTask(index);
        mergeFailed(error);
        return;
    }
    build_.mergeList.clear();
    if (!engine_.start(1)) {
        mergeFailed(engine_.lastError());
        return;
    }
}

std::vector<std::string> Runner::joinParts() const
{
    // The merge list in its order, but only parts that were written whole: a refused task's path
    // was never created and may have been handed to the next part, a failed one is broken.
    std::vector<std::string> parts;
    for (const std::string& path : build_.mergeList)
        if (std::find(finishedParts_.begin(), finishedParts_.end(), path) != finishedParts_.end() &&
            std::find(parts.begin(), parts.end(), path) == parts.end())
            parts.push_back(path);
    return parts;
}

void Runner::mergeFailed(const std::string& error)
{
    engine_.clear();
    build_.mergeList.clear();
    // The parts are whole conversions of their tasks: they go to the output folder under the
    // names the tasks would have had, instead of vanishing with the merge folder.
    const std::vector<std::string> kept = keepParts();
    ++summary_.failed;
    summary_.cancelled = true;
    summary_.lastOutputFile.clear();
    for (const std::string& k : kept)
        summary_.outputs.push_back(k);
    returnToIdle();
    std::string text = "Merge failed: " + (error.empty() ? std::string("the engine gave no reason") : error);
    if (!kept.empty()) {
        text += "\rThe converted parts are kept:";
        for (const std::string& k : kept)
            text += "\r" + k;
    }
    view_.showMessage(text);
    emit batchEnded();
}

std::vector<std::string> Runner::keepParts()
{
    std::vector<std::string> kept;
    const size_t n = std::min(mergedTasks_.size(), finishedParts_.size());
    for (size_t k = 0; k < n; ++k) {
        const std::string& part = finishedParts_[k];
        const std::string target = joinOutputPath(runSettings_.outputDir, *mergedTasks_[k], part);
        std::error_code ec;
        std::filesystem::rename(part, target, ec);
        if (ec) { // another file system: copy, then let the merge folder's emptying take the part
            ec.clear();
            std::filesystem::copy_file(part, target, std::filesystem::copy_options::overwrite_existing, ec);
        }
        if (ec) {
            mergedTasks_[k]->Converted = false;
            mergedTasks_[k]->Progress = 0;
            --summary_.finished;
            continue;
        }
        kept.push_back(target);
    }
    mergedTasks_.clear();
    finishedParts_.clear();
    view_.repaintTasks();
    return kept;
}

void Runner::forgetParts()
{
    for (const TaskPtr& t : mergedTasks_) {
        t->Converted = false;
        t->Progress = 0;
    }
    summary_.finished -= static_cast<int>(mergedTasks_.size());
    mergedTasks_.clear();
    finishedParts_.clear();
    view_.repaintTasks();
}

void Runner::cancel()
{
    if (phase_ != Phase::Running && phase_ != Phase::Merging)
        return;
    if (!view_.askOkCancel(CancelQuestionText))
        return;
    view_.setCancelButton(true, false);
    cancelled_ = true;
    build_.mergeList.clear();
    if (Timer_merge.isActive()) {
        // Between the parts and the join no engine task runs, so no end event would follow.
        Timer_merge.stop();
        forgetParts();
        returnToIdle();
        summary_.cancelled = true;
        emit batchEnded();
        return;
    }
    // The engine stops on its own threads and reports the end as the batch-end event; this
    // thread goes back to its loop meanwhile, so a reader that hands its reads to it is served.
    view_.showWaitWindow();
    stopping_ = true;
    Timer1.stop();
    engine_.stop(false);
}

void Runner::pause()
{
    if ((phase_ != Phase::Running && phase_ != Phase::Merging) || paused_ || !engine_.isWorking())
        return;
    engine_.pause();
    estimate_.pause();
    paused_ = true;
    view_.setEditPicture(EditPicture::Resume);
    Timer1.stop();
    for (const TaskPtr& task : tasks_.tasks())
        if (task->Ticked && task->Progress < 100 && (engineIndexOf(task.get()) >= 0 || tasks_.dvdMode()))
            task->StatusText = PausedText;
    view_.repaintTasks();
}

bool Runner::pauseTask(int listIndex, bool paused)
{
    if (phase_ != Phase::Running || listIndex < 0 || listIndex >= tasks_.count())
        return false;
    const int e = engineIndexOf(&tasks_.at(listIndex));
    if (e < 0 || !engine_.pauseTask(e, paused))
        return false;
    if (paused)
        estimate_.pause(listIndex);
    else
        estimate_.resume(listIndex);
    updateStatusTexts(false);
    return true;
}

bool Runner::isTaskPaused(int listIndex) const
{
    if (listIndex < 0 || listIndex >= tasks_.count())
        return false;
    const int e = engineIndexOf(&tasks_.at(listIndex));
    return e >= 0 && engine_.isTaskPaused(e);
}

bool Runner::isTaskRunning(int listIndex) const
{
    if (phase_ != Phase::Running || listIndex < 0 || listIndex >= tasks_.count())
        return false;
    const int e = engineIndexOf(&tasks_.at(listIndex));
    return e >= 0 && engine_.isTaskRunning(e);
}

bool Runner::cancelTask(int listIndex)
{
    if (phase_ != Phase::Running || listIndex < 0 || listIndex >= tasks_.count())
        return false;
    const int e = engineIndexOf(&tasks_.at(listIndex));
    if (e < 0 || !engine_.stopTask(e))
        return false;
    // Its end comes as the engine's event; the batch's time goes on without it from now.
    estimate_.drop(listIndex);
    cancelledAlone_.push_back(e);
    updateStatusTexts(false);
    return true;
}

void Runner::resume()
{
    if (!paused_)
        return;
    engine_.resume();
    estimate_.resume();
    paused_ = false;
    view_.setEditPicture(EditPicture::Pause);
    Timer1.start();
    updateStatusTexts(false);
}

void Runner::stopForExit()
{
    if (phase_ == Phase::Preparing && probeWait_.isActive()) {
        probeWait_.stop();
        view_.restoreControls();
        view_.closeProgressWindow();
        view_.setBusyCursor(false);
        phase_ = Phase::Idle;
    }
    Timer_merge.stop();
    Timer1.stop();
    cancelled_ = true;
    engine_.stop(false);
    // Served while the engine winds down: the hand-overs of readers working on this thread.
    while (engine_.isWorking())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    engine_.waitForEnd();
}

} // namespace brindle::conversion
