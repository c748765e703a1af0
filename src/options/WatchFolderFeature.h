#pragma once
// The desktop program's watched folder: while the window is open and the options dialog's
// "Watch" is on, every media file that lands in "WatchDIR" is converted with the current profile
// into the output folder, by the same watcher as `brindle-cli --watch`.
#include <functional>
#include <memory>
#include <string>

#include <QObject>

#include "FolderWatch.h"
#include "ProfileList.h"
#include "RunnerConversion.h"
#include "Settings.h"

namespace brindle {

// Owned by the main window; user-interface thread only. Borrows the settings and the profile
// list, which outlive it. Gone, it cancels a running conversion (its partial output removed).
class WatchFolderFeature : private watch::WatchListener {
public:
    // `status` gets each change of what the watch is doing, for the options dialog to show.
    WatchFolderFeature(Settings& settings, const ProfileList& profiles, std::function<void(const std::string&)> status,
                       watch::WatchTiming timing = {});
    ~WatchFolderFeature() override;

    // Starts, stops or moves the watch to what the settings hold now. Turned off or moved, a
    // running conversion finishes first.
    void apply();

    bool watching() const { return watcher_ && watcher_->watching(); }
    const std::string& status() const { return status_; }

private:
    void converting(const std::string& source) override;
    void finished(const std::string& source, const watch::WatchOutcome& outcome) override;
    void warning(const std::string& text) override;
    void stopped() override;
    void say(std::string text);
    void startWatching(const std::string& folder);

    Settings& settings_;
    const ProfileList& profiles_;
    std::function<void(const std::string&)> statusHook_;
    watch::WatchTiming timing_;
    std::unique_ptr<watch::WatchClock> clock_;
    std::unique_ptr<watch::RunnerConversion> conversion_;
    std::unique_ptr<watch::FolderWatch> watcher_;
    std::string folder_; // the folder watched, or stopping
    bool stopping_ = false; // waiting for the running conversion before the settings are applied
    int converted_ = 0;
    std::string status_;
    QObject guard_; // what the deferred work runs on, so none outlives the feature
};

} // namespace brindle
