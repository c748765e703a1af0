// The real program, copied into folders of its own and run as separate processes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "MainWindowTest.h"
#include "ProgramRun.h"
#include "StartUp.h"

namespace fs = std::filesystem;
using namespace brindle;

namespace {

using testsupport::Installation;
using testsupport::ProgramOptions;

// One run with its trace file; the saved task list goes beside the runtime folder.
struct ProgramRun : testsupport::ProgramRun {
    // The task list goes to a data folder next to the runtime folder, so runs given the same
    // runtime folder share both, even when their programs are installed in different places.
    ProgramRun(const Installation& where, const fs::path& runtime, const std::string& traceFile,
               const std::string& audioDriver = "dummy", const QStringList& args = {}, const fs::path& workingDir = {})
        : testsupport::ProgramRun(
              where.exe(), traceFile,
              ProgramOptions{runtime, runtime.parent_path() / "data", audioDriver, args, workingDir, {}})
    {}
};

fs::path runtimeFolder(const testsupport::TempDir& dir) { return testsupport::privateRuntimeFolder(dir.path()); }

} // namespace

// In both cases the program must end by itself with code 1 and leave a single trace line holding
// the message that startupMessage gives for the failure.
TEST(Program, StartFailuresShowTheirMessageAndEnd)
{
    struct Case {
        const char* what;
        bool catalogue;
        const char* audioDriver;
        // The failure whose message is expected when the process has ended.
        StartupFailure failure;
    };
    // The playback library is checked before the catalogue is read.
    for (const Case c : {Case{"no format.dat", false, "dummy", StartupFailure::Catalogue},
                         Case{"no sound output", false, "no-such-driver", StartupFailure::Audio}}) {
        SCOPED_TRACE(c.what);
        // The catalogue flag is false in both cases, so the second run has two things wrong at
        // once. Expecting the audio message there proves the order of the checks; the first run
        // gets past the audio check with the dummy driver and stops at the catalogue.
        Installation inst(BRINDLE_EXECUTABLE, c.catalogue, false);
        testsupport::TempDir work;
        ProgramRun run(inst, runtimeFolder(work), work.file("trace.txt"), c.audioDriver);
        // The exit status and code mean something only after the process has ended, so a timeout
        // stops the test here.
        ASSERT_TRUE(run.process.waitForFinished(60000));
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 1);
        // The whole trace is compared, so an extra line, such as one for a shown window, would
        // fail the test too.
        EXPECT_EQ(run.lines(), std::vector<std::string>{std::string("failure ") + startupMessage(c.failure)});
        // Nothing was written into the program folder.
        EXPECT_FALSE(fs::exists(inst.root() / "Se001.ini"));
    }
}

TEST(Program, SecondCopyHandsOverToTheFirstAndEnds)
{
    Installation first(BRINDLE_EXECUTABLE);
    Installation elsewhere(BRINDLE_EXECUTABLE);
    testsupport::TempDir work;
    const fs::path runtime = runtimeFolder(work);

    ProgramRun running(first, runtime, work.file("first.txt"));
    ASSERT_TRUE(running.waitFor("shown")) << "the first copy did not come up";

    {
        ProgramRun second(first, runtime, work.file("second.txt"));
        ASSERT_TRUE(second.process.waitForFinished(30000));
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_TRUE(second.lines().empty()); // no window, no message
    }
    EXPECT_TRUE(running.waitFor("activated", 10));

    {
        // It cannot reach the running one, and says so.
        ProgramRun other(elsewhere, runtime, work.file("other.txt"));
        ASSERT_TRUE(other.process.waitForFinished(30000));
        EXPECT_EQ(other.process.exitCode(), 1);
        EXPECT_EQ(other.lines(),
                  std::vector<std::string>{
                      "message Another copy of Quillmoor Brindle, started from another folder, is running."});
    }
    // The copy from another folder left the running one alone.
    EXPECT_EQ(running.count("activated"), 1);
    EXPECT_EQ(running.process.state(), QProcess::Running);

    // A polite end request closes the window the ordinary way; the status names the signal.
    running.process.terminate();
    ASSERT_TRUE(running.process.waitForFinished(30000));
    EXPECT_EQ(running.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.process.exitCode(), 143);
    EXPECT_EQ(running.count("closed"), 1);
}

// The order of the trace lines is the point here: the first copy's own file, then the activation,
// then the files of the folder handed over.
TEST(Program, OpensFilesFromItsCommandLineAndFromALaterCopy)
{
    Installation inst(BRINDLE_EXECUTABLE);
    testsupport::TempDir work;
    const fs::path runtime = runtimeFolder(work);
    const std::string clip = testsupport::makeClip("opened.mp4");
    const std::string song = testsupport::makeMedia(
        "opened.mp3", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a libmp3lame");
    // Media that could not be made stops the test before copy_file throws on an empty path.
    ASSERT_FALSE(clip.empty());
    ASSERT_FALSE(song.empty());
    const fs::path folder = work.path() / "my media";
    fs::create_directories(folder);
    // The copies are made in reverse name order, with spaces and an upper case extension, so the
    // sorted result expected below does not come from the order of creation.
    fs::copy_file(clip, folder / "b clip.mp4");
    fs::copy_file(song, folder / "a song.MP3");
    std::ofstream(folder / "notes.txt") << "not media";

    ProgramRun running(inst, runtime, work.file("first.txt"), "dummy", {QString::fromStdString(clip)});
    ASSERT_TRUE(running.waitFor("shown"));
    // The clip must be in the list before the second copy starts; otherwise its line could fall
    // after the activation.
    ASSERT_TRUE(running.waitFor("added " + clip, 30));

    // A later copy started in another folder hands over a relative folder name, and ends.
    {
        // The relative name resolves against the last argument, the second copy's working folder,
        // not that of the running copy. The two dash arguments must add nothing.
        ProgramRun second(inst, runtime, work.file("second.txt"), "dummy", {"my media", "--", "-"}, work.path());
        ASSERT_TRUE(second.process.waitForFinished(30000));
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_TRUE(second.lines().empty());
    }
    // This is the last line expected, so once it is there the earlier ones can be read without
    // waiting for them.
    EXPECT_TRUE(running.waitFor("added " + (folder / "b clip.mp4").string(), 30));
    std::vector<std::string> added;
    for (const std::string& l : running.lines())
        if (l.rfind("added ", 0) == 0 || l == "activated")
            added.push_back(l);
    // An exact match also proves that notes.txt was passed over and that no file was added twice.
    EXPECT_EQ(added,
              (std::vector<std::string>{"added " + clip, "activated", "added " + (folder / "a song.MP3").string(),
                                        "added " + (folder / "b clip.mp4").string()}));
    running.process.terminate();
    ASSERT_TRUE(running.process.waitForFinished(30000));
}

// Settings and custom profiles behind a pipe and a device: the window comes up, and a message
// names both files it set aside.
TEST(Program, StartsWithDefaultsAndSaysSoWhenASettingsFileIsNoRegularFile)
{
    Installation inst(BRINDLE_EXECUTABLE);
    testsupport::TempDir work;
    ASSERT_EQ(::mkfifo((inst.root() / "Se001.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", inst.root() / "User.ini");
    ProgramRun running(inst, runtimeFolder(work), work.file("trace.txt"));
    ASSERT_TRUE(running.waitFor("shown"));
    const std::string settings = (inst.root() / "Se001.ini").string(), custom = (inst.root() / "User.ini").string();
    EXPECT_TRUE(running.waitFor("message These files were set aside and their defaults used:\r" + settings +
                                    " (it is not a regular file), now Se001.ini.unread\r" + custom +
                                    " (it is not a regular file), now User.ini.unread",
                                10));
    running.process.terminate();
    ASSERT_TRUE(running.process.waitForFinished(30000));
}
