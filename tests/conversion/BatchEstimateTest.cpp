#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "BatchEstimate.h"

using brindle::conversion::BatchEstimate;

namespace {

// Clock, task lengths and ranges are all in microseconds.
constexpr int64_t Second = 1000000;

// A machine that runs a batch second by second: each task writes `speed` seconds of output per
// second while it holds one of the places; the estimate hears what the runner would tell it.
struct FakeBatch {
    struct Job {
        std::string kind;
        int64_t length;
        double speed;
        double done = 0;
        bool running = false, over = false;
    };
    int64_t clock = 0;
    // The lambda holds this object's address, so a copied or moved FakeBatch would have an
    // estimate that still reads the old object's clock.
    BatchEstimate estimate{[this] { return clock; }};
    std::vector<Job> jobs;
    int places;
    bool paused = false;
    std::map<std::string, int> secondsAtWork; // by kind

    FakeBatch(std::vector<Job> j, int p) : jobs(std::move(j)), places(p)
    {
        // The order is begin, places, tasks, then the first starts. A task's index in the list is
        // its number in the estimate.
        estimate.begin();
        estimate.setPlaces(places);
        for (size_t i = 0; i < jobs.size(); ++i)
            estimate.add(int(i), jobs[i].kind, jobs[i].length);
        startWaiting();
    }
    void startWaiting()
    {
        int busy = 0;
        for (const Job& j : jobs)
            busy += j.running;
        // Fills the free places in list order. The progress report of 0 is how the estimate learns
        // that a task has started.
        for (size_t i = 0; i < jobs.size() && busy < places; ++i) {
            if (!jobs[i].running && !jobs[i].over) {
                jobs[i].running = true;
                ++busy;
                estimate.progress(int(i), 0, jobs[i].length);
            }
        }
    }
    bool over() const
    {
        return std::all_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.over; });
    }
    void tick()
    {
        // Time goes on during a pause too, so the estimate has to leave it out by itself.
        clock += Second;
        if (paused)
            return;
        for (size_t i = 0; i < jobs.size(); ++i) {
            Job& j = jobs[i];
            if (!j.running)
                continue;
            // Counts task seconds: two running tasks of one kind add 2 per tick.
            ++secondsAtWork[j.kind];
            j.done += j.speed * Second;
            if (j.done >= double(j.length)) {
                j.running = false;
                j.over = true;
                // The last step may overshoot, so the full length is reported in place of the
                // computed amount, and before the task is declared finished.
                estimate.progress(int(i), j.length, j.length);
                estimate.finished(int(i));
            } else {
                estimate.progress(int(i), int64_t(j.done), j.length);
            }
        }
        // Runs after the loop, so a task that takes over a place begins its work in the next
        // second.
        startWaiting();
    }
};

std::vector<FakeBatch::Job> mixedBatch(double jitter = 0)
{
    // Two kinds of work at their own speeds (each task off by up to `jitter`), lengths from one
    // to six minutes.
    std::vector<FakeBatch::Job> jobs;
    const int64_t lengths[] = {120, 300, 60, 240, 180, 360, 90, 200, 150, 270};
    for (size_t i = 0; i < std::size(lengths); ++i) {
        // Tasks 1, 4 and 7 are the slow kind, so both kinds are spread over the batch.
        const bool hd = i % 3 == 1;
        // Odd tasks run faster and even ones slower, in thirds of the jitter. With 0.08, task 3
        // gets 1.08, task 2 about 0.947 and task 4 exactly 1.
        const double off = 1.0 + jitter * (i % 2 ? 1 : -1) * double(i % 4) / 3;
        jobs.push_back({hd ? "mp4/libx264/aac/hd" : "mp4/libx264/aac/sd", lengths[i] * Second, (hd ? 0.8 : 3.0) * off});
    }
    return jobs;
}

} // namespace

TEST(BatchEstimate, ABatchOfKnownSpeedsEndsWithinFifteenPercentOfTheEstimate)
{
    for (const auto& [places, jitter] : {std::pair{1, 0.0}, {2, 0.0}, {3, 0.0}, {2, 0.08}}) {
        SCOPED_TRACE(testing::Message() << places << " at once, speeds off by " << jitter);
        // Run once to learn the real end, then again asking the estimate along the way.
        FakeBatch dry(mixedBatch(jitter), places);
        // Nothing in the simulation is random, so the second run ends at the same moment as this
        // one.
        while (!dry.over())
            dry.tick();
        const int64_t end = dry.clock;

        FakeBatch batch(mixedBatch(jitter), places);
        EXPECT_FALSE(batch.estimate.estimate()) << "no speed is known before anything ran";
        int64_t firstWidth = -1, lastWidth = -1;
        int asked = 0;
        while (!batch.over()) {
            batch.tick();
            const int64_t left = end - batch.clock;
            const auto range = batch.estimate.estimate();
            // Once each kind has been seen at work for a while, and while there is time enough left.
            if (batch.secondsAtWork.size() < 2 || batch.secondsAtWork.begin()->second < 20 ||
                batch.secondsAtWork.rbegin()->second < 20 || left < 60 * Second)
                continue;
            ASSERT_TRUE(range);
            const double mid = double(range->lowUs + range->highUs) / 2;
            EXPECT_NEAR(mid, double(left), 0.15 * double(left)) << "at " << batch.clock / Second << " s";
            // The real end must lie inside the range, give or take two ticks of the clock.
            EXPECT_LE(range->lowUs, left + 2 * Second);
            EXPECT_GE(range->highUs, left - 2 * Second);
            lastWidth = range->highUs - range->lowUs;
            if (firstWidth < 0)
                firstWidth = lastWidth;
            ++asked;
        }
        // The loop skips moments that are too early or too late, so this makes sure that enough of
        // them were checked.
        EXPECT_GT(asked, 20);
        EXPECT_LT(lastWidth, firstWidth / 2) << "the range narrows as tasks finish";
        EXPECT_FALSE(batch.estimate.estimate()) << "nothing is left";
    }
}

TEST(BatchEstimate, PausedTimeIsLeftOut)
{
    FakeBatch batch(mixedBatch(), 2);
    for (int i = 0; i < 200; ++i)
        batch.tick();
    const auto before = batch.estimate.estimate();
    ASSERT_TRUE(before);
    // The estimate and the machine are paused separately. Then 600 seconds pass on the clock
    // without any work done.
    batch.estimate.pause();
    batch.paused = true;
    for (int i = 0; i < 600; ++i)
        batch.tick();
    EXPECT_EQ(batch.estimate.estimate()->highUs, before->highUs) << "a paused batch does not move";
    batch.estimate.resume();
    batch.paused = false;
    // No tick lies between resuming and asking, so the range must match the earlier one exactly.
    const auto after = batch.estimate.estimate();
    EXPECT_EQ(after->lowUs, before->lowUs);
    EXPECT_EQ(after->highUs, before->highUs);
}

TEST(BatchEstimate, ATaskPausedAloneStandsAndLeavesItsPlaceToTheWaitingOnes)
{
    int64_t clock = 0;
    BatchEstimate e([&] { return clock; });
    e.begin();
    e.setPlaces(1);
    e.add(0, "a", 100 * Second);
    e.add(1, "b", 2000 * Second);
    e.progress(0, 0, 100 * Second);
    clock = 50 * Second;
    e.progress(0, 50 * Second, 100 * Second);
    e.pause(0);
    // The waiting task takes the place; task 0's rest (50 s at its own speed) comes after it.
    e.progress(1, 0, 2000 * Second);
    clock += 500 * Second;
    e.progress(1, 1000 * Second, 2000 * Second);
    const auto during = e.estimate();
    ASSERT_TRUE(during);
    EXPECT_GT(during->lowUs, 400 * Second);
    EXPECT_LT(during->highUs, 700 * Second) << "the paused task's time stood";
    // Resumed, it runs beside the other one.
    e.resume(0);
    EXPECT_LT(e.estimate()->highUs, during->highUs);
    e.pause(0);
    // Cancelled, a task's share goes at once.
    e.drop(0);
    EXPECT_LT(e.estimate()->highUs, during->highUs - 40 * Second);
}

TEST(BatchEstimate, DroppedTasksNoLongerCountAndWaitingKindsBorrowMeasuredSpeeds)
{
    int64_t clock = 0;
    BatchEstimate e([&] { return clock; });
    e.begin();
    e.setPlaces(1);
    e.add(0, "a", 100 * Second);
    e.add(1, "b", 100 * Second);
    e.add(2, "a", 100 * Second);
    e.progress(0, 0, 100 * Second);
    // 50 seconds of output in 50 seconds of clock time.
    clock += 50 * Second;
    e.progress(0, 50 * Second, 100 * Second); // speed 1
    auto r = e.estimate();
    ASSERT_TRUE(r);
    // 50 s left of the running one, 100 s for the other of its kind, and "b" borrows the speed.
    EXPECT_LT(r->lowUs, 250 * Second);
    // With one place the tasks run one after another: 50 + 100 + 100 = 250 seconds, which the
    // range must enclose.
    EXPECT_GT(r->highUs, 250 * Second);
    e.drop(1);
    e.drop(2);
    r = e.estimate();
    // Only the running task's own 50 seconds are left.
    EXPECT_LT(r->lowUs, 50 * Second);
    EXPECT_GT(r->highUs, 50 * Second);
}

TEST(BatchEstimate, RangeTexts)
{
    struct Case {
        int64_t low, high;
        const char* text;
    };
    // The low end goes down and the high end up: 250 to 350 seconds is 4.2 to 5.8 minutes, shown
    // as 4 to 6, and 8000 seconds is 2.2 hours, shown as 2.5. A low end of 30 seconds still shows
    // as 1 minute. The strings are split after the dash because a digit right behind it would be
    // read as part of the hex escape.
    for (const Case& c : {Case{10, 50, "less than 1 min left"},
                          Case{250, 350,
                               "about 4\xE2\x80\x93"
                               "6 min left"},
                          Case{30, 100,
                               "about 1\xE2\x80\x93"
                               "2 min left"},
                          Case{300, 300, "about 5 min left"},
                          Case{4000, 8000,
                               "about 1\xE2\x80\x93"
                               "2.5 h left"},
                          Case{7200, 7200, "about 2 h left"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BatchEstimate::rangeText({c.low * Second, c.high * Second}), c.text);
    }
}
