// brindle-cli --watch as a script runs it: a copy of the program in a folder of its own, its
// record in a data folder of the test's, stopped by SIGTERM and started again.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::quote;

class CliWatch : public ::testing::Test {
protected:
    CliWatch()
    {
        fs::copy_file(fs::path(BRINDLE_PROGRAM_DIR) / "brindle-cli", dir.path() / "brindle-cli");
        fs::copy_file(testsupport::sourceDir() / "resources" / "format.dat", dir.path() / "format.dat");
        fs::create_directories(in);
    }
    pid_t start(const std::string& args)
    {
        fs::remove(dir.path() / "stdout.txt");
        const pid_t pid =
            testsupport::start("cd " + quote(dir.path().string()) + " && XDG_DATA_HOME=" + quote(dir.file("data")) +
                               " exec ./brindle-cli " + args + " >" + quote(dir.file("stdout.txt")) + " 2>" +
                               quote(dir.file("stderr.txt")));
        EXPECT_GT(pid, 0);
        return pid;
    }
    std::string text(const std::string& name) const
    {
        std::ifstream f(dir.file(name));
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Waits for the program's output to hold `what`; the limit only catches a hang.
    bool waitFor(const std::string& what)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (text("stdout.txt").find(what) == std::string::npos) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // A clip renamed in, as a download or a copy tool finishes a file.
    void arrive(const std::string& clip, const std::string& name)
    {
        fs::copy_file(clip, in / ("." + name));
        fs::rename(in / ("." + name), in / name);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(in))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    testsupport::TempDir dir;
    fs::path in = dir.path() / "in";
};

// Files converted into the folder they landed in, not their outputs; SIGTERM ends it (143); a
// second start converts only what came since, and a second watcher of the folder is refused.
TEST_F(CliWatch, ConvertsWhatLandsOnceAcrossARestart)
{
    const std::string clip = testsupport::makeClip("cli-watch.avi", "-c:v mpeg4 -c:a mp3", 1.0);
    ASSERT_FALSE(clip.empty());
    arrive(clip, "first.avi"); // there before the watch starts
    const std::string args = "--watch in --profile mp4 --output in";
    pid_t pid = start(args);
    ASSERT_TRUE(waitFor("Converted " + (in / "first.avi").string() + " -> "))
        << text("stdout.txt") << text("stderr.txt");
    std::string out;
    EXPECT_EQ(testsupport::run("cd " + quote(dir.path().string()) + " && XDG_DATA_HOME=" + quote(dir.file("data")) +
                                   " ./brindle-cli " + args + " 2>&1",
                               &out),
              2);
    EXPECT_NE(out.find("is watched by another program already"), std::string::npos) << out;
    ::kill(pid, SIGTERM);
    EXPECT_EQ(testsupport::exitStatusWithin(pid, 60), 128 + SIGTERM);
    const std::vector<std::string> afterFirst = names();
    ASSERT_EQ(afterFirst.size(), 2u) << testing::PrintToString(afterFirst);

    pid = start(args);
    ASSERT_TRUE(waitFor("Watching "));
    arrive(clip, "second.avi");
    ASSERT_TRUE(waitFor("Converted " + (in / "second.avi").string() + " -> ")) << text("stdout.txt");
    ::kill(pid, SIGTERM);
    EXPECT_EQ(testsupport::exitStatusWithin(pid, 60), 128 + SIGTERM);
    const std::string second = text("stdout.txt");
    EXPECT_EQ(second.find("first"), std::string::npos) << second;
    EXPECT_EQ(second.find("Converting"), second.rfind("Converting")) << "one conversion only: " << second;
    EXPECT_EQ(names().size(), 4u) << testing::PrintToString(names());
    for (const std::string& name : names()) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        if (name.find("Output") != std::string::npos) {
            EXPECT_NEAR(testsupport::probeDuration((in / name).string()), 1.0, 0.15) << name;
        }
    }
}

} // namespace
