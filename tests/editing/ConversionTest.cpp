// An edited task converted by the runner: the frames the conversion writes are the editor's
// right preview of the same source frames.
#include "EditorFixture.h"
#include "RunnerFixture.h"
#include "TaskEffects.h"

#include <cmath>
#include <mutex>

namespace editortest {
namespace {

constexpr int64_t Second = 1000000;

// The brightness (BT.601 luma) of a B,G,R picture, as the decoded output's grey plane reads.
std::vector<uint8_t> lumaOf(const Bitmap& b)
{
    std::vector<uint8_t> y;
    for (size_t i = 0; i + 2 < b.data.size(); i += 3)
        y.push_back(
            static_cast<uint8_t>(std::lround(0.114 * b.data[i] + 0.587 * b.data[i + 1] + 0.299 * b.data[i + 2])));
    return y;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    const double mse = se / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class EditedConversion : public runnertest::RunnerTest {
protected:
    static void SetUpTestSuite()
    {
        testsupport::qtApp(); // before the fixture's own application would be made
        runnertest::RunnerTest::SetUpTestSuite();
    }
};

TEST_F(EditedConversion, OutputShowsWhatThePreviewShowed)
{
    // Every picture a key picture, so that the trim lands on the very frame the preview shows.
    const std::string clip = testsupport::makeMedia(
        "edit_intra.avi", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -c:v mpeg4 -q:v 2 -g 1");
    ASSERT_FALSE(clip.empty());
    // Two tasks: one whose effects go on the source picture (its output is larger), one whose
    // effects go on the cut-out after the filters (its output is not).
    auto before = addFile(clip, profile("mp4"));
    auto after = addFile(clip, profile("mp4"));
    ASSERT_TRUE(before && after);
    before->OutWidth = 640, before->OutHeight = 480;
    after->OutWidth = 320, after->OutHeight = 240;

    // What a person does: trims, draws a crop, picks an effect and a rotation, presses OK.
    std::map<const brindle::TDVDItem*, Bitmap> previews;
    for (const auto& task : {before, after}) {
        task->OutVideoBitrate = 8000000; // the encoder's loss well under the comparison's limit
        RecordingView view;
        EditorController editor(view);
        ASSERT_EQ(editor.initialise(shippedOverlay()), "");
        editor.setSeekWatchInterval(1);
        editor.open(*task, 0, false);
        ASSERT_TRUE(editor.hasPicture());
        editor.pressHandle(EditorController::Handle::Start, 44);
        editor.moveHandle(44 + 256); // one second
        editor.releaseHandle();
        ASSERT_TRUE(spinUntil([&] { return !editor.seeking(); }));
        editor.cropBoxChanged({99, 74.25, 297, 222.75}); // source pixels 80..240 x 60..180
        editor.toggleEffect(task == before ? effectToggle("brighter") : effectToggle("mosaic"), true);
        editor.rotate(task == before ? 180 : 90);
        previews[task.get()] = view.result;
        editor.ok();
        ASSERT_EQ(task->TrimStart, Second);
        ASSERT_TRUE(task->Effects.CropOn);
        ASSERT_EQ(view.result.width, 160);
    }

    // The conversion's own hooks, with the first frame each one finished kept aside.
    std::mutex lock;
    std::map<const brindle::TDVDItem*, std::pair<Bitmap, bool>> firstFrames;
    runner->setFrameHookFactory([&](const brindle::TDVDItem& task) {
        auto effects = std::make_shared<ConversionEffects>(task);
        const brindle::TDVDItem* key = &task;
        return [effects, key, &lock, &firstFrames](Bitmap& frame, bool beforeFilters) {
            effects->frame(frame, beforeFilters);
            std::lock_guard<std::mutex> hold(lock);
            if (!firstFrames.count(key))
                firstFrames[key] = {frame, beforeFilters};
        };
    });
    view.batchIndex = 2;
    ASSERT_TRUE(runToEnd());

    for (const auto& task : {before, after}) {
        SCOPED_TRACE(task == before ? "effects before the filters" : "effects after the filters");
        ASSERT_TRUE(task->Converted);
        ASSERT_TRUE(firstFrames.count(task.get()));
        const auto& [frame, beforeFilters] = firstFrames[task.get()];
        EXPECT_EQ(beforeFilters, task == before);
        const Bitmap& preview = previews[task.get()];
        // Exact before the encoder: the hook's picture (its cut-out, when the crop comes later).
        const Bitmap hooked = beforeFilters ? cropped(frame, brindle::editing::cropRectOf(*task)) : frame;
        ASSERT_EQ(hooked.width, preview.width);
        ASSERT_EQ(hooked.height, preview.height);
        EXPECT_EQ(hooked.data, preview.data) << "PSNR " << psnr(hooked.data, preview.data);

        // Within the encoder's loss after it, on the brightness plane the encoder writes (colour is
        // kept at a quarter of the pixels, a loss of the format rather than of the effects).
        const std::string out = outFile(task->OutputName + ".mp4");
        std::string raw;
        testsupport::run("ffmpeg -nostdin -v error -i " + testsupport::quote(out) +
                             " -frames:v 1 -f rawvideo -pix_fmt gray -",
                         &raw);
        const std::vector<uint8_t> written(raw.begin(), raw.end());
        ASSERT_EQ(written.size(), size_t(preview.width) * preview.height) << out;
        EXPECT_GE(psnr(written, lumaOf(preview)), 40.0);
        EXPECT_NEAR(testsupport::probeDuration(out), 2.0, 0.15); // the trim
    }
}

} // namespace
} // namespace editortest
