#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs a command through the shell; returns its exit status and fills `out` with stdout.
int run(const std::string& command, std::string* out = nullptr);
// Shell-quotes one argument.
std::string quote(const std::string& arg);
// Starts a command through the shell without waiting for it; its process id, or -1.
pid_t start(const std::string& command);
// Waits for a process; its exit status, 128 + the signal that ended it, or -1.
int exitStatus(pid_t pid);
// The same for at most `seconds`; then the process is killed and the answer is -1.
int exitStatusWithin(pid_t pid, int seconds);

// Generates a clip with the ffmpeg program (an independent tool, used only by tests).
// `args` go between the lavfi inputs and the output name. Returns the path, or "" on failure.
// Clips are cached per argument string in a folder shared by the test run.
std::string makeMedia(const std::string& name, const std::string& ffmpegArgs);
// A 2-second 320x240 25 fps clip with a 440 Hz stereo tone, in the given container/codecs.
std::string makeClip(const std::string& name, const std::string& codecArgs = "-c:v mpeg4 -c:a aac",
                     double seconds = 2.0, const std::string& size = "320x240", int fps = 25);

// ffprobe -show_entries value for one stream or the format, e.g.
// probe(path, "stream=codec_name", "v:0") -> "h264"; "" when absent.
std::string probe(const std::string& path, const std::string& entry, const std::string& streams = "");
double probeDuration(const std::string& path);

std::filesystem::path sourceDir();

} // namespace testsupport
