#pragma once
// brindle-cli --download: analyses each address like the link window (without a window),
// downloads the chosen quality with a progress line, and leaves the finished downloads in the
// task list as ordinary tasks.
#include <functional>
#include <string>
#include <vector>

#include "AddFiles.h"
#include "TaskList.h"

namespace brindle {
class Settings;
}

namespace brindle::cli {

struct DownloadOutcome {
    int ready = 0; // tasks added to the list
    int failed = 0; // addresses refused, analyses or downloads that failed
};

// Runs on the application's thread with its event loop (a QApplication: the relay page needs
// the browser). `context` fills the finished tasks. Messages go to stderr, progress to stdout.
DownloadOutcome downloadAll(const std::vector<std::string>& addresses, int quality, TaskList& tasks, Settings& settings,
                            const FileTaskContext& context, const std::function<bool()>& stopRequested);

} // namespace brindle::cli
