#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "BoundedFile.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "TestSupport.h"

using namespace brindle;
namespace fs = std::filesystem;

namespace {
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct SettingsTest : ::testing::Test {
    testsupport::TempDir dir;
    void SetUp() override { setProgramFolder(dir.path()); }
    void TearDown() override { setProgramFolder({}); }
};
} // namespace

TEST_F(SettingsTest, DefaultsWithoutAFile)
{
    Settings s;
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(s.outputDir(), folder);
    fs::create_directory(dir.path() / "OutputVideo");
    EXPECT_EQ(s.outputDir(), folder + "OutputVideo/");
    EXPECT_EQ(s.soundFile(), (dir.path() / "Complete.wav").string());
    EXPECT_TRUE(s.sound());
    EXPECT_EQ(s.batchCount(), 0);
    EXPECT_EQ(s.threadMode(), 3);
    EXPECT_EQ(s.cpuCore(), processorCount() - 1);
    EXPECT_EQ(s.downloadThread(), 4);
    EXPECT_TRUE(s.updata());
    EXPECT_EQ(s.autoupdata(), 1);
    EXPECT_EQ(s.date(), "2010-02-02");
    EXPECT_EQ(s.dateCount(), 0);
    EXPECT_TRUE(s.loadDvdTip());
    EXPECT_TRUE(s.loadDvdMode());
    EXPECT_EQ(s.mergeTip(), "0");
    EXPECT_EQ(s.defaultProfile(), 0);
    for (int k = 1; k <= Settings::RecentCount; ++k)
        EXPECT_EQ(s.recent(k), -1);
    EXPECT_FALSE(fs::exists(dir.path() / "Se001.ini")); // reading never creates the file
}

TEST_F(SettingsTest, GarbageValuesReadAsDefaults)
{
    std::ofstream(dir.path() / "Se001.ini") << "[Setup]\r\nBatchCount=abc\r\nThreadMode=3x\r\nSound=\r\n"
                                               "CpuCore= 2 \r\nUpdata=7\r\nDownload_Thread=-1\r\n"
                                               "[ProFiles]\r\nDefault=1.5\r\nRecent_1=99999999999999999999\r\n";
    Settings s;
    EXPECT_EQ(s.batchCount(), 0);
    EXPECT_EQ(s.threadMode(), 3);
    EXPECT_TRUE(s.sound());
    EXPECT_EQ(s.cpuCore(), 2); // surrounding spaces are not part of the value
    EXPECT_TRUE(s.updata()); // any non-zero integer is true
    EXPECT_EQ(s.downloadThread(), -1);
    EXPECT_EQ(s.defaultProfile(), 0);
    EXPECT_EQ(s.recent(1), -1);
}

TEST_F(SettingsTest, WritesReachTheFileAtOnceAndKeepOtherContent)
{
    const fs::path file = dir.path() / "Se001.ini";
    std::ofstream(file) << "; kept comment\r\n[setup]\r\nSound=0\r\nOther=keep me\r\n\r\n[Elsewhere]\r\nX=1\r\n";
    Settings s;
    s.setSound(true);
    s.setOutputDir("/media/out/");
    s.setRecent(3, 7);
    Settings other; // a second reader sees every write
    EXPECT_TRUE(other.sound());
    EXPECT_EQ(other.outputDir(), "/media/out/");
    EXPECT_EQ(other.recent(3), 7);
    const std::string text = readAll(file);
    EXPECT_NE(text.find("; kept comment"), std::string::npos);
    EXPECT_NE(text.find("Other=keep me"), std::string::npos);
    EXPECT_NE(text.find("[Elsewhere]\r\nX=1"), std::string::npos);
    EXPECT_EQ(text.find("Sound=0"), std::string::npos);
    EXPECT_NE(text.find("[ProFiles]\r\nRecent_3=7"), std::string::npos);
    EXPECT_EQ(IniFile(file).sections(), (std::vector<std::string>{"setup", "Elsewhere", "ProFiles"}));
}

TEST_F(SettingsTest, ALineBreakInAValueCannotAddKeys)
{
    Settings s;
    s.setOutputDir("/tmp/a\r\n[ProFiles]\r\nDefault=5");
    EXPECT_EQ(s.defaultProfile(), 0);
    EXPECT_EQ(s.outputDir(), "/tmp/a[ProFiles]Default=5");
}

TEST(AtomicReplace, AFailedWriteLeavesTheOldFileIntact)
{
    // A replacement that cannot be written (here: its temporary file cannot be created, as on
    // a full disk or a read-only folder) must leave the target as it was.
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "Se001.ini";
    ASSERT_TRUE(replaceFileAtomically(file, "[Setup]\r\nSound=1\r\n"));
    fs::create_directory(dir.path() / "Se001.ini.tmp" += std::to_string(::getpid())); // blocks the temp file
    EXPECT_FALSE(replaceFileAtomically(file, "[Setup]\r\nSound=0\r\n"));
    EXPECT_EQ(readAll(file), "[Setup]\r\nSound=1\r\n");
}

// A big settings file is parsed once, not once per key, yet every change is seen by the next
// read: a rewrite of the same size right after a read, a replacement, a removal.
TEST_F(SettingsTest, ParsedAgainOnlyWhenTheFileChanged)
{
    const fs::path file = dir.path() / "Se001.ini";
    std::string padding;
    for (int i = 0; i < 20000; ++i)
        padding += "Key" + std::to_string(i) + "=" + std::string(20, 'x') + "\n";
    std::ofstream(file) << "[Setup]\nBatchCount=3\n[Pad]\n" << padding;
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    IniFile ini(file);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(ini.readInt("Setup", "BatchCount", 0), 3);
    EXPECT_EQ(ini.parseCount(), 1);

    // Our own write leaves nothing to parse.
    ASSERT_TRUE(ini.writeInt("Setup", "Sound", 0));
    EXPECT_EQ(ini.readInt("Setup", "Sound", 1), 0);
    EXPECT_EQ(ini.parseCount(), 1);

    struct Change {
        const char* what;
        std::function<void()> apply;
        int64_t expected;
    };
    const Change changes[] = {
        {"same size, same file, at once",
         [&] {
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             const std::string text = readAll(file);
             f.seekp(static_cast<std::streamoff>(text.find("BatchCount=3") + 11));
             f << '7';
         },
         7},
        {"replaced by another file", [&] { std::ofstream(file, std::ios::trunc) << "[Setup]\nBatchCount=5\n"; }, 5},
        {"removed", [&] { fs::remove(file); }, 0},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        EXPECT_EQ(ini.readInt("Setup", "BatchCount", 0), c.expected);
    }
}

// A write killed half way leaves "Se001.ini.tmpPID"; the next start removes it once that
// process is gone, and leaves alone what a running process may still be writing.
TEST_F(SettingsTest, StartRemovesTemporariesOfEndedProcesses)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = "Se001.ini.tmp" + std::to_string(child);
    const std::string mine = "User.ini.tmp" + std::to_string(::getpid());
    const std::string running = "Se001.ini.tmp1"; // init never ends
    const std::string other = "clip.tmp" + std::to_string(child); // not ours
    for (const std::string& name : {dead, mine, running, other})
        std::ofstream(dir.path() / name) << "half";
    Settings s; // what start-up makes
    EXPECT_FALSE(fs::exists(dir.path() / dead));
    EXPECT_TRUE(fs::exists(dir.path() / mine));
    EXPECT_TRUE(fs::exists(dir.path() / running));
    EXPECT_TRUE(fs::exists(dir.path() / other));
}

// A settings file that is a pipe, a device or of a runaway size is set aside at its first read,
// named for the message, and every key keeps its default; the next write makes a fresh file.
TEST_F(SettingsTest, AFileThatIsNoRegularFileOfBoundedSizeIsSetAside)
{
    takeSetAsideFiles();
    const fs::path file = dir.path() / "Se001.ini";
    const struct {
        const char* kind;
        std::function<void()> make;
        std::string why;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "it is not a regular file"},
        {"device", [&] { fs::create_symlink("/dev/zero", file); }, "it is not a regular file"},
        {"huge",
         [&] {
             std::ofstream(file) << "[Setup]\nOutputDIR=/far\n";
             fs::resize_file(file, uintmax_t(1) << 36); // sparse: no disk taken
         },
         "it is larger than 16 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        c.make();
        Settings s;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(s.ini().readString("Setup", "OutputDIR", "default"), "default");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        const std::vector<SetAsideFile> aside = takeSetAsideFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(aside[0].file, file);
        EXPECT_EQ(aside[0].aside, fs::path(file.string() + ".unread"));
        EXPECT_EQ(aside[0].why, c.why);
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside[0].aside)));
        EXPECT_NE(setAsideMessage(aside).find(file.string() + " (" + c.why + "), now Se001.ini.unread"),
                  std::string::npos);
        // Set aside once: later reads and a write find no file, then a fresh one.
        EXPECT_EQ(s.ini().readString("Setup", "OutputDIR", "default"), "default");
        EXPECT_TRUE(s.ini().writeString("Setup", "OutputDIR", "/here"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(s.ini().readString("Setup", "OutputDIR", ""), "/here");
        EXPECT_TRUE(takeSetAsideFiles().empty());
        fs::remove(file);
    }
}
