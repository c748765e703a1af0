// The player window's pure pieces (frame placing, stream labels, volume, layout) and its size.
#include "PlayerFixture.h"

using namespace playertest;

TEST(PlayerPieces, FramePlaceFitsAndCentres)
{
    struct Case {
        int w, h, areaW, areaH;
        FramePlace want;
    } cases[] = {
        // 4:3 into the designed area: c = rnd((689 - 320 / (240 / 401)) / 2) = 77 at each side.
        {320, 240, 689, 401, {77, 0, 535, 401}},
        {640, 360, 640, 480, {0, 60, 640, 360}}, // wide picture: bands above and below
        {480, 640, 640, 640, {80, 0, 480, 640}}, // tall picture: bands left and right
        {100, 100, 300, 300, {0, 0, 300, 300}}, // same shape: scaled up, no band
        {0, 240, 689, 401, {}}, // nothing to paint
    };
    for (const Case& c : cases)
        EXPECT_EQ(framePlace(c.w, c.h, c.areaW, c.areaH), c.want) << c.w << "x" << c.h;
}

TEST(PlayerPieces, StreamLabelsNameEngineIndexes)
{
    struct Case {
        const char* label;
        int fallback, want;
    } cases[] = {
        {"None", 1, -1},
        {"English aac, 44100 Hz, stereo,1", 1, 1}, // a file's entry ends with its stream number
        {"Unknow,3", -1, 3},
        {"English,AC3,48KHz,2ch,1      4", 1, 4}, // a probed title's: padding and the engine index
        {"Language 2", 1, 2},
        {"English (5.1)", 1, 1}, // no number: the fallback
        {"Subtitle x", -1, -1},
        {"mp3v2", 1, 1},
        {"", -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streamIndexOf(c.label, c.fallback), c.want) << c.label;
}

TEST(PlayerPieces, VolumeAndControlBarLayout)
{
    EXPECT_EQ(volumeOfFill(0), 0);
    EXPECT_EQ(volumeOfFill(VolumeTravel), 128);
    EXPECT_EQ(volumeOfFill(27), 64);
    EXPECT_EQ(fillOfVolume(64), 27);
    EXPECT_EQ(fillOfVolume(128), VolumeTravel);
    // The designed places, and the buttons centred again on a wider window.
    const ControlBarLayout l = controlBarLayout(689);
    EXPECT_EQ(l.close, 662);
    EXPECT_EQ(l.maximise, 638);
    EXPECT_EQ(l.next - l.play, 53);
    EXPECT_EQ(l.volumeTrack - l.next, 86);
    EXPECT_EQ(l.speaker - l.next, 62);
    const ControlBarLayout wide = controlBarLayout(1289);
    EXPECT_EQ(wide.play - l.play, 300);
    EXPECT_EQ(wide.close - l.close, 600);
    EXPECT_EQ(wide.grip, 1289 - 25);
}

TEST(PlayerController, TheGripResizesDownToTheMinimumAndTheSeekBarShowsNearTheBottom)
{
    PlayerRig rig;
    rig.c->pressGrip(500, 500);
    rig.c->moveGrip(600, 550);
    EXPECT_EQ(rig.view.width, 789);
    EXPECT_EQ(rig.view.height, 523);
    rig.c->moveGrip(-5000, -5000);
    EXPECT_EQ(rig.view.width, MinimumWidth);
    EXPECT_EQ(rig.view.height, MinimumHeight);
    rig.c->releaseGrip();
    rig.c->moveGrip(0, 0);
    EXPECT_EQ(rig.view.width, MinimumWidth);

    rig.c->openList({record(videoClip(), 4000000)}, 0, false);
    rig.c->mouseOverPaintBox(473, 473 - 72 - 10);
    EXPECT_TRUE(rig.view.seekBarVisible);
    rig.c->mouseOverPaintBox(473, 200);
    EXPECT_FALSE(rig.view.seekBarVisible);
    rig.c->mouseOverPanel(376, 370);
    EXPECT_TRUE(rig.view.seekBarVisible);
    rig.c->mouseLeftSeekBar();
    EXPECT_FALSE(rig.view.seekBarVisible);
}
