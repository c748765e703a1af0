// Driver for bench/probe-bench.sh: probes files into tasks the way adding files does.
//   brindle-probe-bench probe FILE N    make a task from FILE N times
//   brindle-probe-bench add FILE...     add the files through the add-files flow
// Prints the wall time in seconds; the script compares it with its peers.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AddFiles.h"

using namespace brindle;

namespace {

ProfileList benchProfiles()
{
    TFormat p;
    p.Name = "MP4";
    p.Ext = ".mp4";
    p.Width = p.Height = -1;
    p.Video_Bitrate = p.Audio_Bitrate = -1;
    ProfileList list;
    list.setCatalogue({p});
    return list;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int usage()
{
    std::fprintf(stderr, "usage: brindle-probe-bench probe FILE N | add FILE...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    ProfileList profiles = benchProfiles();
    engine::TFFDecoder decoder;

    if (mode == "probe" && argc == 4) {
        const int n = std::atoi(argv[3]);
        FileTaskContext context;
        context.profiles = &profiles;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            if (!makeFileTask(decoder, argv[2], context)) {
                std::fprintf(stderr, "refused: %s\n", argv[2]);
                return 1;
            }
        std::printf("%.6f\n", seconds(start));
        return 0;
    }
    if (mode == "add") {
        std::vector<std::string> files(argv + 2, argv + argc);
        TaskList tasks;
        QuietAddFilesWindow window;
        AddFilesController controller(tasks, profiles, decoder, window);
        const auto start = std::chrono::steady_clock::now();
        AddFilesResult r = controller.addFiles(files);
        const double s = seconds(start);
        if (r.added.size() != files.size()) {
            std::fprintf(stderr, "added %zu of %zu\n", r.added.size(), files.size());
            return 1;
        }
        std::printf("%.6f\n", s);
        return 0;
    }
    return usage();
}
