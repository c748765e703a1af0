#pragma once
// Loading a DVD into the task list and probing its titles one after another.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CancelToken.h"
#include "MemoryInput.h"
#include "ProfileList.h"
#include "Settings.h"
#include "SettingsDialogLoad.h"
#include "TaskList.h"
#include "TitleProbe.h"

namespace brindle::dvd {

// What loading a DVD asks of the main window. User-interface thread only.
class DvdLoadView {
public:
    virtual ~DvdLoadView() = default;
    virtual void showMessage(const std::string& text) = 0;
    virtual bool askOkCancel(const std::string& text) = 0;
    // The load-mode dialog; false when it was closed with its close button.
    virtual bool askLoadMode() = 0;
    virtual void holdControls() {}
    virtual void releaseControls() {}
    virtual void setBusyCursor(bool) {}
    virtual void showWaitWindow() {}
    virtual void closeWaitWindow() {}
    // The progress window: shown with its bar's maximum, then steps, then the information phase.
    virtual void showProgress(int /*maximum*/) {}
    virtual void setProgress(int /*value*/, const std::string& /*text*/) {}
    virtual void showInformationPhase() {}
    virtual void closeProgress() {}
    virtual bool progressCancelled() { return false; }
    virtual void processEvents() {}
    virtual void repaintList() {}
    virtual void hideEmptyListPicture() {}
    virtual void stopPreview() {}
    // After a load: Clear, its menu entry and the run button enabled; the settings dialog shows
    // the current task.
    virtual void loadFinished() {}
    // The settings dialog's stream boxes for the current title: after a load, when another title
    // becomes current, and when the current title's streams change.
    virtual void showTitleStreams(const TitleStreamChoices& /*streams*/) {}
    // The picture of a title before its probe.
    virtual Bitmap placeholder() { return {}; }
};

// The DVD source of the main window: AddDvd, the probe chain (OnDvdProbeDone) and the
// conversion adapters of a DVD batch.
//
// Owned by the main window; used on the user-interface thread. Each probe runs on a thread of
// its own and hands its record back through a queued call; a new disc cancels the probes of the
// one before through their token, and their records are dropped.
class DvdController : public QObject {
    Q_OBJECT
public:
    DvdController(TaskList& tasks, const ProfileList& profiles, Settings& settings, DvdLoadView& view,
                  QObject* parent = nullptr);
    ~DvdController() override;

    // The load of one source (a drive's mount point, a DVD folder or an image); false when
    // nothing was loaded. `allTitlesOverride` replaces the stored LoadDVDMode when the dialog
    // is not shown.
    bool addDvd(const std::string& source);

    // Whether a conversion runs; the chain then stops at the next probe's end.
    void setConversionRunning(std::function<bool()> running) { running_ = std::move(running); }

    // The probe of the first unprobed title, unless one runs.
    void probeNext();
    bool probing() const { return probe_ != nullptr; }
    int probedCount() const { return probed_; }
    // Stops the probes of the current disc (their results are dropped).
    void cancelProbes();

    // Another title became current, or the current one's stream choice changed in the list: the
    // settings dialog's stream boxes follow it. Nothing outside DVD mode or during a load.
    void currentTitleChanged();

    // The conversion adapter of task `index`, alive until the next batch asks for the first
    // one again or the controller goes. Reads fail at once after cancelReads().
    engine::MemoryAccessAdapter* conversionAdapter(int index);
    void cancelReads();

    // The currently selected profile's values for the size estimate.
    ProbeProfile probeProfile() const;

signals:
    void titleProbed(int listIndex);

private:
    void onProbeDone(TMyDvd record, uint64_t generation);
    void showCurrentStreams();

    TaskList& tasks_;
    const ProfileList& profiles_;
    Settings& settings_;
    DvdLoadView& view_;
    std::function<bool()> running_;
    engine::CancelToken::Ptr discToken_;
    uint64_t generation_ = 0;
    std::unique_ptr<TDVDREADThread> probe_;
    std::weak_ptr<TDVDItem> probeTask_; // the title probe_ works for; gone if it left the list
    std::vector<std::unique_ptr<TDVDREADThread>> finished_; // joined when the next one starts
    int probed_ = 0;
    bool loading_ = false;
    engine::CancelToken::Ptr readToken_;
    std::vector<std::unique_ptr<engine::MemoryAccessAdapter>> readers_;
};

} // namespace brindle::dvd
