/*
 * Runs the encoder on batches of real conversions and checks its scheduling, events, files and
 * threads. A test adds tasks, gives each an output, starts the batch with a number of tasks at
 * once, and then waits, pauses or stops. The events arrive while the batch runs and are collected
 * in a log, which is read under its mutex as long as conversions may still add to it. In the log's
 * order list -2 marks a progress event and a value from 0 up the end of that task; a terminate
 * event with task index -1 closes the batch.
 */
#include "EncoderHelpers.h"
#include "GatedInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <thread>

using namespace brindle::engine;
using testsupport::makeClip;
using testsupport::probeDuration;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Linux lists one directory per thread of the process under /proc/self/task, so counting the
// entries counts the threads. Names that begin with a dot are the directory's own two links. If
// the directory cannot be opened the result is 0.
int threadCount()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

// Niceness of every thread of this process.
std::vector<int> threadNiceness()
{
    std::vector<int> out;
    for (auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream f(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(f)), {});
        // The second field of stat is the thread name in parentheses, which may itself hold spaces
        // or parentheses, so the fields are counted from the last closing one. A thread that ended
        // since the listing leaves no text to parse and is skipped.
        auto p = stat.rfind(')');
        if (p == std::string::npos)
            continue;
        // Two characters on from the parenthesis lies the third field, the state, which is why the
        // count below starts at 3. Niceness is field 19.
        std::istringstream rest(stat.substr(p + 2));
        std::string field;
        for (int i = 3; i <= 19 && rest >> field; ++i)
            if (i == 19)
                out.push_back(std::atoi(field.c_str()));
    }
    return out;
}

// Polls every 5 ms in the calling thread until pred holds, and returns false once the time is up.
// The condition is tested before the clock, so one that already holds succeeds at once. No lock is
// held around pred or during the sleep, so the event handlers can go on filling the log.
template <typename Pred>
bool waitFor(Pred pred, int seconds = 60)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Twenty seconds of material leave time to pause, stop or inspect a conversion before it ends by
// itself.
std::string longClip() { return makeClip("long.mp4", "-c:v libx264 -preset ultrafast -c:a aac", 20.0, "640x480", 25); }

// Used where a conversion should stay busy for a while; the encoder's own threads are set to two.
const char* kSlowOptions = "-c:v libx264 -threads 2 -c:a aac";

} // namespace

// Five tasks of unequal length with two at once, so that tasks end out of step and the order of
// starting shows in the log.
TEST(Batch, RunsNAtOnceAndStartsTheNextAsOneEnds)
{
    TempDir dir;
    std::vector<std::string> srcs;
    // The names come from tenths of a second, as in b15.mp4 for 1.5. The first and last length
    // both give b10.mp4, so these two tasks share one source.
    for (double len : {1.0, 3.0, 2.0, 1.5, 1.0})
        srcs.push_back(makeClip("b" + std::to_string(int(len * 10)) + ".mp4", "-c:v mpeg4 -c:a aac", len));
    TFFEncoder e;
    EventLog log;
    log.attach(e);
    for (size_t i = 0; i < srcs.size(); ++i) {
        // Indexes are handed out in order of adding, and the outputs and events below rely on it.
        ASSERT_EQ(e.addTask(srcs[i]), int(i));
        ASSERT_TRUE(e.setOutput(int(i), {dir.file("o" + std::to_string(i) + ".mp4"), kSlowOptions}));
    }
    ASSERT_TRUE(e.start(2));
    EXPECT_TRUE(e.isWorking());
    e.waitForEnd();
    EXPECT_FALSE(e.isWorking());

    std::lock_guard lock(log.m);
    // One terminate event per task and one more for the batch as a whole.
    ASSERT_EQ(log.terminates.size(), srcs.size() + 1);
    EXPECT_EQ(log.terminates.back().taskIndex, -1); // strictly last
    for (size_t i = 0; i < srcs.size(); ++i) {
        // Entries stand in the order the tasks ended, not in task order, so source and output are
        // looked up through the event's own task index.
        auto& t = log.terminates[i];
        EXPECT_TRUE(t.finished() && !t.failed()) << t.taskIndex << ": " << t.errorText;
        EXPECT_NEAR(probeDuration(dir.file("o" + std::to_string(t.taskIndex) + ".mp4")),
                    probeDuration(srcs[t.taskIndex]), 0.1);
    }
    // Replay the events: never more than two tasks between their first progress and their end,
    // and no task of the second wave before a first one ended.
    std::set<int> runningNow, seen;
    // Position in the progress list, moved on by one for every -2 met in the order list, which
    // pairs each marker with its event.
    size_t pi = 0;
    int ended = 0, maxRunning = 0;
    std::vector<int> startedAfterEnds(srcs.size(), -1);
    for (int ev : log.order) {
        if (ev == -2) {
            int task = log.progress[pi++].task;
            // The insert succeeds just for the first progress of a task, and that moment is taken
            // as its start.
            if (seen.insert(task).second) {
                runningNow.insert(task);
                startedAfterEnds[task] = ended;
            }
        } else if (ev >= 0) {
            runningNow.erase(ev);
            // Marks the task as seen even if it ended without any progress, so that it cannot be
            // counted as started later.
            seen.insert(ev);
            ++ended;
        }
        maxRunning = std::max(maxRunning, int(runningNow.size()));
    }
    EXPECT_LE(maxRunning, 2);
    // With two places, task t can begin only after t - 1 others have ended: task 2 after one end,
    // task 3 after two, task 4 after three. A task without progress keeps -1 and fails here.
    for (size_t t = 2; t < srcs.size(); ++t)
        EXPECT_GE(startedAfterEnds[t], int(t) - 1) << t;
}

// Two tasks run together, so their progress events are interleaved in the log and have to be
// filtered by task before positions are compared.
TEST(Batch, ProgressIsMonotonicAndEndsNearTheTotal)
{
    TempDir dir;
    TFFEncoder e;
    EventLog log;
    log.attach(e);
    ASSERT_EQ(e.addTask(makeClip("p4.mp4", "-c:v libx264 -c:a aac", 4.0, "640x360")), 0);
    ASSERT_TRUE(e.setOutput(0, {dir.file("p.mp4"), kSlowOptions}));
    // The same 4-second clip, read from 1 second on and cut to 2 seconds on output. The total must
    // follow these options and be 2 seconds, not the length of the source.
    ASSERT_EQ(e.addTask(makeClip("p4.mp4", "-c:v libx264 -c:a aac", 4.0, "640x360"), " -ss 1"), 1);
    ASSERT_TRUE(e.setOutput(1, {dir.file("q.mp4"), "-c:v mpeg4 -c:a aac -t 2"}));
    ASSERT_TRUE(e.start(2));
    e.waitForEnd();
    std::lock_guard lock(log.m);
    for (int task : {0, 1}) {
        // Positions and totals are in microseconds.
        int64_t expectTotal = task == 0 ? 4000000 : 2000000;
        int64_t last = -1;
        int n = 0;
        for (auto& p : log.progress) {
            if (p.task != task)
                continue;
            ++n;
            EXPECT_GE(p.pos, last);
            EXPECT_NEAR(double(p.total), double(expectTotal), 50000) << task;
            EXPECT_LE(p.pos, p.total);
            last = p.pos;
        }
        EXPECT_GE(n, 1);
        // The last report must reach 95 percent of the expected length, 3.8 of 4 seconds for task
        // 0 and 1.9 of 2 for task 1.
        EXPECT_GE(double(last), 0.95 * double(expectTotal)) << task;
    }
    // Progress of a task comes before its own terminate.
    int terminated = -1;
    // Replays the order list and remembers the task that ended last. The batch end, -1, matches
    // neither branch and changes nothing.
    size_t pi = 0;
    for (int ev : log.order) {
        if (ev == -2)
            EXPECT_NE(log.progress[pi++].task, terminated);
        else if (ev >= 0)
            terminated = ev;
    }
}

TEST(Batch, PauseHoldsTheOutputAndResumeFinishes)
{
    TempDir dir;
    TFFEncoder e;
    EventLog log;
    log.attach(e);
    ASSERT_EQ(e.addTask(longClip()), 0);
    std::string out = dir.file("paused.mp4");
    ASSERT_TRUE(e.setOutput(0, {out, kSlowOptions}));
    ASSERT_TRUE(e.start());
    // The first progress event shows that the conversion is under way, so the pause hits a running
    // task and not one still being opened.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(log.m);
        return !log.progress.empty();
    }));
    e.pause();
    EXPECT_TRUE(e.isPaused());
    // What was in flight drains (however loaded the machine is), then nothing moves.
    auto progressCount = [&] {
        // Takes the lock itself and gives it back on return, so it must be called without holding
        // it; the handlers need the same mutex to record events.
        std::lock_guard lock(log.m);
        return log.progress.size();
    };
    size_t before = progressCount();
    // Four rounds of 250 ms in a row without a new event count as drained; any new event sets the
    // count back to 0. After 120 rounds, about 30 seconds, the loop gives up and the checks below
    // decide.
    for (int quiet = 0, rounds = 0; quiet < 4 && rounds < 120; ++rounds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        size_t now = progressCount();
        quiet = now == before ? quiet + 1 : 0;
        before = now;
    }
    {
        std::lock_guard lock(log.m);
        // Pausing is not ending: no terminate event may have come for the task or the batch.
        EXPECT_TRUE(log.terminates.empty());
    }
    // The reserved name stays empty while the output grows under its temporary name.
    const std::string part = TFFEncoder::partFileName(out);
    // Measured after the drain. Half a second later both this size and the number of progress
    // events must be unchanged.
    auto size1 = fs::file_size(part);
    EXPECT_GT(size1, 0u);
    EXPECT_EQ(fs::file_size(out), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        std::lock_guard lock(log.m);
        EXPECT_EQ(log.progress.size(), before);
    }
    EXPECT_EQ(fs::file_size(part), size1);
    // A clean-up in the folder meanwhile leaves a file that is being written alone.
    EXPECT_EQ(TFFEncoder::removeStaleOutputs(dir.path().string()), 0);
    e.resume();
    EXPECT_FALSE(e.isPaused());
    e.waitForEnd();
    // The lookup gives null when the task has no terminate event, so it is tested before use, in
    // the condition as well as in the message.
    ASSERT_TRUE(log.of(0) && log.of(0)->finished()) << (log.of(0) ? log.of(0)->errorText : "");
    // The full 20 seconds must be there, which shows that the pause dropped nothing, and the
    // temporary name must be gone.
    EXPECT_NEAR(probeDuration(out), 20.0, 0.1);
    EXPECT_FALSE(fs::exists(part));
}

// A leftover is recognised by a pair: a .part file together with an empty file of the same name
// without that ending. Both files are then deleted, and the pair counts as one in the result.
TEST(Batch, StaleTemporaryOutputsOfKilledRunsAreRemoved)
{
    TempDir dir;
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
    };
    write("killed.mp4", ""); // the reservation of a run killed mid-way, and its half file
    write("killed.mp4.part", "half");
    write("finished.mp4", "whole"); // a whole file: its name is not free, the part is not ours
    write("finished.mp4.part", "other");
    write("download.part", "someone else's"); // no reservation beside it
    EXPECT_EQ(TFFEncoder::removeStaleOutputs(dir.path().string()), 1);
    EXPECT_FALSE(fs::exists(dir.file("killed.mp4")));
    EXPECT_FALSE(fs::exists(dir.file("killed.mp4.part")));
    for (const char* kept : {"finished.mp4", "finished.mp4.part", "download.part"})
        EXPECT_TRUE(fs::exists(dir.file(kept))) << kept;
}

TEST(Batch, StopEndsEveryThreadAndRemovesTheUnfinishedOutput)
{
    TempDir dir;
    // A thread started and ended first: a sanitizer's own helper thread, started on the first
    // one, is then in the count before as well as after.
    std::thread([] {}).join();
    // Taken before the encoder exists and compared after it is destroyed, which is why the batch
    // lives in a block of its own.
    int baseline = threadCount();
    {
        TFFEncoder e;
        EventLog log;
        log.attach(e);
        // Three tasks with two places: the third is still waiting when the batch is stopped.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(e.addTask(longClip()), i);
            ASSERT_TRUE(e.setOutput(i, {dir.file("s" + std::to_string(i) + ".mp4"), kSlowOptions}));
        }
        ASSERT_TRUE(e.start(2));
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(log.m);
            return log.progress.size() >= 2;
        }));
        e.pause(); // stopping a paused batch must not hang either
        // Nothing waits after this call, so it must come back with the batch fully ended and its
        // events delivered.
        e.stop(true);
        EXPECT_FALSE(e.isWorking());
        std::lock_guard lock(log.m);
        ASSERT_FALSE(log.terminates.empty());
        EXPECT_EQ(log.terminates.back().taskIndex, -1);
        // The closing entry with index -1 is included: a batch that was stopped as a whole reports
        // Stopped too.
        for (auto& t : log.terminates) {
            EXPECT_EQ(t.outcome, brindle::engine::TerminateOutcome::Stopped) << t.taskIndex << ": " << t.errorText;
        }
        // Two started tasks and the batch end make three at most; a waiting task gets no event of
        // its own here.
        EXPECT_LE(log.terminates.size(), 3u); // the third task never started
        EXPECT_FALSE(fs::exists(dir.file("s0.mp4")));
        EXPECT_FALSE(fs::exists(dir.file("s1.mp4")));
    }
    // The third task's empty reservation went with the encoder; no engine thread is left.
    EXPECT_FALSE(fs::exists(dir.file("s2.mp4")));
    EXPECT_EQ(threadCount(), baseline);
}

// Checks three moments of failure: when a task is added, when its output is set, and during the
// run. Each must leave a reason, and the failing tasks must not keep the good ones from finishing.
TEST(Batch, BadInputsAndRefusedSettingsFailCleanlyWhileTheOthersFinish)
{
    TempDir dir;
    std::string good = makeClip("good.mp4", "-c:v libx264 -c:a aac");
    std::string ts = makeClip("good.ts", "-c:v mpeg2video -c:a mp2");
    std::string avi = makeClip("good.avi", "-c:v mpeg4 -c:a libmp3lame");

    // Writes the leading part of a file, given as a fraction of its bytes, to imitate a copy that
    // broke off.
    auto copyPart = [&](const std::string& from, const std::string& to, double fraction) {
        std::ifstream in(from, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(to, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * fraction));
    };
    std::string truncatedMp4 = dir.file("trunc.mp4"), truncatedTs = dir.file("trunc.ts");
    copyPart(good, truncatedMp4, 0.5);
    copyPart(ts, truncatedTs, 0.5);
    std::string flipped = dir.file("flipped.avi");
    {
        std::ifstream in(avi, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Inverts every 97th byte of the middle half and leaves the first and last quarter as they
        // were, so the file can still be added as a task.
        for (size_t i = bytes.size() / 4; i < bytes.size() * 3 / 4; i += 97)
            bytes[i] = char(bytes[i] ^ 0xff);
        std::ofstream(flipped, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string text = dir.file("notes.mp4");
    std::ofstream(text) << "this is not a video, just some words in a file\n";
    const std::string gone = dir.file("gone.mp4"); // removed between its adding and the run
    // A copy, so that deleting it later does not touch the clip that the other tasks read.
    fs::copy_file(good, gone);

    TFFEncoder e;
    EventLog log;
    log.attach(e);
    // Refused at once, with a reason.
    for (const std::string& bad : {dir.file("missing.mp4"), text, truncatedMp4}) {
        // A refusal is a negative index. Half an MP4 is refused here, whereas half a transport
        // stream is accepted as a task below.
        EXPECT_LT(e.addTask(bad), 0) << bad;
        EXPECT_FALSE(e.lastError().empty()) << bad;
    }
    // Refused inputs must not leave a task behind, as the jobs below count on indexes from 0.
    ASSERT_EQ(e.taskCount(), 0);
    EXPECT_LT(e.addTask(good, "-frobnicate"), 0);
    EXPECT_NE(e.lastError().find("-frobnicate"), std::string::npos);

    struct Job {
        std::string in, out, options;
        bool mustFinish, mustFail;
    } jobs[] = {
        {good, "a.mp4", "-c:v mpeg4 -c:a aac", true, false},
        {flipped, "b.mp4", "-c:v mpeg4 -c:a aac", false, false}, // finishes or fails, but ends
        {truncatedTs, "c.mp4", "-c:v mpeg4 -c:a aac", false, false},
        {good, "d.mp4", "-c:v mpeg4 -c:a ac3 -ar 22050", false, true}, // the encoder rejects the rate
        {good, "/dev/full", "-f mp4 -c:v mpeg4 -c:a aac", false, true}, // a full disk
        {good, "e.mkv", "-c:v mpeg4 -c:a aac", true, false},
        {gone, "f.mp4", "-c:v mpeg4 -c:a aac", false, true},
    };
    // The first job becomes task 0, so position in the table and task index stay the same
    // throughout.
    for (const Job& j : jobs) {
        int t = e.addTask(j.in);
        ASSERT_GE(t, 0) << j.in << ": " << e.lastError();
        // An absolute path is used as it stands, which is how the device /dev/full gets in; other
        // names go into the temporary folder.
        std::string out = j.out[0] == '/' ? j.out : dir.file(j.out);
        ASSERT_TRUE(e.setOutput(t, {out, j.options})) << e.lastError();
    }
    // Deleted after the task and its output were accepted, so the loss can only show when the run
    // opens the input.
    fs::remove(gone);
    // These refused calls all aim at task 0, which is still required to finish, so a refusal must
    // not upset the settings it already has.
    ASSERT_FALSE(e.setOutput(0, {dir.file("x.mp4"), "-c:v mpeg4 -wibble 2"}));
    EXPECT_NE(e.lastError().find("-wibble"), std::string::npos);
    ASSERT_FALSE(e.setOutput(0, {dir.file("no/such/folder/x.mp4"), ""}));
    EXPECT_FALSE(e.lastError().empty());
    OutputSpec deep{dir.file("x.mp4"), ""};
    deep.hookDepth = 32;
    EXPECT_FALSE(e.setOutput(0, deep));

    ASSERT_TRUE(e.start(3));
    // While the batch runs the task list is locked against clearing, adding and removing. Clearing
    // works again once the batch has ended.
    EXPECT_FALSE(e.clear());
    EXPECT_LT(e.addTask(good), 0);
    EXPECT_FALSE(e.removeTask(0));
    e.waitForEnd();
    EXPECT_TRUE(e.clear());

    ASSERT_EQ(log.terminates.size(), std::size(jobs) + 1);
    EXPECT_EQ(log.terminates.back().taskIndex, -1);
    for (size_t i = 0; i < std::size(jobs); ++i) {
        const TTerminateInfo* t = log.of(int(i));
        ASSERT_NE(t, nullptr) << i;
        // Exactly one of the two must hold, whichever way the damaged inputs turn out.
        EXPECT_TRUE(t->finished() != t->failed()) << i;
        if (jobs[i].mustFinish) {
            EXPECT_TRUE(t->finished()) << i << ": " << t->errorText;
        }
        if (jobs[i].mustFail) {
            EXPECT_TRUE(t->failed()) << i;
        }
        if (t->failed()) {
            EXPECT_FALSE(t->errorText.empty()) << i;
            // A failed task must take its output file with it. The device is left out of this
            // check, and a later line makes sure that it still exists.
            if (jobs[i].out[0] != '/') {
                EXPECT_FALSE(fs::exists(dir.file(jobs[i].out))) << i;
            }
        }
    }
    // Task 4 writes to /dev/full, where Linux answers every write with the error for a full disk;
    // the system's own wording must reach the error text.
    EXPECT_NE(log.of(4)->errorText.find("No space"), std::string::npos) << log.of(4)->errorText;
    EXPECT_TRUE(fs::exists("/dev/full"));
    EXPECT_NE(log.of(3)->errorText.find("encoder"), std::string::npos) << log.of(3)->errorText;
}

TEST(Batch, TasksReserveTheirOutputsAndRemovalShiftsIndexes)
{
    TempDir dir;
    std::string src = makeClip("r.mp4", "-c:v mpeg4 -c:a aac", 1.0);
    TFFEncoder e;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(e.addTask(src), i);
        std::string out = dir.file("r" + std::to_string(i) + ".mp4");
        ASSERT_TRUE(e.setOutput(i, {out, "-c:v copy"}));
        EXPECT_TRUE(fs::exists(out)); // at once, so the next name search sees it
    }
    // Removing the middle task deletes its empty reserved file and moves the last task from index
    // 2 to 1 together with its file name and options.
    ASSERT_TRUE(e.removeTask(1));
    EXPECT_FALSE(fs::exists(dir.file("r1.mp4")));
    EXPECT_EQ(e.taskCount(), 2);
    EXPECT_EQ(e.outputFileName(1), dir.file("r2.mp4"));
    EXPECT_EQ(e.outputOptions(1), "-c:v copy");
    // An index beyond the list is answered with false or an empty name.
    EXPECT_FALSE(e.removeTask(5));
    EXPECT_EQ(e.outputFileName(5), "");
    ASSERT_TRUE(e.start(0)); // fewer than one at once means one
    e.waitForEnd();
    // The reserved file was empty, so a size above 1000 bytes shows that the moved task wrote to
    // its own output.
    EXPECT_GT(fs::file_size(dir.file("r2.mp4")), 1000u);
    // The same tasks can be run again: their inputs are opened anew.
    EventLog log;
    // Attached after the first run, so the log holds events of the second run alone.
    log.attach(e);
    ASSERT_TRUE(e.start(2));
    e.waitForEnd();
    ASSERT_TRUE(log.of(0) && log.of(0)->finished());
    ASSERT_TRUE(log.of(1) && log.of(1)->finished());
}

// Niceness is read from the system for each thread, since the getter alone would not show that the
// setting took effect. Idle must appear as 19 and Lower as 5.
TEST(Batch, ThreadPriorityReachesTheConversionThreads)
{
    TempDir dir;
    TFFEncoder e;
    EventLog log;
    log.attach(e);
    e.setThreadPriority(ThreadPriority::Idle);
    EXPECT_EQ(e.threadPriority(), ThreadPriority::Idle);
    ASSERT_EQ(e.addTask(longClip()), 0);
    ASSERT_TRUE(e.setOutput(0, {dir.file("n.mp4"), kSlowOptions}));
    ASSERT_TRUE(e.start());
    // Waits for progress so that the threads of all stages are running when they are counted.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(log.m);
        return !log.progress.empty();
    }));
    std::vector<int> nice = threadNiceness();
    int idle = int(std::count(nice.begin(), nice.end(), 19));
    EXPECT_GE(idle, 5); // demux, decode, filter, encode, audio, mux and the codecs' own threads
    // The other threads keep the niceness the suite was started with (not 0 under `nice`).
    int own = getpriority(PRIO_PROCESS, 0);
    // Every thread must have either the caller's niceness or the idle one; a thread with some
    // third value would break the sum.
    EXPECT_EQ(std::count(nice.begin(), nice.end(), own) + idle, long(nice.size()));
    e.setThreadPriority(ThreadPriority::Lower); // a change reaches the running threads too
    nice = threadNiceness();
    EXPECT_GE(std::count(nice.begin(), nice.end(), 5), 5);
    // Ends the long conversion early, as its output does not matter here.
    e.stop(true);
}

TEST(Batch, ABatchEndHandlerMayStartTheNextBatch)
{
    // As the DVD runner does between titles: the -1 handler starts the engine again.
    TempDir dir;
    TFFEncoder e;
    std::mutex m;
    std::vector<TTerminateInfo> seen;
    int restarts = 0;
    // The handler holds the mutex while it calls start, so start has to return without waiting for
    // a terminate event from another thread, which would block on that mutex.
    e.OnTerminate = [&](const TTerminateInfo& t) {
        std::lock_guard lock(m);
        seen.push_back(t);
        // The counter moves only on a batch end, because the index is tested first. The first
        // batch end restarts the engine, the second finds 1 and leaves it stopped.
        if (t.taskIndex == -1 && restarts++ == 0) {
            EXPECT_TRUE(e.start(1));
        }
    };
    ASSERT_EQ(e.addTask(makeClip("r.mp4", "-c:v mpeg4 -c:a aac", 1.0)), 0);
    ASSERT_TRUE(e.setOutput(0, {dir.file("again.mp4"), "-c:v mpeg4 -c:a aac"}));
    ASSERT_TRUE(e.start(1));
    // Must also cover the batch started from the handler: all four events, task and batch end
    // twice over, are expected right after it returns.
    e.waitForEnd();
    std::lock_guard lock(m);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].finished());
    EXPECT_EQ(seen[1].taskIndex, -1);
    EXPECT_TRUE(seen[2].finished()) << seen[2].errorText;
    EXPECT_EQ(seen[3].taskIndex, -1);
}

TEST(Batch, OneTaskPausedOrStoppedAloneWhileTheOthersGoOn)
{
    TempDir dir;
    const std::string clip = longClip();
    const std::string shortClip = makeClip("short.mp4", "-c:v libx264 -preset ultrafast -c:a aac", 1.0);
    // Tasks 0 and 2 read through gates that hold them converting until released or stopped.
    testsupport::GatedInput paused(clip, testsupport::GatedInput::sizeOf(clip) / 4);
    testsupport::GatedInput stopped(clip, testsupport::GatedInput::sizeOf(clip) / 4);
    // Declared after the two gated inputs, so it is destroyed before them and cannot read from an
    // input that is already gone.
    TFFEncoder e;
    EventLog log;
    log.attach(e);
    const std::string inputs[] = {paused.name(), shortClip, stopped.name(), shortClip};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(e.addTask(inputs[i]), i);
        ASSERT_TRUE(e.setOutput(i, {dir.file("t" + std::to_string(i) + ".mp4"), kSlowOptions}));
    }
    // One place only, so task 1 can run only if the paused task 0 gives up its place.
    ASSERT_TRUE(e.start(1));
    ASSERT_TRUE(waitFor([&] { return paused.held(); }));
    EXPECT_FALSE(e.pauseTask(1, true)); // not running yet
    ASSERT_TRUE(e.pauseTask(0, true));
    EXPECT_TRUE(e.isTaskPaused(0));
    // Pausing one task does not set the pause state of the batch.
    EXPECT_FALSE(e.isPaused());
    // Its place goes to the next task, which finishes while task 0 waits; task 2 is then held.
    ASSERT_TRUE(waitFor([&] { return log.of(1) != nullptr; }));
    EXPECT_TRUE(log.of(1)->finished()) << log.of(1)->errorText;
    ASSERT_TRUE(waitFor([&] { return stopped.held(); }));
    EXPECT_TRUE(e.stopTask(3)); // still waiting: it never starts
    EXPECT_TRUE(e.stopTask(2));
    // The task has already been told to stop, so a second request reports false.
    EXPECT_FALSE(e.stopTask(2));
    ASSERT_TRUE(waitFor([&] { return log.of(2) && log.of(3); }));
    // Both stopped tasks must end as stopped and leave neither output nor temporary file, whether
    // they were converting, like task 2, or had not begun, like task 3.
    for (int i : {2, 3}) {
        EXPECT_TRUE(log.of(i)->stopped()) << i;
        EXPECT_FALSE(fs::exists(dir.file("t" + std::to_string(i) + ".mp4"))) << i;
        EXPECT_FALSE(fs::exists(TFFEncoder::partFileName(dir.file("t" + std::to_string(i) + ".mp4")))) << i;
    }
    EXPECT_EQ(log.of(0), nullptr);
    EXPECT_TRUE(e.isWorking());

    // Task 0 is held twice, by its gate and by the pause, and needs both lifted to go on.
    paused.release();
    ASSERT_TRUE(e.pauseTask(0, false));
    e.waitForEnd();
    ASSERT_TRUE(log.of(0) && log.of(0)->finished()) << (log.of(0) ? log.of(0)->errorText : "");
    EXPECT_NEAR(probeDuration(dir.file("t0.mp4")), 20.0, 0.1);
    std::lock_guard lock(log.m);
    EXPECT_EQ(log.terminates.back().taskIndex, -1);
    // Stopping single tasks does not make the batch a stopped one, unlike stopping the encoder as
    // a whole.
    EXPECT_EQ(log.terminates.back().outcome, brindle::engine::TerminateOutcome::Finished);
}
