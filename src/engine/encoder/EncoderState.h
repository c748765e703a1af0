#pragma once
// The batch encoder's state: its tasks, its workers and its event thread. Private to the
// encoder: the calls are in FFEncoder.cpp, the running of tasks and the events in EncoderRun.cpp.
#include "FFEncoder.h"

#include "EngineOptions.h"
#include "InputOpen.h"
#include "Transcoder.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brindle::engine {

namespace encoding {

struct TaskInput {
    std::string name;
    InputOptions options;
    InputSpec spec;
    AVFormatContext* ctx = nullptr;
    bool file = false; // a regular file, which can be opened again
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

} // namespace encoding

struct TFFEncoder::Impl {
    using TaskInput = encoding::TaskInput;
    using TaskRec = encoding::TaskRec;
    using Event = encoding::Event;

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
    void post(Event e);
    void eventLoop();
    bool openTaskInput(TaskInput& in, const CancelToken::Ptr& token, std::string& error);
    // Adding a task checks that its input opens. The first few file inputs stay open for their
    // run, which comes soon: opening and probing again would cost a short task a tenth of its
    // time. Later ones are closed and opened when their task runs, so a long batch holds few
    // descriptors. A memory input stays open: its adapter serves the title chosen while the task
    // was added. So does a pipe: what the check read is gone from it.
    static constexpr int kHeldFileInputs = 4;
    static bool checkTaskInput(Impl& self, TaskInput& in, const CancelToken::Ptr& token, std::string& error);
    int heldFileInputs() const;
    // Only files can be read a second time.
    static bool readTwice(const TaskRec& t);
    bool reopenInputs(TaskRec& t, const CancelToken::Ptr& token, std::string& error);
    // The first of two runs: the picture alone, to a muxer that writes nothing.
    static void measuringRun(OutputOptions& o);
    void runTask(int index);
    void leaveTask(TaskRec& t);
    // The inputs have been read to the end: a later run opens them again.
    static void closeInputs(TaskRec& t);
    void workerLoop();
    void joinWorkers();
};

} // namespace brindle::engine
