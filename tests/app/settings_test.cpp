#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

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
