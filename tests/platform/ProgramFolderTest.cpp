/*
 * Checks how the program folder and the kind of copy are decided, and which paths for settings,
 * temporary files, downloads and output follow from them. The layout test hands decideLayout real
 * folders but a made-up answer about write access, so it does not depend on who runs it. The other
 * tests change process-wide state: their fixture saves the environment, folder and kind, gives
 * each test an empty home, and puts everything back. Each of them calls setProgramFolder first,
 * because the path functions answer from it.
 */
#include "ProgramFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using brindle::CopyKind;

namespace {

// Only the file's presence matters, not its content. A stream does not create folders, so the
// parents are made first; the temporary stream closes at the end of its statement, so the file is
// complete on return.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(ProgramLayout, DecidedByWhereTheDataIsAndWhetherTheUserMayWriteThere)
{
    testsupport::TempDir dir;
    const fs::path portable = dir.path() / "copy";
    touch(portable / "format.dat");
    const fs::path prefix = dir.path() / "usr";
    fs::create_directories(prefix / "bin");
    touch(prefix / "share" / "brindle" / "format.dat");
    const fs::path bare = dir.path() / "bare";
    fs::create_directories(bare);

    // writable is the answer given to decideLayout, not a permission set on the folder. For
    // portable that answer alone turns the kind from Portable to Installed, while for prefix/bin
    // the kind stays Installed with either answer.
    struct Case {
        fs::path executableFolder;
        bool writable;
        CopyKind kind;
        fs::path programFolder;
    } cases[] = {
        {portable, true, CopyKind::Portable, portable},
        {portable, false, CopyKind::Installed, portable}, // a copy unpacked where the user may not write
        // Installed beside share/brindle even when the user may write there (root), so a root
        // run never writes into the installation.
        {prefix / "bin", true, CopyKind::Installed, prefix / "share" / "brindle"},
        {prefix / "bin", false, CopyKind::Installed, prefix / "share" / "brindle"},
        {bare, true, CopyKind::Portable, bare}, // nothing shipped: as it always was
    };
    for (const Case& c : cases) {
        const brindle::ProgramLayout l = brindle::decideLayout(c.executableFolder, [&](const fs::path& f) {
            EXPECT_EQ(f, c.executableFolder);
            return c.writable;
        });
        EXPECT_EQ(l.kind, c.kind) << c.executableFolder << " writable " << c.writable;
        EXPECT_EQ(l.programFolder, c.programFolder) << c.executableFolder;
    }
}

// HOME and the XDG variables pointed at a temporary folder for one test, then put back.
class UserFolders : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path home = dir.path() / "home";
    fs::path program = dir.path() / "program";
    // Read while the fixture is being built, before a test body can call setProgramFolder, so
    // TearDown has the earlier values.
    fs::path savedFolder = brindle::programFolder();
    CopyKind savedKind = brindle::copyKind();
    // An empty optional marks a variable that was not set, so TearDown can unset it again instead
    // of leaving it as an empty string.
    std::map<std::string, std::optional<std::string>> saved;

    void SetUp() override
    {
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_VIDEOS_DIR"}) {
            const char* value = std::getenv(v);
            // The value is copied before unsetenv, because the pointer from getenv need not stay
            // valid once the environment changes.
            saved[v] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(v);
        }
        fs::create_directories(home);
        fs::create_directories(program);
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        brindle::setProgramFolder(savedFolder, savedKind);
    }
    // Opening the stream truncates the file, so each call replaces the earlier text and a case
    // sees only its own lines.
    void userDirs(const std::string& text)
    {
        fs::create_directories(home / ".config");
        std::ofstream(home / ".config" / "user-dirs.dirs") << text;
    }
};

TEST_F(UserFolders, PortableCopyKeepsEverythingInItsProgramFolder)
{
    // With no kind given, the copy counts as portable.
    brindle::setProgramFolder(program);
    EXPECT_FALSE(brindle::installedCopy());
    EXPECT_EQ(brindle::settingsFile("Se001.ini"), program / "Se001.ini");
    EXPECT_EQ(brindle::settingsFile("User.ini"), program / "User.ini");
    EXPECT_EQ(brindle::temporaryFile("TempData.Dat"), program / "TempData.Dat");
    EXPECT_EQ(brindle::mergeWorkFolder(), program / "MergeVideo");
    EXPECT_EQ(brindle::downloadFolder(), program / "Download_Video");
    EXPECT_EQ(brindle::downloadRecordsFile(), program / "Download_Video" / "Download.ini");
    EXPECT_EQ(brindle::snapshotFolder(), program);
    // The output folder is a string ending in a slash, hence the string comparison. It is the
    // program folder itself until OutputVideo exists, and the next lines show the answer change as
    // soon as it does.
    EXPECT_EQ(brindle::defaultOutputFolder(), program.string() + "/");
    fs::create_directories(program / "OutputVideo");
    EXPECT_EQ(brindle::defaultOutputFolder(), (program / "OutputVideo").string() + "/");
    // Nothing of the user's own folders was made.
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(UserFolders, InstalledCopyWritesIntoTheUsersFolders)
{
    brindle::setProgramFolder(program, CopyKind::Installed);
    EXPECT_TRUE(brindle::installedCopy());
    EXPECT_EQ(brindle::programFile("format.dat"), (program / "format.dat").string());
    const fs::path config = home / ".config" / "brindle";
    const fs::path cache = home / ".cache" / "brindle";
    EXPECT_EQ(brindle::settingsFile("Se001.ini"), config / "Se001.ini");
    EXPECT_TRUE(fs::is_directory(config)); // made, so the first write lands
    // Neither level existed before the call, so both were made by it and both must be open to the
    // owner alone. The mask leaves only the nine read, write and execute bits to compare.
    for (const fs::path& made : {home / ".config", config})
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    EXPECT_EQ(brindle::temporaryFile("TempData1.Dat"), cache / "TempData1.Dat");
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_EQ(brindle::mergeWorkFolder(), cache / "MergeVideo");
    EXPECT_EQ(brindle::downloadFolder(), home / ".local" / "share" / brindle::ProgramName / "Download_Video");
    EXPECT_EQ(brindle::downloadRecordsFile(), config / "Download.ini");
    EXPECT_EQ(brindle::defaultOutputFolder(), (home / "Videos" / "Brindle").string() + "/");
    EXPECT_EQ(brindle::snapshotFolder(), home / "Pictures");
    EXPECT_FALSE(fs::exists(home / "Videos")); // made by the first conversion, not by asking

    // The XDG variables when absolute; a relative one is ignored.
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "cfg").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    // The variables are read anew at each call: the change takes effect without another
    // setProgramFolder. The relative cache path gives the same folder as an unset variable.
    EXPECT_EQ(brindle::settingsFile("User.ini"), dir.path() / "cfg" / "brindle" / "User.ini");
    EXPECT_EQ(brindle::temporaryFolder(), cache);
    EXPECT_EQ(brindle::downloadFolder(), dir.path() / "data" / brindle::ProgramName / "Download_Video");
}

TEST_F(UserFolders, VideosFolderAsUserDirsNamesIt)
{
    brindle::setProgramFolder(program, CopyKind::Installed);
    // $HOME at the start of a value is replaced by the home folder, and an absolute path is taken
    // as it stands. A file without the videos entry, or with a relative one, falls back to Videos
    // in the home folder.
    const struct {
        std::string file;
        fs::path videos;
    } cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n",
         home / "Filme"},
        {"XDG_VIDEOS_DIR=\"/srv/media/videos\"\n", "/srv/media/videos"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", home / "Videos"},
        {"XDG_VIDEOS_DIR=\"relative\"\n", home / "Videos"},
    };
    for (const auto& c : cases) {
        userDirs(c.file);
        // The file is read again at each query, so one setProgramFolder serves all the cases. For
        // the first, the answer is home/Filme/Brindle/.
        EXPECT_EQ(brindle::defaultOutputFolder(), (c.videos / "Brindle").string() + "/") << c.file;
    }
}

} // namespace
