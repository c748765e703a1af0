#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TDVDItem.h"

namespace brindle::conversion {

// The whole batch's remaining time, as a range. Speeds are measured as seconds of output per
// second of wall time, kept per kind of work (the output's container and codecs, and the size of
// the source picture); a waiting task is timed by the speed of finished tasks of its kind, else by
// every speed measured so far. Tasks share a number of places (the tasks run at once) and take
// the first one that comes free, in list order. Paused time counts for nothing.
//
// Pure: the time comes from the clock it is given (microseconds, steady). Owned by the runner,
// used on its thread.
class BatchEstimate {
public:
    using Clock = std::function<int64_t()>;
    static int64_t steadyMicroseconds();

    struct Range {
        int64_t lowUs = 0;
        int64_t highUs = 0;
    };

    explicit BatchEstimate(Clock clock = steadyMicroseconds);

    // The kind of work a task is: its output's container and codecs, and its source's size class.
    static std::string kindOf(const TDVDItem& task);
    // The media time a task writes: its trimmed length.
    static int64_t outputLengthOf(const TDVDItem& task);

    // A new batch: nothing known, nothing paused.
    void begin();
    // A task of the batch, waiting; adding one that is known changes nothing.
    void add(int id, const std::string& kind, int64_t lengthUs);
    void setPlaces(int places) { places_ = places < 1 ? 1 : places; }
    // The engine's progress: the first one starts the task's clock.
    void progress(int id, int64_t doneUs, int64_t totalUs);
    // Ended well: its speed joins its kind's.
    void finished(int id);
    // Failed, refused or stopped: it no longer counts.
    void drop(int id);
    void pause();
    void resume();
    // One task paused alone: its time stands, and its place goes to the waiting tasks.
    void pause(int id);
    void resume(int id);

    // Nothing until some speed has been measured, or when nothing is left.
    std::optional<Range> estimate() const;
    // "about 4–6 min left", "less than 1 min left"; empty without an estimate.
    std::string text() const;
    static std::string rangeText(const Range& range);

private:
    struct Task {
        std::string kind;
        int64_t lengthUs = 0;
        int64_t doneUs = 0;
        int64_t startedAt = -1; // batch time of the first progress; -1 while waiting
        int64_t heldSince = -1; // batch time it was paused alone; -1 unless it is
        int64_t heldUs = 0;
    };
    // Batch time the task has run, without its own pauses.
    static int64_t ranOf(const Task& t, int64_t at);
    struct Speed {
        double outputUs = 0;
        double wallUs = 0;
        double slowest = 0; // output per wall time of the slowest and fastest task
        double fastest = 0;
        int tasks = 0;
    };
    // The clock without the paused time.
    int64_t now() const;
    struct Left {
        double wallUs = 0;
        double spread = 0; // how far it can be off, a fraction
        bool running = false;
        bool held = false;
    };
    // Each task's remaining wall time in list order; false when a waiting task cannot be timed yet.
    bool remaining(std::vector<Left>& left) const;

    Clock clock_;
    int places_ = 1;
    std::map<int, Task> tasks_; // those not finished or dropped
    std::vector<int> order_; // ids in the order they were added
    std::map<std::string, Speed> speeds_;
    int64_t pausedSince_ = -1;
    int64_t pausedUs_ = 0;
};

} // namespace brindle::conversion
