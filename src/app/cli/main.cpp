// brindle-cli: the task list, catalogue, adding files, builder and runner of the desktop
// program, driven from a terminal.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "AddFiles.h"
#include "BoundedFile.h"
#include "CliFront.h"
#include "CliProfileFiles.h"
#include "CliWatch.h"
#include "CompletionActions.h"
#include "DvdCli.h"
#include "Engine.h"
#include "FFDecoder.h"
#include "JsonProgress.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "Runner.h"
#include "Settings.h"
#include "StopSignals.h"
#include "TargetRate.h"
#include "TaskList.h"

// Downloads read pages through the browser engine, whose libraries take longer to load than a
// whole short conversion: they live in a second build of this program, which this one becomes
// when --download is asked for.
#ifdef BRINDLE_CLI_WEB
#include <QGuiApplication>

#include "CliDownload.h"
#include "WebRelay.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace brindle;

constexpr int ExitFailed = 1; // a task failed, a file was refused or converted short
constexpr int ExitUsage = 2; // bad command line, unknown profile

std::string lines(std::string text)
{
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    return text;
}

// The terminal as the runner's window: a bar per task, redrawn in place on a terminal and
// written as plain lines (on each tenth and at the end) otherwise.
class TerminalView : public conversion::RunnerView {
public:
    TerminalView(const TaskList& tasks, const ProfileList& profiles, const cli::CommandLine& cl)
        : tasks_(tasks), profiles_(profiles), cl_(cl), tty_(::isatty(1) && !cl.jsonProgress)
    {}
    // Lines for scripts instead of bars; `outputOf` names a task's output file.
    void reportInJson(cli::JsonProgress::OutputOf outputOf)
    {
        json_ = std::make_unique<cli::JsonProgress>(std::cout, std::move(outputOf));
    }
    void taskFailed(const TDVDItem& task, const std::string& reason) override
    {
        if (json_)
            json_->failed(task, reason);
    }

    void showMessage(const std::string& text) override
    {
        clearBlock();
        std::cerr << lines(text) << "\n";
        draw();
    }
    bool askOkCancel(const std::string& text) override
    {
        clearBlock();
        std::cerr << lines(text) << " [OK]\n";
        draw();
        return true;
    }
    void repaintTasks() override { draw(); }
    void taskStarted(const std::string& input, const std::string& inputOptions, const std::string& output,
                     const std::string& outputOptions) override
    {
        if (!cl_.showOptions)
            return;
        clearBlock();
        std::cerr << "Input: " << input << "\nInput options:" << inputOptions << "\nOutput: " << output
                  << "\nOutput options:" << outputOptions << "\n";
        draw();
    }
    void showBatchRemaining(const std::string& text) override
    {
        if (text == batch_)
            return;
        batch_ = text;
        if (!tty_ && !json_ && !batch_.empty())
            std::cout << "Batch: " << batch_ << "\n";
    }
    conversion::CompletionAction completionAction() override { return conversion::CompletionAction::NoAction; }
    // A terminal has no use for the chime, and opening a sound device prints the sound
    // library's complaints on machines without one.
    bool playsSound() override { return false; }
    int batchCountIndex(const RunValues& stored) override { return cl_.batchCountIndex.value_or(stored.batchCount); }
    conversion::SettingsBoxChoices settingsBoxes() override { return conversion::settingsBoxesFor(profiles_, tasks_); }
    std::string outputFolder(const RunValues& stored) override
    {
        return cl_.outputDir.empty() ? stored.outputDir : cl_.outputDir;
    }
    std::optional<double> loudness(const RunValues& stored) override
    {
        return cl_.loudness ? cl_.loudness : stored.loudness;
    }

    void draw(bool batchOver = false)
    {
        if (json_) {
            json_->update(tasks_, batchOver);
            return;
        }
        const auto& all = tasks_.tasks();
        if (tty_) {
            clearBlock();
            for (const TaskPtr& t : all)
                std::cout << cli::progressLine(*t, 30, batchOver) << "\n";
            drawn_ = static_cast<int>(all.size());
            if (!batch_.empty() && !batchOver) {
                std::cout << "Batch: " << batch_ << "\n";
                ++drawn_;
            }
        } else {
            reported_.resize(all.size(), -1);
            for (size_t i = 0; i < all.size(); ++i) {
                const TDVDItem& t = *all[i];
                const int step = t.Converted || !t.Ticked || batchOver ? 11 : t.Progress / 10;
                if (step != reported_[i]) {
                    reported_[i] = step;
                    std::cout << cli::progressLine(t, 20, batchOver) << "\n";
                }
            }
        }
        std::cout.flush();
    }

private:
    void clearBlock()
    {
        if (!tty_ || drawn_ == 0)
            return;
        std::cout << "\x1b[" << drawn_ << "F\x1b[J";
        drawn_ = 0;
    }

    const TaskList& tasks_;
    const ProfileList& profiles_;
    const cli::CommandLine& cl_;
    bool tty_;
    int drawn_ = 0;
    std::vector<int> reported_;
    std::string batch_; // the whole batch's remaining time
    std::unique_ptr<cli::JsonProgress> json_;
};

// No desktop here: the results are listed instead of shown, and the machine is left running.
class TerminalActions : public CompletionActions {
public:
    bool openFolder(const std::string& folder) override
    {
        std::cerr << "Output folder: " << folder << "\n";
        return true;
    }
    void revealFile(const std::string& file) override { std::cerr << "Output file: " << file << "\n"; }
    bool shutdown() override { return false; }
    bool restart() override { return false; }
    void exit() override {}
};

// Adding keeps the event loop turning, as the desktop program does.
class QuietAddWindow : public QuietAddFilesWindow {
public:
    void processEvents() override { QCoreApplication::processEvents(); }
};

int fail(int status, const std::string& text)
{
    std::cerr << "brindle-cli: " << text << "\n";
    return status;
}

// Every refusal is told (once: a profile's refuses the same value for each file) before the run
// is given up.
bool applyTaskOverrides(const cli::CommandLine& cl, const ProfileList& profiles, TaskList& tasks)
{
    std::vector<std::string> refusals;
    for (const TaskPtr& t : tasks.tasks()) {
        std::string why;
        if (t->Ticked && !cli::applyOverrides(cl.overrides, profiles.find(t->ProfileIndex), *t, tasks.dvdMode(), why) &&
            std::find(refusals.begin(), refusals.end(), why) == refusals.end()) {
            std::cerr << "brindle-cli: " << cli::printable(why) << "\n";
            refusals.push_back(why);
        }
    }
    return refusals.empty();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Service pages are read through the relay page in the browser, which needs a GUI application
    // (offscreen here); plain conversions keep the light core application.
    const bool downloading = std::find(args.begin(), args.end(), "--download") != args.end();
    std::unique_ptr<QCoreApplication> application;
#ifdef BRINDLE_CLI_WEB
    if (downloading) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        download::prepareWebEngine();
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
#else
    if (downloading) {
        const std::string web = (executableFolder() / "brindle-cli-web").string();
        ::execv(web.c_str(), argv);
        return fail(ExitFailed, "cannot start " + web + ": " + std::strerror(errno));
    }
#endif
    if (!application)
        application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    // From the start, so a signal while files are probed is a stop request too.
    StopSignals::install();
    std::string error;
    const auto profileFile = cli::takeProfileFileCommand(args, error);
    const auto watchFolder = error.empty() ? cli::takeWatchOption(args, error) : std::nullopt;
    const auto cl = error.empty() ? cli::parseCommandLine(args, error, !profileFile && !watchFolder) : std::nullopt;
    if (!cl)
        return fail(ExitUsage, error + "\n" + cli::usageText() + cli::watchUsageText() + cli::profileFileUsageText());
    if (cl->help) {
        std::cout << cli::usageText() << cli::watchUsageText() << cli::profileFileUsageText();
        return 0;
    }
    if (cl->version) {
        std::cout << "brindle-cli (" << ProgramName << ") " << ProgramVersion << "\n" << engine::libraryVersions();
        return 0;
    }

    Settings settings;
    ProfileList profiles;
    if (!profiles.load(programFile("format.dat"), settingsFile("User.ini"), settings, &error))
        return fail(ExitFailed, "cannot read the profile catalogue: " + error);
    const auto reportSetAside = [] {
        for (const SetAsideFile& f : takeSetAsideFiles())
            std::cerr << "brindle-cli: " << cli::printable(f.file.string()) << " set aside (" << f.why << ")"
                      << (f.aside.empty() ? std::string() : ", now " + cli::printable(f.aside.filename().string()))
                      << "; its defaults are used\n";
    };
    reportSetAside();
    if (profileFile)
        return cli::runProfileFileCommand(*profileFile, profiles, std::cout, std::cerr);

    if (cl->listProfiles) {
        int category = -1;
        if (!cl->category.empty() && (category = cli::findCategory(cl->category)) < 0)
            return fail(ExitUsage, "unknown category \"" + cl->category + "\"");
        for (const std::string& line : cli::profileLines(profiles, settings, category))
            std::cout << line << "\n";
        return 0;
    }

    int profile = profiles.current();
    if (!cl->profile.empty() && (profile = cli::findProfile(profiles, cl->profile, error)) < 0)
        return fail(ExitUsage, error);
    std::error_code ec;
    // A missing output folder is made, as the desktop program's first run makes the default one.
    if (const std::string out = cl->outputDir.empty() ? settings.outputDir() : cl->outputDir; !out.empty()) {
        fs::create_directories(out, ec);
        if (!fs::is_directory(out, ec))
            return fail(ExitUsage, "cannot make the output folder " + out);
    }
    // A bad entry is refused with its reason; the others are converted all the same.
    bool refusedAny = false;
    std::vector<std::string> paths;
    std::vector<std::string> sources;
    for (const std::string& file : cl->files) {
        // A folder stands for the media files directly in it, as in the desktop program.
        if (fs::is_directory(file, ec)) {
            const std::vector<std::string> inside = expandSources({file});
            if (inside.empty()) {
                std::cerr << "brindle-cli: cannot convert " << cli::printable(file)
                          << ": is a folder without media files\n";
                refusedAny = true;
            }
            sources.insert(sources.end(), inside.begin(), inside.end());
        } else {
            sources.push_back(file);
        }
    }
    for (const std::string& file : sources) {
        if (const auto problem = cli::sourceProblem(file)) {
            std::cerr << "brindle-cli: cannot convert " << cli::printable(file) << ": " << *problem << "\n";
            refusedAny = true;
            continue;
        }
        paths.push_back(cli::sourcePath(file));
    }
    if (paths.empty() && cl->dvd.empty() && cl->downloads.empty() && !watchFolder)
        return ExitFailed;
    if (!engine::engineLoad(&error))
        return fail(ExitFailed, "the media engine cannot start: " + error);
    if (!cl->profile.empty()) {
        ProfileChoices choices = settings.profileChoices();
        if (profiles.pick(profile, choices))
            settings.storePick(cli::pageNameOf(profiles, profile), profile, choices);
    }
    if (watchFolder)
        return cli::runWatch(*watchFolder, *cl, profiles, settings);

    TaskList tasks;
    auto dvdCancel = engine::CancelToken::make();
    cli::DvdReaders dvdReaders(dvdCancel);
    if (!cl->dvd.empty()) {
        // A DVD: its titles are listed, or the chosen ones ticked for the run below.
        const auto stopped = [&] {
            if (StopSignals::received())
                dvdCancel->cancel();
            return dvdCancel->cancelled();
        };
        if (auto done = cli::loadDvdTasks(*cl, profiles, profile, tasks, std::cout, std::cerr, dvdCancel, stopped))
            return StopSignals::received() ? stopExitStatus(StopSignals::received()) : *done;
    } else {
        AddFilesResult added;
        if (!paths.empty()) {
            // The probing decoder lives only while files are added, and a terminal has no use for
            // the thumbnails.
            engine::TFFDecoder decoder;
            QuietAddWindow addWindow;
            AddFilesController adding(tasks, profiles, decoder, addWindow);
            adding.setPictures(false);
            added = adding.addFiles(paths);
        }
        for (size_t i = 0; i < added.refused.size(); ++i) {
            const std::string& why = added.refusedWhy[i];
            std::cerr << "brindle-cli: cannot convert " << cli::printable(added.refused[i])
                      << ": the engine cannot read it as video or audio" << (why.empty() ? "" : " (" + why + ")")
                      << "\n";
        }
        for (const std::string& file : added.skipped)
            std::cerr << "brindle-cli: " << cli::printable(file) << " is given twice; converting it once\n";
        refusedAny = refusedAny || !added.refused.empty();
        if (const int sig = StopSignals::received())
            return stopExitStatus(sig);
#ifdef BRINDLE_CLI_WEB
        if (!cl->downloads.empty()) {
            FileTaskContext context;
            context.profiles = &profiles;
            context.profileIndex = profile;
            int stopSignal = 0;
            const cli::DownloadOutcome fetched =
                cli::downloadAll(cl->downloads, cl->quality, tasks, settings, context, [&] {
                    if (!stopSignal)
                        stopSignal = StopSignals::received();
                    return stopSignal != 0;
                });
            if (stopSignal)
                return stopExitStatus(stopSignal);
            refusedAny = refusedAny || fetched.failed > 0;
        }
#endif
        if (tasks.empty())
            return ExitFailed;
        for (const TaskPtr& t : tasks.tasks())
            t->Ticked = true;
    }

    if (!applyTaskOverrides(*cl, profiles, tasks))
        return ExitUsage;
    if (cl->targetSize && cl->qualityLevel)
        return fail(ExitUsage, "--target-size and --quality-level cannot both decide the rate");
    if (cl->qualityLevel)
        for (const TaskPtr& t : tasks.tasks())
            if (t->Ticked) {
                t->OutQualityLevel = *cl->qualityLevel;
                t->OutputSizeText = EstimateSize(*t, tasks.dvdMode());
            }
    if (cl->targetSize) {
        bool tooSmall = false;
        for (const TaskPtr& t : tasks.tasks()) {
            if (!t->Ticked)
                continue;
            t->OutTargetSize = *cl->targetSize;
            t->OutputSizeText = EstimateSize(*t, tasks.dvdMode());
            if (const auto why = conversion::targetSizeProblem(*t)) {
                std::cerr << "brindle-cli: " << *why << "\n";
                tooSmall = true;
            }
        }
        if (tooSmall)
            return ExitUsage;
    }
    std::cerr << "Profile " << profile << ": " << profiles[profile].Name << "\n";
    TerminalView view(tasks, profiles, *cl);
    TerminalActions actions;
    conversion::Runner runner(tasks, settings.runStore(), view, actions);
    if (cl->jsonProgress)
        view.reportInJson([&runner](const TDVDItem& t) { return runner.outputFileOf(t); });
    if (cl->merge)
        runner.mergeSwitchClicked(true);
    if (tasks.dvdMode())
        runner.setConversionAdapterFactory([&](int i) { return dvdReaders.forTask(tasks.at(i)); });

    int status = 0;
    QObject::connect(&runner, &conversion::Runner::batchEnded, &app, [&] {
        view.draw(true);
        reportSetAside();
        const auto& s = runner.summary();
        if (!cl->jsonProgress) // the lines name the outputs
            for (const std::string& out : s.outputs)
                std::cout << out << "\n";
        if (const int sig = StopSignals::received())
            status = stopExitStatus(sig);
        else if (s.failed > 0 || s.refused > 0 || s.cancelled || s.warned > 0 || refusedAny)
            status = ExitFailed;
        app.quit();
    });
    const auto stopOnSignal = [&runner, &dvdCancel] {
        if (StopSignals::received())
            dvdCancel->cancel();
        if (StopSignals::received() && runner.isRunning())
            runner.cancel();
    };
    QSocketNotifier signalNotifier(StopSignals::descriptor(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, stopOnSignal);

    runner.run();
    if (!runner.isRunning()) {
        // Nothing could be started; the runner said why.
        const int sig = StopSignals::received();
        return sig ? stopExitStatus(sig) : ExitFailed;
    }
    stopOnSignal(); // one that came while the batch was being prepared
    app.exec();
    return status;
}
