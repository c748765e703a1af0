#pragma once
// One conversion task: the threaded pipeline from its inputs to its output file.
#include "Bitmap.h"
#include "EngineOptions.h"
#include "FFEncoder.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::engine {

// The engine's own threads, so their niceness can be changed together. Each thread enters on
// start and leaves before it ends; codec threads started by one inherit its niceness.
class ThreadRegistry {
public:
    void enter();
    void leave();
    void setNice(int nice);
    int nice() const { return nice_.load(); }

private:
    std::mutex m_;
    std::set<int> tids_;
    std::atomic<int> nice_{0};
};

// Batch-wide switches the stages look at between packets.
class RunControl {
public:
    void reset();
    void setPaused(bool paused);
    bool paused() const;
    void requestStop();
    bool stopping() const { return stop_.load(); }
    // Blocks while paused; false once a stop was asked for.
    bool waitWhilePaused();

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool paused_ = false;
    std::atomic<bool> stop_{false};
};

struct TranscodeInput {
    std::string name;
    InputOptions options;
    AVFormatContext* ctx = nullptr; // owned by the caller; the transcoder only reads from it
};

struct TranscodeJob {
    std::vector<TranscodeInput> inputs;
    std::string outputPath; // the reserved name: its extension picks the format
    std::string writePath; // where the bytes go until the task has finished (empty: outputPath)
    OutputOptions options;
    bool join = false;
    std::function<void(Bitmap&)> inputHook; // empty = none
    std::function<void(Bitmap&)> outputHook;
    std::function<void(int64_t positionUs, int64_t totalUs)> progress;
    // What the user should hear of although the task went on (a hardware encoder that fell back
    // to software). Written by the video encode stage, read once run() has returned.
    std::string notice;
};

enum class TranscodeResult { Finished, Failed, Stopped };

// Runs one job on the calling thread (which becomes its mux thread) plus stage threads.
// abort() may be called from any thread while run() is under way.
class Transcoder {
public:
    Transcoder(TranscodeJob& job, RunControl& control, ThreadRegistry& threads);
    ~Transcoder();
    TranscodeResult run(std::string& error);
    void abort();

    struct State;

private:
    std::unique_ptr<State> s;
};

// Thread entry helper: C numeric locale (the libraries parse decimals with strtod), the
// registry's niceness, and registration for later changes.
class EngineThreadScope {
public:
    explicit EngineThreadScope(ThreadRegistry& r);
    ~EngineThreadScope();

private:
    ThreadRegistry& r_;
    void* oldLocale_ = nullptr;
};

} // namespace brindle::engine
