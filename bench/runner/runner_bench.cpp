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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <time.h>

#include "BenchRunner.h"

namespace {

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
    if (!benchrunner::handOver(encoder, tasks, rs, state))
        std::exit(1);
    encoder.start(conversion::tasksAtOnce(atOnce, false, state.threadDemand, processorCount(), encoder.taskCount()));
    encoder.waitForEnd();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s FILE CATALOGUE PICTURE TASKS AT_ONCE ROUNDS\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int count = std::atoi(argv[4]), atOnce = std::atoi(argv[5]), rounds = std::atoi(argv[6]);
    benchrunner::Bench bench("runner-bench");
    if (!bench.open(argv[1], argv[2], argv[3], count))
        return 1;
    QuietView view(bench.outFolder(), atOnce);
    NoActions actions;
    conversion::Runner runner(bench.tasks, bench.settings.runStore(), view, actions);
    const conversion::RunSettings rs = view.buildSettings(bench.settings);

    for (int r = 0; r < rounds; ++r) {
        // Which side goes first alternates, so that drift between them evens out.
        Times e, u;
        for (int side = 0; side < 2; ++side) {
            benchrunner::emptyFolder(bench.out);
            resetTasks(bench.tasks);
            if ((side == 0) == (r % 2 == 0))
                e = timed([&] { engineAlone(bench.tasks, rs, atOnce); });
            else
                u = timed([&] { benchrunner::runThrough(runner); });
        }
        std::printf("engine %.4f %.4f %.5f runner %.4f %.4f %.5f\n", e.wall, e.cpu, e.ui, u.wall, u.cpu, u.ui);
        std::fflush(stdout);
    }
    return 0;
}
