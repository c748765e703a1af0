/*
 * Gives tests throwaway folders, child processes and generated media clips. Commands reach the
 * shell in two ways: run() reads the output to its end and then waits, while start() only hands
 * back a process id, which exitStatus() or exitStatusWithin() must later collect. makeClip()
 * builds arguments for makeMedia(), which runs ffmpeg and keeps the result in a per-user cache
 * folder that outlives the process. probe() asks ffprobe about such a file, again through run()
 * and quote().
 */
#include "TestSupport.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The process id separates test programs running at once, the counter separates objects within
    // one program, and the random part makes a clash with a leftover folder of a reused process id
    // unlikely.
    path_ = fs::temp_directory_path() /
        ("brindle-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(rd() % 100000));
    fs::create_directories(path_);
}

TempDir::~TempDir()
{
    // The error_code form does not throw on a failed removal; an exception leaving a destructor
    // would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string quote(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg) {
        // Nothing can be escaped inside single quotes, so the quoted text is closed, an escaped
        // quote added and the quoting reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

pid_t start(const std::string& command)
{
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    return pid;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int exitStatusWithin(pid_t pid, int seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so this polls about every 10 ms.
    // After a kill, the blocking waitpid collects the child and leaves no zombie.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run(const std::string& command, std::string* out)
{
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buf{};
    size_t n;
    // The pipe is drained even when out is null; closing it early could end a child that is still
    // writing with SIGPIPE and spoil its status.
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        if (out)
            out->append(buf.data(), n);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
fs::path mediaCache()
{
    // Shared by all test programs of one build, so a clip is generated once.
    fs::path dir = fs::temp_directory_path() / ("brindle-test-media-" + std::to_string(::getuid()));
    fs::create_directories(dir);
    return dir;
}
} // namespace

std::string makeMedia(const std::string& name, const std::string& ffmpegArgs)
{
    fs::path dir = mediaCache() / std::to_string(std::hash<std::string>{}(ffmpegArgs));
    fs::create_directories(dir);
    fs::path out = dir / name;
    std::error_code ec;
    if (fs::exists(out, ec) && fs::file_size(out, ec) > 0)
        return out.string();
    // ffmpeg writes to a per-process name that is renamed only when complete, so a test program
    // running alongside never picks up a half-written clip. The real name stays at the end because
    // ffmpeg chooses the container by extension.
    fs::path tmp = dir / ("tmp" + std::to_string(::getpid()) + "_" + name);
    std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + ffmpegArgs + " " + quote(tmp.string()) + " 2>&1";
    std::string log;
    if (run(cmd, &log) != 0) {
        std::fprintf(stderr, "makeMedia failed: %s\n%s\n", cmd.c_str(), log.c_str());
        fs::remove(tmp, ec);
        return "";
    }
    fs::rename(tmp, out, ec);
    return ec ? "" : out.string();
}

std::string makeClip(const std::string& name, const std::string& codecArgs, double seconds, const std::string& size,
                     int fps)
{
    char args[1024];
    std::snprintf(args, sizeof args,
                  "-f lavfi -i testsrc2=size=%s:rate=%d:duration=%g -f lavfi -i "
                  "sine=frequency=440:sample_rate=48000:duration=%g -ac 2 %s -shortest",
                  size.c_str(), fps, seconds, seconds, codecArgs.c_str());
    return makeMedia(name, args);
}

std::string probe(const std::string& path, const std::string& entry, const std::string& streams)
{
    std::string cmd = "ffprobe -v error ";
    if (!streams.empty())
        cmd += "-select_streams " + streams + " ";
    cmd += "-show_entries " + entry + " -of default=noprint_wrappers=1:nokey=1 " + quote(path);
    std::string out;
    run(cmd, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    // Several matching streams give one line each; only the first is kept.
    auto nl = out.find('\n');
    if (nl != std::string::npos)
        out = out.substr(0, nl);
    return out;
}

double probeDuration(const std::string& path)
{
    std::string d = probe(path, "format=duration");
    return d.empty() ? -1 : std::atof(d.c_str());
}

fs::path sourceDir() { return BRINDLE_SOURCE_DIR; }

} // namespace testsupport
