// The player window's logic on the real player: playing, the seek bar, volume, stepping through
// the list, full screen and DVD titles.
#include "PlayerFixture.h"

#include "FileAdapter.h"
#include "MemoryInput.h"
#include "TimeText.h"

#include <cstdio>
#include <filesystem>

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

    // Play while paused goes on from the same place. The playback's clock stands still from here
    // on, so the place read is the one it went on from however late it is read.
    rig.clock->hold();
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

// At the end the play button comes back; Stop then returns to the start: time, bar and picture.
TEST(PlayerController, TheEndBringsBackPlayAndStopReturnsToTheStart)
{
    PlayerRig rig;
    const std::string clip = videoClip();
    ASSERT_FALSE(clip.empty());
    rig.c->openList({record(clip, 4000000)}, 0, false);
    rig.settle();
    ASSERT_FALSE(rig.view.playShown);
    ASSERT_TRUE(waitFor([&] { return rig.view.pictures > 0; }));
    rig.player->seek(3600000, 0, true);
    ASSERT_TRUE(waitFor([&] { return rig.player->state() == engine::psEnd && rig.view.playShown; }));
    EXPECT_TRUE(rig.view.menu.play);
    EXPECT_FALSE(rig.view.menu.pause);
    EXPECT_FALSE(rig.view.lastPicture.empty()) << "the last picture stays until Stop";

    rig.c->stop();
    EXPECT_EQ(rig.view.positionText, "00:00:00");
    EXPECT_EQ(rig.view.seekValue, 0);
    EXPECT_EQ(rig.c->seekValue(), 0);
    EXPECT_GE(rig.view.clears, 1);
    EXPECT_TRUE(rig.view.lastPicture.empty());
    EXPECT_TRUE(rig.view.placeholder);
    rig.settle();
    EXPECT_TRUE(rig.view.playShown);

    // The click on the picture after the end plays it again from its start.
    rig.clock->hold();
    rig.c->clickPicture();
    ASSERT_TRUE(waitFor([&] { return rig.playing(); }));
    EXPECT_LT(rig.player->position(), 1000000);
    rig.settle();
    EXPECT_FALSE(rig.view.playShown);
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
        EXPECT_TRUE(waitFor([&] { return !rig.c->swapTimer().isActive(); })) << k.duration;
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
    // Both conditions matter: the panel has been drawn, and the clock has passed its first full
    // second, so the sound is really playing.
    ASSERT_TRUE(waitFor([&] { return rig.view.panelPictures > 0 && rig.view.positionText != "00:00:00"; }));
    const Bitmap& b = rig.view.lastPanelPicture;
    // An empty picture would also give a brightest value of 0 and pass the check below without
    // proving anything.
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
    rig.c->setRecentSeekPeriod(3600 * 1000); // the test ends the period itself, below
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

    // From here the playback's clock moves only as the test steps it: where the resume lands is
    // where it stays until the test looks.
    rig.clock->hold();
    rig.c->seekBarReleased();
    EXPECT_FALSE(rig.c->seeking());
    EXPECT_FALSE(rig.c->resumeAfterSeek());
    EXPECT_TRUE(rig.c->seekTimer().isActive());
    ASSERT_TRUE(waitFor([&] { return rig.playing() && rig.player->position() >= 1950000; }))
        << "resumed at the place chosen";
    EXPECT_LT(rig.player->position(), 2100000);
    // The playback goes on, and the bar stays where it was let go while the period lasts.
    ASSERT_TRUE(rig.stepUntil([&] { return rig.c->lastPosition() >= 2600000; }));
    EXPECT_EQ(rig.view.seekValue, 500) << "still inside the recent-seek period";
    rig.c->setRecentSeekPeriod(1); // the period ends now
    ASSERT_TRUE(waitFor([&] { return !rig.c->recentSeek(); }));
    ASSERT_TRUE(rig.stepUntil([&] { return rig.view.seekValue > 650; })) << "the bar follows the playback again";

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
    // A press on the groove puts the knob there, and a drag goes on from it.
    rig.c->pressGroove(10, 500);
    EXPECT_EQ(rig.view.fill, 10);
    EXPECT_EQ(rig.player->audioVolume(), volumeOfFill(10));
    rig.c->moveKnob(505);
    EXPECT_EQ(rig.view.fill, 15);
    rig.c->releaseKnob();
    rig.c->pressGroove(80, 0);
    EXPECT_EQ(rig.view.fill, 54) << "no further than the groove";
    rig.c->releaseKnob();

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
    // The last argument is the tick. The middle item is unticked and is a sound file, so stepping
    // also has to switch the source of the pictures each time.
    PlayerController::Records list = {record(v, 4000000, true), record(a, 3000000, false), record(v, 4000000, true)};
    rig.c->openList(list, 0, false);
    rig.c->previous();
    EXPECT_EQ(rig.c->index(), 0) << "nothing before the first";
    rig.c->next();
    EXPECT_EQ(rig.c->index(), 1) << "an unticked item is still listed";
    EXPECT_EQ(rig.view.durationText, "00:00:03");
    EXPECT_FALSE(rig.c->videoFromDecoder());
    // Lets the sound file really start, so that the next step replaces an item in play.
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
    rig.clock->hold(); // it plays on, however long the test takes, without reaching its end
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

TEST(PlayerController, ADvdTitlePlaysThroughItsMemoryInputWithoutSeekBar)
{
    const std::string vob =
        testsupport::makeMedia("player-title.mpg",
                               "-f lavfi -i testsrc2=size=352x240:rate=30000/1001:duration=3 -f lavfi -i "
                               "sine=frequency=440:sample_rate=48000:duration=3 -ac 2 -c:v mpeg2video -c:a mp2 -f vob");
    ASSERT_FALSE(vob.empty());
    testsupport::FileAdapter adapter(vob);
    const int id = adapter.id();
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
}

namespace {

// A title's program stream with one subpicture track (spumux): a white bar near the bottom of
// the picture from 1 s to 2 s.
std::string subpictureTitle()
{
    // Returns an empty string when any step fails, which the calling test turns into a failure.
    const std::string base = testsupport::makeMedia(
        "player-spu-base.mpg",
        "-f lavfi -i testsrc2=size=720x576:rate=25:duration=3 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000:duration=3 -ac 2 -target pal-dvd -c:a mp2 -b:a 192k");
    // The bar covers x from 200 to 520 and y from 480 to 520, so its middle is at 360, 500, the
    // point the test looks at.
    const std::string bar = testsupport::makeMedia("player-spu.png",
                                                   "-f lavfi -i color=c=black:s=720x576,format=rgb24 -vf "
                                                   "drawbox=x=200:y=480:w=320:h=40:color=white:t=fill -frames:v 1");
    if (base.empty() || bar.empty())
        return {};
    const std::filesystem::path dir = std::filesystem::path(base).parent_path();
    const std::string out = (dir / "player-spu.mpg").string(), xml = (dir / "player-spu.xml").string();
    // A finished title from an earlier run is reused.
    if (std::filesystem::exists(out))
        return out;
    FILE* f = std::fopen(xml.c_str(), "w");
    if (!f)
        return {};
    // Black is declared transparent, so only the white bar remains of the image.
    std::fprintf(f,
                 "<subpictures format=\"PAL\"><stream><spu start=\"00:00:01.00\" end=\"00:00:02.00\" "
                 "image=\"%s\" transparent=\"000000\" force=\"yes\"/></stream></subpictures>\n",
                 bar.c_str());
    std::fclose(f);
    const std::string tmp = out + ".tmp";
    if (testsupport::run("spumux -s 0 " + testsupport::quote(xml) + " <" + testsupport::quote(base) + " >" +
                         testsupport::quote(tmp) + " 2>/dev/null") != 0)
        return {};
    // Written under a temporary name and renamed only after success, so a broken run leaves
    // nothing that the check above would take for a finished title.
    std::filesystem::rename(tmp, out);
    return out;
}

// What the view was told of subtitles, with the position the controller had been told at each
// change.
struct SubtitleLog {
    struct Change {
        int64_t at;
        SubtitleOverlay overlay;
    };
    std::vector<Change> changes;
    // The times it showed and went, with the rest of the log checked against them.
    void expectShownBetween(int64_t from, int64_t to) const
    {
        ASSERT_GE(changes.size(), 2u);
        const Change* on = nullptr;
        const Change* off = nullptr;
        // Finds the first change that shows a subtitle and the first one after it that shows none.
        // Empty changes before the subtitle are passed over.
        for (const Change& c : changes) {
            if (c.overlay.subtitle && !on)
                on = &c;
            else if (!c.overlay.subtitle && on && !off)
                off = &c;
        }
        ASSERT_TRUE(on && off);
        EXPECT_GE(on->at, from);
        // Allows 150 ms of lateness but no earliness: a subtitle due at 1 s must be seen from 1.00
        // s to just under 1.15 s.
        EXPECT_LT(on->at, from + 150000);
        EXPECT_GE(off->at, to);
        EXPECT_LT(off->at, to + 150000);
    }
};

} // namespace

// A title's subtitle label numbers its subpicture track; the player draws the title, so the
// bar goes over PLAY_WINDOW's picture, on the video's own canvas, from 1 s to 2 s.
TEST(PlayerController, ATitlesSubpicturesShowOverThePanelAtTheirTimes)
{
    const std::string vob = subpictureTitle();
    ASSERT_FALSE(vob.empty());
    testsupport::FileAdapter adapter(vob);
    const int id = adapter.id();
    {
        PlayerRig rig;
        rig.c->setDvdInput([&](const TDVDItem&) { return engine::memoryInputName(id, "PrivateData - "); });
        SubtitleLog log;
        auto title = record("/dvd/VIDEO_TS/VTS_01_1.VOB", 3000000);
        title->AudioList = {"MP2     1"};
        title->SubtitleList = {"None", "French 1"};
        title->SubtitleIndex = 1;
        rig.clock->hold(); // the playback moves by steps from its start: each change is seen at its time
        rig.c->openList({title}, 0, true);
        ASSERT_TRUE(rig.stepUntil([&] {
            if (rig.view.subtitleChanges != int(log.changes.size()))
                log.changes.push_back({rig.c->lastPosition(), rig.view.subtitle});
            return rig.player->state() == engine::psEnd || rig.c->lastPosition() > 2400000;
        }));
        log.expectShownBetween(1000000, 2000000);
        const SubtitleOverlay& shown = log.changes.front().overlay;
        ASSERT_TRUE(shown.subtitle);
        EXPECT_TRUE(shown.panel);
        EXPECT_GT(shown.picture.width, 0);
        EXPECT_EQ(shown.subtitle->canvasWidth, 720);
        EXPECT_EQ(shown.subtitle->canvasHeight, 576);
        // The bar's middle is opaque and light wherever the decoder cropped the piece.
        bool found = false;
        for (const auto& piece : shown.subtitle->pieces) {
            const int x = 360 - piece.x, y = 500 - piece.y;
            if (x < 0 || y < 0 || x >= piece.width || y >= piece.height)
                continue;
            const uint8_t* px = piece.rgba.data() + (size_t(y) * piece.width + x) * 4;
            EXPECT_GT(px[3], 128);
            EXPECT_GT(px[0], 100);
            found = true;
        }
        EXPECT_TRUE(found);
        rig.player->close();
        rig.player.reset();
    }
}

// A file's subtitle entry ends with its engine stream; the frame painter shows the picture, so
// the text goes over the paint box, on the decoder's whole frame.
TEST(PlayerController, AFilesTextSubtitlesShowOverThePaintedFramesAtTheirTimes)
{
    const std::string srt = (testsupport::sourceDir() / "tests" / "engine_player" / "subs.srt").string();
    const std::string clip =
        testsupport::makeMedia("player-subs.mkv",
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i "
                               "sine=frequency=440:sample_rate=48000:duration=4 -i " +
                                   testsupport::quote(srt) + " -map 0 -map 1 -map 2 -c:v mpeg4 -c:a aac -c:s srt");
    ASSERT_FALSE(clip.empty());
    PlayerRig rig;
    SubtitleLog log;
    auto item = record(clip, 4000000);
    item->SubtitleList = {"None", "English subrip,2"};
    item->SubtitleIndex = 1;
    rig.clock->hold(); // the playback moves by steps from its start: each change is seen at its time
    rig.c->openList({item}, 0, false);
    EXPECT_TRUE(rig.c->videoFromDecoder());
    // The reading thread feeds the subtitles; the steps below move only the clock, so they start
    // once the reader has passed the subtitle (the short clip is read ahead whole).
    ASSERT_TRUE(waitFor([&] { return rig.player->subtitleAt(1500000) != nullptr; }));
    ASSERT_TRUE(rig.stepUntil([&] {
        if (rig.view.subtitleChanges != int(log.changes.size()))
            log.changes.push_back({rig.c->lastPosition(), rig.view.subtitle});
        return rig.c->lastPosition() > 2200000;
    }));
    ASSERT_FALSE(log.changes.empty());
    log.expectShownBetween(1000000, 2000000);
    const SubtitleOverlay& shown = log.changes.front().overlay;
    ASSERT_TRUE(shown.subtitle);
    EXPECT_FALSE(shown.panel);
    EXPECT_EQ(shown.picture, (FramePlace{0, 0, 320, 240}));
    EXPECT_EQ(shown.subtitle->lines, (std::vector<std::string>{"Hello there", "Second line"}));

    // A seek while paused finds the subtitle of the place sought without the clock moving.
    rig.c->pause();
    rig.c->seekBarPressed();
    rig.c->seekValueChanged(680); // 2.72 s
    rig.c->seekBarReleased();
    ASSERT_TRUE(waitFor([&] { return rig.view.subtitle.subtitle != nullptr; }));
    EXPECT_EQ(rig.view.subtitle.subtitle->lines, (std::vector<std::string>{"Bye"}));
    rig.c->stop();
    EXPECT_FALSE(rig.view.subtitle.subtitle);
}

// After a seek while paused the painter goes on decoding to the picture sought and paints it:
// the picture of that time, not the key frame before it.
TEST(PlayerController, APausedSeekPaintsThePictureSought)
{
    const std::string clip = longGopClip();
    ASSERT_FALSE(clip.empty());
    PlayerRig rig;
    rig.c->openList({record(clip, 6000000)}, 0, false);
    ASSERT_TRUE(waitFor([&] { return rig.player->position() > 300000 && rig.view.pictures > 0; }));
    rig.c->pause();
    rig.settle();
    rig.c->seekBarPressed();
    rig.c->seekValueChanged(800); // 4.8 s, 120 pictures after the key frame
    rig.c->seekBarReleased();
    ASSERT_TRUE(waitFor([&] { return !rig.c->catchingUp(); }));
    // The reference: a decoder of its own, decoding on from the same key frame to that time.
    engine::TFFDecoder d;
    d.setBitmapDepth(24);
    ASSERT_TRUE(d.open(clip));
    ASSERT_TRUE(d.seek(0, engine::SeekBackward));
    Bitmap want;
    while (d.decodeNextVideoFrame() && d.currentTime() && *d.currentTime() < 4800000) {}
    ASSERT_EQ(d.currentTime().value_or(-1), 4800000);
    ASSERT_TRUE(d.copyPicture(want));
    EXPECT_EQ(rig.view.lastPicture.data, want.data);
}
