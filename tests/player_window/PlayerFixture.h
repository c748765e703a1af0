#pragma once
// The player window's controller on the real player component (silent output), a recording
// view, and the clips the suite plays.
#include "AudioOutput.h"
#include "FFPlayer.h"
#include "FFPlayerPort.h"
#include "HeldClock.h"
#include "PlayerController.h"
#include "QtTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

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

// 6 s at 25 pictures a second with one key frame, at the start: a seek decodes from there.
inline std::string longGopClip()
{
    return testsupport::makeMedia("player-longgop.mp4",
                                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i "
                                  "sine=frequency=440:sample_rate=48000:duration=6 -c:v libx264 -g 150 "
                                  "-keyint_min 150 -sc_threshold 0 -pix_fmt yuv420p -c:a aac");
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

// Processes events until `done` holds; the limit is only there for a hang.
inline bool waitFor(const std::function<bool()>& done, int ms = 60000) { return QTest::qWaitFor(done, ms); }

// The clock of the rig's silent output, which is the playback's clock: real time until a test
// holds it; then the playback stands still (its threads go on) and moves only as the test steps
// it, so what a test looks at cannot run past it on a loaded machine.
class TestClock : public testsupport::HeldClock {
public:
    // A silent output on this clock.
    static engine::TFFPlayer::MakeOutput output(std::shared_ptr<TestClock> clock)
    {
        return [clock] { return audio::makeNullAudioOutput(1.0, [clock] { return clock->now(); }); };
    }
};

struct RecordingView : PlayerView {
    bool playShown = true, restoreShown = false, seekBarVisible = false, placeholder = true, panel = true;
    bool muted = false, maximised = false, full = false, busy = false;
    int seekValue = 0, fill = -1, pictures = 0, panelPictures = 0, closes = 0, clears = 0;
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
    void clearPicture() override { lastPicture = {}, ++clears; }
    void showPanelPicture(const Bitmap& f) override { lastPanelPicture = f, ++panelPictures; }
    void showSubtitle(const SubtitleOverlay& o) override { subtitle = o, ++subtitleChanges; }
    std::pair<int, int> videoPanelSize() const override { return {width, height - 97}; }
    void setMenu(const PlayerMenu& m) override { menu = m; }
    void setVolumeFill(int w) override { fill = w; }
    void setMuted(bool m) override { muted = m; }
    void setBusy(bool on) override { busy = on; }
    void setWaiting(bool) override {}
    bool isMaximized() const override { return maximised || full; }
    void maximise() override { maximised = true; }
    void showNormalSize() override { maximised = false; }
    void enterFullScreen() override { full = true; }
    void leaveFullScreen() override { full = false; }
    std::pair<int, int> windowSize() const override { return {width, height}; }
    void resizeWindow(int w, int h) override { width = w, height = h; }
    void closeWindow() override { ++closes; }
};

// The controller over a real player that plays into a silent output.
struct PlayerRig {
    RecordingView view;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::unique_ptr<engine::TFFPlayer> player;
    std::unique_ptr<FFPlayerPort> port;
    std::unique_ptr<PlayerController> c;

    PlayerRig()
    {
        testsupport::qtApp();
        player = std::make_unique<engine::TFFPlayer>(TestClock::output(clock));
        port = std::make_unique<FFPlayerPort>(*player);
        c = std::make_unique<PlayerController>(view, *port);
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
    // Lets the swap timer apply what it holds: waits for it to fire, however late that is.
    void settle()
    {
        ASSERT_TRUE(waitFor([&] { return !c->swapTimer().isActive(); }));
    }
    // Holds the playback's clock and steps it 20 ms at a time, each step once the controller has
    // been told the position the last one reached, until `done` holds (or the playback ends).
    // So every position the controller hears of is at most a step from the one before.
    bool stepUntil(const std::function<bool()>& done)
    {
        clock->hold();
        return waitFor([&] {
            if (done())
                return true;
            if (c->lastPosition() == player->position())
                clock->step(std::chrono::milliseconds(20));
            return player->state() == engine::psEnd && done();
        });
    }
};

} // namespace playertest
