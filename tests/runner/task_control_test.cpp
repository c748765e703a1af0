// One task of a running batch paused, resumed or cancelled from its row while the others go on.
#include "RunnerFixture.h"

#include <filesystem>

namespace runnertest {
namespace {

namespace fs = std::filesystem;

TEST_F(RunnerTest, ARowsTaskPausesOrCancelsAloneWhileTheBatchGoesOn)
{
    const std::string clip =
        testsupport::makeClip("alone.mp4", "-c:v libx264 -preset ultrafast -c:a aac", 8.0, "640x360", 25);
    const std::string shortClip = testsupport::makeClip("alone_short.mp4", "-c:v mpeg4 -c:a aac", 1.0);
    ASSERT_FALSE(clip.empty() || shortClip.empty());
    for (const std::string& c : {clip, shortClip, clip})
        ASSERT_TRUE(addFile(c, profile("mp4_mpeg4")));
    // Tasks 0 and 2 are held converting by their gates; one task runs at a time.
    testsupport::GatedInput& first = gate(tasks.at(0));
    const testsupport::GatedInput& third = gate(tasks.at(2));
    view.batchIndex = 1;

    runner->run();
    ASSERT_TRUE(spinUntil([&] { return first.held() && !runner->startedList().empty(); }, 120));
    EXPECT_FALSE(runner->pauseTask(1, true)); // waiting: nothing to pause
    ASSERT_TRUE(runner->pauseTask(0, true));
    EXPECT_TRUE(runner->isTaskPaused(0));
    EXPECT_FALSE(runner->isPaused());
    EXPECT_EQ(tasks.at(0).StatusText, "Paused");
    // Its place goes to the next task, which converts while task 0 waits.
    ASSERT_TRUE(spinUntil([&] { return tasks.at(1).Converted; }, 120));
    ASSERT_TRUE(spinUntil([&] { return third.held(); }, 120));
    runner->updateRemainingTimes();
    EXPECT_EQ(tasks.at(0).StatusText, "Paused");

    const std::string thirdOut = runner->outputFileOf(tasks.at(2));
    ASSERT_FALSE(thirdOut.empty());
    ASSERT_TRUE(runner->cancelTask(2));
    EXPECT_FALSE(runner->cancelTask(2));
    EXPECT_EQ(tasks.at(2).StatusText, "Cancelled");
    EXPECT_TRUE(runner->isRunning());

    first.release();
    ASSERT_TRUE(runner->pauseTask(0, false));
    EXPECT_FALSE(runner->isTaskPaused(0));
    ASSERT_TRUE(spinUntil([&] { return !runner->isRunning(); }, 120));
    EXPECT_TRUE(tasks.at(0).Converted);
    EXPECT_FALSE(tasks.at(2).Converted);
    EXPECT_EQ(tasks.at(2).StatusText, "Cancelled");
    EXPECT_FALSE(fs::exists(thirdOut));
    EXPECT_FALSE(fs::exists(brindle::engine::TFFEncoder::partFileName(thirdOut)));
    EXPECT_FALSE(runner->summary().cancelled);
    EXPECT_EQ(runner->summary().finished, 2);
    EXPECT_EQ(runner->summary().failed, 0);
    EXPECT_NEAR(testsupport::probeDuration(runner->lastOutputFile()), 8.0, 0.15);
}

} // namespace
} // namespace runnertest
