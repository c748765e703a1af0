// Faults around a batch, with brindle-cli as a real process: stop signals in the middle of a
// batch and a restart after them, a full file system (for the outputs and for the settings), an
// output folder that is read-only or goes away, and outputs whose names collide. Whatever
// happens, nothing finished is lost, no final name holds half a file, the program ends, and the
// settings file stays whole.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "LoopbackServer.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::quote;

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// name -> size of every entry in a folder.
std::map<std::string, uintmax_t> listing(const fs::path& dir)
{
    std::map<std::string, uintmax_t> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out[it->path().filename().string()] = it->is_regular_file() ? it->file_size() : 0;
    return out;
}

// Every line of an INI file is blank, a section or key=value: a write cut short would leave
// something else, or nothing.
::testing::AssertionResult wholeSettings(const fs::path& ini, const std::string& mustHold)
{
    const std::string text = readAll(ini);
    if (text.find(mustHold) == std::string::npos)
        return ::testing::AssertionFailure() << ini << " lacks " << mustHold << ":\n" << text;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() != '[' && line.find('=') == std::string::npos)
            return ::testing::AssertionFailure() << ini << " holds the line \"" << line << "\"";
    }
    for (const auto& [name, size] : listing(ini.parent_path()))
        if (name.find(".ini.tmp") != std::string::npos)
            return ::testing::AssertionFailure() << "left " << name;
    return ::testing::AssertionSuccess();
}

// A small file system mounted for one test (needs root and the right to mount); gone with it.
class Mount {
public:
    Mount(const fs::path& at, uintmax_t bytes, bool readOnly = false) : at_(at)
    {
        fs::create_directories(at);
        const std::string size = "size=" + std::to_string(bytes);
        if (::geteuid() == 0)
            mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, size.c_str()) == 0;
    }
    ~Mount()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

class Faults : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        quick_ = testsupport::makeClip("fault_quick.avi", "-c:v mpeg4 -c:a aac", 1.0, "160x120");
        slow_ = testsupport::makeClip("fault_slow.avi", "-c:v mpeg4 -c:a aac", 12.0, "640x480");
    }

    Faults() { install(dir.path() / "program"); }

    static void install(const fs::path& program)
    {
        fs::create_directories(program);
        fs::copy_file(fs::path(BRINDLE_PROGRAM_DIR) / "brindle-cli", program / "brindle-cli");
        fs::copy_file(testsupport::sourceDir() / "resources" / "format.dat", program / "format.dat");
    }

    fs::path program() const { return dir.path() / "program"; }

    // Sources named apart, so each has an output of its own.
    std::string sources(const std::vector<std::string>& clips)
    {
        std::string args;
        for (const std::string& clip : clips) {
            const fs::path copy =
                dir.path() / "in" / ("s" + std::to_string(++copies_) + fs::path(clip).extension().string());
            fs::create_directories(copy.parent_path());
            fs::copy_file(clip, copy);
            args += " " + quote(copy.string());
        }
        return args;
    }

    int cli(const std::string& args, std::string* said = nullptr, const fs::path& home = {})
    {
        const fs::path at = home.empty() ? program() : home;
        return testsupport::run("cd " + quote(at.string()) + " && timeout -k 5 120 ./brindle-cli " + args + " 2>&1",
                                said);
    }

    pid_t start(const std::string& args)
    {
        const std::string command = "cd " + quote(program().string()) + " && exec ./brindle-cli " + args + " >" +
            quote(dir.file("stdout.txt")) + " 2>&1";
        fs::remove(dir.path() / "stdout.txt");
        const pid_t pid = testsupport::start(command);
        EXPECT_GT(pid, 0);
        return pid;
    }
    // Polls until `done`, at most `seconds` (a bound against a hang, not a pace).
    static bool waitUntil(const std::function<bool()>& done, int seconds = 120)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    bool waitForOutput(const std::string& text)
    {
        return waitUntil([&] { return readAll(dir.path() / "stdout.txt").find(text) != std::string::npos; });
    }
    // Some file in `folder` named *.part holds data.
    static bool partHoldsData(const fs::path& folder)
    {
        for (const auto& [name, size] : listing(folder))
            if (fs::path(name).extension() == ".part" && size > 0)
                return true;
        return false;
    }
    static int exitStatus(pid_t pid) { return testsupport::exitStatus(pid); }

    // Every file under a final name in `out` is a whole conversion of a source of `seconds`
    // (the quick or the slow clip); empty reservations are allowed only where `emptyAllowed`.
    void expectOnlyWholeOutputs(const fs::path& out, bool emptyAllowed)
    {
        for (const auto& [name, size] : listing(out)) {
            SCOPED_TRACE(name);
            if (fs::path(name).extension() == ".part")
                continue;
            if (size == 0) {
                EXPECT_TRUE(emptyAllowed) << "an empty file under a final name";
                continue;
            }
            const double d = testsupport::probeDuration((out / name).string());
            EXPECT_TRUE(std::abs(d - 1.0) < 0.2 || std::abs(d - 12.0) < 0.3) << "a half file: " << d << " s";
        }
    }

    static inline std::string quick_, slow_;
    testsupport::TempDir dir;
    int copies_ = 0;
};

// A signal in the middle of a batch of six: a stop request (INT, TERM) ends the batch, keeps the
// finished outputs and removes the rest; a kill leaves finished outputs, empty reservations and
// temporary files, which the next run in that folder clears. The settings stay whole.
TEST_F(Faults, StopSignalsMidBatchAndACleanRestart)
{
    ASSERT_FALSE(quick_.empty() || slow_.empty());
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGKILL, 137}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const fs::path out = dir.path() / ("out" + std::to_string(c.signal));
        const std::string batch = sources({quick_, slow_, slow_, slow_, slow_, slow_});
        const pid_t pid = start("--profile \"mp4 video (mpeg-4)\" --batch 2 --output " + quote(out.string()) + batch);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForOutput("done  s" + std::to_string(copies_ - 5) + ".avi"))
            << readAll(dir.path() / "stdout.txt");
        // The slow ones are under way: their temporary files hold pictures.
        ASSERT_TRUE(waitUntil([&] { return partHoldsData(out); })) << readAll(dir.path() / "stdout.txt");
        ::kill(pid, c.signal);
        EXPECT_EQ(exitStatus(pid), c.status) << readAll(dir.path() / "stdout.txt");
        EXPECT_TRUE(wholeSettings(program() / "Se001.ini", "Default=1"));
        const auto left = listing(out);
        int parts = 0;
        for (const auto& [name, size] : left)
            parts += fs::path(name).extension() == ".part";
        const bool killed = c.signal == SIGKILL;
        if (killed) {
            std::printf("killed mid-batch: %zu entries left, %d of them temporary\n", left.size(), parts);
        } else {
            EXPECT_EQ(parts, 0);
        }
        expectOnlyWholeOutputs(out, killed);

        // The next run in the folder: the killed run's temporary files and their reservations
        // go, every whole file stays as it was.
        std::string said;
        EXPECT_EQ(cli("--profile \"mp4 video (mpeg-4)\" --output " + quote(out.string()) + sources({quick_}), &said), 0)
            << said;
        const auto after = listing(out);
        for (const auto& [name, size] : left) {
            SCOPED_TRACE(name);
            const bool ours = fs::path(name).extension() == ".part" || left.count(name + ".part");
            EXPECT_EQ(after.count(name), ours ? 0u : 1u);
            if (!ours) {
                EXPECT_EQ(after.at(name), size);
            }
        }
        expectOnlyWholeOutputs(out, killed);
        EXPECT_TRUE(wholeSettings(program() / "Se001.ini", "Default=1"));
    }
}

// A full file system: for the outputs, the task that does not fit fails with the reason and
// leaves nothing, the one before it stays whole; for the program folder, the settings file
// keeps what it held before.
TEST_F(Faults, FullFileSystem)
{
    ASSERT_FALSE(quick_.empty());
    // Room for one output and a half.
    std::string said;
    ASSERT_EQ(cli("--profile \"mp4 video (mpeg-4)\" --output " + quote(dir.file("one")) + sources({quick_}), &said), 0)
        << said;
    const uintmax_t one = listing(dir.path() / "one").begin()->second;
    const fs::path out = dir.path() / "full";
    Mount small(out, one * 3 / 2);
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small file system here (not root, or mounting is not allowed)";
    said.clear();
    const int status = cli("--profile \"mp4 video (mpeg-4)\" --batch 1 --output " + quote(out.string()) +
                               sources({quick_, quick_, quick_, quick_}),
                           &said);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    const auto left = listing(out);
    EXPECT_GE(left.size(), 1u) << said;
    for (const auto& [name, size] : left)
        EXPECT_NE(fs::path(name).extension(), ".part") << name;
    expectOnlyWholeOutputs(out, false);

    // The program folder full: the settings file is written aside first, and that fails whole.
    const fs::path home = dir.path() / "fullhome";
    Mount homeMount(home, fs::file_size(program() / "brindle-cli") + (512 << 10));
    ASSERT_TRUE(homeMount.mounted());
    install(home);
    const std::string before = "[Setup]\r\nBatchCount=1\r\n[ProFiles]\r\nDefault=1\r\n";
    std::ofstream(home / "Se001.ini", std::ios::binary) << before;
    {
        std::ofstream fill(home / "fill", std::ios::binary);
        const std::string block(65536, '\0');
        while (fill.write(block.data(), std::streamsize(block.size())))
            ;
    }
    said.clear();
    cli("--profile \"mkv video (h.264)\" --output " + quote((dir.path() / "out").string()) + sources({quick_}), &said,
        home);
    EXPECT_EQ(readAll(home / "Se001.ini"), before) << said;
    EXPECT_TRUE(wholeSettings(home / "Se001.ini", "Default=1"));
}

// An output folder that cannot be written refuses every task with the reason and writes nothing;
// one removed while the batch runs fails the tasks after it with the reason, and the program
// ends.
TEST_F(Faults, OutputFolderReadOnlyOrRemoved)
{
    ASSERT_FALSE(quick_.empty() || slow_.empty());
    const fs::path ro = dir.path() / "ro";
    Mount readOnly(ro, 64 << 10, true);
    std::string expected = "Read-only file system";
    std::string as;
    if (!readOnly.mounted()) {
        if (::geteuid() == 0)
            GTEST_SKIP() << "running as root without the right to mount: a folder's permissions stop nothing";
        fs::create_directories(ro);
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
        expected = "Permission denied";
    }
    std::string said;
    EXPECT_EQ(cli("--profile \"mp4 video (mpeg-4)\" --output " + quote(ro.string()) + sources({quick_, quick_}), &said),
              1)
        << said;
    EXPECT_NE(said.find("Cannot create the output file " + ro.string() + "/s1_avi_Output_1.mp4: " + expected),
              std::string::npos)
        << said;
    EXPECT_TRUE(listing(ro).empty());
    if (!readOnly.mounted())
        fs::permissions(ro, fs::perms::owner_all);

    const fs::path gone = dir.path() / "gone";
    const pid_t pid = start("--profile \"mp4 video (mpeg-4)\" --batch 1 --output " + quote(gone.string()) +
                            sources({quick_, slow_, quick_}));
    ASSERT_TRUE(waitForOutput("done  s3.avi")) << readAll(dir.path() / "stdout.txt");
    // Moved away first, in one step: removing it in place races the program's next file in it.
    const fs::path away = dir.path() / "gone-away";
    fs::rename(gone, away);
    fs::remove_all(away);
    EXPECT_EQ(exitStatus(pid), 1);
    said = readAll(dir.path() / "stdout.txt");
    // The one under way fails as it is put in place (or opened), the next one as it is opened.
    for (const char* source : {"s4.avi: ", "s5.avi: "}) {
        const size_t at = said.find(source);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_NE(said.substr(at, said.find('\n', at) - at).find(gone.string() + "/"), std::string::npos) << said;
        EXPECT_NE(said.substr(at, said.find('\n', at) - at).find(": No such file or directory"), std::string::npos)
            << said;
    }
    EXPECT_FALSE(fs::exists(gone));
}

// Sources of one name from two folders, into a folder that already holds a file of that output
// name: the file stays as it was and each source gets an output of its own. A name as long as
// the file system allows still leaves room for the name the output is written under.
TEST_F(Faults, CollidingOutputsKeepEveryFile)
{
    ASSERT_FALSE(quick_.empty());
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    std::ofstream(out / "clip_avi_Output_1.mp4") << "kept";
    std::string args = "--profile \"mp4 video (mpeg-4)\" --output " + quote(out.string());
    for (const char* folder : {"a", "b"}) {
        fs::create_directories(dir.path() / folder);
        fs::copy_file(quick_, dir.path() / folder / "clip.avi");
        args += " " + quote((dir.path() / folder / "clip.avi").string());
    }
    const fs::path longName = dir.path() / (std::string(251, 'n') + ".avi");
    fs::copy_file(quick_, longName);
    args += " " + quote(longName.string());
    std::string said;
    EXPECT_EQ(cli(args, &said), 0) << said;
    EXPECT_EQ(readAll(out / "clip_avi_Output_1.mp4"), "kept");
    const auto left = listing(out);
    EXPECT_EQ(left.size(), 4u) << said;
    for (const auto& [name, size] : left) {
        if (name != "clip_avi_Output_1.mp4") {
            EXPECT_NEAR(testsupport::probeDuration((out / name).string()), 1.0, 0.2) << name;
        }
    }
}

// Two programs at work in one folder: the second one's clean-up at its start leaves the first
// one's output, still being written, alone.
TEST_F(Faults, TwoRunningProgramsLeaveEachOthersOutputsAlone)
{
    ASSERT_FALSE(quick_.empty() || slow_.empty());
    const fs::path out = dir.path() / "out";
    const pid_t first = start("--profile \"mp4 video (mpeg-4)\" --output " + quote(out.string()) + sources({slow_}));
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(out / "s1_avi_Output_1.mp4.part"); }, 60));
    const fs::path second = dir.path() / "second";
    install(second);
    std::string said;
    EXPECT_EQ(
        cli("--profile \"mp4 video (mpeg-4)\" --output " + quote(out.string()) + sources({quick_}), &said, second), 0)
        << said;
    EXPECT_EQ(exitStatus(first), 0) << readAll(dir.path() / "stdout.txt");
    EXPECT_NEAR(testsupport::probeDuration((out / "s1_avi_Output_1.mp4").string()), 12.0, 0.3);
    EXPECT_EQ(listing(out).size(), 2u);
}

// Leaving while a download runs: a stop signal ends a transfer that the server holds back half
// way at once; nothing is recorded and no file takes the download's final name.
TEST_F(Faults, AStopSignalEndsAStalledDownload)
{
    ASSERT_FALSE(quick_.empty());
    // Downloads are the browser-engine build's, which brindle-cli becomes for --download.
    fs::copy_file(fs::path(BRINDLE_PROGRAM_DIR) / "brindle-cli-web", program() / "brindle-cli-web");
    loopback::Server server;
    const std::string clip = readAll(quick_);
    server.route("/held.avi", [&](const loopback::Request&) {
        loopback::Response r = loopback::Response::text(clip, "video/x-msvideo");
        r.send = loopback::Response::Send::Stall;
        return r;
    });
    const pid_t pid = start("--download " + quote(server.url("/held.avi")) + " --output " + quote(dir.file("out")));
    ASSERT_GT(pid, 0);
    const auto fetching = [&] {
        for (const loopback::Request& r : server.requests())
            if (r.method == "GET")
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(fetching, 60)) << readAll(dir.path() / "stdout.txt");
    // The transfer is under way: the half the server sent is in the temporary file.
    ASSERT_TRUE(waitUntil([&] { return partHoldsData(program() / "Download_Video"); }, 60))
        << readAll(dir.path() / "stdout.txt");
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(exitStatus(pid), 143) << readAll(dir.path() / "stdout.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    for (const auto& [name, size] : listing(program() / "Download_Video")) {
        EXPECT_NE(name, "Download.ini");
        EXPECT_EQ(fs::path(name).extension(), ".part") << name;
    }
    EXPECT_TRUE(listing(dir.path() / "out").empty());
}

// A source that changes while it is converted: cut short, it converts as far as it goes and says
// so; grown, the output holds at least what the source held when the task began. Neither
// crashes, hangs or leaves a part.
TEST_F(Faults, ASourceThatChangesWhileItIsRead)
{
    const std::string longClip = testsupport::makeClip("fault_long.avi", "-c:v mpeg4 -c:a aac", 60.0, "320x240");
    ASSERT_FALSE(longClip.empty());
    const uintmax_t full = fs::file_size(longClip);
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut" : "grown");
        const fs::path source = dir.path() / (cut ? "cut.avi" : "grown.avi");
        const fs::path out = dir.path() / (cut ? "outcut" : "outgrown");
        fs::copy_file(longClip, source);
        const pid_t pid =
            start("--profile \"mp4 video (mpeg-4)\" --output " + quote(out.string()) + " " + quote(source.string()));
        ASSERT_GT(pid, 0);
        const fs::path part = out / ((cut ? "cut" : "grown") + std::string("_avi_Output_1.mp4.part"));
        ASSERT_TRUE(waitUntil([&] { return fs::exists(part); }, 60)) << readAll(dir.path() / "stdout.txt");
        if (cut) {
            fs::resize_file(source, full / 3);
        } else {
            std::ofstream(source, std::ios::binary | std::ios::app) << readAll(longClip);
        }
        const int status = exitStatus(pid);
        const std::string said = readAll(dir.path() / "stdout.txt");
        const auto left = listing(out);
        ASSERT_EQ(left.size(), 1u) << said;
        const double d = testsupport::probeDuration((out / left.begin()->first).string());
        if (cut) {
            EXPECT_EQ(status, 1) << said;
            EXPECT_NE(said.find("their source ends early"), std::string::npos) << said;
            EXPECT_GT(d, 0.0);
            EXPECT_LT(d, 40.0);
        } else {
            EXPECT_EQ(status, 0) << said;
            EXPECT_NEAR(d, 60.0, 0.5);
        }
    }
}

} // namespace
