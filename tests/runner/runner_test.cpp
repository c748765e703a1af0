// The runner with the real engine on generated clips: batches, failures, cancel, pause, the
// completion actions and the rules behind them.
#include "RunnerFixture.h"

#include <dirent.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "FileAdapter.h"

namespace runnertest {
namespace {

namespace fs = std::filesystem;
using brindle::conversion::completionQuestion;
using brindle::conversion::remainingTimeText;
using brindle::conversion::tasksAtOnce;

const char* const SmallClipArgs = "-c:v mpeg4 -c:a aac";

std::string failText(const std::string& output)
{
    return "Title " + output + "\r\r" + " can not be convert, click 'Ok' button continue.";
}

int threadCount()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        ::closedir(d);
    }
    return n;
}

TEST(RunnerRules, BatchSize)
{
    struct Case {
        int batchIndex;
        bool dvd;
        int threadDemand, processors, engineTasks, expected;
    };
    const Case cases[] = {
        {0, false, 0, 8, 3, 3}, // Auto with 3 tasks
        {0, false, 0, 8, 12, 10}, // Auto with 12 tasks
        {0, false, 20, 2, 10, 2}, // 10 H.264 tasks asking for 2 threads each on 2 processors
        {0, false, 4, 2, 10, 10}, // exactly twice the processors is still fine
        {5, false, 0, 8, 12, 5},   {2, false, 100, 1, 12, 2}, {1, false, 100, 1, 12, 1}, // never raised to 2
        {0, true, 0, 8, 12, 1}, // a DVD title at a time
        {11, false, 0, 8, 12, 10}, // a stored value outside the box reads as Auto
    };
    for (const Case& c : cases)
        EXPECT_EQ(tasksAtOnce(c.batchIndex, c.dvd, c.threadDemand, c.processors, c.engineTasks), c.expected)
            << c.batchIndex << " " << c.threadDemand << " " << c.processors << " " << c.engineTasks;
}

TEST(RunnerRules, RemainingTime)
{
    const int64_t s = 1000000;
    struct Case {
        int64_t total, done, elapsed;
        const char* expected;
    };
    const Case cases[] = {
        {10 * s, 5 * s, 5 * s, "00:00:05"},     {100 * s, 10 * s, 20 * s, "00:03:00"},
        {10 * s, 0, 3 * s, "??:??:??"}, // started, still at position 0
        {10 * s, 5 * s, 0, "??:??:??"},         {10 * s, 12 * s, 3 * s, "??:??:??"}, // past the end
        {100000 * s, 1 * s, 1 * s, "??:??:??"}, // more than a day
        {86400 * s + s, s, s, "24:00:00"}, // exactly a day
    };
    for (const Case& c : cases)
        EXPECT_EQ(remainingTimeText(c.total, c.done, c.elapsed), c.expected) << c.total << " " << c.done;
}

TEST(RunnerRules, CompletionQuestion)
{
    EXPECT_EQ(completionQuestion(false, 1), "1 task has been finished.\rDo you want to open output folder?");
    EXPECT_EQ(completionQuestion(false, 3), "3 tasks has been finished.\rDo you want to open output folder?");
    EXPECT_EQ(completionQuestion(false, 0), "\rDo you want to open output folder?");
    EXPECT_EQ(completionQuestion(true, 3), "Tasks have been merged!\rDo you want to open output folder?");
}

TEST_F(RunnerTest, BatchGoesOnPastAFailedTask)
{
    const std::string clip = testsupport::makeClip("batch.avi", SmallClipArgs);
    ASSERT_FALSE(clip.empty());
    const int mp4 = profile("mp4");
    auto a = addFile(clip, mp4);
    auto b = addFile(clip, mp4);
    auto c = addFile(clip, mp4);
    ASSERT_TRUE(a && b && c);
    b->OutSampleRate = 1234; // the AAC encoder refuses this once the conversion starts
    view.batchIndex = 2;
    view.action = CompletionAction::OpenDestinationFolder;
    settings.setOutputDir(view.outputDir);

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(runner->summary().tasksAtOnce, 2);
    const std::string failedOutput = outFile(b->OutputName + ".mp4");
    ASSERT_EQ(view.messages.size(), 1u);
    // The fixed text, then the source's name and the engine's reason, so a full disk and a
    // broken file do not look alike.
    const std::string reasonLine = failText(failedOutput) + "\rbatch.avi: ";
    EXPECT_EQ(view.messages[0].rfind(reasonLine, 0), 0u) << view.messages[0];
    EXPECT_GT(view.messages[0].size(), reasonLine.size() + 5) << view.messages[0];
    EXPECT_EQ(view.messages[0].find("gave no reason"), std::string::npos) << view.messages[0];
    EXPECT_FALSE(b->Ticked);
    EXPECT_FALSE(b->Converted);
    EXPECT_EQ(b->Progress, 0);
    for (const auto& t : {a, c}) {
        EXPECT_TRUE(t->Converted && t->Ticked);
        EXPECT_EQ(t->Progress, 100);
        EXPECT_EQ(t->StatusText, "");
        const std::string out = outFile(t->OutputName + ".mp4");
        EXPECT_EQ(testsupport::probe(out, "stream=codec_name", "v:0"), "h264");
        EXPECT_NEAR(testsupport::probeDuration(out), 2.0, 0.15);
    }
    EXPECT_EQ(runner->summary().finished, 2);
    EXPECT_EQ(runner->summary().failed, 1);

    // The completion action counts the two that finished and shows the last one.
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0], "2 tasks has been finished.\rDo you want to open output folder?");
    const std::string last = runner->summary().lastOutputFile;
    EXPECT_TRUE(last == outFile(a->OutputName + ".mp4") || last == outFile(c->OutputName + ".mp4")) << last;
    EXPECT_EQ(actions.calls, std::vector<std::string>{"revealFile " + last});

    // Back at rest.
    EXPECT_EQ(batchEnds, 1);
    EXPECT_TRUE(view.runVisible && view.runEnabled);
    EXPECT_FALSE(view.cancelVisible);
    ASSERT_FALSE(view.pictures.empty());
    EXPECT_EQ(view.pictures.front(), EditPicture::Pause);
    EXPECT_EQ(view.pictures.back(), EditPicture::Normal);
    EXPECT_GE(view.restores, view.disables);
}

TEST_F(RunnerTest, EngineRefusalsAreShownAndTheBatchGoesOn)
{
    const std::string clip = testsupport::makeClip("refusal.avi", SmallClipArgs);
    const int mp4 = profile("mp4");
    auto gone = addFile(clip, mp4);
    auto noProfile = addFile(clip, mp4);
    auto good = addFile(clip, mp4);
    ASSERT_TRUE(gone && noProfile && good);
    gone->SourcePath = dir.file("deleted since it was added.avi");
    noProfile->ProfileName = "---";

    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].rfind("Title open error: ", 0), 0u) << view.messages[0];
    EXPECT_GT(view.messages[0].size(), std::string("Title open error: ").size());
    EXPECT_EQ(view.messages[1].rfind("Cannot do convert, Error: \r", 0), 0u) << view.messages[1];
    // Refused tasks are left as they were: still ticked, to be tried again.
    EXPECT_TRUE(gone->Ticked && !gone->Converted);
    EXPECT_TRUE(noProfile->Ticked && !noProfile->Converted);
    EXPECT_TRUE(good->Converted);
    EXPECT_EQ(runner->summary().refused, 2);
    EXPECT_EQ(runner->taskMap()[0], 2); // the one engine task is list task 2
}

TEST_F(RunnerTest, NothingEligibleIsReported)
{
    const std::string clip = testsupport::makeClip("done.avi", SmallClipArgs);
    auto converted = addFile(clip, profile("mp4"));
    auto unticked = addFile(clip, profile("mp4"));
    ASSERT_TRUE(converted && unticked);
    converted->Converted = true;
    unticked->Ticked = false;

    runner->run();
    EXPECT_FALSE(runner->isRunning());
    EXPECT_EQ(view.messages, std::vector<std::string>{brindle::conversion::NothingToRunText});
    EXPECT_EQ(view.messages[0],
              "Please select at least ONE file to Run process!\r(Finished task can not be converted agian.)");
    EXPECT_TRUE(view.runVisible && view.runEnabled);
    EXPECT_FALSE(view.cancelVisible);
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(batchEnds, 0);
}

TEST_F(RunnerTest, MergeFolderThatCannotBeMadeStopsTheRun)
{
    const std::string clip = testsupport::makeClip("folder.avi", SmallClipArgs, 1.0);
    ASSERT_TRUE(addFile(clip, profile("mp4")));
    std::ofstream(dir.file("MergeVideo")) << "a file where the folder should be";
    runner->run();
    EXPECT_FALSE(runner->isRunning());
    EXPECT_EQ(view.messages,
              std::vector<std::string>{"Oops! Can't create merge folder!\r\rSolutions:\r1. If your current "
                                       "account is not administrator account, please logged \r    in as "
                                       "administrator and try again.\r2. Please check your disk Space."});
    EXPECT_FALSE(tasks.at(0).Converted);
    EXPECT_TRUE(view.runVisible && view.runEnabled);
}

TEST_F(RunnerTest, CancelStopsTheBatchWithoutCompletionAction)
{
    // The first task reads through a gate that holds it converting, with two tasks waiting
    // behind it; nothing hangs on how fast the machine converts.
    const std::string clip =
        testsupport::makeClip("long.mp4", "-c:v libx264 -preset ultrafast -c:a aac", 8.0, "640x360", 25);
    ASSERT_FALSE(clip.empty());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(addFile(clip, profile("mp4_mpeg4")));
    const testsupport::GatedInput& held = gate(tasks.at(0));
    view.batchIndex = 1;
    view.action = CompletionAction::ExitAndOpenDestinationFolder;
    const int threadsBefore = threadCount();

    runner->run();
    ASSERT_TRUE(spinUntil([&] { return held.held() && !runner->startedList().empty(); }, 120));
    // Timer1's tick shows the remaining time of the running task and "Waiting" for the others.
    runner->updateRemainingTimes();
    EXPECT_EQ(tasks.at(0).StatusText.rfind("Remaining time: ", 0), 0u) << tasks.at(0).StatusText;
    EXPECT_EQ(tasks.at(1).StatusText, "Waiting");
    EXPECT_EQ(tasks.at(2).StatusText, "Waiting");
    EXPECT_TRUE(view.cancelVisible && view.cancelEnabled);
    EXPECT_FALSE(view.runVisible);
    EXPECT_GT(threadCount(), threadsBefore + 1);

    view.answers = {false};
    runner->cancel(); // declined: nothing happens
    EXPECT_TRUE(runner->isRunning());
    EXPECT_EQ(view.waitShown, 0);

    runner->cancel();
    EXPECT_EQ(view.questions, (std::vector<std::string>{"Cancel conversion?", "Cancel conversion?"}));
    EXPECT_EQ(view.waitShown, 1);
    ASSERT_TRUE(spinUntil([&] { return !runner->isRunning(); }));
    EXPECT_EQ(view.waitClosed, 1); // once the engine's end arrived
    EXPECT_TRUE(runner->summary().cancelled);
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(view.questions.size(), 2u);
    for (const auto& t : tasks.tasks())
        EXPECT_FALSE(t->Converted);
    EXPECT_TRUE(view.runVisible && view.runEnabled);
    // What is left is at most the engine's idle event thread, and that goes with the runner.
    EXPECT_LE(threadCount(), threadsBefore + 1);
    runner.reset();
    EXPECT_EQ(threadCount(), threadsBefore);
}

TEST_F(RunnerTest, PauseHoldsTheTaskAndResumeFinishesIt)
{
    const std::string clip =
        testsupport::makeClip("pause.mp4", "-c:v libx264 -preset ultrafast -c:a aac", 12.0, "1280x720", 25);
    auto t = addFile(clip, profile("mp4_mpeg4"));
    ASSERT_TRUE(t);
    testsupport::GatedInput& held = gate(*t, 0.5); // still converting when it is paused

    runner->run();
    ASSERT_TRUE(spinUntil([&] { return held.held() && !runner->startedList().empty(); }, 120));
    runner->pause();
    held.release(); // from here only the pause holds it
    EXPECT_TRUE(runner->isPaused());
    EXPECT_EQ(view.pictures.back(), EditPicture::Resume);
    // Let what was already queued in the pipeline arrive: the position must come to rest.
    int64_t settled = -1;
    for (int i = 0; i < 30 && settled != t->DoneTime; ++i) {
        settled = t->DoneTime;
        spinUntil([] { return false; }, 1);
    }
    const int64_t done = t->DoneTime;
    const int64_t elapsed = t->Elapsed;
    spinUntil([] { return false; }, 2);
    EXPECT_EQ(t->DoneTime, done); // no progress while paused
    EXPECT_EQ(t->Elapsed, elapsed); // and Timer1 is stopped
    EXPECT_FALSE(t->Converted);
    // The row says so, and a refresh while paused counts no time.
    EXPECT_EQ(t->StatusText, "Paused");
    runner->updateRemainingTimes();
    EXPECT_EQ(t->Elapsed, elapsed);
    EXPECT_EQ(t->StatusText, "Paused");

    runner->resume();
    EXPECT_FALSE(runner->isPaused());
    EXPECT_EQ(view.pictures.back(), EditPicture::Pause);
    EXPECT_EQ(t->StatusText.rfind("Remaining time: ", 0), 0u) << t->StatusText;
    ASSERT_TRUE(spinUntil([&] { return !runner->isRunning(); }));
    EXPECT_TRUE(t->Converted);
    EXPECT_NEAR(testsupport::probeDuration(outFile(t->OutputName + ".mp4")), 12.0, 0.15);
}

// The batch's range comes from what ran: a clock 600 times the real one makes each second of
// converting ten minutes, so the range is told in minutes or hours while the batch runs, and goes
// at its end.
TEST_F(RunnerTest, TheBatchRangeIsToldWhileItRunsAndGoesAtTheEnd)
{
    const auto start = brindle::conversion::BatchEstimate::steadyMicroseconds();
    runner->setEstimateClock(
        [start] { return (brindle::conversion::BatchEstimate::steadyMicroseconds() - start) * 600; });
    const std::string clip =
        testsupport::makeClip("range.mp4", "-c:v libx264 -preset ultrafast -c:a aac", 6.0, "640x360", 25);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(addFile(clip, profile("mp4_mpeg4")));
    view.batchIndex = 1; // one at a time
    // The last task is held half way until the range has been told, and the window's tick is
    // the test's: the batch cannot end before a tick, however fast or slow the machine is.
    testsupport::GatedInput& last = gate(tasks.at(2), 0.5);
    const auto told = [&] {
        for (const std::string& text : view.batchTexts)
            if (text.rfind("about ", 0) == 0)
                return true;
        return false;
    };
    runner->run();
    ASSERT_TRUE(spinUntil([&] {
        runner->updateRemainingTimes();
        return told() || !runner->isRunning();
    }));
    last.release();
    ASSERT_TRUE(spinUntil([&] { return !runner->isRunning(); }));
    for (const brindle::TaskPtr& t : tasks.tasks())
        EXPECT_TRUE(t->Converted);
    ASSERT_GE(view.batchTexts.size(), 2u);
    EXPECT_EQ(view.batchTexts.back(), "");
    EXPECT_TRUE(told()) << testing::PrintToString(view.batchTexts);
}

TEST_F(RunnerTest, TrimsByTheTaskStartAndEnd)
{
    const std::string clip = testsupport::makeClip("trim.avi", SmallClipArgs, 5.0);
    auto t = addFile(clip, profile("mp4"));
    ASSERT_TRUE(t);
    t->TrimStart = 1000000;
    t->TrimEnd = 3500000;
    ASSERT_TRUE(runToEnd());
    ASSERT_TRUE(t->Converted);
    EXPECT_NEAR(testsupport::probeDuration(outFile(t->OutputName + ".mp4")), 2.5, 0.15);
}

TEST_F(RunnerTest, ThreadDemandLimitsTheBatchToTwo)
{
    const std::string clip = testsupport::makeClip("h264.avi", SmallClipArgs, 1.0);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(addFile(clip, profile("mp4"))); // libx264, "-threads 2" each
    runner->setProcessorCount(2);
    view.cores = 2;
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(runner->summary().tasksAtOnce, 2);
    EXPECT_EQ(runner->summary().finished, 10);
}

TEST_F(RunnerTest, CompletionActions)
{
    const std::string clip = testsupport::makeClip("action.avi", SmallClipArgs, 1.0);
    settings.setOutputDir(view.outputDir);
    struct Case {
        CompletionAction action;
        bool answer; // to the open-folder question
        bool removeOutput; // the file is gone by the time the folder opens
        std::vector<std::string> expected; // with "%out" for the output file
    };
    const Case cases[] = {
        {CompletionAction::NoAction, true, false, {}},
        {CompletionAction::Exit, true, false, {"exit"}},
        {CompletionAction::OpenDestinationFolder, true, false, {"revealFile %out"}},
        {CompletionAction::OpenDestinationFolder, false, false, {}},
        {CompletionAction::OpenDestinationFolder, true, true, {"openFolder %dir"}},
        {CompletionAction::ExitAndOpenDestinationFolder, true, false, {"revealFile %out", "exit"}},
        {CompletionAction::RestartComputer, true, false, {"restart"}},
        {CompletionAction::ShutDown, true, false, {"shutdown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(brindle::conversion::CompletionActionNames[static_cast<int>(c.action)]);
        tasks.clearAll();
        auto t = addFile(clip, profile("mp4"));
        ASSERT_TRUE(t);
        actions.calls.clear();
        view.questions.clear();
        view.action = c.action;
        view.answers = {c.answer};
        std::string output;
        view.onRepaint = [&] {
            if (t->Converted && output.empty()) {
                output = runner->lastOutputFile();
                if (c.removeOutput)
                    fs::remove(output);
            }
        };
        ASSERT_TRUE(runToEnd());
        view.onRepaint = nullptr;
        std::vector<std::string> expected;
        for (std::string e : c.expected) {
            if (auto at = e.find("%out"); at != std::string::npos)
                e.replace(at, 4, output);
            if (auto at = e.find("%dir"); at != std::string::npos)
                e.replace(at, 4, view.outputDir);
            expected.push_back(e);
        }
        EXPECT_EQ(actions.calls, expected);
        const bool asks = c.action == CompletionAction::OpenDestinationFolder;
        EXPECT_EQ(view.questions,
                  asks ? std::vector<std::string>{"1 task has been finished.\rDo you want to open output folder?"}
                       : std::vector<std::string>{});
    }
}

TEST_F(RunnerTest, DvdTitlesRunOnePerPassAfterTheyAreProbed)
{
    const std::string clips[] = {
        testsupport::makeClip("title1.mpg", "-c:v mpeg2video -c:a mp2 -f dvd", 2.0, "720x576"),
        testsupport::makeClip("title2.mpg", "-c:v mpeg2video -c:a mp2 -f dvd", 3.0, "720x576")};
    std::vector<std::unique_ptr<testsupport::FileAdapter>> adapters;
    for (const std::string& clip : clips) {
        auto t = addFile(clip, profile("mp4"));
        ASSERT_TRUE(t);
        t->Probed = true;
        adapters.push_back(std::make_unique<testsupport::FileAdapter>(clip));
    }
    tasks.setDvdMode(true);
    tasks.at(1).Probed = false; // still being probed when run is pressed
    QTimer::singleShot(300, [&] { tasks.at(1).Probed = true; });
    std::vector<int> asked;
    runner->setConversionAdapterFactory([&](int index) -> brindle::engine::MemoryAccessAdapter* {
        asked.push_back(index);
        return adapters.at(static_cast<size_t>(index)).get();
    });
    view.action = CompletionAction::OpenDestinationFolder;
    view.answers = {false};

    ASSERT_TRUE(runToEnd());
    ASSERT_TRUE(spinUntil([&] { return batchEnds > 0; }));
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    EXPECT_EQ(runner->summary().tasksAtOnce, 1);
    EXPECT_EQ(runner->summary().added, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(tasks.at(i).Converted);
        EXPECT_EQ(adapters[static_cast<size_t>(i)]->opens, 1);
        EXPECT_NEAR(testsupport::probeDuration(outFile(tasks.at(i).OutputName + ".mp4")), i == 0 ? 2.0 : 3.0, 0.2);
    }
    // One completion action, after the last title.
    EXPECT_EQ(batchEnds, 1);
    EXPECT_EQ(view.questions,
              std::vector<std::string>{"2 tasks has been finished.\rDo you want to open output folder?"});
    EXPECT_EQ(view.disables, 2); // the preparation and the run of the first pass
    EXPECT_GE(view.restores, 2);
}

// While titles are still probed the run returns to the event loop with the progress window up;
// the window's cancel ends the run before anything is built, and so does leaving the program.
TEST_F(RunnerTest, TheWaitForProbesLeavesTheLoopFreeAndEnds)
{
    const std::string clip = testsupport::makeClip("probe_wait.mpg", "-c:v mpeg2video -c:a mp2 -f dvd", 1.0, "720x576");
    auto t = addFile(clip, profile("mp4"));
    ASSERT_TRUE(t);
    t->Probed = false;
    tasks.setDvdMode(true);
    int asked = 0;
    runner->setConversionAdapterFactory([&](int) -> brindle::engine::MemoryAccessAdapter* {
        ++asked;
        return nullptr;
    });

    runner->run();
    EXPECT_EQ(runner->phase(), brindle::conversion::Runner::Phase::Preparing);
    EXPECT_EQ(view.progressTexts, std::vector<std::string>{"Analyzing..."});
    EXPECT_EQ(view.disables, 1);
    EXPECT_FALSE(view.runEnabled);
    view.progressCancelled = true;
    ASSERT_TRUE(spinUntil([&] { return !runner->isRunning(); }));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(view.restores, 1);
    EXPECT_EQ(view.progressClosed, 1);
    EXPECT_TRUE(view.runVisible && view.runEnabled);
    EXPECT_FALSE(view.cancelVisible);
    EXPECT_TRUE(view.messages.empty());

    view.progressCancelled = false;
    runner->run();
    ASSERT_EQ(runner->phase(), brindle::conversion::Runner::Phase::Preparing);
    runner->stopForExit();
    EXPECT_FALSE(runner->isRunning());
    EXPECT_EQ(view.restores, 2);
    EXPECT_EQ(view.progressClosed, 2);
    t->Probed = true;
    spinUntil([] { return false; }, 1);
    EXPECT_EQ(asked, 0) << "the wait's timer must not start the batch after the exit";
}

// A title queued for a later pass has no engine task yet; it still reads "Waiting" (and "Paused"
// while the batch is paused) like a queued task of the pass.
TEST_F(RunnerTest, DvdTitlesOfLaterPassesAreWaiting)
{
    const std::string clips[] = {
        testsupport::makeClip("wait_title1.mpg", "-c:v mpeg2video -c:a mp2 -f dvd", 8.0, "720x576"),
        testsupport::makeClip("wait_title2.mpg", "-c:v mpeg2video -c:a mp2 -f dvd", 1.0, "720x576")};
    std::vector<std::unique_ptr<testsupport::FileAdapter>> adapters;
    for (const std::string& clip : clips) {
        auto t = addFile(clip, profile("mp4"));
        ASSERT_TRUE(t);
        t->Probed = true;
        adapters.push_back(std::make_unique<testsupport::FileAdapter>(clip));
    }
    tasks.setDvdMode(true);
    // The first title is held half way, so that the second is still a later pass's when looked at.
    gates.push_back(std::make_unique<testsupport::GatedInput>(clips[0], testsupport::GatedInput::sizeOf(clips[0]) / 2));
    testsupport::GatedInput& first = *gates.back();
    runner->setConversionAdapterFactory([&](int index) -> brindle::engine::MemoryAccessAdapter* {
        if (index == 0)
            return &first;
        return adapters.at(static_cast<size_t>(index)).get();
    });
    runner->run();
    ASSERT_TRUE(spinUntil([&] { return first.held() && !runner->startedList().empty(); }, 60));
    runner->pause();
    EXPECT_EQ(tasks.at(0).StatusText, "Paused");
    EXPECT_EQ(tasks.at(1).StatusText, "Paused");
    runner->resume();
    EXPECT_EQ(tasks.at(1).StatusText, "Waiting");
    first.release();
    ASSERT_TRUE(spinUntil([&] { return !runner->isRunning(); }));
    EXPECT_TRUE(tasks.at(0).Converted);
    EXPECT_TRUE(tasks.at(1).Converted);
}

TEST_F(RunnerTest, FrameEffectDrawsIntoTheTasksFrames)
{
    const std::string clip = testsupport::makeClip("effect.avi", SmallClipArgs, 1.0);
    auto plain = addFile(clip, profile("mp4"));
    auto edited = addFile(clip, profile("mp4"));
    ASSERT_TRUE(plain && edited);
    edited->Effects.FlipHorizontal = true; // any picture edit sends the frames through the hook
    std::atomic<int> calls{0};
    std::vector<const brindle::TDVDItem*> made; // the factory runs on the runner's thread
    runner->setFrameHookFactory([&made, &calls](const brindle::TDVDItem& task) {
        made.push_back(&task);
        return [&calls](brindle::Bitmap& frame, bool) {
            ++calls;
            std::fill(frame.data.begin(), frame.data.end(), uint8_t(0));
        };
    });
    view.batchIndex = 2;
    ASSERT_TRUE(runToEnd());
    ASSERT_TRUE(plain->Converted && edited->Converted);
    EXPECT_GE(calls.load(), 20); // every frame of the edited task
    EXPECT_EQ(made, std::vector<const brindle::TDVDItem*>{edited.get()}); // one hook, for the edited task only
    const auto luma = [](const std::string& file) {
        std::string y;
        testsupport::run(
            "ffmpeg -nostdin -v error -i " + testsupport::quote(file) + " -frames:v 1 -f rawvideo -pix_fmt gray -", &y);
        return y;
    };
    const std::string black = luma(outFile(edited->OutputName + ".mp4"));
    ASSERT_FALSE(black.empty());
    EXPECT_LE(static_cast<uint8_t>(*std::max_element(black.begin(), black.end())), 24);
    const std::string picture = luma(outFile(plain->OutputName + ".mp4"));
    ASSERT_FALSE(picture.empty());
    EXPECT_GT(static_cast<uint8_t>(*std::max_element(picture.begin(), picture.end())), 100);
}

} // namespace
} // namespace runnertest
