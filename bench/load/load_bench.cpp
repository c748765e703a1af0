// Memory around a batch: the resident size before a batch, its peak while the batch runs and
// what stays once it has ended, through the conversion runner and, for comparison, through a
// bare encoder that keeps its finished tasks (as the runner did until the next run) before and
// after the allocator's free pages are handed back.
//
// brindle-load-bench FILE CATALOGUE PICTURE TASKS AT_ONCE
// prints "runner before <MB> peak <MB> after <MB>" and
// "held before <MB> peak <MB> after <MB> cleared <MB> trimmed <MB>".
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "BenchRunner.h"

namespace {

using namespace brindle;

double statusMb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    return 0;
}

double residentMb() { return statusMb("VmRSS"); }
using benchrunner::NoActions;
using benchrunner::QuietView;

// The peak of the resident size while `loop` runs, sampled every 50 ms.
struct PeakWatch {
    double peak = 0;
    QTimer timer;
    PeakWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { peak = std::max(peak, residentMb()); });
        timer.start(50);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FILE CATALOGUE PICTURE TASKS AT_ONCE\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int count = std::atoi(argv[4]), atOnce = std::atoi(argv[5]);
    benchrunner::Bench bench("load-bench");
    if (!bench.open(argv[1], argv[2], argv[3], count))
        return 1;
    QuietView view(bench.outFolder(), atOnce);
    NoActions actions;
    {
        conversion::Runner runner(bench.tasks, bench.settings.runStore(), view, actions);
        benchrunner::emptyFolder(bench.out);
#ifdef __GLIBC__
        ::malloc_trim(0); // the level before starts from the same footing as the level after
#endif
        const double before = residentMb();
        PeakWatch watch;
        benchrunner::runThrough(runner);
        const double after = residentMb();
        std::printf("runner before %.0f peak %.0f after %.0f finished %d of %d (after: anonymous %.0f, files %.0f)\n",
                    before, std::max(watch.peak, after), after, runner.summary().finished, count, statusMb("RssAnon"),
                    statusMb("RssFile"));
        if (const char* maps = std::getenv("LOAD_BENCH_MAPS")) // where the rest lies
            std::ofstream(maps) << std::ifstream("/proc/self/smaps").rdbuf();
    }
    {
        // The same batch on an encoder that keeps its tasks until it is cleared.
        benchrunner::emptyFolder(bench.out);
        engine::TFFEncoder encoder;
        conversion::RunState state;
        if (!benchrunner::handOver(encoder, bench.tasks, view.buildSettings(bench.settings.runValues()), state))
            return 1;
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
        const double before = residentMb();
        PeakWatch watch;
        encoder.start(std::min(atOnce, encoder.taskCount()));
        while (encoder.isWorking())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        encoder.waitForEnd();
        const double held = residentMb();
        encoder.clear();
        const double cleared = residentMb();
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
        std::printf("held before %.0f peak %.0f after %.0f cleared %.0f trimmed %.0f\n", before,
                    std::max(watch.peak, held), held, cleared, residentMb());
    }
    return 0;
}
