// Output names when several programs convert into one folder at the same moment.
#include "RunnerFixture.h"

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "CommandBuilder.h"
#include "FFEncoder.h"

namespace runnertest {
namespace {

namespace fs = std::filesystem;
using brindle::conversion::buildOutputOptions;
using brindle::conversion::OutputOptions;
using brindle::conversion::RunSettings;
using brindle::conversion::RunState;
using brindle::engine::OutputSpec;
using brindle::engine::TFFEncoder;

// Six engines in one process, each on its own thread, play the programs. buildOutputOptions hands
// all of them the same path, setOutput reserves a name with nextFreePath as the way to another
// one, and outputFileName tells which name was taken. The names are compared once the threads are
// joined; then the conversions run and their files are measured and counted.
TEST_F(RunnerTest, ProgramsChoosingOneNameAtOnceEachGetAFreeOneAndAWholeFile)
{
    const std::string clip = testsupport::makeClip("race.mp4", "-c:v mpeg4 -c:a aac", 1.0);
    ASSERT_FALSE(clip.empty());
    auto task = addFile(clip, profile("mp4"));
    ASSERT_TRUE(task);
    RunSettings rs;
    rs.outputDir = view.outputDir;

    // Each "program" chose its name before any of them reserved it: all chose the same.
    constexpr int programs = 6;
    std::vector<OutputOptions> built;
    std::vector<std::unique_ptr<TFFEncoder>> engines;
    for (int i = 0; i < programs; ++i) {
        // A fresh state on each pass, so that no choice carries over from the one before.
        RunState state;
        auto out = buildOutputOptions(*task, rs, state);
        ASSERT_TRUE(out);
        built.push_back(*out);
        engines.push_back(std::make_unique<TFFEncoder>());
        ASSERT_EQ(engines.back()->addTask(clip), 0) << engines.back()->lastError();
    }
    const std::string base = outFile(task->OutputName);
    EXPECT_EQ(built.front().path, base + ".mp4");
    EXPECT_EQ(built.back().path, built.front().path);

    std::atomic<int> ready{0};
    // Not vector<bool>: its packed bits would make the threads' writes to neighbouring elements a
    // data race.
    std::vector<char> reserved(programs, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < programs; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            // Holds each thread until the sixth has counted itself in, so the setOutput calls fall
            // close together.
            while (ready.load() < programs)
                std::this_thread::yield();
            OutputSpec spec{built[i].path, built[i].options};
            spec.nextName = built[i].nextFreePath;
            reserved[i] = engines[i]->setOutput(0, spec);
        });
    for (std::thread& t : threads)
        t.join();

    // Every one its own name, by the usual rule, and none of them lost its file to another.
    std::set<std::string> names;
    for (int i = 0; i < programs; ++i) {
        ASSERT_TRUE(reserved[i]) << engines[i]->lastError();
        names.insert(engines[i]->outputFileName(0));
    }
    std::set<std::string> expected = {base + ".mp4"};
    // k runs from 1 to 5: with the plain name that makes six. A name taken twice would collapse in
    // the set and fail the comparison.
    for (int k = 1; k < programs; ++k)
        expected.insert(base + "_(new_" + std::to_string(k) + ").mp4");
    EXPECT_EQ(names, expected);
    // All are started before the first wait, so the conversions can overlap.
    for (auto& e : engines)
        ASSERT_TRUE(e->start(1)) << e->lastError();
    for (auto& e : engines)
        e->waitForEnd();
    for (const std::string& n : names)
        EXPECT_NEAR(testsupport::probeDuration(n), 1.0, 0.3) << n;
    int files = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(view.outputDir))
        ++files;
    EXPECT_EQ(files, programs); // no parts left behind
}

} // namespace
} // namespace runnertest
