/*
 * Shared support for the player tests: generated clips, task records that describe them, an
 * event-loop wait, and a controller wired to a real player. The controller drives the view through
 * PlayerView, and RecordingView stores each value in plain fields that tests read back. PlayerRig
 * joins view, port, player and controller, and its teardown stops the player before the rest.
 */
#pragma once
// The player window's controller on the real player component (silent output), a recording
// view, and the clips the suite plays.
#include "AudioOutput.h"
#include "FFPlayer.h"
#include "FFPlayerPort.h"
#include "PlayerController.h"
#include "QtTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>

namespace playertest {

using namespace brindle;
using namespace brindle::editing;

inline std::string videoClip() { return testsupport::makeClip("player4s.mp4", "-c:v mpeg4 -q:v 4 -c:a aac", 4.0); }
inline std::string audioClip()
{
    return testsupport::makeMedia("player3s.m4a",
                                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 "
                                  "-ac 2 -c:a aac");
}

// Duration is in microseconds: 4000000 shows as 00:00:04. The trailing 1 in the audio label is the
// stream number the player is asked for. A sound-only file has just stream 0, so such records also
// exercise a label that matches no stream.
inline std::shared_ptr<TDVDItem> record(const std::string& path, int64_t duration, bool ticked = true)
{
    auto t = std::make_shared<TDVDItem>();
    t->SourcePath = path;
    t->Duration = duration;
    t->Ticked = ticked;
    t->AudioList = {"Unknow aac, 44100 Hz, stereo,1"}; // stream 1: not in a file of sound alone
    t->SubtitleList = {"None"};
    return t;
}

// Keeps processing events while it waits, so timers and queued calls can make the condition true.
// Returns false if it is still unmet after ms milliseconds.
inline bool waitFor(const std::function<bool()>& done, int ms = 8000) { return QTest::qWaitFor(done, ms); }

struct RecordingView : PlayerView {
    bool playShown = true, restoreShown = false, seekBarVisible = false, placeholder = true, panel = true;
    bool muted = false, maximised = false, full = false, busy = false;
    // fill starts at -1, which no real width uses, so a volume that was never set differs from one
    // set to 0.
    int seekValue = 0, fill = -1, pictures = 0, panelPictures = 0, closes = 0;
    int width = 689, height = 473;
    std::string positionText, durationText;
    PlayerMenu menu;
    Bitmap lastPicture, lastPanelPicture;
    SubtitleOverlay subtitle;
    int subtitleChanges = 0;

    void setPlayButtonShown(bool play) override { playShown = play; }
    void setRestoreButtonShown(bool r) override { restoreShown = r; }
    void repaintVideoPanel() override {}
    void setPositionText(const std::string& t) override { positionText = t; }
    void setDurationText(const std::string& t) override { durationText = t; }
    void setSeekValue(int v) override { seekValue = v; }
    void setSeekBarVisible(bool on) override { seekBarVisible = on; }
    void setPlaceholderVisible(bool on) override { placeholder = on; }
    void setVideoPanelVisible(bool on) override { panel = on; }
    void showPicture(const Bitmap& f) override { lastPicture = f, ++pictures; }
    void showPanelPicture(const Bitmap& f) override { lastPanelPicture = f, ++panelPictures; }
    void showSubtitle(const SubtitleOverlay& o) override { subtitle = o, ++subtitleChanges; }
    // The panel is the window less 97 pixels of height: 376 at the starting 473.
    std::pair<int, int> videoPanelSize() const override { return {width, height - 97}; }
    void setMenu(const PlayerMenu& m) override { menu = m; }
    void setVolumeFill(int w) override { fill = w; }
    void setMuted(bool m) override { muted = m; }
    void setBusy(bool on) override { busy = on; }
    void setWaiting(bool) override {}
    // Full screen counts as maximised too. The two flags are kept apart, so leaving full screen
    // falls back to whichever state came before.
    bool isMaximized() const override { return maximised || full; }
    void maximise() override { maximised = true; }
    void showNormalSize() override { maximised = false; }
    void enterFullScreen() override { full = true; }
    void leaveFullScreen() override { full = false; }
    std::pair<int, int> windowSize() const override { return {width, height}; }
    // Takes any size as given, so a minimum seen in a test was enforced by the controller.
    void resizeWindow(int w, int h) override { width = w, height = h; }
    void closeWindow() override { ++closes; }
};

// The controller over a real player that plays into a silent output.
struct PlayerRig {
    // Members are destroyed in reverse order, so the controller goes before the port and the view
    // it was built on.
    RecordingView view;
    std::unique_ptr<engine::TFFPlayer> player;
    std::unique_ptr<FFPlayerPort> port;
    std::unique_ptr<PlayerController> c;

    PlayerRig()
    {
        testsupport::qtApp();
        player = std::make_unique<engine::TFFPlayer>([] { return audio::makeNullAudioOutput(); });
        port = std::make_unique<FFPlayerPort>(*player);
        c = std::make_unique<PlayerController>(view, *port);
        // Joined last because the controller needs the port to be built, and the port needs the
        // controller to report to.
        port->connect(*c);
        c->setRecentSeekPeriod(400);
        c->setBlinkWait(30);
    }
    ~PlayerRig()
    {
        // The player's threads call into the controller: they end first.
        player.reset();
    }
    bool playing() { return player->state() == engine::psPlay; }
    // Lets the swap timer apply what it holds.
    void settle() { QTest::qWait(c->swapTimer().interval() + 60); }
};

} // namespace playertest
