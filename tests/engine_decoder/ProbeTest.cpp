/*
 * Opens small generated media files with the decoder and compares what it reports with ffprobe's
 * answers or with values known from the way the files were made. A shared helper walks the streams
 * of one file, checks each against ffprobe and tallies the counts and first indexes that the
 * decoder must agree with. The other tests cover default stream choice, a source without video,
 * input through memory callbacks, and broken files. Streams are named by their index in the
 * container, and -1 stands for no such stream.
 */
#include "FileAdapter.h"
#include "FFDecoder.h"
#include "Media.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace brindle::engine;

namespace {

// Turns a rate as ffprobe prints it into a number. atof stops at the slash, so "30000/1001" gives
// 30000 / 1001, about 29.97, and "25" goes through the branch without a slash. "0/0", ffprobe's
// form for an unknown rate, gives 0 instead of a division by zero.
double ratio(const std::string& fraction)
{
    auto slash = fraction.find('/');
    if (slash == std::string::npos)
        return std::atof(fraction.c_str());
    double den = std::atof(fraction.c_str() + slash + 1);
    return den ? std::atof(fraction.c_str()) / den : 0;
}

// Any type other than the three named ones, such as "attachment", counts as Data.
StreamKind kindOf(const std::string& ffprobeType)
{
    if (ffprobeType == "video")
        return StreamKind::Video;
    if (ffprobeType == "audio")
        return StreamKind::Audio;
    if (ffprobeType == "subtitle")
        return StreamKind::Subtitle;
    return StreamKind::Data;
}

// Checks every stream fact the decoder gives against ffprobe's view of the same file.
void expectSameFactsAsFfprobe(const std::string& path)
{
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(path)) << dec.lastError();
    // Each list has one entry per stream in container order, so a decoder stream index can be used
    // directly as a list index.
    const auto types = media::probeAll(path, "stream=codec_type");
    const auto codecs = media::probeAll(path, "stream=codec_name");
    const auto widths = media::probeAll(path, "stream=width");
    // Must stop the helper on a mismatch, because the loop below indexes the ffprobe lists up to
    // the decoder's own stream count.
    ASSERT_EQ(dec.streamCount(), static_cast<int>(types.size()));

    // Slots 0, 1 and 2 are video, audio and subtitle. A first index left at -1 is also what the
    // decoder must return for a kind that the file lacks.
    int counts[3] = {0, 0, 0};
    int firsts[3] = {-1, -1, -1};
    for (int i = 0; i < dec.streamCount(); ++i) {
        StreamKind kind = kindOf(types[i]);
        EXPECT_EQ(dec.streamType(i), kind) << "stream " << i;
        int k = kind == StreamKind::Video ? 0 : kind == StreamKind::Audio ? 1 : kind == StreamKind::Subtitle ? 2 : -1;
        // The post-increment counts every stream of the kind, while the comparison holds just for
        // the first one. Testing k first keeps data streams, with k at -1, out of the arrays.
        if (k >= 0 && counts[k]++ == 0)
            firsts[k] = i;
        const std::string sel = std::to_string(i);
        if (kind == StreamKind::Video) {
            VideoStreamInfo v = dec.videoInfo(i);
            EXPECT_EQ(v.codecName, codecs[i]);
            EXPECT_EQ(v.width, std::atoi(testsupport::probe(path, "stream=width", sel).c_str()));
            EXPECT_EQ(v.height, std::atoi(testsupport::probe(path, "stream=height", sel).c_str()));
            // The cast forces a floating-point division; in integers 30000 / 1001 would come out
            // as 29.
            EXPECT_NEAR(double(v.frameRateNum) / v.frameRateDen,
                        ratio(testsupport::probe(path, "stream=avg_frame_rate", sel)), 0.01);
        } else if (kind == StreamKind::Audio) {
            AudioStreamInfo a = dec.audioInfo(i);
            EXPECT_EQ(a.codecName, codecs[i]);
            EXPECT_EQ(a.sampleRate, std::atoi(testsupport::probe(path, "stream=sample_rate", sel).c_str()));
            EXPECT_EQ(a.channels, std::atoi(testsupport::probe(path, "stream=channels", sel).c_str()));
            EXPECT_EQ(dec.videoInfo(i).index, -1); // not a video stream
        }
    }
    EXPECT_EQ(dec.videoStreamCount(), counts[0]);
    EXPECT_EQ(dec.audioStreamCount(), counts[1]);
    EXPECT_EQ(dec.subtitleStreamCount(), counts[2]);
    EXPECT_EQ(dec.firstVideoStream(), firsts[0]);
    EXPECT_EQ(dec.firstAudioStream(), firsts[1]);
    EXPECT_EQ(dec.firstSubtitleStream(), firsts[2]);
    // An index one past the last stream is answered with None rather than an error.
    EXPECT_EQ(dec.streamType(dec.streamCount()), StreamKind::None);

    // Within one frame of what ffprobe says.
    EXPECT_NEAR(dec.duration() / 1e6, testsupport::probeDuration(path), 0.04);
    std::string rate = testsupport::probe(path, "format=bit_rate");
    EXPECT_NEAR(double(dec.bitRate()), std::atof(rate.c_str()), 1000.0);
    EXPECT_EQ(dec.fileSize(), static_cast<int64_t>(std::filesystem::file_size(path)));
}

} // namespace

TEST(DecoderProbe, StreamFactsMatchFfprobe)
{
    for (const std::string& path :
         {media::mp4(), media::silentAvi(), media::mp3(), media::twoAudioMkv(), media::vob()}) {
        SCOPED_TRACE(path);
        // Stops the whole test when a file could not be made, before an empty path reaches the
        // decoder.
        ASSERT_FALSE(path.empty());
        expectSameFactsAsFfprobe(path);
    }
}

TEST(DecoderProbe, DefaultStreamsAndTheirDetails)
{
    TFFDecoder dec;
    // The same decoder object is opened three times in this test without a close between, so each
    // open has to replace all that the previous source left behind.
    ASSERT_TRUE(dec.open(media::mp4())) << dec.lastError();
    VideoStreamInfo v = dec.videoInfo();
    EXPECT_EQ(v.index, 0);
    EXPECT_EQ(v.codecName, "h264");
    EXPECT_EQ(v.frameRateNum, 25);
    EXPECT_EQ(v.frameRateDen, 1);
    EXPECT_DOUBLE_EQ(v.displayAspect, 4.0 / 3.0);
    EXPECT_GT(v.bitRate, 1000);
    EXPECT_NEAR(v.duration / 1e6, 2.0, 0.05);
    AudioStreamInfo a = dec.audioInfo();
    EXPECT_EQ(a.index, 1);
    EXPECT_EQ(a.codecName, "aac");
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(a.channels, 2);
    EXPECT_GT(a.bitRate, 1000);

    // The track flagged default wins over the first one.
    ASSERT_TRUE(dec.open(media::twoAudioMkv())) << dec.lastError();
    // In this file stream 0 is the video, 1 the English track, 2 the commentary flagged default
    // and 3 the subtitle, so the default and the first audio stream differ.
    EXPECT_EQ(dec.defaultAudioStream(), 2);
    EXPECT_EQ(dec.firstAudioStream(), 1);

    // 30000/1001 as a fraction, and no audio reads as negative values.
    ASSERT_TRUE(dec.open(media::silentAvi())) << dec.lastError();
    v = dec.videoInfo();
    EXPECT_NEAR(double(v.frameRateNum) / v.frameRateDen, 29.97, 0.001);
    // The aspect is expected to be plain width over height here, about 1.222.
    EXPECT_DOUBLE_EQ(v.displayAspect, 352.0 / 288.0);
    a = dec.audioInfo();
    EXPECT_EQ(a.index, -1);
    EXPECT_LT(a.sampleRate, 0);
    EXPECT_LT(a.channels, 0);
    EXPECT_LT(a.bitRate, 0);
}

TEST(DecoderProbe, AudioOnlyMp3HasNoPictureFacts)
{
    // With no video stream the default lookup must still return a filled structure with -1 in its
    // sizes, not fail.
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(media::mp3())) << dec.lastError();
    EXPECT_EQ(dec.videoStreamCount(), 0);
    EXPECT_EQ(dec.firstVideoStream(), -1);
    VideoStreamInfo v = dec.videoInfo();
    EXPECT_EQ(v.width, -1);
    EXPECT_EQ(v.height, -1);
    EXPECT_EQ(dec.videoInfo(0).displayAspect, -1); // stream 0 is not video
    AudioStreamInfo a = dec.audioInfo();
    EXPECT_EQ(a.codecName, "mp3");
    EXPECT_EQ(a.sampleRate, 44100);
    EXPECT_EQ(a.bitRate, 128000);
    EXPECT_NEAR(dec.bitRate(), 128000, 2000);
    // Asking for a picture fails as there is no video, but that must not spoil the source: the
    // next call still has to deliver an audio frame, from stream 0.
    EXPECT_FALSE(dec.decodeNextVideoFrame());
    EXPECT_TRUE(dec.decodeNextFrame());
    EXPECT_EQ(dec.lastFrameStream(), 0);
}

TEST(DecoderProbe, MemoryInputProbesLikeTheFile)
{
    const std::string path = media::vob();
    // The same file opened by path serves as the reference for both kinds of callback input below.
    TFFDecoder byFile;
    ASSERT_TRUE(byFile.open(path)) << byFile.lastError();
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "seekable");
        // Declared before the decoder so that it is destroyed after it; the decoder reads through
        // this object for as long as it is open.
        testsupport::FileAdapter adapter(path, streamed);
        TFFDecoder dec;
        ASSERT_TRUE(dec.open(adapter.inputName("C:\\Program\\TempData1.Dat"))) << dec.lastError();
        EXPECT_EQ(adapter.lastPrivateData, "C:\\Program\\TempData1.Dat");
        EXPECT_EQ(dec.streamCount(), byFile.streamCount());
        EXPECT_EQ(dec.videoInfo().codecName, "mpeg2video");
        EXPECT_EQ(dec.audioInfo().codecName, "ac3");
        // A streamed input cannot tell its size.
        EXPECT_EQ(dec.fileSize(), streamed ? -1 : byFile.fileSize());
        // The streamed case looks for the whole N/A line, the seekable one just for the label,
        // since its size was compared as a number above.
        EXPECT_NE(dec.informationText().find(streamed ? "File Size: N/A\r\n" : "File Size: "), std::string::npos);
        EXPECT_TRUE(dec.decodeNextVideoFrame()) << dec.lastError();
        brindle::Bitmap bmp;
        EXPECT_TRUE(dec.copyPicture(bmp));
        EXPECT_EQ(bmp.width, 320);
        dec.close();
        // Counted right after the explicit close, while the decoder object still exists: closing
        // must have released the input exactly once.
        EXPECT_EQ(adapter.closes, 1);
    }
}

TEST(DecoderProbe, BadInputsFailCleanlyWithAnErrorText)
{
    testsupport::TempDir dir;
    const std::string good = media::mp4();
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream is destroyed at the end of its statement, so the content is flushed and
    // the file closed before the path is returned.
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir.file(name), std::ios::binary) << content;
        return dir.file(name);
    };
    std::string flipped = bytes;
    // Inverts every seventh byte after the first eighth of the file. In a file of 80000 bytes that
    // means offsets 10000, 10007, 10014 and so on, with the start left intact.
    for (size_t i = flipped.size() / 8; i < flipped.size(); i += 7)
        flipped[i] = static_cast<char>(~flipped[i]);
    std::string headless = bytes.substr(bytes.size() / 3);

    struct Case {
        std::string what;
        std::string path;
        bool mayOpen; // damaged media may still open; it must then decode to the end without harm
    } cases[] = {
        {"missing", dir.file("missing.mp4"), false},
        {"empty", write("empty.mp4", ""), false},
        {"text", write("notes.mp4", "This is not a video file.\n"), false},
        {"folder", dir.path().string(), false},
        {"truncated", write("truncated.mp4", bytes.substr(0, bytes.size() / 2)), true},
        {"tail only", write("tail.mp4", headless), true},
        {"byte-flipped", write("flipped.mp4", flipped), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFFDecoder dec;
        // A refusal is accepted for every case, including those that may open, but it must leave a
        // message, a closed decoder and a decode call that returns false.
        if (!dec.open(c.path)) {
            EXPECT_FALSE(dec.lastError().empty());
            EXPECT_FALSE(dec.isOpen());
            EXPECT_FALSE(dec.decodeNextVideoFrame());
            continue;
        }
        EXPECT_TRUE(c.mayOpen) << "opened";
        // The cap turns a decoder that keeps returning frames without end into a loop that
        // finishes.
        int frames = 0;
        while (dec.decodeNextFrame() && frames < 100000)
            ++frames;
        if (!dec.eof()) {
            EXPECT_FALSE(dec.lastError().empty());
        }
        // The results of these calls are ignored on purpose: after a damaged file has been read
        // through, copying, seeking and stepping back just have to return.
        brindle::Bitmap bmp;
        dec.copyPicture(bmp);
        dec.seek(500000);
        dec.previousFrame();
    }
}
