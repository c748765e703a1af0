// The DVD work files: in the folder of temporary files, locked while in use, removed when done
// or, once their run was killed, by the next one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "DvdFixture.h"
#include "ProgramFolder.h"
#include "TestSupport.h"
#include "WorkFiles.h"

using namespace brindle::dvd;
using namespace dvdtest;
namespace fs = std::filesystem;

namespace {

// The id of a process that has ended.
pid_t deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void writeFile(const fs::path& p, const std::string& text = "left over") { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(DvdWorkFiles, LiveInTheCacheFolderLockedAndGoWithTheirOwner)
{
    // An installed copy: the user's cache folder.
    testsupport::TempDir program, cache;
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    brindle::setProgramFolder(program.path(), brindle::CopyKind::Installed);
    auto a = WorkFile::create(ReadCacheStem);
    auto b = WorkFile::create(SampleStem);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(fs::path(a->path()).parent_path(), cache.path() / "brindle");
    EXPECT_NE(a->path(), b->path());
    const std::string mine = std::string(ReadCacheStem) + "." + std::to_string(::getpid()) + ".";
    EXPECT_TRUE(fs::path(a->path()).filename().string().starts_with(mine)) << a->path();
    // Another open of the file cannot take its lock, so no clean-up takes it.
    const int fd = ::open(a->path().c_str(), O_RDONLY);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    EXPECT_EQ(removeStaleWorkFiles(cache.path() / "brindle"), 0);
    const std::string path = a->path();
    a.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(b->path()));
    b.reset();
    EXPECT_TRUE(fs::is_empty(cache.path() / "brindle"));
    EXPECT_TRUE(fs::is_empty(program.path()));
    brindle::setProgramFolder({});
    ::unsetenv("XDG_CACHE_HOME");
}

TEST(DvdWorkFiles, OnlyWhatKilledRunsLeftIsRemoved)
{
    testsupport::TempDir dir;
    const fs::path folder = dir.path();
    const std::string dead = std::to_string(deadPid());
    const std::string alive = std::to_string(::getpid());
    // What killed runs leave: unlocked files of a process that is gone, in this version's names
    // and in an earlier one's (no number of its own).
    for (const std::string& name : {"TempData1." + dead + ".3.Dat", "TempData." + dead + ".1.Dat",
                                    "TempData1." + dead + ".Dat", "TempData." + dead + ".Dat"})
        writeFile(folder / name);
    // What stays: a file someone holds locked, one of a live process, other names, a link.
    writeFile(folder / ("TempData1." + dead + ".7.Dat"));
    const int held = ::open((folder / ("TempData1." + dead + ".7.Dat")).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::vector<std::string> kept = {"TempData.Dat",
                                           "TempData1." + alive + ".9.Dat",
                                           "TempData1." + dead + ".7.Dat",
                                           "TempData1." + dead + ".8.Dat",
                                           "TempData1.Dat",
                                           "TempData1.x.Dat",
                                           "target",
                                           "video.Dat"};
    for (const std::string& name : kept)
        if (!fs::exists(folder / name) && name != "TempData1." + dead + ".8.Dat")
            writeFile(folder / name);
    fs::create_symlink(folder / "target", folder / ("TempData1." + dead + ".8.Dat"));

    EXPECT_EQ(removeStaleWorkFiles(folder), 4);
    EXPECT_EQ(namesIn(folder), kept);
    ::close(held);
    EXPECT_EQ(removeStaleWorkFiles(folder), 1);
}

TEST(DvdWorkFiles, ARunRemovesWhatAKilledRunLeftAndLeavesNoneOfItsOwn)
{
    // The program is a portable copy: its work files go into its own folder.
    const fs::path work = BRINDLE_PROGRAM_DIR;
    const fs::path leftover = work / ("TempData1." + std::to_string(deadPid()) + ".1.Dat");
    writeFile(leftover, std::string(1 << 20, 'x'));
    testsupport::TempDir out;
    const std::string cli = std::string(BRINDLE_PROGRAM_DIR) + "/brindle-cli";
    const pid_t run = testsupport::start("exec " + testsupport::quote(cli) + " --dvd " +
                                         testsupport::quote(wholeIso()) + " --title 2 --profile 0 --output " +
                                         testsupport::quote(out.path().string()) + " >/dev/null 2>&1");
    ASSERT_EQ(testsupport::exitStatusWithin(run, 120), 0);
    EXPECT_TRUE(fs::exists(out.path() / "BRINDLE_WHOLE_Title2.mp4"));
    EXPECT_FALSE(fs::exists(leftover));
    for (const std::string& name : namesIn(work))
        EXPECT_EQ(name.find("." + std::to_string(run) + "."), std::string::npos) << name;
}
