/*
 * Replaces the task list with the titles of a DVD and then probes them one at a time on background
 * threads. addDvd() scans the disc, fills the list and starts the chain; each finished probe comes
 * back to the user-interface thread in onProbeDone(), which stores the result and starts the next.
 * A generation number ties each record to its disc, so late ones from an earlier disc are dropped.
 * Conversion readers hang on a token of their own and can be stopped without touching the probes.
 */
#include "DvdController.h"

#include <QEventLoop>
#include <QTimer>

#include "DvdDisc.h"
#include "TitleReader.h"
#include "TitleScan.h"

namespace brindle::dvd {

DvdController::DvdController(TaskList& tasks, const ProfileList& profiles, Settings& settings, DvdLoadView& view,
                             QObject* parent)
    : QObject(parent), tasks_(tasks), profiles_(profiles), settings_(settings), view_(view),
      discToken_(engine::CancelToken::make()), readToken_(engine::CancelToken::make())
{}

DvdController::~DvdController()
{
    // Cancelled first, so a probe still at work is told to stop before its thread object is
    // destroyed.
    discToken_->cancel();
    probe_.reset();
    finished_.clear();
}

ProbeProfile DvdController::probeProfile() const
{
    const TFormat* p = profiles_.find(profiles_.current());
    if (!p)
        return {};
    return {p->Audio_Bitrate, p->Video_Bitrate, p->VideoEncoder};
}

void DvdController::cancelProbes()
{
    discToken_->cancel();
    probe_.reset();
    finished_.clear();
    // Records already queued carry the old number, and onProbeDone() drops them. The fresh token
    // below is for the next disc's probes, as the old one stays cancelled.
    ++generation_;
    discToken_ = engine::CancelToken::make();
}

bool DvdController::addDvd(const std::string& source)
{
    // The load pumps events and runs nested event loops, so a second request can arrive while the
    // first is still under way.
    if (loading_)
        return false;
    if (!tasks_.empty() && !tasks_.dvdMode() && !view_.askOkCancel(ReplaceFilesQuestion))
        return false;
    loading_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{loading_};

    view_.setBusyCursor(true);
    view_.holdControls();
    view_.showWaitWindow();
    std::unique_ptr<DvdDisc> disc = DvdDisc::open(source);
    TitleSetScan scan = disc ? scanTitleSets(disc->vobFiles()) : TitleSetScan();
    if (scan.titleSets.empty()) {
        view_.closeWaitWindow();
        view_.setBusyCursor(false);
        view_.showMessage(NoTitlesText);
        view_.releaseControls();
        return false;
    }
    view_.closeWaitWindow();
    if (settings_.loadDvdTip() && !view_.askLoadMode()) {
        view_.setBusyCursor(false);
        view_.releaseControls();
        return false;
    }
    const bool allTitles = settings_.loadDvdMode();

    // Up to here each way out leaves the old list as it was; from here on it is replaced. The old
    // probes are stopped before their tasks go.
    cancelProbes();
    readers_.clear();
    view_.stopPreview();
    tasks_.clearAll();
    tasks_.setDvdMode(true);
    const std::string label = safeLabel(disc->volumeLabel());
    if (!allTitles)
        keepMainMovie(scan);
    const int n = static_cast<int>(scan.titleSets.size());
    view_.showProgress(n);
    probed_ = 0;

    const Bitmap placeholder = view_.placeholder();
    const int profile = profiles_.current();
    // A cancel keeps the titles added so far, and the load goes on with them.
    for (int i = 0; i < n && !view_.progressCancelled(); ++i) {
        view_.setProgress(i + 1, "Add Title: " + std::to_string(i + 1) + " / " + std::to_string(n));
        view_.processEvents();
        TitleFacts f = titleFacts(scan, source, i);
        if (auto ifo = disc->readIfo(titleSetNumber(f.titleSet)))
            readIfoInfo(*ifo, f.ifo);
        else
            view_.showMessage(IfoBusyText);
        tasks_.append(makeTitleTask(f, label, &profiles_, profile, placeholder));
        view_.repaintList();
    }
    disc.reset();

    // A cancel before the first title was added leads here.
    if (tasks_.empty()) {
        view_.setBusyCursor(false);
        view_.closeProgress();
        view_.showMessage(NoTitlesText);
        view_.releaseControls();
        return false;
    }
    view_.hideEmptyListPicture();
    markMainMovie(tasks_);
    probeNext();
    if (view_.progressCancelled())
        view_.showProgress(n);

    // The first titles' pictures and streams before the list is handed over; a stop here ends
    // the wait, and the remaining probes go on in the background.
    view_.showInformationPhase();
    // With all titles wanted, a disc of 7 waits for 4 probes and a disc of 2 for both; main-movie
    // mode waits for one.
    const int wanted = allTitles ? std::min(4, tasks_.count()) : 1;
    while (probed_ < wanted && probe_ && !view_.progressCancelled()) {
        // Wakes when a probe ends or after 50 ms, whichever is first, so a cancel is noticed
        // during a long probe.
        QEventLoop loop;
        connect(this, &DvdController::titleProbed, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        view_.processEvents();
    }

    view_.releaseControls();
    view_.closeProgress();
    view_.setBusyCursor(false);
    view_.hideEmptyListPicture();
    tasks_.setCurrentIndex(0);
    view_.repaintList();
    view_.stopPreview();
    view_.loadFinished();
    // Called directly, because loading_ is still set and currentTitleChanged() would do nothing.
    showCurrentStreams();
    return true;
}

void DvdController::currentTitleChanged()
{
    if (!loading_)
        showCurrentStreams();
}

void DvdController::showCurrentStreams()
{
    const TDVDItem* t = tasks_.dvdMode() ? tasks_.current() : nullptr;
    if (t)
        view_.showTitleStreams(dvdStreamChoices(*t));
}

void DvdController::probeNext()
{
    if (probe_)
        return;
    const int next = nextUnprobed(tasks_);
    if (next < 0)
        return;
    probeTask_ = tasks_.ptr(next);
    ProbeRequest request = probeRequest(tasks_.at(next), probeProfile(), {});
    const uint64_t generation = generation_;
    probe_ = std::make_unique<TDVDREADThread>(std::move(request), engine::CancelToken::child(discToken_),
                                              [this, generation](TMyDvd record) {
                                                  // The record is moved into a queued call, so the
                                                  // list is touched on the controller's thread only.
                                                  // Qt discards the call if the controller is
                                                  // destroyed first.
                                                  QMetaObject::invokeMethod(
                                                      this,
                                                      [this, record = std::move(record), generation]() mutable {
                                                          onProbeDone(std::move(record), generation);
                                                      },
                                                      Qt::QueuedConnection);
                                              });
}

void DvdController::onProbeDone(TMyDvd record, uint64_t generation)
{
    if (generation != generation_)
        return;
    // The thread has handed its record over and is ending: it is joined at the next start.
    finished_.clear();
    // probe_ has to be empty before probeNext() below, which starts nothing while it is set.
    if (probe_)
        finished_.push_back(std::move(probe_));
    const TaskPtr task = probeTask_.lock();
    probeTask_.reset();
    int index = -1;
    // Looked up by identity, since rows may have shifted during the probe. A title no longer in
    // the list leaves -1: its record is dropped, but the probe still counts and is still
    // signalled, so the wait in addDvd() moves on.
    for (int i = 0; task && i < tasks_.count(); ++i)
        if (tasks_.ptr(i) == task)
            index = i;
    if (index >= 0)
        applyProbeResult(*task, record);
    ++probed_;
    view_.repaintList();
    // The current title's tracks now carry their streams (or read "Error.").
    if (index >= 0 && index == tasks_.currentIndex())
        currentTitleChanged();
    emit titleProbed(index);
    if (!running_ || !running_())
        probeNext();
}

engine::MemoryAccessAdapter* DvdController::conversionAdapter(int index)
{
    if (index < 0 || index >= tasks_.count())
        return nullptr;
    // The controller keeps the reader and the caller only borrows it; addDvd() empties readers_,
    // so the pointer must not be used after a new disc replaces the list.
    readers_.push_back(
        std::make_unique<TitleReader>(titleSource(tasks_.at(index)), false, engine::CancelToken::child(readToken_)));
    return readers_.back().get();
}

void DvdController::cancelReads()
{
    // Reaches the adapters handed out so far; those made later hang on the new token.
    readToken_->cancel();
    readToken_ = engine::CancelToken::make();
}

} // namespace brindle::dvd
