/*
 * Drives a conversion runner through the Qt event loop, with a temporary directory as its program
 * folder. Tests add tasks to the list the runner was built on, may swap a task's source for a
 * gated one, then run the batch. The wait for the end compares a counter that the runner's signal
 * raises.
 */
#include "RunnerFixture.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <filesystem>

#include "Engine.h"
#include "QtTestSupport.h"
#include "ProgramFolder.h"

namespace runnertest {

namespace fs = std::filesystem;

bool spinUntil(const std::function<bool()>& done, int limitSeconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        // Each pass runs events for about 10 ms, so queued signals and timers get through between
        // two checks of `done`.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void RunnerTest::SetUpTestSuite()
{
    testsupport::qtApp(); // widgets too: the window's settings dialog is compared with the command line
    std::string error;
    ASSERT_TRUE(brindle::engine::engineLoad(&error)) << error;
}

// The comma expression sets the folder while `folderSet` is initialised: after `dir`, before
// `settings`.
RunnerTest::RunnerTest() : folderSet((brindle::setProgramFolder(dir.path()), true)), settings(dir.path() / "Se001.ini")
{
    std::string error;
    EXPECT_TRUE(profiles.loadCatalogue(testsupport::sourceDir() / "resources" / "format.dat", &error)) << error;
    fs::create_directories(dir.path() / "out");
    view.outputDir = (dir.path() / "out").string() + "/";
    settings.setSound(false);
    runner = std::make_unique<Runner>(tasks, settings.runStore(), view, actions);
    QObject::connect(runner.get(), &Runner::batchEnded, [this] { ++batchEnds; });
}

RunnerTest::~RunnerTest()
{
    // The runner goes first, while the folder setting still stands.
    runner.reset();
    brindle::setProgramFolder({});
}

int RunnerTest::profile(const std::string& picture) const
{
    for (int i = 0; i < profiles.size(); ++i)
        if (profiles[i].Picture == picture)
            return i;
    ADD_FAILURE() << "no profile " << picture;
    return 0;
}

brindle::TaskPtr RunnerTest::addFile(const std::string& path, int profileIndex)
{
    brindle::FileTaskContext context;
    context.profiles = &profiles;
    context.profileIndex = profileIndex;
    // Counted before the append, so the first task sees 0.
    context.tasksInList = tasks.count();
    brindle::TaskPtr task = brindle::makeFileTask(decoder, path, context);
    EXPECT_TRUE(task) << path;
    if (task)
        tasks.append(task);
    return task;
}

testsupport::GatedInput& RunnerTest::gate(brindle::TDVDItem& task, double share)
{
    // The fraction is cut off: 1001 bytes at 0.25 give a budget of 250.
    const auto budget = static_cast<int64_t>(double(testsupport::GatedInput::sizeOf(task.SourcePath)) * share);
    gates.push_back(std::make_unique<testsupport::GatedInput>(task.SourcePath, budget));
    task.SourcePath = gates.back()->name();
    return *gates.back();
}

bool RunnerTest::runToEnd()
{
    // Read before `run()`, so a batch that ends inside that call still counts.
    const int before = batchEnds;
    runner->run();
    return spinUntil([&] { return batchEnds > before || !runner->isRunning(); });
}

} // namespace runnertest
