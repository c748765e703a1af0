/*
 * Runs the folder watch as a Qt event loop that lasts until a stop signal. takeWatchOption lifts
 * the folder out of the arguments; runWatch then joins a RunnerConversion, which applies the
 * command line's values to each task, to a FolderWatch, which reports to WatchLines. A signal
 * reaches the loop through a socket notifier, which asks the watcher to stop, and the watcher's
 * stopped() call ends the loop with the exit status.
 */
#include "CliWatch.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <iostream>

#include "CliOverrides.h"
#include "FolderWatch.h"
#include "RunnerConversion.h"
#include "StopSignals.h"

namespace brindle::cli {

namespace {

// One line per event on standard output, so scripts can follow.
class WatchLines : public watch::WatchListener {
public:
    void converting(const std::string& source) override
    {
        // std::endl flushes, so a script reading through a pipe gets the line at once.
        std::cout << "Converting " << printable(source) << std::endl;
    }
    void finished(const std::string& source, const watch::WatchOutcome& o) override
    {
        switch (o.kind) {
        case watch::WatchOutcome::Kind::Converted:
            // One line for each output, so a source with several outputs appears several times.
            for (const std::string& out : o.outputs)
                std::cout << "Converted " << printable(source) << " -> " << printable(out) << std::endl;
            // A conversion that succeeded can still carry a message; it goes to standard error to
            // keep the event lines regular.
            if (!o.error.empty())
                std::cerr << "brindle-cli: " << printable(o.error) << std::endl;
            break;
        case watch::WatchOutcome::Kind::Failed:
            std::cout << "Failed " << printable(source) << ": " << printable(o.error) << std::endl;
            break;
        case watch::WatchOutcome::Kind::Cancelled:
            std::cout << "Cancelled " << printable(source) << std::endl;
            break;
        }
    }
    void warning(const std::string& text) override { std::cerr << "brindle-cli: " << printable(text) << std::endl; }
    // Makes exec() in runWatch return, so the status given here becomes the program's own.
    void stopped() override { QCoreApplication::exit(stopExitStatus(StopSignals::received())); }
};

} // namespace

std::optional<std::string> takeWatchOption(std::vector<std::string>& args, std::string& error)
{
    std::optional<std::string> folder;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--")
            break;
        if (args[i] != "--watch")
            continue;
        if (i + 1 >= args.size()) {
            error = "--watch needs a folder";
            return std::nullopt;
        }
        folder = args[i + 1];
        // Removes the option and its folder together, so the ordinary parser sees neither. If
        // --watch is repeated, the last folder counts.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        // The next argument has moved into this place. At index 0 the unsigned value wraps around
        // and the loop's ++i brings it back to 0.
        --i;
    }
    return folder;
}

int runWatch(const std::string& folder, const CommandLine& cl, const ProfileList& profiles, Settings& settings)
{
    if (!cl.files.empty() || !cl.dvd.empty() || !cl.downloads.empty() || cl.merge) {
        std::cerr << "brindle-cli: --watch takes its files from the folder: no files, --dvd, --download or --merge "
                     "beside it\n";
        return 2;
    }
    if (cl.targetSize && cl.qualityLevel) {
        std::cerr << "brindle-cli: --target-size and --quality-level cannot both decide the rate\n";
        return 2;
    }
    watch::RunnerConversion::Choices choices;
    choices.outputFolder = cl.outputDir;
    // The references stay good because the event loop runs inside this function, while both
    // objects belong to the caller. A returned text is the reason the task was refused; nullopt
    // lets it go on.
    choices.adjust = [&cl, &profiles](TDVDItem& t) -> std::optional<std::string> {
        std::string why;
        if (!applyOverrides(cl.overrides, profiles.find(t.ProfileIndex), t, false, why))
            return why;
        // Set after applyOverrides, because a --video-bitrate there resets both the quality level
        // and the target size.
        if (cl.qualityLevel)
            t.OutQualityLevel = *cl.qualityLevel;
        if (cl.targetSize)
            t.OutTargetSize = *cl.targetSize;
        return std::nullopt;
    };
    // The watcher is given the conversion, the clock and the lines by reference, so it is declared
    // after them and destroyed before them.
    watch::RunnerConversion conversion(profiles, settings, choices);
    const auto clock = watch::makeSteadyWatchClock();
    WatchLines lines;
    watch::FolderWatch watcher(folder, conversion, *clock, lines);
    std::string error;
    if (!watcher.start(error)) {
        std::cerr << "brindle-cli: " << printable(error) << "\n";
        return 2;
    }
    const std::string out = cl.outputDir.empty() ? settings.outputDir() : cl.outputDir;
    std::cout << "Watching " << printable(watcher.folder().string()) << " with \""
              << printable(profiles[profiles.current()].Name) << "\" into " << printable(out) << "; Ctrl-C stops"
              << std::endl;
    // Lets the stop be handled as an ordinary event of the loop rather than inside a signal
    // handler, where very little may be called.
    QSocketNotifier stopNotifier(StopSignals::descriptor(), QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&watcher, &stopNotifier] {
        // The notifier may wake without a stop signal having been recorded, and then the watch
        // goes on.
        if (!StopSignals::received())
            return;
        // Switched off first, so that stop is asked for once even if the descriptor stays
        // readable.
        stopNotifier.setEnabled(false);
        watcher.stop(true);
    });
    // A signal that came during the setup ends the run here, before the loop is entered.
    if (StopSignals::received())
        return stopExitStatus(StopSignals::received());
    return QCoreApplication::exec();
}

const char* watchUsageText()
{
    return "\n"
           "  brindle-cli --watch DIR [--profile NAME-or-INDEX] [--output DIR] [the per-run values of files]\n"
           "converts every video or audio file that lands in DIR (and those already there) once it is\n"
           "complete: closed after writing or renamed in and then unchanged for a second, or unchanged\n"
           "for three seconds while its writer holds it open. Each file is converted once, also across\n"
           "restarts; partial names (.part, .tmp, hidden files) and the program's own outputs are left\n"
           "alone. Ctrl-C or SIGTERM cancels a running conversion, removes its partial output and ends.\n";
}

} // namespace brindle::cli
