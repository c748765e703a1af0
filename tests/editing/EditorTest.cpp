// The editor's controller on a real clip, through a recording view.
#include "EditorFixture.h"

#include "ProfileList.h"
#include "TaskEffects.h"

#include <QImage>

#include <filesystem>

namespace editortest {
namespace {

// Times are in microseconds, in the tasks as well as in the controller.
constexpr int64_t Second = 1000000;

// Checks the arithmetic alone, with no clip, controller or Qt application.
TEST(EditorGeometry, ClipBarAndCropMeasures)
{
    // The track is 768 pixels long for the handles, and 7680000 / 768 = 10000 microseconds.
    const int64_t d = 7680000; // 10 ms per handle pixel
    EXPECT_EQ(ClipBar::startX(0, d), 44);
    // 44 + 768 + 10: at the same time the end handle stands 10 pixels further right than the start
    // handle would.
    EXPECT_EQ(ClipBar::endX(d, d), 822);
    EXPECT_EQ(ClipBar::startX(1000000, d), 144);
    EXPECT_EQ(ClipBar::startAt(144, d), 1000000);
    EXPECT_EQ(ClipBar::endAt(822, d), d);
    EXPECT_EQ(ClipBar::endAt(900, d), d); // never past the duration
    // Handles never come closer than 11 pixels, nor leave the track.
    EXPECT_EQ(ClipBar::clampStart(500, 400), 389);
    // The left edge of the track wins when the pointer goes beyond it, as 822 does for the end
    // handle below.
    EXPECT_EQ(ClipBar::clampStart(10, 400), 44);
    EXPECT_EQ(ClipBar::clampEnd(300, 400), 411);
    EXPECT_EQ(ClipBar::clampEnd(1000, 400), 822);
    // The handles are 778 pixels apart, and the coloured stretch between them is 8 less.
    EXPECT_EQ(ClipBar::selectedWidth(44, 822), 770);
    // One second has been played since the start point, and at 10 ms a pixel that is 100 pixels.
    EXPECT_EQ(ClipBar::playedWidth(2000000, 1000000, d, 144, 822), 100);
    // The whole duration would be 768 pixels, but the bar stops 11 short of the end handle: 400 -
    // 44 - 11 = 345.
    EXPECT_EQ(ClipBar::playedWidth(d, 0, d, 44, 400), 400 - 55); // clamped at the end handle

    // 720 x 480 in the left preview: 397 x 265 at y 16, 1.8136 source pixels per preview pixel.
    const PreviewRect r = fitPicture(720, 480, 397, 297);
    // The width fills the preview, the height is 397 * 480 / 720 = 264.7, rounded to 265, and the
    // 32 rows left over are split into 16 above and 16 below.
    EXPECT_EQ(r, (PreviewRect{0, 16, 397, 281}));
    // The two scales differ slightly (1.8136 and 1.8113) because the preview height was rounded to
    // whole pixels.
    const double sx = 720.0 / 397, sy = 480.0 / 265;
    // The whole picture gives the whole frame (no crop); a box past the picture is limited to it.
    EXPECT_EQ(cropFromBox({0, 16, 397, 281}, r, sx, sy), (CropRect{0, 0, 720, 480}));
    // Here the box is first cut down to the picture's own area, 0..397 by 16..281, so nothing
    // outside the frame can be selected.
    EXPECT_EQ(cropFromBox({-5, 0, 450, 297}, r, sx, sy), (CropRect{0, 0, 720, 480}));
    // The 16 rows above the picture come off before scaling, then each edge is rounded: 100 *
    // 1.8136 = 181.4 gives 181, and (66 - 16) * 1.8113 = 90.6 gives 91.
    EXPECT_EQ(cropFromBox({100, 66, 200, 166}, r, sx, sy), (CropRect{181, 91, 363, 272}));
}

TEST_F(EditorTest, OpeningShowsTheFirstPreviewFrameAndAWholePictureBox)
{
    const std::string clip = clip3s();
    ASSERT_FALSE(clip.empty());
    auto taskOwned = taskFor(clip, 3 * Second);
    brindle::TDVDItem& task = *taskOwned;
    controller.open(task, 0, false);
    ASSERT_TRUE(controller.hasPicture());
    EXPECT_EQ(view.source.width, 320);
    EXPECT_TRUE(view.notices.empty());
    EXPECT_TRUE(view.boxVisible);
    // A 4:3 picture is limited by the preview's height: 297 * 320 / 240 = 396 pixels wide.
    EXPECT_EQ(view.box, (CropBox{0, 0, 396, 297}));
    // The crop rectangle is valid even without a crop: it covers the whole frame while CropOn
    // stays false.
    EXPECT_EQ(controller.cropRect(), (CropRect{0, 0, 320, 240}));
    EXPECT_FALSE(controller.values().CropOn);
    // With no edits the right preview has to match the left one byte for byte, not just look
    // alike.
    EXPECT_EQ(view.result.data, view.source.data); // nothing to do yet
    EXPECT_EQ(view.bar.startX, 44);
    EXPECT_EQ(view.bar.endX, 822);
    EXPECT_EQ(view.bar.durationText, "00:00:03");
    EXPECT_EQ(view.bar.lengthText, "00:00:03");
    EXPECT_TRUE(view.toggles[NoEffect]);
    EXPECT_FALSE(view.resetEnabled);

    // OK without changes: no crop, and the untouched start stays at the clip's start.
    controller.ok();
    // The controller closes the window through the view, so the count tells that OK went through
    // exactly once.
    EXPECT_EQ(view.closes, 1);
    EXPECT_FALSE(task.Effects.CropOn);
    EXPECT_EQ(task.TrimStart, 0);
    EXPECT_EQ(task.TrimEnd, 3 * Second);
    EXPECT_FALSE(task.hasPictureEdits());
}

TEST_F(EditorTest, CropBoxIsStoredAndRestoredOnReopening)
{
    auto taskOwned = taskFor(clip3s(), 3 * Second);
    brindle::TDVDItem& task = *taskOwned;
    controller.open(task, 0, false);
    // A box over the middle of the preview: 396 x 297 shows 320 x 240, so 0.808 source pixels each.
    controller.cropBoxChanged({99, 74.25, 297, 222.75});
    EXPECT_TRUE(view.resetEnabled);
    // The box edges are at a quarter and three quarters of 396 x 297, so they land on the same
    // fractions of 320 x 240: 80, 60, 240 and 180.
    EXPECT_EQ(controller.cropRect(), (CropRect{80, 60, 240, 180}));
    EXPECT_EQ(view.result.width, 160);
    EXPECT_EQ(view.result.height, 120);
    EXPECT_TRUE(controller.values().CropOn);
    controller.ok();
    controller.closed();
    EXPECT_TRUE(task.Effects.CropOn);
    EXPECT_EQ((std::array<int, 4>{task.CropRectLeft, task.CropRectTop, task.CropRectRight, task.CropRectBottom}),
              (std::array<int, 4>{80, 60, 240, 180}));
    // The task keeps the box in whole preview pixels, so 74.25 becomes 74 and 222.75 becomes 223.
    // The source rectangle above was worked out from the unrounded box.
    EXPECT_EQ((std::array<int, 4>{task.CropBoxLeft, task.CropBoxTop, task.CropBoxRight, task.CropBoxBottom}),
              (std::array<int, 4>{99, 74, 297, 223}));
    EXPECT_EQ(task.CropRight - task.CropLeft, 160);

    // A new view and controller carry nothing over, so whatever they show must have come from the
    // task.
    RecordingView again;
    EditorController second(again);
    ASSERT_EQ(second.initialise(shippedOverlay()), "");
    second.open(task, 0, false);
    // Rounding the box does not shift the crop: 74 * 240 / 297 = 59.8 and 223 * 240 / 297 = 180.2
    // still round to 60 and 180.
    EXPECT_EQ(again.box, (CropBox{99, 74, 297, 223}));
    EXPECT_EQ(again.result.width, 160); // the right preview follows the restored box at once
}

TEST_F(EditorTest, EffectTogglesAreExclusiveAndLeaveFlipsAndRotation)
{
    auto taskOwned = taskFor(clip3s(), 3 * Second);
    brindle::TDVDItem& task = *taskOwned;
    controller.open(task, 0, false);
    // Flip and rotation are set first, so that each toggle after them has a chance to disturb
    // them.
    controller.flipHorizontal();
    controller.rotate(90);
    controller.toggleEffect(effectToggle("grey"), true);
    // The lowest saturation takes all colour out, which the loop below confirms on the pixels.
    EXPECT_EQ(controller.values().Saturation, -255);
    EXPECT_TRUE(view.toggles[effectToggle("grey")]);
    EXPECT_FALSE(view.toggles[NoEffect]);
    // effectToggle("grey") means equal channels everywhere on the right.
    for (size_t i = 0; i < view.result.data.size(); i += 3)
        ASSERT_TRUE(view.result.data[i] == view.result.data[i + 1] &&
                    view.result.data[i + 1] == view.result.data[i + 2]);
    // Grey is not switched off first: choosing another effect has to clear its value as well as
    // its button.
    controller.toggleEffect(effectToggle("mosaic"), true);
    EXPECT_EQ(controller.values().Saturation, 0);
    EXPECT_EQ(controller.values().Mosaic, 20);
    EXPECT_FALSE(view.toggles[effectToggle("grey")]);
    EXPECT_TRUE(view.toggles[effectToggle("mosaic")]);
    // Switching off the active effect brings the "no effect" toggle back on, so one toggle always
    // shows.
    controller.toggleEffect(effectToggle("mosaic"), false);
    EXPECT_EQ(controller.values().Mosaic, 0);
    EXPECT_TRUE(view.toggles[NoEffect]);
    controller.toggleEffect(effectToggle("old film"), true);
    controller.toggleEffect(NoEffect, true);
    // anyEffect() does not count flips or rotation, which are both still set here.
    EXPECT_FALSE(anyEffect(controller.values()));
    EXPECT_TRUE(controller.values().FlipHorizontal);
    EXPECT_EQ(controller.values().Rotation, 90);

    // Every value the toggles set, stored by OK and shown again on reopening.
    struct Case {
        int toggle;
        EffectValues expected;
    };
    // Starts from default values plus the flip and rotation made above, so comparing whole
    // EffectValues also catches a value left behind by another toggle.
    auto with = [](auto set) {
        EffectValues v;
        v.FlipHorizontal = true;
        v.Rotation = 90;
        set(v);
        return v;
    };
    // Grey and mosaic were checked step by step above, so they are not repeated here.
    const Case cases[] = {
        {effectToggle("brighter"), with([](EffectValues& v) { v.Lightness = 60; })},
        {effectToggle("darker"), with([](EffectValues& v) { v.Lightness = -80; })},
        {effectToggle("vivid"), with([](EffectValues& v) { v.Saturation = 125; })},
        {effectToggle("sketch"), with([](EffectValues& v) { v.Sketch = true; })},
        {effectToggle("blur"), with([](EffectValues& v) { v.Blur = 2; })},
        {effectToggle("sharpen"), with([](EffectValues& v) { v.Sharpen = 3; })},
        {effectToggle("emboss"), with([](EffectValues& v) { v.Emboss = 1; })},
        {effectToggle("noise"), with([](EffectValues& v) { v.Noise = 30; })},
        {effectToggle("old film"), with([](EffectValues& v) { v.OldFilm = 10; })},
    };
    for (const Case& c : cases) {
        // From the second case on, the previous effect is still active, restored from the task, so
        // each case is also a switch from one effect to the next.
        controller.toggleEffect(c.toggle, true);
        controller.ok();
        EXPECT_EQ(task.Effects, c.expected) << c.toggle;
        controller.open(task, 0, false);
        // Goes through all the toggles, so the "no effect" one must be off too.
        for (int k = 0; k < static_cast<int>(view.toggles.size()); ++k)
            EXPECT_EQ(view.toggles[static_cast<size_t>(k)], k == c.toggle) << c.toggle << " shows " << k;
    }
}

TEST_F(EditorTest, ResetClearsEditsAndCancelAsksOnlyAfterChanges)
{
    auto taskOwned = taskFor(clip3s(), 3 * Second);
    brindle::TDVDItem& task = *taskOwned;
    controller.open(task, 0, false);
    // Nothing was changed, so cancelling closes without a question.
    controller.cancel();
    EXPECT_TRUE(view.questions.empty());

    controller.open(task, 0, false);
    controller.toggleEffect(effectToggle("emboss"), true);
    controller.flipVertical();
    controller.cropBoxChanged({10, 10, 100, 100});
    controller.reset();
    EXPECT_FALSE(view.resetEnabled);
    // Compared with default values, so flips and rotation must go along with the effect.
    EXPECT_EQ(controller.values(), EffectValues{});
    EXPECT_TRUE(view.toggles[NoEffect]);
    EXPECT_EQ(view.box, (CropBox{0, 0, 396, 297}));
    // Lets a seek still under way finish, so that it cannot disturb the edits that follow.
    ASSERT_TRUE(spinUntil([&] { return !controller.seeking(); }));

    controller.toggleEffect(effectToggle("darker"), true);
    // One prepared "no": the question is asked, the edit is dropped and the task keeps its old
    // lightness.
    view.answers = {false};
    controller.cancel();
    EXPECT_EQ(view.questions, std::vector<std::string>{"Do you want to save changes?"});
    EXPECT_EQ(task.Effects.Lightness, 0);
    controller.open(task, 0, false);
    controller.toggleEffect(effectToggle("darker"), true);
    // The prepared answer has been used up, so the view says yes and cancelling stores the edit
    // just as ok() would.
    controller.cancel(); // OK saves
    EXPECT_EQ(task.Effects.Lightness, -80);
}

TEST_F(EditorTest, SourcesThatCannotBeEditedSayWhy)
{
    // Long enough to pass the length check, so the refusal can only come from the missing picture.
    const std::string audio = testsupport::makeMedia("edit_audio.mp3", "-f lavfi -i sine=duration=3 -c:a libmp3lame");
    struct Case {
        std::string path;
        int64_t duration;
        const char* notice;
    } cases[] = {
        {clip3s(), 400000, TooShortText},
        {audio, 3 * Second, AudioOnlyText},
        {"/nonexistent/clip.avi", 3 * Second, AudioOnlyText},
    };
    // The first case uses the same three second clip that opens elsewhere, with only the task's
    // duration set to 0.4 s, so the refusal goes by the task. A file that does not exist gets the
    // same notice as one with sound only.
    for (const Case& c : cases) {
        // A fresh view for each case keeps the notices to the one expected. The controller is not
        // given its overlay, so these refusals do not depend on initialise().
        RecordingView v;
        EditorController e(v);
        auto taskOwned = taskFor(c.path, c.duration);
        brindle::TDVDItem& task = *taskOwned;
        e.open(task, 0, false);
        EXPECT_EQ(v.notices, std::vector<std::string>{c.notice}) << c.path;
        EXPECT_FALSE(e.hasPicture());
        // Must do nothing, rather than start playback with no picture to show.
        e.play(); // nothing to play
        EXPECT_FALSE(e.playing());
    }
    // A DVD title has no pictures until the DVD subsystem gives the editor a source.
    RecordingView v;
    EditorController e(v);
    auto titleOwned = taskFor(clip3s(), 3 * Second);
    brindle::TDVDItem& title = *titleOwned;
    // The clip itself is fine; the last argument marks the task as a DVD title, and that alone
    // turns trimming off and brings the notice.
    e.open(title, 0, true);
    EXPECT_FALSE(v.trimEnabled);
    EXPECT_EQ(v.notices, std::vector<std::string>{AudioOnlyText});
}

TEST_F(EditorTest, HandlesTrimAndSeekTheLeftPreview)
{
    auto taskOwned = taskFor(clip3s(), 3 * Second);
    brindle::TDVDItem& task = *taskOwned;
    controller.open(task, 0, false);
    // Kept to show later that the seek really replaced the left picture.
    const std::vector<uint8_t> first = view.source.data;
    // Drag the start handle 256 pixels right: one second.
    controller.pressHandle(EditorController::Handle::Start, 1000 + 44);
    // Only the distance from the press counts, not where the pointer is: the press was at 1044
    // though the handle stands at 44. Three seconds over 768 pixels make 3906.25 microseconds a
    // pixel, and 256 of them are exactly one second.
    controller.moveHandle(1000 + 44 + 256);
    EXPECT_EQ(controller.startPoint(), Second);
    EXPECT_EQ(view.bar.startX, 300);
    EXPECT_EQ(view.bar.lengthText, "00:00:02");
    EXPECT_EQ(view.bar.startText, "00:00:01");
    EXPECT_EQ(view.bar.endText, "00:00:03");
    controller.releaseHandle();
    // The whole drag shows the seeking state once, however far the handle moved.
    EXPECT_EQ(view.seekingShown, 1);
    ASSERT_TRUE(spinUntil([&] { return !controller.seeking(); }));
    EXPECT_NE(view.source.data, first);
    // The end handle cannot pass the start handle.
    controller.pressHandle(EditorController::Handle::End, 822);
    controller.moveHandle(0);
    // The start handle is at 300 and the smallest gap is 11 pixels, so the end handle stops at
    // 311.
    EXPECT_EQ(view.bar.endX, 311);
    controller.releaseHandle();
    ASSERT_TRUE(spinUntil([&] { return !controller.seeking(); }));
    // Next frame moves the end point one picture on (25 pictures a second).
    const int64_t end = controller.endPoint();
    controller.nextFrame();
    ASSERT_TRUE(spinUntil([&] { return !controller.seeking(); }));
    // One picture lasts 1000000 / 25 = 40000 microseconds. Half a picture of tolerance allows for
    // rounded timestamps but still fails if the end stays put or moves by two.
    EXPECT_NEAR(double(controller.endPoint() - end), 40000.0, 20000.0);
    task.OutVideoBitrate = 80000000; // a rate that shows in megabytes
    task.OutWidth = 320;
    task.OutHeight = 240;
    controller.ok();
    EXPECT_EQ(task.TrimStart, Second);
    EXPECT_EQ(task.TrimEnd, controller.endPoint());
    // The row's size is that of the stretch written.
    const std::string cut = task.OutputSizeText;
    EXPECT_EQ(cut, brindle::EstimateSize(task, false));
    // The same task with its trim widened to the whole clip must give another size. Without this,
    // the check above would also pass for an estimate that ignores the trim.
    task.TrimStart = 0;
    task.TrimEnd = task.Duration;
    EXPECT_NE(cut, brindle::EstimateSize(task, false)) << cut;
}

TEST_F(EditorTest, PlaybackRunsToTheEndPointAndStops)
{
    auto taskOwned = taskFor(clip3s(), 3 * Second);
    brindle::TDVDItem& task = *taskOwned;
    // Set before opening, so the controller has to take its start and end from the task; half a
    // second is left to play.
    task.TrimStart = 2 * Second;
    task.TrimEnd = 2500000;
    controller.open(task, 0, false);
    controller.toggleEffect(effectToggle("brighter"), true);
    controller.play();
    EXPECT_TRUE(controller.playing());
    EXPECT_FALSE(view.playShown);
    EXPECT_TRUE(view.stopEnabled);
    // This wait comes first because the played bar is hidden again when playback ends; waiting for
    // the end first would miss it.
    ASSERT_TRUE(spinUntil([&] { return view.bar.playedVisible; }));
    EXPECT_GT(view.bar.playedWidth, 0);
    // Nothing here calls for a stop, so playback has to end by itself at the end point.
    ASSERT_TRUE(spinUntil([&] { return !controller.playing(); }));
    EXPECT_TRUE(view.playShown);
    EXPECT_FALSE(view.stopEnabled);
    EXPECT_FALSE(view.bar.playedVisible);
}

TEST_F(EditorTest, SnapshotCorrectsTheAspectAndAddsTheChosenExtension)
{
    testsupport::ProgramFolderScope folder;
    auto taskOwned = taskFor(clip3s(), 3 * Second);
    brindle::TDVDItem& task = *taskOwned;
    task.AspectClass = 1; // 16:9
    // The index counts from zero, so 4 gives the name "Title5".
    controller.open(task, 4, false);
    controller.toggleEffect(effectToggle("sketch"), true);
    // The time in the proposed name has dots of its own.
    view.snapshotChoice = SnapshotChoice{folder.file("Title5(2026-12-21 03.30.00)"), 2};
    controller.snapshot();
    // The folder proposed for the picture is the program folder, which the scope above set for
    // this test.
    EXPECT_EQ(view.snapshotFolder, folder.path().string());
    EXPECT_EQ(view.snapshotName.rfind("Title5(", 0), 0u);
    // The time in the name changes with each run, so only the start and the length can be
    // compared.
    EXPECT_EQ(view.snapshotName.size(), std::string("Title5(2026-12-21 03.30.00)").size());
    // ".bmp" has to be added although the name already contains dots; taking the text after the
    // last one as an extension would leave it out.
    QImage bmp(QString::fromStdString(folder.file("Title5(2026-12-21 03.30.00).bmp")));
    ASSERT_FALSE(bmp.isNull());
    // 240 * 16 / 9 = 426.7 rounds to 427 and drops to the even 426. The height stays and the width
    // is stretched from 320.
    EXPECT_EQ(bmp.width(), 426); // rnd(240 * 16 / 9) made even
    EXPECT_EQ(bmp.height(), 240);
    // This name already has its extension, and the picture must be found under exactly that name.
    view.snapshotChoice = SnapshotChoice{folder.file("shot.jpg"), 1};
    controller.snapshot();
    EXPECT_FALSE(QImage(QString::fromStdString(folder.file("shot.jpg"))).isNull());
    EXPECT_TRUE(view.notices.empty());
    // The folder does not exist, so writing fails, and the user has to be told instead of the
    // picture being lost silently.
    view.snapshotChoice = SnapshotChoice{folder.file("missing/folder/shot"), 1};
    controller.snapshot();
    EXPECT_EQ(view.notices, std::vector<std::string>{SnapshotFailedText});
}

TEST(EditorStartUp, MissingPartsGiveTheirCodes)
{
    // These tests do not use the fixture, so the application has to be made here.
    testsupport::qtApp();
    RecordingView v;
    EditorController e(v);
    EXPECT_EQ(e.initialise("/nonexistent/oldfilm.dat"), OverlayFailedText);
    // The same controller is tried again: a failed start must not keep a later one from working.
    EXPECT_EQ(e.initialise(shippedOverlay()), "");
}

TEST(OldFilmClip, LoopsAndFitsTheFrame)
{
    OldFilmOverlay overlay;
    ASSERT_TRUE(overlay.open(shippedOverlay())) << overlay.lastError();
    Bitmap b;
    double mean = 0;
    // Two pictures a frame: 120 frames run through the 100-picture clip more than twice.
    for (int i = 0; i < 120; ++i) {
        // Each call overwrites the same bitmap, so the brightness below is that of the last frame
        // only.
        ASSERT_TRUE(overlay.next(64, 36, b)) << i;
        ASSERT_EQ(b.width, 64);
        ASSERT_EQ(b.height, 36);
        ASSERT_EQ(b.depth, 24);
    }
    for (uint8_t c : b.data)
        mean += c;
    // An average over all colour bytes, three to a pixel at depth 24.
    mean /= double(b.data.size());
    // Mostly bright: the look darkens frames a little and marks them, it does not black them out.
    EXPECT_GT(mean, 180);
    // Exactly 255 would be a plain white picture, with no marks on it at all.
    EXPECT_LT(mean, 255);
}

} // namespace
} // namespace editortest
