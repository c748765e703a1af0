#include "SessionFeature.h"

#include <algorithm>
#include <filesystem>

#include "CatalogueGenerations.h"
#include "TDownloadThread.h"
#include "TaskList.h"

namespace brindle {

namespace fs = std::filesystem;
using session::SessionEntry;
using session::SessionStore;
using session::TaskSession;

namespace {

// How a left-out task is named: its file, or what its row showed.
std::string nameOf(const TDVDItem& t)
{
    if (!t.SourcePath.empty())
        return t.SourcePath;
    return t.OutputName.empty() ? t.OutputBase : t.OutputName;
}

bool sourceExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

} // namespace

std::string SessionFeature::sourcesGoneText(const std::vector<std::string>& names)
{
    std::string text = names.size() == 1 ? "This task was left out because its source is gone:"
                                         : "These tasks were left out because their sources are gone:";
    for (const std::string& n : names)
        text += "\r" + n;
    return text;
}

std::string SessionFeature::unreadableText(const std::string& why)
{
    return "The last task list cannot be restored: " + why + ".";
}

SessionFeature::SessionFeature(TaskList& tasks, SessionView& view, SessionStore store)
    : tasks_(tasks), view_(view), store_(std::move(store))
{
    timer_.setInterval(SaveIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { saveNow(); });
}

SessionFeature::~SessionFeature() = default;

TaskSession SessionFeature::snapshot()
{
    TaskSession s;
    s.batchRunning = view_.converting();
    s.merge = view_.mergeOn();
    s.dvdMode = tasks_.dvdMode();
    s.currentIndex = tasks_.currentIndex();
    s.catalogue = CatalogueGeneration;
    for (const TaskPtr& t : tasks_.tasks())
        s.tasks.push_back({t,
                           t->Downloading ? view_.downloadOf(*t) : session::SessionDownload{},
                           s.batchRunning || t->Converted ? view_.outputFileOf(*t) : std::string(),
                           {}});
    return s;
}

void SessionFeature::saveNow()
{
    if (keeping_)
        store_.save(snapshot());
}

void SessionFeature::start()
{
    if (interrupted_)
        return;
    SessionStore::Loaded saved = store_.load();
    switch (saved.status) {
    case SessionStore::Loaded::Status::Missing:
        break;
    case SessionStore::Loaded::Status::Damaged:
    case SessionStore::Loaded::Status::Newer: {
        // Set aside, not deleted: a newer copy of the program can still read it, and it is not
        // named again at the next start.
        std::error_code ec;
        fs::path aside = store_.file();
        aside += ".unread";
        fs::rename(store_.file(), aside, ec);
        view_.showMessage(unreadableText(saved.error));
        break;
    }
    case SessionStore::Loaded::Status::Ok:
        // Files opened with the program may be in the list already; the saved tasks join them.
        if (!saved.session.tasks.empty() && view_.ask(RestoreQuestion) && !interrupted_)
            restore(saved.session);
        break;
    }
    // Stopped from outside before the question was answered: the list is still to be offered.
    if (interrupted_)
        return;
    // From here on the file is this run's list (an empty one leaves none).
    keeping_ = true;
    saveNow();
    timer_.start();
}

void SessionFeature::restore(TaskSession& saved)
{
    std::vector<std::string> gone;
    std::vector<SessionEntry> kept;
    const int savedCurrent = saved.currentIndex;
    const TaskPtr current = savedCurrent >= 0 && savedCurrent < static_cast<int>(saved.tasks.size())
        ? saved.tasks[savedCurrent].task
        : nullptr;
    for (SessionEntry& e : saved.tasks) {
        TDVDItem& t = *e.task;
        // A title reads through the disc that was loaded; the disc is loaded again by hand.
        const bool title = saved.dvdMode || (!t.Downloading && !t.VobPath.empty() && t.SourcePath == t.VobPath);
        if (title || (!t.Downloading && !sourceExists(t.SourcePath))) {
            gone.push_back(nameOf(t));
            continue;
        }
        if (!t.SourcePath.empty() && tasks_.countBySourcePath(t.SourcePath) > 0)
            continue; // opened again with this start
        kept.push_back(std::move(e));
    }
    if (!gone.empty())
        view_.showMessage(sourcesGoneText(gone));
    if (kept.empty())
        return;

    const bool restartBatch = saved.batchRunning;
    view_.setMergeOn(saved.merge);
    for (SessionEntry& e : kept) {
        TDVDItem& t = *e.task;
        t.ProfileIndex = upgradeProfileIndex(t.ProfileIndex, saved.catalogue);
        if (restartBatch && !t.Converted && !e.outputFile.empty()) {
            // The killed conversion's half-written file; the new one takes its name again.
            std::error_code ec;
            fs::remove(e.outputFile, ec);
        }
        if (restartBatch && saved.merge && t.MergeThis) {
            // The parts of a join did not outlive the run: the whole join is made again.
            t.Converted = false;
            t.Progress = 0;
        }
        tasks_.append(e.task);
    }
    const auto& all = tasks_.tasks();
    const auto at = std::find(all.begin(), all.end(), current);
    tasks_.setCurrentIndex(at != all.end() ? static_cast<int>(at - all.begin()) : tasks_.count() - 1);
    for (SessionEntry& e : kept) {
        TDVDItem& t = *e.task;
        if (!t.Downloading || e.download.target.empty())
            continue;
        if (!view_.resumeDownload(e.task, e.download))
            t.setDownloadProgress(t.DownloadPercent, download::DownloadFailedText, "");
    }
    view_.tasksRestored();
    if (restartBatch)
        view_.startBatch();
}

void SessionFeature::cleanExit()
{
    timer_.stop();
    keeping_ = false;
    store_.remove();
}

void SessionFeature::interruptedExit()
{
    saveNow();
    timer_.stop();
    interrupted_ = true;
}

} // namespace brindle
