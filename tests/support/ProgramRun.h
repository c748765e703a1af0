#pragma once
// The desktop program as a user starts it: a copy in a program folder of its own, run as a
// separate process with private runtime and data folders and a trace file (BRINDLE_TRACE_FILE)
// in which it writes what it showed; it answers its own dialogs in that mode.
#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

// A program folder with a copy of `executable` named "brindle" and the engine's "Data"; the
// catalogue and the pictures of the build (linked, never written) on request.
class Installation {
public:
    explicit Installation(const std::filesystem::path& executable, bool catalogue = true, bool pictures = true);
    const std::filesystem::path& root() const { return root_; } // with no links in it
    std::filesystem::path exe() const { return root_ / "brindle"; }

private:
    TempDir dir_;
    std::filesystem::path root_;
};

// The folder "runtime" in `parent`, for the user only, as a session's runtime folder is.
std::filesystem::path privateRuntimeFolder(const std::filesystem::path& parent);

struct ProgramOptions {
    std::filesystem::path runtime; // XDG_RUNTIME_DIR: copies that share it find each other
    std::filesystem::path data; // XDG_DATA_HOME: where the saved task list goes
    std::string audioDriver = "dummy";
    QStringList args;
    std::filesystem::path workingDir; // empty: the test's own
    std::vector<std::pair<std::string, std::string>> env; // more variables (BRINDLE_ANSWER ...)
};

// One run of the program; one still running when this goes is killed.
class ProgramRun {
public:
    ProgramRun(const std::filesystem::path& exe, std::string traceFile, const ProgramOptions& options);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    std::vector<std::string> lines() const;
    int count(const std::string& line) const;
    bool has(const std::string& line) const { return count(line) > 0; }
    // The number of the first line that starts with `prefix`; -1 when none does.
    int indexOf(const std::string& prefix) const;
    // Until the trace holds `line`; false after `seconds`.
    bool waitFor(const std::string& line, int seconds = 60) const;

    QProcess process;
    const std::string trace;
};

// Asks `done` every 50 ms for at most `seconds`; its last answer.
bool poll(const std::function<bool()>& done, int seconds);

} // namespace testsupport
