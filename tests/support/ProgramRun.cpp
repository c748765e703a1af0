/*
 * Sets up a program folder, starts the program in it as a child process and follows it through its
 * trace file. Installation fills the folder, and its exe() is what a ProgramRun is given to start.
 * The run passes its folders and the trace path through the environment, so these must be complete
 * before the process starts. After that nothing is kept in memory: each question about the trace
 * reads the file again, and poll repeats such a question until it holds or time runs out.
 */
#include "ProgramRun.h"

#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

Installation::Installation(const fs::path& executable, bool catalogue, bool pictures)
    : root_(fs::canonical(dir_.path()))
{
    const fs::path built = BRINDLE_PROGRAM_DIR;
    fs::copy_file(executable, exe());
    if (catalogue)
        fs::copy_file(built / "format.dat", root_ / "format.dat");
    if (pictures) {
        for (const char* f : {"App_date.dat", "Load.gif", "LoadDVD.gif"})
            fs::copy_file(built / f, root_ / f);
        // These folders are links, so a write through them would land in the build's own files.
        for (const char* d : {"Skin", "Format"})
            fs::create_directory_symlink(built / d, root_ / d);
    }
    // The editor's overlay clip is part of every installation.
    fs::create_directory_symlink(built / "Data", root_ / "Data");
}

fs::path privateRuntimeFolder(const fs::path& parent)
{
    const fs::path rt = parent / "runtime";
    fs::create_directories(rt);
    // Replacing the mode strips the group and other rights that create_directories may have left.
    fs::permissions(rt, fs::perms::owner_all, fs::perm_options::replace);
    return rt;
}

ProgramRun::ProgramRun(const fs::path& exe, std::string traceFile, const ProgramOptions& options)
    : trace(std::move(traceFile))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(options.runtime.string()));
    // The saved task list stays in the test's folders, not the user's.
    env.insert("XDG_DATA_HOME", QString::fromStdString(options.data.string()));
    env.insert("BRINDLE_TRACE_FILE", QString::fromStdString(trace));
    env.insert("SDL_AUDIODRIVER", QString::fromStdString(options.audioDriver));
    // Inserted last, so a test's own variables win over the settings above.
    for (const auto& [name, value] : options.env)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!options.workingDir.empty())
        process.setWorkingDirectory(QString::fromStdString(options.workingDir.string()));
    process.start(QString::fromStdString(exe.string()), options.args);
    process.waitForStarted(30000);
}

ProgramRun::~ProgramRun()
{
    // Waits after the kill so that the process is gone before its QProcess is destroyed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

std::vector<std::string> ProgramRun::lines() const
{
    std::vector<std::string> out;
    // A trace not yet written gives no lines. A last line still being written may come back cut
    // short.
    std::ifstream in(trace);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

int ProgramRun::count(const std::string& line) const
{
    const auto l = lines();
    return static_cast<int>(std::count(l.begin(), l.end(), line));
}

int ProgramRun::indexOf(const std::string& prefix) const
{
    const auto l = lines();
    // Matches from the start of the line and counts from 0, whereas count compares whole lines.
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

bool ProgramRun::waitFor(const std::string& line, int seconds) const
{
    return poll([&] { return has(line); }, seconds);
}

bool poll(const std::function<bool()>& done, int seconds)
{
    // Twenty rounds a second, so 60 seconds make 1200. The thread sleeps without running Qt
    // events. `done` is asked again after the loop, even after a yes, so it must bear repeating.
    for (int i = 0; i < seconds * 20 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

} // namespace testsupport
