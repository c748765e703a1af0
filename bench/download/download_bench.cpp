// One or more downloads of the same stream through the download engine, timed as a whole, with
// the user-interface thread's processor time, the time between a download's pieces and, with
// --paint, the task list's paint time at every repaint the downloads ask for.
//   brindle-download-bench URL BYTES [--parallel N] [--paint]
// Prints one line of name=value fields; the rates of the first download are those of
// brindle-rate-meter (Arrivals.h), the peers' side.
#include <QApplication>
#include <QElapsedTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Arrivals.h"
#include "DownloadNames.h"
#include "ListPictures.h"
#include "ProgramFolder.h"
#include "TDownloadThread.h"
#include "TVelScrollBar.h"
#include "TaskList.h"
#include "TaskListView.h"

using namespace brindle;
using namespace brindle::download;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point programStart = Clock::now();

double since(Clock::time_point t) { return std::chrono::duration<double>(t - programStart).count(); }

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

struct Host : DownloadHost {
    TaskList* tasks = nullptr;
    TaskListView* view = nullptr;
    std::vector<double> paintWall, paintCpu;
    // A task's progress text changes once a piece: the UI-thread time of each piece's update.
    std::map<const TDVDItem*, std::pair<std::string, std::vector<double>>> pieces;

    void repaintTasks() override
    {
        const double now = since(Clock::now());
        for (const TaskPtr& t : tasks->tasks()) {
            auto& [shown, times] = pieces[t.get()];
            const std::string state = t->downloadProgress().state;
            if (state != shown && state.find(" MB / ") != std::string::npos) {
                shown = state;
                times.push_back(now);
            }
        }
        if (!view)
            return;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpu();
        view->repaint(); // painted now, as the list does on the user-interface thread
        paintCpu.push_back((threadCpu() - cpu) * 1e3);
        paintWall.push_back(wall.nsecsElapsed() / 1e6);
    }
    FileTaskContext fileTaskContext() override { return {}; }
    std::function<void()> changed;
    void downloadsChanged() override
    {
        if (changed)
            changed();
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: brindle-download-bench URL BYTES [--parallel N] [--paint]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string url = argv[1];
    const int64_t bytes = std::atoll(argv[2]);
    int parallel = 1;
    bool paint = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--parallel" && i + 1 < argc)
            parallel = std::atoi(argv[++i]);
        else if (a == "--paint")
            paint = true;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("brindle-dl-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    setProgramFolder(folder);
    std::filesystem::create_directories(downloadFolder());

    TaskList tasks;
    Host host;
    host.tasks = &tasks;
    ListPictures pictures = ListPictures::load(QStringLiteral(BRINDLE_PROGRAM_DIR "/Skin"));
    QWidget window;
    window.resize(950, 599);
    TVelScrollBar bar(&window);
    TaskListView* view = nullptr;
    if (paint) {
        view = new TaskListView(tasks, pictures, &bar, &window, &window);
        view->setGeometry(0, 72, 660, 477);
        window.show();
        host.view = view;
    }
    DownloadList list(host);
    const Clock::time_point start = Clock::now();
    const double cpu0 = threadCpu();
    for (int i = 0; i < parallel; ++i) {
        TaskPtr t = TaskList::newTask();
        t->OutputBase = "bench" + std::to_string(i);
        t->SrcFormat = "bin";
        tasks.append(t);
        list.start({t, bytes, url, downloadFolder() / ("bench" + std::to_string(i) + ".bin"), url});
    }
    // The end is seen at once, without polling: the list tells its host when a download leaves it.
    QEventLoop loop;
    host.changed = [&] {
        if (list.count() == 0)
            loop.quit();
    };
    loop.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = threadCpu() - cpu0;
    int failed = 0;
    for (const TaskPtr& t : tasks.tasks())
        if (t->DownloadState == DownloadFailedText)
            ++failed;

    // Time between a download's pieces: the pause plus whatever the pacing costs besides.
    std::vector<double> periods;
    dlbench::Arrivals first;
    for (const TaskPtr& t : tasks.tasks()) {
        const std::vector<double>& times = host.pieces[t.get()].second;
        for (size_t i = 1; i < times.size(); ++i)
            periods.push_back((times[i] - times[i - 1]) * 1e3);
        if (t == tasks.tasks().front())
            for (size_t i = 0; i < times.size(); ++i)
                first.points.emplace_back(times[i] - since(start),
                                          std::min<int64_t>(static_cast<int64_t>(i + 1) * PieceBytes, bytes));
    }
    // The last piece's update: what comes after it is the completion (the record, the probe).
    const double lastPiece = first.points.empty() ? 0.0 : first.points.back().first;
    double periodSum = 0;
    for (double p : periods)
        periodSum += p;
    const size_t over = static_cast<size_t>(
        std::count_if(host.paintWall.begin(), host.paintWall.end(), [](double ms) { return ms > 4.0; }));
    std::printf(
        "wall=%.3f last_piece=%.3f uicpu=%.4f failed=%d pieces=%zu period_median=%.2f period_mean=%.2f period_p95=%.2f "
        "period_max=%.2f paints=%zu paint_median=%.3f paint_p95=%.3f paint_p99=%.3f paint_max=%.3f "
        "paint_cpu_median=%.3f paint_cpu_p95=%.3f paint_cpu_max=%.3f paints_over_4ms=%zu %s\n",
        seconds, lastPiece, cpu, failed, periods.size() + static_cast<size_t>(parallel), quantile(periods, 0.5),
        periods.empty() ? 0.0 : periodSum / static_cast<double>(periods.size()), quantile(periods, 0.95),
        quantile(periods, 1.0), host.paintWall.size(), quantile(host.paintWall, 0.5), quantile(host.paintWall, 0.95),
        quantile(host.paintWall, 0.99), quantile(host.paintWall, 1.0), quantile(host.paintCpu, 0.5),
        quantile(host.paintCpu, 0.95), quantile(host.paintCpu, 1.0), over, first.fields().c_str());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return failed ? 1 : 0;
}
