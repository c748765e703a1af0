// The runner's waits: for the DVD titles' probes, for the silent track, for the engine at exit.
#include "Runner.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace brindle::conversion {

// A cancelled progress window counts as settled, so the next tick ends the wait and probesWaited()
// deals with the cancel. In DVD mode an empty list is settled too: all_of is true for it.
bool Runner::probesSettled()
{
    if (!tasks_.dvdMode() || view_.progressWindowCancelled())
        return true;
    const auto& all = tasks_.tasks();
    return std::all_of(all.begin(), all.end(), [](const TaskPtr& t) { return t->Probed; });
}

void Runner::onProbeWaitTick()
{
    if (phase_ != Phase::Preparing) {
        probeWait_.stop();
        return;
    }
    if (!probesSettled())
        return;
    probeWait_.stop();
    if (probesWaited())
        startPass(true);
}

bool Runner::probesWaited()
{
    view_.restoreControls();
    // Asked before the window closes: ConversionFeature::closeProgressWindow() clears analyzing_,
    // after which the cancel would read as false.
    if (!view_.progressWindowCancelled())
        return true;
    view_.closeProgressWindow();
    view_.setRunButton(true, true);
    view_.setCancelButton(false, false);
    view_.setBusyCursor(false);
    phase_ = Phase::Idle;
    return false;
}

void Runner::waitForSilentTrack()
{
    if (!silent_.busy())
        return;
    QEventLoop loop;
    connect(&silent_, &TForm_WAVEFILE::finished, &loop, &QEventLoop::quit);
    // The loop has only finished() to end it, so it is entered only while the track is still being
    // written.
    if (silent_.busy())
        loop.exec();
}

void Runner::stopForExit()
{
    // No pass has started yet; stopping the timer first keeps onProbeWaitTick() from starting one
    // during the exit.
    if (phase_ == Phase::Preparing && probeWait_.isActive()) {
        probeWait_.stop();
        view_.restoreControls();
        view_.closeProgressWindow();
        view_.setBusyCursor(false);
        phase_ = Phase::Idle;
    }
    Timer_merge.stop();
    Timer1.stop();
    cancelled_ = true;
    engine_.stop(false);
    // Served while the engine winds down: the hand-overs of readers working on this thread.
    while (engine_.isWorking())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    engine_.waitForEnd();
}

} // namespace brindle::conversion
