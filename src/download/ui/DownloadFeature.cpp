/*
 * Joins the main window to the download side: it owns the download list and the two download
 * windows, and hands each of them callbacks that lead back to the view and the task list. Cookies
 * are shared, as the download list and the link window get the same jar. Finished downloads and
 * files handed over from the downloads window both end in the view's taskBecameReady.
 */
#include "DownloadFeature.h"

#include <QWidget>

#include <climits>

#include "DownloadNames.h"
#include "Settings.h"
#include "TForm_download.h"
#include "TForm_downloadfile.h"
#include "TaskList.h"

namespace brindle::download {

inline constexpr const char* ReplaceDvdQuestion =
    "If you want to Add New Download, you must remove current DVD title.\rAre you sure remove current DVD title?";

DownloadFeature::DownloadFeature(DownloadView& view, TaskList& tasks, Settings& settings, QWidget* dialogParent)
    : view_(view), tasks_(tasks), settings_(settings), parent_(dialogParent)
{
    downloads_ = std::make_unique<DownloadList>(*this, &cookies_);
}

DownloadFeature::~DownloadFeature()
{
    // The downloads are asked to stop first, while the list still exists. The windows go in this
    // body, before the members are destroyed, because the link window was given a pointer to
    // cookies_.
    stopAll();
    delete link_;
    delete files_;
}

ServiceHosts DownloadFeature::hosts() const { return serviceHosts(settings_); }

// The timings are handed over by value at creation, so setTimings has to be called before the
// first use of the window.
TForm_download* DownloadFeature::linkWindow()
{
    if (!link_) {
        link_ = new TForm_download(parent_, &cookies_, hosts(), timings_);
        link_->setDirectExtensions(sourceExtensions());
        link_->setMessenger([this](const std::string& m) { view_.message(m, 0); });
        // A callback rather than a stored value, so the maximum number of downloads is read from
        // the settings at each press.
        link_->setDownloadContext([this] {
            return LinkAnalysis::DownloadContext{&tasks_, downloads_.get(), maxDownloads(settings_)};
        });
    }
    return link_;
}

TForm_downloadfile* DownloadFeature::downloadsWindow()
{
    if (!files_) {
        files_ = new TForm_downloadfile(parent_, downloadFolder());
        TForm_downloadfile::Hooks h;
        h.message = [this](const std::string& t, int mode, bool* del) { return view_.message(t, mode, del); };
        h.showWait = [this] { view_.showWait(true); };
        h.closeWait = [this] { view_.showWait(false); };
        h.revealFile = [this](const std::string& f) { view_.revealFile(f); };
        h.openUrl = [this](const std::string& u) { view_.openUrl(u); };
        h.copyText = [this](const std::string& t) { view_.copyText(t); };
        h.showInformation = [this](const TDVDItem& r) { view_.showInformation(r); };
        h.preview = [this](const std::vector<TaskPtr>& l, int row, int64_t d) { view_.preview(l, row, d); };
        h.tasks = &tasks_;
        h.fileTaskContext = [this] { return view_.fileTaskContext(); };
        // Runs after the hand-over put the new task at the end of the list, which is why the
        // current index becomes count() - 1.
        h.added = [this](TDVDItem& t) {
            view_.showEmptyList(false);
            tasks_.setCurrentIndex(tasks_.count() - 1);
            view_.taskBecameReady(t);
            view_.setClearEnabled(true);
            view_.repaintTasks();
        };
        files_->setHooks(std::move(h));
    }
    return files_;
}

// A list in DVD mode has to be emptied before downloads can join it; Cancel leaves it untouched
// and opens nothing.
void DownloadFeature::downloadClicked()
{
    if (!tasks_.empty() && tasks_.dvdMode()) {
        if (!view_.message(ReplaceDvdQuestion, 1))
            return;
        tasks_.clearAll();
        tasks_.setDvdMode(false);
    }
    view_.enableMergeSwitch();
    TForm_download* w = linkWindow();
    // The window is kept between openings, so the hosts are passed again to pick up changed
    // settings.
    w->setHosts(hosts());
    w->ShowModalCentred();
    if (!tasks_.empty())
        view_.showEmptyList(false);
    view_.repaintTasks();
    view_.setClearEnabled(!tasks_.empty());
}

void DownloadFeature::downloadedVideos() { downloadsWindow()->ShowModalCentred(); }

void DownloadFeature::openDownloadFolder()
{
    std::error_code ec;
    std::filesystem::create_directories(downloadFolder(), ec);
    view_.openFolder(downloadFolder().string());
}

void DownloadFeature::stopDownload(TDVDItem& task)
{
    if (task.DownloadThread)
        task.DownloadThread->stop();
}

void DownloadFeature::stopAll() { downloads_->stopAll(); }

bool DownloadFeature::resume(const TaskPtr& task, const std::filesystem::path& target, int64_t expectedSize)
{
    // The saved list is outside data too: only a plain file of the download folder is written.
    const std::string name = target.filename().string();
    // The paths are compared as written, so folder/../a.mp4 fails: its parent is folder/.. and not
    // folder. Sizes from 1 to 2147483647 pass, and a target that a download already writes is
    // refused.
    if (target.parent_path() != downloadFolder() || name.empty() || name == "." || name == ".." || expectedSize <= 0 ||
        expectedSize > INT32_MAX || task->MediaUrl.empty() || downloads_->writes(target))
        return false;
    std::error_code ec;
    std::filesystem::create_directories(downloadFolder(), ec);
    downloads_->start({task, expectedSize, task->PageUrl, target, task->MediaUrl, true});
    return true;
}

void DownloadFeature::repaintTasks() { view_.repaintTasks(); }

FileTaskContext DownloadFeature::fileTaskContext()
{
    FileTaskContext c = view_.fileTaskContext();
    // The view fills in the rest; the count comes from the live list.
    c.tasksInList = tasks_.count();
    return c;
}

void DownloadFeature::downloadCompleted(TDVDItem& task) { view_.taskBecameReady(task); }

} // namespace brindle::download
