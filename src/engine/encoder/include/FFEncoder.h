#pragma once
// The batch encoder: a list of conversion tasks, each one input (or several) and one output
// described by ffmpeg-style option strings, run N at once.
//
// Threading contract
// - Every method is called from one controlling thread (the application's UI thread); the
//   object owns all of its threads and joins them in stop() and in the destructor.
// - Each running task has a conversion thread plus stage threads (demux, decode, filter,
//   encode, mux) joined by small bounded queues.
// - OnProgress and OnTerminate are called on the encoder's event thread, one call at a time
//   and in the order the events happened: a task's progress calls come before its own
//   terminate, and the terminate with taskIndex -1 comes strictly last, once every task that
//   was started has reported its own terminate. The application posts them to its UI thread.
//   A callback may call pause(), resume() or stop(false); stop(true) from inside a callback
//   does not wait for the event thread (it cannot wait for itself). A callback must not destroy
//   the encoder: the destructor joins the event thread, which cannot join itself, so it aborts
//   the program when called there (post the destruction to the controlling thread instead).
// - OnVideoInputHook / OnVideoOutputHook are called on the task's filter thread, one call at a
//   time across the whole encoder (a lock is held around each call); the bitmap is 24-bit
//   B,G,R top-down, changed in place, and must keep its size.
// - Callbacks must be set before start() and not changed while running.
//
// Ownership: the encoder owns its tasks; a task owns its opened inputs (opened by add*, read
// by that task's threads only while it runs, closed after it and opened again by a later run)
// and the memory-adapter registrations it made. An output file is reserved (created empty) by
// setOutput and written under partFileName() until the task has finished; an unfinished one
// (failed or stopped task) is deleted with its reservation, and an empty reservation of a task
// that never ran goes with the task.
#include "Bitmap.h"
#include "MemoryInput.h"
#include "OutputPartName.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brindle::engine {

enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest };

// How a task (or, for taskIndex -1, the batch) ended. The zero value is no outcome at all, so a
// record nobody filled in never reads as one.
enum class TerminateOutcome { Invalid, Finished, Failed, Stopped };

// Why a task that wrote not one packet failed: such an output is removed.
inline constexpr const char* EmptyOutputError = "The source holds no sound or picture; the output is empty.";

struct TTerminateInfo {
    int taskIndex = -1; // -1 once all tasks have ended
    TerminateOutcome outcome = TerminateOutcome::Invalid;
    std::string errorText; // why it failed
    std::string notice; // what a finished task has to tell (a hardware encoder replaced), or ""
    int64_t writtenUs = -1; // how far the output's packets reach, in microseconds; -1 unknown
    bool finished() const { return outcome == TerminateOutcome::Finished; }
    bool failed() const { return outcome == TerminateOutcome::Failed; }
    bool stopped() const { return outcome == TerminateOutcome::Stopped; }
};

struct OutputSpec {
    std::string fileName;
    std::string options; // ffmpeg-style output options
    bool videoInputHook = false; // hook before the -vf chain (source size)
    bool videoOutputHook = false; // hook after the -vf chain (output size)
    bool joinInputs = false; // concatenate every input in order, by stream copy
    int hookDepth = 24; // only 24 is supported
    // Set: the output is created only under a name no file has. When fileName is taken (another
    // program chose the same free name at the same moment), the name this gives is tried next.
    std::function<std::string()> nextName = nullptr;
};

class TFFEncoder {
public:
    TFFEncoder();
    ~TFFEncoder(); // stops and waits
    TFFEncoder(const TFFEncoder&) = delete;
    TFFEncoder& operator=(const TFFEncoder&) = delete;

    std::function<void(int taskIndex, int64_t positionUs, int64_t totalUs)> OnProgress;
    std::function<void(const TTerminateInfo&)> OnTerminate;
    std::function<void(int taskIndex, Bitmap& frame)> OnVideoInputHook;
    std::function<void(int taskIndex, Bitmap& frame)> OnVideoOutputHook;

    // Removes every task; refused (false) during a run.
    bool clear();
    // Opens and probes the input now. The task's index, or -1 with lastError().
    int addTask(const std::string& fileName, const std::string& inputOptions = "");
    // An input served by `adapter` as "memory:<id>:<privateData>". The adapter must outlive the
    // task (until clear(), removeTask() or the encoder's end).
    int addMemoryTask(MemoryAccessAdapter* adapter, const std::string& privateData,
                      const std::string& inputOptions = "");
    // A further input of a task (-map 1:N refers to the first one added). Its input number, or -1.
    int addInput(int taskIndex, const std::string& fileName, const std::string& inputOptions = "");
    // Parses the options and creates the output file at once: truncated, or, with nextName,
    // created new (outputFileName() then tells the name it got). false + lastError().
    bool setOutput(int taskIndex, const OutputSpec& output);
    // Removes a task; later tasks move down by one. Refused during a run.
    bool removeTask(int taskIndex);

    int taskCount() const;
    std::string outputOptions(int taskIndex) const;
    std::string outputFileName(int taskIndex) const;
    const std::string& lastError() const { return lastError_; }

    // Runs every task that has an output, `tasksAtOnce` at a time (the next starts as one ends).
    bool start(int tasksAtOnce = 1);
    // The whole batch: every running task holds, and those started meanwhile start held.
    void pause();
    void resume();
    // One running task alone; its place goes to the next waiting task meanwhile, and it goes on
    // beside them once resumed. false when the task is not running.
    bool pauseTask(int taskIndex, bool paused);
    bool isTaskPaused(int taskIndex) const;
    // Started and not ended or stopped yet (paused or not).
    bool isTaskRunning(int taskIndex) const;
    // Ends one task of the running batch (its terminate says Stopped and its output goes), or,
    // when it waits, keeps it from starting (it reports Stopped when its turn comes). The others
    // go on. false when it is not part of the batch or was stopped already.
    bool stopTask(int taskIndex);
    // Ends every running task (their terminate says Stopped) and starts no more: cancels the
    // batch's token, of which every running task's token is a child, so that every blocking
    // call of the tasks (reads of files, pipes and memory adapters, the output's writes) ends.
    // With wait, returns once every thread has ended and the -1 terminate was delivered; a
    // caller whose thread serves a memory adapter's reads must not wait (stop(false), then take
    // the -1 terminate as the end), or it may wait for a reader that waits for it.
    void stop(bool wait = true);
    // Blocks until the batch has ended by itself or was stopped (and its threads are gone).
    void waitForEnd();
    bool isWorking() const;
    bool isPaused() const;

    // Applied to every task thread (nice levels). Raising it may need privileges; then the
    // threads simply keep their level.
    void setThreadPriority(ThreadPriority priority);
    ThreadPriority threadPriority() const;

    // A task writes its output under this name in the same folder and renames it over the
    // reserved name once finished, so that the reserved name holds nothing or a whole file.
    static std::string partFileName(const std::string& outputFile);
    // Removes what runs killed before their end left in a folder: a temporary output beside the
    // empty reservation of its name, which no process is writing. Returns how many went.
    static int removeStaleOutputs(const std::string& folder);

    // One task, run to its end on the calling thread's behalf (blocks). Convenience for tools.
    static TTerminateInfo convert(const std::string& input, const std::string& inputOptions, const std::string& output,
                                  const std::string& outputOptions);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
    std::string lastError_;
};

} // namespace brindle::engine
