#pragma once
// The main window's download entry points: the download button and its menu ("Downloaded
// Videos", "Open File Location"), the link window, the downloads window and the download list.
// It is the downloads' host: finished downloads become tasks through it.
//
// Owned by the main window; user-interface thread only. It borrows the task list, profile list
// and settings, which outlive it. The two windows are made on first use (the embedded browser
// starts only when the link window first opens).
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "AddFiles.h"
#include "CookieJar.h"
#include "DownloadSettings.h"
#include "LinkAnalysis.h"
#include "TDownloadThread.h"

class QWidget;

namespace brindle {
class Settings;
class TaskList;
class ProfileList;
} // namespace brindle

namespace brindle::download {

class TForm_download;
class TForm_downloadfile;

// What the feature asks of the main window.
class DownloadView {
public:
    virtual ~DownloadView() = default;
    // The message dialog: mode 0 OK, 1 OK and Cancel, 2 with the delete-file box. True for OK.
    virtual bool message(const std::string& text, int mode, bool* deleteFile = nullptr) = 0;
    virtual void repaintTasks() = 0;
    virtual void showEmptyList(bool empty) = 0;
    virtual bool converting() = 0;
    // After the link window closed: the Clear button and menu entry follow the list.
    virtual void setClearEnabled(bool on) = 0;
    virtual void enableMergeSwitch() = 0;
    // A task became a ready file task (a finished download or a hand-over): the settings dialog
    // is loaded with it and the start button shown unless a conversion runs.
    virtual void taskBecameReady(TDVDItem& task) = 0;
    virtual FileTaskContext fileTaskContext() = 0;
    virtual void showWait(bool on) = 0;
    virtual void openFolder(const std::string& folder) = 0;
    virtual void revealFile(const std::string& file) = 0;
    virtual void openUrl(const std::string& url) = 0;
    virtual void copyText(const std::string& text) = 0;
    virtual void showInformation(const TDVDItem& record) = 0;
    // The player window's seam; does nothing until the player window exists.
    virtual void preview(const std::vector<TaskPtr>&, int, int64_t) {}
};

class DownloadFeature : public QObject, public DownloadHost {
    Q_OBJECT
public:
    DownloadFeature(DownloadView& view, TaskList& tasks, Settings& settings, QWidget* dialogParent);
    ~DownloadFeature() override;

    // DOWNLOAD_VIDEO.
    void downloadClicked();
    // "Downloaded Videos" and "Open File Location" of the button's menu.
    void downloadedVideos();
    void openDownloadFolder();
    // The task list's hook when a downloading task goes.
    void stopDownload(TDVDItem& task);
    // Exit: every download is asked to stop; nothing waits.
    void stopAll();
    // A download a crashed run left: carries on into `target` (a file of the download folder),
    // keeping the partial file's bytes where the server allows. False when it cannot start.
    bool resume(const TaskPtr& task, const std::filesystem::path& target, int64_t expectedSize);

    DownloadList& downloads() { return *downloads_; }
    CookieJar& cookies() { return cookies_; }
    TForm_download* linkWindow(); // made on first use
    TForm_downloadfile* downloadsWindow();
    // The address hosts from the settings store.
    ServiceHosts hosts() const;
    // For tests: shorter waits in the link window.
    void setTimings(AnalysisTimings t) { timings_ = t; }

    // DownloadHost
    void repaintTasks() override;
    FileTaskContext fileTaskContext() override;
    void downloadCompleted(TDVDItem& task) override;

private:
    DownloadView& view_;
    TaskList& tasks_;
    Settings& settings_;
    QWidget* parent_;
    CookieJar cookies_;
    AnalysisTimings timings_;
    std::unique_ptr<DownloadList> downloads_;
    TForm_download* link_ = nullptr;
    TForm_downloadfile* files_ = nullptr;
};

} // namespace brindle::download
