#pragma once
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BatchEstimate.h"
#include "CommandBuilder.h"
#include "CompletionActions.h"
#include "FFEncoder.h"
#include "Merge.h"
#include "RunnerRules.h"
#include "RunnerView.h"
#include "Settings.h"
#include "SilentTrack.h"
#include "TaskList.h"

namespace brindle {
class SoundPlayer;
}

namespace brindle::conversion {

// Texts the runner shows.
inline constexpr const char* NothingToRunText =
    "Please select at least ONE file to Run process!\r(Finished task can not be converted agian.)";
inline constexpr const char* MergeFolderErrorText =
    "Oops! Can't create merge folder!\r\rSolutions:\r1. If your current account is not administrator account, "
    "please logged \r    in as administrator and try again.\r2. Please check your disk Space.";
// An installed copy's work folders are the user's own: there is no administrator to log in as.
inline constexpr const char* MergeFolderUserText =
    "Oops! Can't create merge folder!\r\rPlease check your disk space and that this folder can be written:\r";
inline constexpr const char* CancelQuestionText = "Cancel conversion?";
inline constexpr const char* AnalyzingText = "Analyzing...";
inline constexpr const char* EmptyOutputText = engine::EmptyOutputError;
inline constexpr const char* WaitingText = "Waiting";
inline constexpr const char* PausedText = "Paused";
inline constexpr const char* CancelledText = "Cancelled";

// The conversion runner: turns the eligible tasks of the task list into a batch of engine tasks,
// follows it, joins the parts of a merge, and reports the end.
//
// Owned by the conversion feature (brindle-cli: its main) and used on its (user-interface) thread.
// It owns the batch encoder and the silent-track generator, and reads and writes the settings
// only through its RunStore. The engine's progress and end events are posted to this object's
// thread in the order they happened; only the video hooks run on the engine's conversion threads,
// and they read nothing but the tasks handed to the engine, whose edit values do not change while
// a batch runs. The task list must not lose tasks while a batch runs (the main window's controls
// are disabled meanwhile); the runner keeps its engine tasks alive regardless.
class Runner : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Preparing, Running, Merging };

    // What the batch that ended last did; reset when a run starts.
    struct Summary {
        int added = 0; // engine tasks the batch started with (all passes)
        int finished = 0; // tasks that ended well
        int failed = 0; // tasks that failed while converting, and a failed join
        int refused = 0; // tasks the engine would not take
        int warned = 0; // tasks that finished with a warning (their output is shorter)
        std::vector<std::string> warnings; // "name: warning", one per such task
        bool cancelled = false;
        bool merged = false; // the parts were joined into one file
        int tasksAtOnce = 0; // of the last pass
        std::vector<std::string> outputs; // files written, in the order they were finished
        std::string lastOutputFile;
    };

    Runner(TaskList& tasks, RunStore store, RunnerView& view, CompletionActions& actions, QObject* parent = nullptr);
    ~Runner() override; // stops the engine

    // run_button.
    void run();
    // cancel_button: asks first. Returns at once; the end of the batch follows as an event
    // (the wait window stays up until then).
    void cancel();
    // The list's per-row button while converting.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    // One row's task while the batch converts: paused or resumed alone (a waiting task takes its
    // place meanwhile), or cancelled alone (its output goes, the batch goes on). false when the
    // task is not converting in this pass.
    bool pauseTask(int listIndex, bool paused);
    bool isTaskPaused(int listIndex) const;
    // Converting now (started, not ended or cancelled), paused alone or not.
    bool isTaskRunning(int listIndex) const;
    bool cancelTask(int listIndex);

    // Join_check was clicked into state `on`.
    void mergeSwitchClicked(bool on);
    bool mergeMode() const { return mergeMode_; }

    // Leaving the program during a conversion: ends the batch at once, without any message.
    // Returns once the engine has stopped; this thread's events are processed meanwhile.
    void stopForExit();

    Phase phase() const { return phase_; }
    bool isRunning() const { return phase_ != Phase::Idle; }
    const Summary& summary() const { return summary_; }
    // The file of the task that finished well last in this run (the joined file after a merge).
    const std::string& lastOutputFile() const { return lastOutputFile_; }

    // The file the engine writes (or wrote) for `task` in the last pass; "" when it had none.
    std::string outputFileOf(const TDVDItem& task) const;

    // Engine task index -> task list index (-1 for none), as of the last pass.
    const std::vector<int>& taskMap() const { return taskMap_; }
    // Engine task indexes that have reported progress, in the order they first did.
    const std::vector<int>& startedList() const { return started_; }
    // The list index of the task whose input is being opened (read by the DVD conversion adapter).
    int conversionTaskIndex() const { return conversionTaskIndex_; }

    // The processor count the batch size is planned with; the machine's by default.
    void setProcessorCount(int processors) { processors_ = processors < 1 ? 1 : processors; }

    // DVD titles are read through a memory adapter of the DVD subsystem, asked for with the
    // title's list index. It must stay alive until the batch has ended.
    using AdapterFactory = std::function<engine::MemoryAccessAdapter*(int taskIndex)>;
    void setConversionAdapterFactory(AdapterFactory factory) { adapterFactory_ = std::move(factory); }

    // The editor's frame effects for tasks with picture edits. The factory runs on this thread
    // as a task is handed to the engine and copies what it needs from the task; the hook it makes
    // belongs to that one conversion and is called only on its thread (one call at a time), with
    // the 24-bit frame and whether it comes before the option string's filters. Set it while no
    // batch runs.
    using FrameHook = std::function<void(Bitmap& frame, bool beforeFilters)>;
    using FrameHookFactory = std::function<FrameHook(const TDVDItem& task)>;
    void setFrameHookFactory(FrameHookFactory factory) { frameHookFactory_ = std::move(factory); }

    // Timer1's tick: remaining times and "Waiting" (nothing while paused). Public so that a front
    // end may refresh at once.
    void updateRemainingTimes();
    // The whole batch's remaining time as a range (empty while nothing is known); tests give the
    // estimate a clock of their own.
    const BatchEstimate& batchEstimate() const { return estimate_; }
    void setEstimateClock(BatchEstimate::Clock clock) { estimate_ = BatchEstimate(std::move(clock)); }

signals:
    // The batch is over and the window is back at rest (after the completion action's question).
    void batchEnded();

private:
    void pass();
    // The first pass waits, with the progress window up, until every DVD title is probed or the
    // window is cancelled; probesWaited() is false when it was cancelled (the run is over).
    bool probesSettled();
    void onProbeWaitTick();
    bool probesWaited();
    void startPass(bool first);
    void waitForSilentTrack();
    void addToEngine(int listIndex, const TaskPtr& task, const InputOptions& in, std::optional<OutputOptions> out,
                     const std::string& silentTrack);
    void onProgress(int taskIndex, int64_t position, int64_t total);
    void onTerminate(const engine::TTerminateInfo& info);
    void onBatchEnd();
    // Each ticked task's status: its remaining time (its time grown by a second when `tick`), or
    // "Waiting" for one not started yet.
    void updateStatusTexts(bool tick);
    void endBatch(bool nextPassAllowed);
    void onTimerMerge();
    void mergeFailed(const std::string& error);
    void returnToIdle();
    void releaseEngineMemory();
    void completion();
    void playSound();
    // `writtenUs`: the engine's own count of the output's length, or -1 to read the file.
    void checkLength(TDVDItem& task, const std::string& output, int64_t writtenUs);
    void forgetParts();
    std::vector<std::string> keepParts();
    std::vector<std::string> joinParts() const;
    TaskPtr engineTask(int engineIndex) const;
    int engineIndexOf(const TDVDItem* task) const;
    void applyEffect(int engineIndex, Bitmap& frame, bool beforeFilters);

    TaskList& tasks_;
    RunStore store_;
    RunnerView& view_;
    CompletionActions& actions_;

    engine::TFFEncoder engine_;
    TForm_WAVEFILE silent_;
    std::unique_ptr<SoundPlayer> sound_;
    QTimer Timer1;
    QTimer Timer_merge;
    QTimer probeWait_;

    Phase phase_ = Phase::Idle;
    bool firstPass_ = true;
    bool cancelled_ = false;
    bool paused_ = false;
    bool mergeMode_ = false;
    bool cancelShown_ = false;
    bool stopping_ = false; // cancelled: the wait window is up until the engine's end arrives
    bool joinFailed_ = false;
    std::string joinError_;
    int processors_ = 1;
    int conversionTaskIndex_ = -1;
    RunValues runValues_; // the stored settings the batch reads, taken at each pass
    RunSettings runSettings_;
    RunState build_; // thread demand and merge list
    std::vector<int> taskMap_;
    std::vector<TaskPtr> engineTasks_; // by engine index; read by the video hooks
    std::vector<int> started_;
    std::vector<int> cancelledAlone_; // engine tasks cancelled from their row in this pass
    std::vector<TaskPtr> mergedTasks_; // tasks whose parts wait for the join
    std::vector<std::string> finishedParts_; // their part files
    TaskPtr lastProcessed_;
    std::string lastOutputFile_;
    Summary summary_;
    BatchEstimate estimate_; // tasks by list index
    AdapterFactory adapterFactory_;
    FrameHookFactory frameHookFactory_;
    std::vector<FrameHook> frameHooks_; // by engine index; each used only by its conversion
};

} // namespace brindle::conversion
