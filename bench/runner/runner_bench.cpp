// What the conversion runner costs on top of the engine: the same batch, built by the same
// command builder, run once through the bare encoder and once through the runner (events
// posted to the event loop, Timer1, task bookkeeping), alternately, round after round.
//
// brindle-runner-bench FILE CATALOGUE PICTURE TASKS AT_ONCE ROUNDS
// prints one line per round: "engine <wall> <cpu> <ui> runner <wall> <cpu> <ui>" in seconds: wall
// time, processor time of the whole process, and processor time of the calling (user-interface)
// thread, where everything the runner does happens. The last one hardly depends on how busy
// the machine is.
#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "AddFiles.h"
#include "BenchRunner.h"
#include "CommandBuilder.h"
#include "CompletionActions.h"
#include "Engine.h"
#include "FFDecoder.h"
#include "FFEncoder.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "Runner.h"
#include "Settings.h"
#include "TaskList.h"

namespace {

namespace fs = std::filesystem;
using namespace brindle;
using Clock = std::chrono::steady_clock;
using benchrunner::NoActions;
using benchrunner::QuietView;

double processorSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Times {
    double wall = 0, cpu = 0, ui = 0;
};

template <class F>
Times timed(F&& f)
{
    const auto start = Clock::now();
    const double cpu = processorSeconds();
    const double ui = threadSeconds();
    f();
    return {std::chrono::duration<double>(Clock::now() - start).count(), processorSeconds() - cpu,
            threadSeconds() - ui};
}

void resetTasks(TaskList& tasks)
{
    for (const TaskPtr& t : tasks.tasks()) {
        t->Converted = false;
        t->Ticked = true;
    }
}

// The batch as the runner would hand it over, on the bare encoder.
void engineAlone(TaskList& tasks, const conversion::RunSettings& rs, int atOnce)
{
    engine::TFFEncoder encoder;
    conversion::RunState state;
    for (const TaskPtr& t : tasks.tasks()) {
        auto out = conversion::buildOutputOptions(*t, rs, state);
        const auto in = conversion::buildInputOptions(*t);
        const int index = encoder.addTask(in.fileName, in.options);
        engine::OutputSpec spec;
        spec.fileName = out->path;
        spec.options = out->options;
        if (index < 0 || !encoder.setOutput(index, spec)) {
            std::fprintf(stderr, "engine refused a task: %s\n", encoder.lastError().c_str());
            std::exit(1);
        }
    }
    encoder.start(conversion::tasksAtOnce(atOnce, false, state.threadDemand, processorCount(), encoder.taskCount()));
    encoder.waitForEnd();
}

void throughRunner(conversion::Runner& runner)
{
    QEventLoop loop;
    QObject::connect(&runner, &conversion::Runner::batchEnded, &loop, &QEventLoop::quit);
    runner.run();
    if (runner.isRunning())
        loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s FILE CATALOGUE PICTURE TASKS AT_ONCE ROUNDS\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string file = argv[1];
    const int count = std::atoi(argv[4]), atOnce = std::atoi(argv[5]), rounds = std::atoi(argv[6]);

    const fs::path work = fs::temp_directory_path() / ("runner-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    setProgramFolder(work);
    const fs::path out = work / "out";
    std::string error;
    if (!engine::engineLoad(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Settings settings;
    settings.setSound(false);
    ProfileList profiles;
    if (!profiles.loadCatalogue(argv[2], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int profile = benchrunner::profileByPicture(profiles, argv[3]);
    if (profile < 0)
        return 1;

    TaskList tasks;
    engine::TFFDecoder decoder;
    if (!benchrunner::addCopies(tasks, decoder, profiles, profile, file, count))
        return 1;
    QuietView view(out.string() + "/", atOnce);
    NoActions actions;
    conversion::Runner runner(tasks, settings, view, actions);
    const conversion::RunSettings rs = view.buildSettings(settings);

    for (int r = 0; r < rounds; ++r) {
        // Which side goes first alternates, so that drift between them evens out.
        Times e, u;
        for (int side = 0; side < 2; ++side) {
            benchrunner::emptyFolder(out);
            resetTasks(tasks);
            if ((side == 0) == (r % 2 == 0))
                e = timed([&] { engineAlone(tasks, rs, atOnce); });
            else
                u = timed([&] { throughRunner(runner); });
        }
        std::printf("engine %.4f %.4f %.5f runner %.4f %.4f %.5f\n", e.wall, e.cpu, e.ui, u.wall, u.cpu, u.ui);
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
