#include "FFDecoder.h"
#include "Media.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace brindle::engine;
using brindle::Bitmap;

namespace {

// Frame n of the file as ffmpeg itself converts it to B,G,R bytes: an independent reference.
std::string ffmpegFrame(const std::string& path, int n)
{
    std::string out;
    testsupport::run("ffmpeg -nostdin -v error -i " + testsupport::quote(path) + " -vf " +
                         testsupport::quote("select=eq(n\\," + std::to_string(n) + ")") +
                         " -vsync 0 -frames:v 1 -sws_flags bicubic+accurate_rnd -f rawvideo -pix_fmt bgr24 -",
                     &out);
    return out;
}

double meanDifference(const Bitmap& bmp, const std::string& bgr)
{
    const int bpp = bmp.bytesPerPixel();
    double sum = 0;
    size_t count = 0;
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x)
            for (int c = 0; c < 3; ++c, ++count)
                sum += std::abs(int(bmp.row(y)[x * bpp + c]) - int(uint8_t(bgr[(size_t(y) * bmp.width + x) * 3 + c])));
    return sum / count;
}

int frameNumber(int64_t us, double fps) { return static_cast<int>(std::lround(us / 1e6 * fps)); }

} // namespace

TEST(DecoderFrames, SeekDecodeAndCopyMatchFfmpegsOwnPicture)
{
    const std::string path = media::mp4(); // key frame every 12 frames
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(path)) << dec.lastError();
    Bitmap bmp;
    EXPECT_FALSE(dec.currentTime().has_value());
    EXPECT_FALSE(dec.copyPicture(bmp)); // nothing decoded yet

    struct Case {
        int64_t target;
        int flags;
        int depth;
    } cases[] = {{1000000, SeekBackward, 24}, {1000000, 0, 32}, {0, SeekBackward, 32}, {1970000, 0, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " flags " + std::to_string(c.flags));
        ASSERT_TRUE(dec.seek(c.target, c.flags)) << dec.lastError();
        EXPECT_FALSE(dec.currentTime().has_value());
        EXPECT_FALSE(dec.copyPicture(bmp));
        ASSERT_TRUE(dec.decodeNextVideoFrame()) << dec.lastError();
        ASSERT_TRUE(dec.currentTime().has_value());
        const int64_t t = *dec.currentTime();
        if (c.flags & SeekBackward) {
            EXPECT_LE(t, c.target);
            EXPECT_GT(t, c.target - 480000 - 1); // within one group of pictures
        } else if (c.target < 1920000) {
            EXPECT_GE(t, c.target);
            EXPECT_LT(t, c.target + 480000);
        } else {
            EXPECT_EQ(t, 1920000); // no key frame after: the last one before
        }
        ASSERT_TRUE(dec.setBitmapDepth(c.depth));
        ASSERT_TRUE(dec.copyPicture(bmp)) << dec.lastError();
        ASSERT_EQ(bmp.width, 320);
        ASSERT_EQ(bmp.height, 240);
        ASSERT_EQ(bmp.depth, c.depth);
        ASSERT_EQ(bmp.data.size(), size_t(320 * 240 * c.depth / 8));
        const std::string reference = ffmpegFrame(path, frameNumber(t, 25));
        ASSERT_EQ(reference.size(), size_t(320 * 240 * 3));
        EXPECT_LT(meanDifference(bmp, reference), 0.5);
        for (size_t i = 3; c.depth == 32 && i < bmp.data.size(); i += 4)
            ASSERT_EQ(bmp.data[i], 255) << "alpha at " << i;
    }
    EXPECT_FALSE(dec.setBitmapDepth(16));
    EXPECT_EQ(dec.bitmapDepth(), 24);
}

TEST(DecoderFrames, BytesAreBlueGreenRedTopDown)
{
    // Top half one colour, bottom half another; lossless RGB and a lossy YUV encoding.
    struct Case {
        const char* name;
        const char* codec;
        int tolerance;
    } cases[] = {{"dec_rgb.mkv", "-c:v ffv1 -pix_fmt bgr0", 3}, {"dec_yuv.mkv", "-c:v mpeg4 -q:v 2", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testsupport::makeMedia(
            c.name,
            std::string("-f lavfi -i color=c=0x2080E0:size=70x48:duration=1 -f lavfi -i "
                        "color=c=0xF04010:size=70x48:duration=1 -filter_complex vstack -frames:v 5 ") +
                c.codec);
        ASSERT_FALSE(path.empty());
        TFFDecoder dec;
        ASSERT_TRUE(dec.open(path)) << dec.lastError();
        ASSERT_TRUE(dec.decodeNextVideoFrame()) << dec.lastError();
        for (int depth : {24, 32}) {
            Bitmap bmp;
            ASSERT_TRUE(dec.setBitmapDepth(depth));
            ASSERT_TRUE(dec.copyPicture(bmp));
            ASSERT_EQ(bmp.height, 96);
            const int bpp = depth / 8;
            const uint8_t* top = bmp.row(10) + 20 * bpp;
            const uint8_t* bottom = bmp.row(80) + 20 * bpp;
            EXPECT_NEAR(top[0], 0xE0, c.tolerance);
            EXPECT_NEAR(top[1], 0x80, c.tolerance);
            EXPECT_NEAR(top[2], 0x20, c.tolerance);
            EXPECT_NEAR(bottom[0], 0x10, c.tolerance);
            EXPECT_NEAR(bottom[1], 0x40, c.tolerance);
            EXPECT_NEAR(bottom[2], 0xF0, c.tolerance);
        }
    }
}

TEST(DecoderFrames, PreviousFrameWalksBackAcrossKeyFrames)
{
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(media::mp4())) << dec.lastError();
    EXPECT_FALSE(dec.previousFrame()); // nothing to step back from
    std::vector<int64_t> times;
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(dec.decodeNextVideoFrame()) << dec.lastError();
        times.push_back(*dec.currentTime());
    }
    for (size_t i = 1; i < times.size(); ++i)
        ASSERT_GT(times[i], times[i - 1]);

    // Back from frame 15 to 14, then on forward again: the frames follow on without a gap.
    ASSERT_TRUE(dec.previousFrame()) << dec.lastError();
    EXPECT_EQ(*dec.currentTime(), times[14]);
    ASSERT_TRUE(dec.decodeNextVideoFrame());
    EXPECT_EQ(*dec.currentTime(), times[15]);

    for (int i = 14; i >= 0; --i) {
        ASSERT_TRUE(dec.previousFrame()) << "to frame " << i << ": " << dec.lastError();
        EXPECT_EQ(*dec.currentTime(), times[i]);
    }
    EXPECT_FALSE(dec.previousFrame()); // at the first frame
    ASSERT_TRUE(dec.currentTime().has_value());
    EXPECT_EQ(*dec.currentTime(), times[0]);
    Bitmap bmp;
    EXPECT_TRUE(dec.copyPicture(bmp));
    ASSERT_TRUE(dec.decodeNextVideoFrame());
    EXPECT_EQ(*dec.currentTime(), times[1]);

    // Right after a seek it steps to the last frame before the time sought.
    ASSERT_TRUE(dec.seek(1000000, SeekBackward));
    ASSERT_TRUE(dec.previousFrame()) << dec.lastError();
    EXPECT_EQ(*dec.currentTime(), 960000);
}

TEST(DecoderFrames, DecodesEveryFrameThenReportsTheEnd)
{
    const std::string path = media::mp4();
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(path)) << dec.lastError();
    int video = 0;
    while (dec.decodeNextVideoFrame())
        ++video;
    EXPECT_TRUE(dec.eof());
    EXPECT_EQ(video, std::atoi(testsupport::probe(path, "stream=nb_read_frames", "v:0 -count_frames").c_str()));
    EXPECT_FALSE(dec.decodeNextVideoFrame());

    // A seek clears the end; decoding any stream then interleaves picture and sound.
    ASSERT_TRUE(dec.seek(0, SeekBackward));
    EXPECT_FALSE(dec.eof());
    int perStream[2] = {0, 0};
    int64_t last[2] = {INT64_MIN, INT64_MIN};
    while (dec.decodeNextFrame()) {
        int s = dec.lastFrameStream();
        ASSERT_TRUE(s == 0 || s == 1) << s;
        ++perStream[s];
        ASSERT_TRUE(dec.currentTime().has_value());
        EXPECT_GT(*dec.currentTime(), last[s]);
        last[s] = *dec.currentTime();
    }
    EXPECT_TRUE(dec.eof());
    EXPECT_EQ(perStream[0], video);
    EXPECT_GT(perStream[1], 80); // about 94 AAC frames in two seconds
}

// An exact seek decodes from the key frame and skips the pictures no later one needs, or goes on
// from where the decoder stands: whichever way, the picture it arrives at, and those after it,
// are the ones decoding the whole clip from its start gives.
TEST(DecoderFrames, ExactSeeksArriveAtThePictureThatDecodingFromTheStartGives)
{
    // 25 fps, a key frame every 100 pictures, B pictures (some of them references), and noise
    // that makes every picture unlike its neighbours.
    const std::string clip =
        testsupport::makeMedia("dec_exact.mp4",
                               "-f lavfi -i testsrc2=size=192x108:rate=25:duration=8,noise=alls=30:allf=t "
                               "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=8 -c:v libx264 -g 100 "
                               "-keyint_min 100 -sc_threshold 0 -bf 3 -b_strategy 0 -pix_fmt yuv420p -c:a aac");
    ASSERT_FALSE(clip.empty());
    std::vector<Bitmap> all;
    {
        TFFDecoder linear;
        ASSERT_TRUE(linear.open(clip)) << linear.lastError();
        while (linear.decodeNextVideoFrame()) {
            ASSERT_EQ(linear.currentTime().value_or(-1), int64_t(all.size()) * 40000);
            ASSERT_TRUE(linear.copyPicture(all.emplace_back()));
        }
        ASSERT_EQ(all.size(), 200u);
    }

    TFFDecoder dec;
    dec.setVideoThreads(0);
    ASSERT_TRUE(dec.open(clip)) << dec.lastError();
    Bitmap b;
    // Far jumps both ways, places ahead in the stretch just decoded (the decoder goes on: 199,
    // 45, 60, 140), and the picture just passed (43 after 42 and its next).
    struct Step {
        int frame;
        bool back; // then one on and one back
    } steps[] = {{150, false}, {199, false}, {163, false}, {97, true},   {42, false},  {43, false},
                 {45, false},  {60, false},  {120, true},  {133, false}, {140, false}, {5, true}};
    for (const auto [frame, back] : steps) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const int64_t at = int64_t(frame) * 40000 + 10000;
        ASSERT_TRUE(dec.seek(at, SeekExact)) << dec.lastError();
        std::optional<int64_t> t;
        while (dec.decodeNextVideoFrame()) {
            t = dec.currentTime();
            ASSERT_TRUE(t);
            if (*t + 40000 > at)
                break;
        }
        ASSERT_EQ(t.value_or(-1), int64_t(frame) * 40000);
        ASSERT_TRUE(dec.copyPicture(b));
        EXPECT_EQ(b.data, all[size_t(frame)].data);
        // The pictures after it are all there again, and so is the one before.
        if (frame + 1 == 200) {
            EXPECT_FALSE(dec.decodeNextVideoFrame());
            continue;
        }
        ASSERT_TRUE(dec.decodeNextVideoFrame());
        ASSERT_TRUE(dec.copyPicture(b));
        EXPECT_EQ(b.data, all[size_t(frame) + 1].data) << "the next picture";
        if (back) {
            ASSERT_TRUE(dec.previousFrame()) << dec.lastError();
            ASSERT_TRUE(dec.copyPicture(b));
            EXPECT_EQ(b.data, all[size_t(frame)].data) << "back one from the next";
        }
    }
}
