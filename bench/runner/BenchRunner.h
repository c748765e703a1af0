#pragma once
// What the runner benchmarks share: a window that answers every question at once, completion
// actions that do nothing, a program folder of their own with a list of copies of one source,
// and the batch run through the runner or handed to a bare encoder the way the runner does.
#include <QEventLoop>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AddFiles.h"
#include "CommandBuilder.h"
#include "CompletionActions.h"
#include "Engine.h"
#include "FFDecoder.h"
#include "FFEncoder.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "Runner.h"
#include "RunnerView.h"
#include "Settings.h"
#include "TaskList.h"

namespace benchrunner {

class QuietView : public brindle::conversion::RunnerView {
public:
    QuietView(std::string out, int atOnce) : out_(std::move(out)), atOnce_(atOnce) {}
    void showMessage(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    bool askOkCancel(const std::string&) override { return true; }
    brindle::conversion::CompletionAction completionAction() override
    {
        return brindle::conversion::CompletionAction::NoAction;
    }
    int batchCountIndex(const brindle::RunValues&) override { return atOnce_; }
    std::string outputFolder(const brindle::RunValues&) override { return out_; }

private:
    std::string out_;
    int atOnce_;
};

class NoActions : public brindle::CompletionActions {
public:
    bool openFolder(const std::string&) override { return true; }
    void revealFile(const std::string&) override {}
    bool shutdown() override { return false; }
    bool restart() override { return false; }
    void exit() override {}
};

// The profile with this picture name, or -1 (said on stderr).
inline int profileByPicture(const brindle::ProfileList& profiles, const std::string& picture)
{
    for (int i = 0; i < profiles.size(); ++i)
        if (profiles[i].Picture == picture)
            return i;
    std::fprintf(stderr, "no profile %s\n", picture.c_str());
    return -1;
}

// `count` tasks of `file`, probed the way adding files does; false (said on stderr) when the
// file cannot be read.
inline bool addCopies(brindle::TaskList& tasks, brindle::engine::TFFDecoder& decoder,
                      const brindle::ProfileList& profiles, int profile, const std::string& file, int count)
{
    for (int i = 0; i < count; ++i) {
        brindle::FileTaskContext context;
        context.profiles = &profiles;
        context.profileIndex = profile;
        context.tasksInList = tasks.count();
        brindle::TaskPtr t = brindle::makeFileTask(decoder, file, context);
        if (!t) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return false;
        }
        tasks.append(t);
    }
    return true;
}

inline void emptyFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
}

// A driver's footing: its own program folder (NAME-PID in the temporary folder, gone at the
// end) with an output folder "out", the engine, settings without the chime, the catalogue, and
// the list of copies.
class Bench {
public:
    explicit Bench(const std::string& name) : work(programFolderFor(name)) {}
    ~Bench()
    {
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // `count` copies of `file` with the profile of `picture`; false (said on stderr) on a failure.
    bool open(const std::string& file, const std::string& catalogue, const std::string& picture, int count)
    {
        std::string error;
        if (!brindle::engine::engineLoad(&error) || !profiles.loadCatalogue(catalogue, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        settings.setSound(false);
        const int profile = profileByPicture(profiles, picture);
        return profile >= 0 && addCopies(tasks, decoder, profiles, profile, file, count);
    }
    std::string outFolder() const { return out.string() + "/"; }

    const std::filesystem::path work; // first: the settings below read the program folder
    const std::filesystem::path out = work / "out";
    brindle::Settings settings;
    brindle::ProfileList profiles;
    brindle::TaskList tasks;
    brindle::engine::TFFDecoder decoder;

private:
    static std::filesystem::path programFolderFor(const std::string& name)
    {
        const auto folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        brindle::setProgramFolder(folder);
        return folder;
    }
};

// The batch through the runner, until its end.
inline void runThrough(brindle::conversion::Runner& runner)
{
    QEventLoop loop;
    QObject::connect(&runner, &brindle::conversion::Runner::batchEnded, &loop, &QEventLoop::quit);
    runner.run();
    if (runner.isRunning())
        loop.exec();
}

// Every task built as the runner builds it and handed to a bare encoder; false (said on
// stderr) when the engine refuses one.
inline bool handOver(brindle::engine::TFFEncoder& encoder, const brindle::TaskList& tasks,
                     const brindle::conversion::RunSettings& rs, brindle::conversion::RunState& state)
{
    for (const brindle::TaskPtr& t : tasks.tasks()) {
        const auto out = brindle::conversion::buildOutputOptions(*t, rs, state);
        const auto in = brindle::conversion::buildInputOptions(*t);
        const int index = encoder.addTask(in.fileName, in.options);
        brindle::engine::OutputSpec spec;
        spec.fileName = out->path;
        spec.options = out->options;
        if (index < 0 || !encoder.setOutput(index, spec)) {
            std::fprintf(stderr, "engine refused a task: %s\n", encoder.lastError().c_str());
            return false;
        }
    }
    return true;
}

} // namespace benchrunner
