// Outside inputs that used to hold brindle-cli or grow its memory without end, run against the
// program itself: playlists that name themselves, and settings files that are pipes or devices.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::quote;

class Bounds : public ::testing::Test {
protected:
    Bounds()
    {
        fs::create_directories(program());
        fs::copy_file(fs::path(BRINDLE_PROGRAM_DIR) / "brindle-cli", program() / "brindle-cli");
        fs::copy_file(testsupport::sourceDir() / "resources" / "format.dat", program() / "format.dat");
    }
    fs::path program() const { return dir.path() / "program"; }
    fs::path out() const { return dir.path() / "out"; }

    // stderr and stdout together; a run is bounded to 60 s whatever it meets.
    int cli(const std::string& args, std::string& said)
    {
        return testsupport::run("cd " + quote(program().string()) + " && timeout -k 5 60 ./brindle-cli --profile " +
                                    quote("MP4 Video (H.264)") + " --output " + quote(out().string()) + " " + args +
                                    " 2>&1",
                                &said);
    }
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    testsupport::TempDir dir;
};

// A folder a downloader left (the playlist beside its segments) converts whole; a playlist that
// names itself, or two that name each other, is refused at once with its reason.
TEST_F(Bounds, LocalPlaylistsConvertWholeAndLoopsAreRefused)
{
    const fs::path hls = dir.path() / "hls";
    fs::create_directories(hls);
    ASSERT_EQ(testsupport::run("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=3 -f lavfi -i "
                               "sine=duration=3 -c:v libx264 -c:a aac -f hls -hls_time 1 -hls_list_size 0 " +
                               quote((hls / "index.m3u8").string())),
              0);
    std::string said;
    EXPECT_EQ(cli(quote((hls / "index.m3u8").string()), said), 0) << said;
    int outputs = 0;
    for (const auto& f : fs::directory_iterator(out())) {
        ++outputs;
        EXPECT_NEAR(testsupport::probeDuration(f.path().string()), 3.0, 0.2);
    }
    EXPECT_EQ(outputs, 1);

    const std::string variant = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n";
    write(dir.path() / "self.m3u8", variant + "self.m3u8\n");
    write(dir.path() / "a.m3u8", variant + "b.m3u8\n");
    write(dir.path() / "b.m3u8", variant + "a.m3u8\n");
    for (const char* name : {"self.m3u8", "a.m3u8"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir.path() / name).string();
        EXPECT_EQ(cli(quote(path), said), 1) << said;
        EXPECT_NE(said.find("brindle-cli: cannot convert " + path +
                            ": the engine cannot read it as video or audio (it refers to itself or to more than 256 "
                            "other files)"),
                  std::string::npos)
            << said;
    }
}

// Settings and custom profiles behind a pipe and a device: start-up neither waits nor reads
// without end; both are set aside by name and the run goes on with defaults.
TEST_F(Bounds, SettingsFilesThatAreNoRegularFilesAreSetAside)
{
    const std::string clip = testsupport::makeClip("bounds.mp4", "-c:v mpeg4 -c:a aac", 1.0, "160x120");
    ASSERT_FALSE(clip.empty());
    ASSERT_EQ(::mkfifo((program() / "Se001.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", program() / "User.ini");
    std::string said;
    EXPECT_EQ(cli(quote(clip), said), 0) << said;
    for (const char* name : {"Se001.ini", "User.ini"})
        EXPECT_NE(said.find("brindle-cli: " + (program() / name).string() +
                            " set aside (it is not a regular file), now " + name + ".unread; its defaults are used"),
                  std::string::npos)
            << said;
    EXPECT_TRUE(fs::is_regular_file(program() / "Se001.ini")); // this run's own, fresh
    EXPECT_TRUE(fs::is_fifo(program() / "Se001.ini.unread"));
}

} // namespace
