// The player window's logic on the real player: playing, the seek bar, volume, stepping through
// the list, full screen and DVD titles.
#include "PlayerFixture.h"

#include "MemoryInput.h"
#include "TimeText.h"

#include <cstdio>

using namespace playertest;

TEST(PlayerController, PlaysPausesResumesAndStopsAFileWithItsOwnPictures)
{
    PlayerRig rig;
    const std::string clip = videoClip();
    ASSERT_FALSE(clip.empty());
    rig.c->openList({record(clip, 4000000)}, 0, false);
    EXPECT_EQ(rig.view.durationText, "00:00:04");
    EXPECT_TRUE(rig.c->videoFromDecoder());
    EXPECT_FALSE(rig.view.panel) << "the paint box shows a file's pictures";
    EXPECT_FALSE(rig.view.placeholder);
    EXPECT_EQ(rig.view.menu, (PlayerMenu{false, true, true, true, false}));
    EXPECT_TRUE(rig.view.playShown) << "the swap waits for its timer";
    rig.settle();
    EXPECT_FALSE(rig.view.playShown);

    ASSERT_TRUE(waitFor([&] { return rig.view.pictures >= 5 && rig.view.seekValue > 0; }));
    EXPECT_EQ(rig.view.lastPicture.width, 320);
    EXPECT_EQ(rig.view.panelPictures, 0) << "the player draws nothing itself";

    rig.c->pause();
    ASSERT_TRUE(waitFor([&] { return rig.player->state() == engine::psPause; }));
    EXPECT_EQ(rig.view.menu, (PlayerMenu{true, false, true, true, false}));
    rig.settle();
    EXPECT_TRUE(rig.view.playShown);
    const int64_t pausedAt = rig.player->position();
    EXPECT_GT(pausedAt, 0);

    // Play while paused goes on from the same place.
    rig.c->play();
    ASSERT_TRUE(waitFor([&] { return rig.playing(); }));
    EXPECT_GE(rig.player->position(), pausedAt);
    EXPECT_LT(rig.player->position(), pausedAt + 500000);

    rig.c->stop();
    EXPECT_TRUE(rig.view.placeholder);
    EXPECT_TRUE(rig.view.panel);
    EXPECT_EQ(rig.view.menu, (PlayerMenu{true, false, false, false, false}));
    ASSERT_TRUE(waitFor([&] { return rig.player->state() == engine::psClosed; }));
    rig.settle();
    EXPECT_TRUE(rig.view.playShown);

    // Play after Stop starts from the beginning.
    rig.c->play();
    ASSERT_TRUE(waitFor([&] { return rig.playing(); }));
    EXPECT_LT(rig.player->position(), 1000000);
}

TEST(PlayerController, ItemsShorterThanHalfASecondAreNotPlayed)
{
    const std::string clip = videoClip();
    struct Case {
        int64_t duration;
        bool plays;
    } cases[] = {{400000, false}, {500000, false}, {600000, true}};
    for (const Case& k : cases) {
        PlayerRig rig;
        rig.c->openList({record(clip, k.duration)}, 0, false);
        if (k.plays) {
            EXPECT_TRUE(waitFor([&] { return rig.playing(); })) << k.duration;
            continue;
        }
        EXPECT_EQ(rig.player->state(), engine::psClosed) << k.duration;
        // The play button is the one left showing once the swaps are done.
        EXPECT_TRUE(waitFor([&] { return !rig.c->swapTimer().isActive(); }, 2000)) << k.duration;
        EXPECT_TRUE(rig.view.playShown) << k.duration;
    }
}

TEST(PlayerController, AnAudioFilePlaysIntoTheBlackPanel)
{
    PlayerRig rig;
    const std::string clip = audioClip();
    ASSERT_FALSE(clip.empty());
    rig.c->openList({record(clip, 3000000)}, 0, false);
    EXPECT_FALSE(rig.c->videoFromDecoder());
    EXPECT_TRUE(rig.view.panel);
    ASSERT_TRUE(waitFor([&] { return rig.view.panelPictures > 0 && rig.view.positionText != "00:00:00"; }));
    const Bitmap& b = rig.view.lastPanelPicture;
    ASSERT_FALSE(b.empty());
    int brightest = 0;
    for (uint8_t v : b.data)
        brightest = std::max<int>(brightest, v);
    EXPECT_EQ(brightest, 0) << "an audio file's panel stays black";
    EXPECT_EQ(rig.view.pictures, 0);
}

TEST(PlayerController, DraggingTheSeekBarPausesAndTheBarRestsForTheRecentSeekPeriod)
{
    PlayerRig rig;
    rig.c->openList({record(videoClip(), 4000000)}, 0, false);
    ASSERT_TRUE(waitFor([&] { return rig.playing() && rig.view.seekValue > 0; }));
    rig.settle();

    rig.c->seekBarPressed();
    rig.c->seekValueChanged(500);
    EXPECT_TRUE(rig.c->seeking());
    EXPECT_TRUE(rig.c->recentSeek());
    EXPECT_TRUE(rig.c->resumeAfterSeek());
    EXPECT_EQ(rig.player->state(), engine::psPause);
    // Position events meanwhile leave the bar alone.
    rig.view.seekValue = 500;
    QTest::qWait(100);
    EXPECT_EQ(rig.view.seekValue, 500);

    rig.c->seekBarReleased();
    EXPECT_FALSE(rig.c->seeking());
    EXPECT_FALSE(rig.c->resumeAfterSeek());
    EXPECT_TRUE(rig.c->seekTimer().isActive());
    ASSERT_TRUE(waitFor([&] { return rig.playing(); }));
    ASSERT_TRUE(waitFor([&] { return rig.player->position() >= 2000000; }, 3000)) << "resumed at the place chosen";
    EXPECT_LT(rig.player->position(), 3000000);
    QTest::qWait(150);
    EXPECT_EQ(rig.view.seekValue, 500) << "still inside the recent-seek period";
    ASSERT_TRUE(waitFor([&] { return !rig.c->recentSeek(); }, 2000));
    ASSERT_TRUE(waitFor([&] { return rig.view.seekValue > 500; }, 3000));

    // A drag of a paused item shows the frame at the place and leaves it paused.
    rig.c->pause();
    rig.settle();
    ASSERT_TRUE(waitFor([&] { return rig.player->state() == engine::psPause; }));
    const int before = rig.view.pictures;
    rig.c->seekBarPressed();
    rig.c->seekValueChanged(250);
    rig.c->seekBarReleased();
    EXPECT_GT(rig.view.pictures, before);
    EXPECT_EQ(rig.view.positionText, timeText(1000000));
    QTest::qWait(100);
    EXPECT_EQ(rig.player->state(), engine::psPause);
}

TEST(PlayerController, TheKnobSetsTheVolumeAndTheSpeakerMutes)
{
    PlayerRig rig;
    rig.player->setAudioVolume(64);
    rig.c->openList({record(audioClip(), 3000000)}, 0, false);
    ASSERT_TRUE(waitFor([&] { return rig.view.fill >= 0; }));
    EXPECT_EQ(rig.view.fill, 27) << "a file-open with volume 64 puts the knob 27 pixels along";

    rig.c->pressKnob(1000);
    rig.c->moveKnob(900); // far past the left end
    EXPECT_EQ(rig.view.fill, 0);
    EXPECT_EQ(rig.player->audioVolume(), 0);
    rig.c->moveKnob(1000); // the knob follows the mouse from where it was stopped
    EXPECT_EQ(rig.view.fill, 54);
    EXPECT_EQ(rig.player->audioVolume(), 128);
    rig.c->moveKnob(980);
    EXPECT_EQ(rig.view.fill, 34);
    EXPECT_EQ(rig.player->audioVolume(), volumeOfFill(34));
    rig.c->releaseKnob();
    rig.c->moveKnob(2000);
    EXPECT_EQ(rig.view.fill, 34) << "no drag once released";

    rig.c->toggleMute();
    EXPECT_TRUE(rig.view.muted);
    EXPECT_TRUE(rig.player->mute());
    rig.c->toggleMute();
    EXPECT_FALSE(rig.player->mute());
}

TEST(PlayerController, PreviousAndNextStepOverEveryListedItemTickedOrNot)
{
    PlayerRig rig;
    const std::string v = videoClip(), a = audioClip();
    PlayerController::Records list = {record(v, 4000000, true), record(a, 3000000, false), record(v, 4000000, true)};
    rig.c->openList(list, 0, false);
    rig.c->previous();
    EXPECT_EQ(rig.c->index(), 0) << "nothing before the first";
    rig.c->next();
    EXPECT_EQ(rig.c->index(), 1) << "an unticked item is still listed";
    EXPECT_EQ(rig.view.durationText, "00:00:03");
    EXPECT_FALSE(rig.c->videoFromDecoder());
    ASSERT_TRUE(waitFor([&] { return rig.playing(); }));
    rig.c->next();
    EXPECT_EQ(rig.c->index(), 2);
    EXPECT_TRUE(rig.c->videoFromDecoder());
    rig.c->next();
    EXPECT_EQ(rig.c->index(), 2) << "nothing after the last";
    rig.c->previous();
    EXPECT_EQ(rig.c->index(), 1);
}

TEST(PlayerController, FullScreenTogglesPlaybackButEscapeAndTheDoubleClickLeaveIt)
{
    PlayerRig rig;
    rig.c->openList({record(videoClip(), 4000000)}, 0, false);
    ASSERT_TRUE(waitFor([&] { return rig.playing(); }));
    rig.settle();

    // The menu's "Full screen" also pauses.
    rig.c->fullScreenAction();
    EXPECT_TRUE(rig.view.full);
    EXPECT_TRUE(rig.c->fullScreen());
    ASSERT_TRUE(waitFor([&] { return rig.player->state() == engine::psPause; }));
    EXPECT_FALSE(rig.view.menu.fullScreen);
    EXPECT_TRUE(rig.view.menu.exitFullScreen);

    // Escape leaves full screen without touching playback.
    rig.c->escapePressed();
    EXPECT_FALSE(rig.view.full);
    QTest::qWait(50);
    EXPECT_EQ(rig.player->state(), engine::psPause);

    // A double click: its first click toggles, the full-screen action toggles back.
    rig.c->play();
    ASSERT_TRUE(waitFor([&] { return rig.playing(); }));
    rig.settle();
    rig.c->clickPicture();
    rig.c->fullScreenAction();
    EXPECT_TRUE(rig.view.full);
    QTest::qWait(100);
    EXPECT_TRUE(rig.playing());

    // Escape outside full screen and a normal window does nothing; maximised, it enters.
    rig.c->escapePressed();
    EXPECT_FALSE(rig.view.full);
    rig.c->escapePressed();
    EXPECT_FALSE(rig.view.full) << "not maximised";
    rig.c->maximiseClicked();
    rig.settle();
    EXPECT_TRUE(rig.view.restoreShown);
    rig.c->escapePressed();
    EXPECT_TRUE(rig.view.full);
    EXPECT_TRUE(rig.playing());
}

namespace {

// Serves a file as a memory input, the way a DVD title's read adapter serves its parts.
struct FileAdapter : engine::MemoryAccessAdapter {
    std::string path;
    std::FILE* f = nullptr;
    bool open(const std::string&, bool& streamed) override
    {
        streamed = false;
        f = std::fopen(path.c_str(), "rb");
        return f != nullptr;
    }
    int read(uint8_t* buf, int size, const engine::CancelToken& cancel) override
    {
        if (!f || cancel.cancelled())
            return -1;
        return static_cast<int>(std::fread(buf, 1, static_cast<size_t>(size), f));
    }
    int64_t seek(int64_t offset, int whence, const engine::CancelToken&) override
    {
        if (!f || std::fseek(f, offset, whence) != 0)
            return -1;
        return std::ftell(f);
    }
    void close() override
    {
        if (f)
            std::fclose(f);
        f = nullptr;
    }
};

} // namespace

TEST(PlayerController, ADvdTitlePlaysThroughItsMemoryInputWithoutSeekBar)
{
    const std::string vob =
        testsupport::makeMedia("player-title.mpg",
                               "-f lavfi -i testsrc2=size=352x240:rate=30000/1001:duration=3 -f lavfi -i "
                               "sine=frequency=440:sample_rate=48000:duration=3 -ac 2 -c:v mpeg2video -c:a mp2 -f vob");
    ASSERT_FALSE(vob.empty());
    FileAdapter adapter;
    adapter.path = vob;
    const int id = engine::registerMemoryAdapter(&adapter);
    {
        PlayerRig rig;
        std::string asked;
        rig.c->setDvdInput([&](const TDVDItem& t) {
            asked = t.SourcePath;
            return engine::memoryInputName(id, "PrivateData - ");
        });
        auto title = record("/dvd/VIDEO_TS/VTS_01_1.VOB", 3000000);
        title->AudioList = {"MP2     1"};
        rig.c->openList({title}, 0, true);
        EXPECT_EQ(asked, title->SourcePath);
        EXPECT_FALSE(rig.c->videoFromDecoder());
        EXPECT_TRUE(rig.view.panel);
        ASSERT_TRUE(waitFor([&] { return rig.view.panelPictures > 3 && rig.view.positionText != "00:00:00"; }));
        EXPECT_EQ(rig.view.lastPanelPicture.width > 0, true);
        rig.c->mouseOverPanel(376, 370);
        EXPECT_FALSE(rig.view.seekBarVisible) << "no seek bar for a title";
        rig.player->close();
        rig.player.reset();
    }
    engine::unregisterMemoryAdapter(id);
}
