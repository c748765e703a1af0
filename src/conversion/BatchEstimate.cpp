/*
 * Estimates how long a batch of conversion tasks still needs, as a low and a high bound, and puts
 * that range into words. Tasks are added with a kind and an output length; progress reports start
 * their time, and finishing turns that time into a measured speed for the kind. From these speeds
 * remaining() gives each unfinished task a time and a spread, estimate() lays the times over the
 * parallel places, and rangeText() rounds the result. All task times run on now(), a clock that
 * stands still while the batch is paused, so a task's own pause is counted apart from a batch
 * pause.
 */
#include "BatchEstimate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "AsciiText.h"

namespace brindle::conversion {

namespace {

// How far a kind's speed may be off when one finished task is all that is known of it, and when
// a waiting task borrows the speed of other kinds.
constexpr double KindSpread = 0.1;
constexpr double BorrowedSpread = 0.35;
// A running task's own speed is trusted more the further it got.
constexpr double RunningSpreadEnd = 0.05;
constexpr double RunningSpreadStart = 0.3;

using ascii::lower;

// The batch's end when the tasks' times are spread over `places`: the running ones hold their
// places, each waiting one takes the place that comes free first.
double batchEnd(const std::vector<double>& running, const std::vector<double>& waiting, int places)
{
    // Sized for the running tasks even when they outnumber the places, so the copy below always
    // fits. With 2 places, running 10 and 30, waiting 5 and 20: the 5 makes 10 into 15, the 20
    // makes that 35, and the batch ends at 35.
    std::vector<double> free(static_cast<size_t>(std::max<int>(places, static_cast<int>(running.size()))), 0.0);
    std::copy(running.begin(), running.end(), free.begin());
    for (double w : waiting) {
        auto first = std::min_element(free.begin(), free.end());
        *first += w;
    }
    return free.empty() ? 0.0 : *std::max_element(free.begin(), free.end());
}

// "%g" drops trailing zeros: 1.5 gives "1.5" and 2.0 gives "2".
std::string halfHours(double hours)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", hours);
    return buf;
}

} // namespace

// The steady clock is not moved by changes to the system time; its zero point is arbitrary, so
// only differences mean anything.
int64_t BatchEstimate::steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

BatchEstimate::BatchEstimate(Clock clock) : clock_(std::move(clock)) {}

// Tasks with equal keys share measured speeds. The size class goes by pixel area, not by width or
// height: 1280 x 720 is 921600 pixels, hence "hd". Without an output picture, a video stream or a
// known source size it is "sound".
std::string BatchEstimate::kindOf(const TDVDItem& t)
{
    const bool picture = t.OutWidth + t.OutHeight > 0 && t.VideoStreamCount > 0;
    const int64_t pixels = int64_t(std::max(t.SrcWidth, 0)) * std::max(t.SrcHeight, 0);
    const char* size = !picture || pixels <= 0 ? "sound"
        : pixels <= 720 * 576                  ? "sd"
        : pixels <= 1920 * 1088                ? "hd"
                                               : "uhd";
    return lower(t.OutExt) + "/" + lower(t.OutVideoCodec) + "/" + lower(t.OutAudioCodec) + "/" + size;
}

// The trim range counts only when it is not empty and starts at zero or later; otherwise the full
// duration is taken, with a negative one as 0.
int64_t BatchEstimate::outputLengthOf(const TDVDItem& t)
{
    if (t.TrimEnd > t.TrimStart && t.TrimStart >= 0)
        return t.TrimEnd - t.TrimStart;
    return std::max<int64_t>(t.Duration, 0);
}

void BatchEstimate::begin()
{
    tasks_.clear();
    order_.clear();
    speeds_.clear();
    // Any larger number of places has to be set again after each begin().
    places_ = 1;
    pausedSince_ = -1;
    pausedUs_ = 0;
}

int64_t BatchEstimate::now() const
{
    const int64_t t = clock_();
    // During a pause t cancels out: paused at 100 after 20 of earlier pauses, the result stays 80
    // until resume().
    return t - pausedUs_ - (pausedSince_ >= 0 ? t - pausedSince_ : 0);
}

void BatchEstimate::add(int id, const std::string& kind, int64_t lengthUs)
{
    if (tasks_.count(id))
        return;
    Task& t = tasks_[id];
    t.kind = kind;
    t.lengthUs = std::max<int64_t>(lengthUs, 0);
    order_.push_back(id);
}

void BatchEstimate::progress(int id, int64_t doneUs, int64_t totalUs)
{
    auto it = tasks_.find(id);
    if (it == tasks_.end())
        return;
    Task& t = it->second;
    // Time runs from the first report, not from add(), so waiting in the queue does not lower the
    // measured speed.
    if (t.startedAt < 0)
        t.startedAt = now();
    if (totalUs > 0)
        t.lengthUs = totalUs;
    t.doneUs = std::clamp<int64_t>(doneUs, 0, t.lengthUs);
}

// Speed is output time per running time: 60 s of output made in 20 s is 3. A task that never
// reported progress, or has no length, leaves no speed behind.
void BatchEstimate::finished(int id)
{
    auto it = tasks_.find(id);
    if (it == tasks_.end())
        return;
    const Task& t = it->second;
    const double wall = t.startedAt >= 0 ? double(ranOf(t, now())) : 0.0;
    if (wall > 0 && t.lengthUs > 0) {
        Speed& s = speeds_[t.kind];
        const double speed = double(t.lengthUs) / wall;
        s.slowest = s.tasks == 0 ? speed : std::min(s.slowest, speed);
        s.fastest = s.tasks == 0 ? speed : std::max(s.fastest, speed);
        s.outputUs += double(t.lengthUs);
        s.wallUs += wall;
        ++s.tasks;
    }
    // t refers into the map, so this has to come after its last use.
    tasks_.erase(it);
}

// Unlike finished(), this learns no speed. The id stays in order_, where remaining() skips it.
void BatchEstimate::drop(int id) { tasks_.erase(id); }

void BatchEstimate::pause(int id)
{
    auto it = tasks_.find(id);
    // A second pause keeps the first start time, so no held time is lost.
    if (it != tasks_.end() && it->second.heldSince < 0)
        it->second.heldSince = now();
}

void BatchEstimate::resume(int id)
{
    auto it = tasks_.find(id);
    if (it == tasks_.end() || it->second.heldSince < 0)
        return;
    it->second.heldUs += now() - it->second.heldSince;
    it->second.heldSince = -1;
}

// Running time without the task's own pauses. Started at 10, held 5 earlier and held again since
// 40, it stays 25 whatever the value of at.
int64_t BatchEstimate::ranOf(const Task& t, int64_t at)
{
    return at - t.startedAt - t.heldUs - (t.heldSince >= 0 ? at - t.heldSince : 0);
}

void BatchEstimate::pause()
{
    // The raw clock is needed here, because now() subtracts this value from raw clock time.
    if (pausedSince_ < 0)
        pausedSince_ = clock_();
}

void BatchEstimate::resume()
{
    if (pausedSince_ < 0)
        return;
    pausedUs_ += clock_() - pausedSince_;
    pausedSince_ = -1;
}

// Fails when nothing is left, or as soon as one task has no speed to go by; out may then be partly
// filled.
bool BatchEstimate::remaining(std::vector<Left>& out) const
{
    const int64_t at = now();
    // What is known of speed at all: finished tasks, and the running ones so far.
    double allOutput = 0, allWall = 0;
    for (const auto& [kind, s] : speeds_) {
        allOutput += s.outputUs;
        allWall += s.wallUs;
    }
    std::map<std::string, std::pair<double, double>> runningKinds; // output and wall time so far
    for (const auto& [id, t] : tasks_) {
        if (t.startedAt >= 0 && t.doneUs > 0 && ranOf(t, at) > 0) {
            allOutput += double(t.doneUs);
            allWall += double(ranOf(t, at));
            auto& k = runningKinds[t.kind];
            k.first += double(t.doneUs);
            k.second += double(ranOf(t, at));
        }
    }
    out.clear();
    for (int id : order_) {
        auto it = tasks_.find(id);
        if (it == tasks_.end())
            continue;
        const Task& t = it->second;
        const double left = double(t.lengthUs - t.doneUs);
        const double ran = t.startedAt >= 0 ? double(ranOf(t, at)) : 0.0;
        double wall = 0, spread = 0;
        if (t.startedAt >= 0 && t.doneUs > 0 && ran > 0) {
            // With 30 of 120 s done in 10 s the speed is 3, so the other 90 s take 30 s; a quarter
            // done gives a spread of 0.05 + 0.25 * 0.75 = 0.2375.
            wall = left / (double(t.doneUs) / ran);
            const double done = t.lengthUs > 0 ? double(t.doneUs) / double(t.lengthUs) : 1.0;
            spread = RunningSpreadEnd + (RunningSpreadStart - RunningSpreadEnd) * (1.0 - done);
        } else {
            double speed = 0;
            // Speeds are tried from the closest match outwards: finished tasks of the kind,
            // running ones of the kind, then everything known together.
            if (auto k = speeds_.find(t.kind); k != speeds_.end() && k->second.wallUs > 0) {
                const Speed& s = k->second;
                speed = s.outputUs / s.wallUs;
                // Half the gap between the extremes, relative to the mean: speeds 2 and 4 with
                // mean 3 give 0.33.
                spread = std::max(KindSpread, (s.fastest - s.slowest) / (2 * speed));
            } else if (auto r = runningKinds.find(t.kind); r != runningKinds.end()) {
                speed = r->second.first / r->second.second;
                spread = RunningSpreadStart;
            } else if (allWall > 0 && allOutput > 0) {
                speed = allOutput / allWall;
                spread = BorrowedSpread;
            } else {
                return false;
            }
            // A task that has started but shown no progress yet has used part of its time.
            wall = std::max(0.0, left / speed - ran);
        }
        // A task paused alone holds no place: it takes one again after those waiting.
        const bool held = t.heldSince >= 0;
        out.push_back({wall, spread, t.startedAt >= 0 && !held, held});
    }
    // batchEnd() hands out places in list order, so held tasks go last; the stable partition keeps
    // the adding order otherwise.
    std::stable_partition(out.begin(), out.end(), [](const Left& l) { return !l.held; });
    return !out.empty();
}

std::optional<BatchEstimate::Range> BatchEstimate::estimate() const
{
    std::vector<Left> left;
    if (!remaining(left))
        return std::nullopt;
    // All tasks are taken as fast together or slow together: 100 s with a spread of 0.1 becomes 90
    // s at -1 and 110 s at 1.
    const auto endWith = [&](double scale) {
        std::vector<double> run, wait;
        for (const Left& l : left)
            (l.running ? run : wait).push_back(l.wallUs * (1.0 + scale * l.spread));
        return static_cast<int64_t>(std::llround(batchEnd(run, wait, places_)));
    };
    return Range{endWith(-1.0), endWith(1.0)};
}

std::string BatchEstimate::rangeText(const Range& range)
{
    const double low = double(std::max<int64_t>(range.lowUs, 0)) / 1e6;
    const double high = double(std::max(range.highUs, range.lowUs)) / 1e6;
    const char* dash = "\xE2\x80\x93";
    if (high < 60)
        return "less than 1 min left";
    if (high <= 90 * 60) {
        // Bounds are rounded outwards, so the text never claims more precision than the range: 150
        // s to 290 s reads as 2 to 5 minutes.
        const long lo = std::max(1L, static_cast<long>(std::floor(low / 60)));
        const long hi = std::max(lo, static_cast<long>(std::ceil(high / 60)));
        if (lo == hi)
            return "about " + std::to_string(lo) + " min left";
        return "about " + std::to_string(lo) + dash + std::to_string(hi) + " min left";
    }
    // Dividing by 1800 s and halving rounds to half hours: 5000 s to 9000 s becomes 1 to 2.5
    // hours.
    const double lo = std::max(0.5, std::floor(low / 1800) / 2);
    const double hi = std::max(lo, std::ceil(high / 1800) / 2);
    if (lo == hi)
        return "about " + halfHours(lo) + " h left";
    return "about " + halfHours(lo) + dash + halfHours(hi) + " h left";
}

// Empty while no estimate can be made.
std::string BatchEstimate::text() const
{
    const auto range = estimate();
    return range ? rangeText(*range) : std::string();
}

} // namespace brindle::conversion
