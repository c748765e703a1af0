#pragma once
// Running encoder batches in tests and collecting their events.
#include "FFEncoder.h"
#include "TestSupport.h"

#include <condition_variable>
#include <mutex>
#include <vector>

struct ProgressEvent {
    int task;
    int64_t pos, total;
};

// Records every event of an encoder, in delivery order.
struct EventLog {
    std::mutex m;
    std::vector<ProgressEvent> progress;
    std::vector<brindle::engine::TTerminateInfo> terminates;
    // Every event in order: the task index, -2 for progress of any task.
    std::vector<int> order;

    void attach(brindle::engine::TFFEncoder& e)
    {
        e.OnProgress = [this](int t, int64_t p, int64_t total) {
            std::lock_guard lock(m);
            progress.push_back({t, p, total});
            order.push_back(-2);
        };
        e.OnTerminate = [this](const brindle::engine::TTerminateInfo& i) {
            std::lock_guard lock(m);
            terminates.push_back(i);
            order.push_back(i.taskIndex);
        };
    }
    const brindle::engine::TTerminateInfo* of(int task)
    {
        std::lock_guard lock(m);
        for (auto& t : terminates)
            if (t.taskIndex == task)
                return &t;
        return nullptr;
    }
};

// One task from input to output; returns its terminate record.
inline brindle::engine::TTerminateInfo convertOne(const std::string& in, const std::string& inOpts,
                                                  const std::string& out, const std::string& outOpts)
{
    return brindle::engine::TFFEncoder::convert(in, inOpts, out, outOpts);
}

inline int probeInt(const std::string& path, const std::string& entry, const std::string& streams = "")
{
    return std::atoi(testsupport::probe(path, entry, streams).c_str());
}

inline double probeDouble(const std::string& path, const std::string& entry, const std::string& streams = "")
{
    return std::atof(testsupport::probe(path, entry, streams).c_str());
}

// Number of streams of a kind ("v", "a", "s") in a file.
inline int streamCount(const std::string& path, const std::string& kind)
{
    std::string out;
    testsupport::run("ffprobe -v error -select_streams " + kind + " -show_entries stream=index -of csv=p=0 " +
                         testsupport::quote(path),
                     &out);
    // One line per stream index; ffprobe may add side-data lines of its own.
    int n = 0;
    bool lineStart = true;
    for (char c : out) {
        n += lineStart && c >= '0' && c <= '9';
        lineStart = c == '\n';
    }
    return n;
}
