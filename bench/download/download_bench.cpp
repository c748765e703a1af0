// One or more downloads of the same stream through the download engine, timed as a whole, with
// the user-interface thread's processor time and, with --paint, the task list's paint time at
// every repaint the downloads ask for.
//   brindle-download-bench URL BYTES [--parallel N] [--paint]
// prints "wall_s ui_cpu_s paints paint_median_ms paint_max_ms".
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Host : DownloadHost {
    TaskListView* view = nullptr;
    std::vector<double> paints;
    void repaintTasks() override
    {
        if (!view)
            return;
        QElapsedTimer t;
        t.start();
        view->repaint(); // painted now, as the list does on the user-interface thread
        paints.push_back(t.nsecsElapsed() / 1e6);
    }
    FileTaskContext fileTaskContext() override { return {}; }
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
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = threadCpu();
    for (int i = 0; i < parallel; ++i) {
        TaskPtr t = TaskList::newTask();
        t->OutputBase = "bench" + std::to_string(i);
        t->SrcFormat = "bin";
        tasks.append(t);
        list.start({t, bytes, url, downloadFolder() / ("bench" + std::to_string(i) + ".bin"), url});
    }
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (list.count() == 0)
            loop.quit();
    });
    check.start(20);
    loop.exec();
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double cpu = threadCpu() - cpu0;
    int failed = 0;
    for (const TaskPtr& t : tasks.tasks())
        if (t->DownloadState == DownloadFailedText)
            ++failed;
    std::vector<double> p = host.paints;
    std::sort(p.begin(), p.end());
    const double median = p.empty() ? 0 : p[p.size() / 2];
    const double max = p.empty() ? 0 : p.back();
    std::printf("%.3f %.4f %zu %.3f %.3f %d\n", seconds, cpu, p.size(), median, max, failed);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return failed ? 1 : 0;
}
