// The frame painter on its own: a real file, its own decoder, pictures checked against a plain
// decode of the whole clip.
#include "FramePainter.h"
#include "PlayerFixture.h"

#include <QSignalSpy>

using namespace playertest;

namespace {

// The picture of `us` as a decoder reading on from the start gives it.
Bitmap pictureAt(const std::string& clip, int64_t us)
{
    engine::TFFDecoder d;
    d.setBitmapDepth(24);
    Bitmap b;
    if (!d.open(clip))
        return b;
    while (d.decodeNextVideoFrame() && d.currentTime() && *d.currentTime() < us) {}
    if (d.currentTime() == us)
        d.copyPicture(b);
    return b;
}

// The painter on the long clip, its first picture painted as the window's is before any seek.
struct PainterRig {
    std::string clip = longGopClip();
    Bitmap frame;
    FramePainter painter{frame};
    PainterRig()
    {
        testsupport::qtApp();
        EXPECT_TRUE(!clip.empty() && painter.open(clip) && painter.paintFor(0));
    }
};

} // namespace

TEST(FramePainter, OpensOnlyFilesWithPicturesToPaint)
{
    testsupport::qtApp();
    Bitmap frame;
    FramePainter painter(frame);
    EXPECT_FALSE(painter.open(audioClip()));
    EXPECT_FALSE(painter.open("/nonexistent/clip.mp4"));
    EXPECT_FALSE(painter.paintFor(0)); // closed: nothing to paint
    ASSERT_TRUE(painter.open(videoClip()));
    EXPECT_TRUE(painter.paintFor(0));
}

// Each position event paints the next picture once the clock has passed the one painted; one far
// ahead is caught up with unpainted, a few milliseconds an event, and the picture after the one
// a second before it is the next painted.
TEST(FramePainter, PaintsInStepWithThePositionAndCatchesUpWithoutPainting)
{
    PainterRig rig;
    auto& [clip, frame, painter] = rig;
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(frame.data, pictureAt(clip, 0).data);
    EXPECT_FALSE(painter.paintFor(0)); // painted already
    ASSERT_TRUE(painter.paintFor(30000));
    EXPECT_EQ(frame.data, pictureAt(clip, 40000).data);
    const std::vector<uint8_t> before = frame.data;
    int events = 0;
    while (!painter.paintFor(3000000) && ++events < 1000)
        EXPECT_EQ(frame.data, before);
    EXPECT_EQ(frame.data, pictureAt(clip, 2040000).data);
}

// A seek decodes on in slices toward the time sought, then paints the picture of that time once:
// places right after the key frame, far from it, and the last picture.
TEST(FramePainter, ASeekPaintsThePictureSoughtOnceItIsDecoded)
{
    PainterRig rig;
    auto& [clip, frame, painter] = rig;
    ASSERT_FALSE(HasFailure());
    QSignalSpy caught(&painter, &FramePainter::caughtUp);
    const struct {
        int64_t seek, picture;
    } cases[] = {{4800000, 4800000}, {1234567, 1200000}, {80000, 80000}, {5960000, 5960000}, {3000000, 3000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seek);
        caught.clear();
        painter.seek(c.seek);
        painter.catchUp();
        EXPECT_TRUE(painter.catchingUp());
        ASSERT_TRUE(waitFor([&] { return !painter.catchingUp(); }));
        EXPECT_EQ(caught.count(), 1);
        EXPECT_EQ(painter.target(), c.seek);
        EXPECT_EQ(frame.data, pictureAt(clip, c.picture).data);
    }
}
