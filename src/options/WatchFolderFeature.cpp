/*
 * Keeps one folder watcher in step with the settings. apply() compares the wanted folder with the
 * watched one and leaves the watcher alone, replaces it, or asks a busy one to stop. In the last
 * case stopped() brings control back to apply() once the conversion is over. The watcher reports
 * through the WatchListener methods, which turn its events into status text with say().
 */
#include "WatchFolderFeature.h"

#include <filesystem>

#include <QTimer>

namespace brindle {

WatchFolderFeature::WatchFolderFeature(Settings& settings, const ProfileList& profiles,
                                       std::function<void(const std::string&)> status, watch::WatchTiming timing)
    : settings_(settings), profiles_(profiles), statusHook_(std::move(status)), timing_(timing),
      clock_(watch::makeSteadyWatchClock())
{}

WatchFolderFeature::~WatchFolderFeature()
{
    // The watcher first: it cancels its conversion and must not hear of its end.
    watcher_.reset();
    conversion_.reset();
}

void WatchFolderFeature::apply()
{
    if (stopping_)
        return; // applied once the running conversion is over
    // Switched off and switched on without a folder both give an empty string; the message further
    // down tells them apart.
    const std::string wanted = settings_.watch() ? settings_.watchDir() : std::string();
    if (watcher_ && wanted == folder_)
        return;
    if (watcher_ && watcher_->busy()) {
        // stopped() does nothing unless this flag is set, so it must be set before stop() is
        // called.
        stopping_ = true;
        say("Stopping after " + std::filesystem::path(folder_).filename().string() + "'s running conversion");
        watcher_->stop(false);
        return;
    }
    // The watcher refers to the conversion, so it has to go first.
    watcher_.reset();
    conversion_.reset();
    folder_.clear();
    if (wanted.empty()) {
        say(settings_.watch() ? "Choose the folder to watch." : "");
        return;
    }
    startWatching(wanted);
}

void WatchFolderFeature::startWatching(const std::string& folder)
{
    conversion_ = std::make_unique<watch::RunnerConversion>(profiles_, settings_, watch::RunnerConversion::Choices{});
    watcher_ = std::make_unique<watch::FolderWatch>(folder, *conversion_, *clock_,
                                                    static_cast<watch::WatchListener&>(*this), timing_);
    std::string error;
    if (!watcher_->start(error)) {
        // folder_ is still empty here, so the next apply() tries again even if the folder has not
        // changed.
        watcher_.reset();
        conversion_.reset();
        say("Not watching: " + error);
        return;
    }
    folder_ = folder;
    // The count belongs to one watcher and starts over with the next.
    converted_ = 0;
    say("Watching " + watcher_->folder().string());
}

void WatchFolderFeature::converting(const std::string& source)
{
    say("Converting " + std::filesystem::path(source).filename().string());
}

void WatchFolderFeature::finished(const std::string& source, const watch::WatchOutcome& outcome)
{
    const std::string name = std::filesystem::path(source).filename().string();
    switch (outcome.kind) {
    case watch::WatchOutcome::Kind::Converted:
        // After two successes in /in, clip.mp4 gives "Watching /in: 3 converted, the last
        // clip.mp4". Failures are not counted, and a cancelled conversion leaves the status as it
        // was.
        ++converted_;
        say("Watching " + watcher_->folder().string() + ": " + std::to_string(converted_) + " converted, the last " +
            name);
        break;
    case watch::WatchOutcome::Kind::Failed:
        say(name + " could not be converted: " + outcome.error);
        break;
    case watch::WatchOutcome::Kind::Cancelled:
        break;
    }
}

void WatchFolderFeature::warning(const std::string& text) { say(text); }

void WatchFolderFeature::stopped()
{
    if (!stopping_)
        return;
    // Cleared now, or the deferred apply() would return at its first test. That call reads the
    // settings afresh, so of several changes made while stopping only the last counts.
    stopping_ = false;
    // Not from inside the watcher's own call: it goes, and the settings are applied, next turn.
    QTimer::singleShot(0, &guard_, [this] {
        watcher_.reset();
        conversion_.reset();
        folder_.clear();
        apply();
    });
}

void WatchFolderFeature::say(std::string text)
{
    // Stored before the hook runs, so a hook that asks status() gets the new text.
    status_ = std::move(text);
    if (statusHook_)
        statusHook_(status_);
}

} // namespace brindle
