/*
 * Runs whole conversions through the engine and measures the files they produce. Source clips are
 * generated with known size, rate and length, so the expected values can be worked out from the
 * ffmpeg options. The results are read back mostly with the separate ffprobe and ffmpeg programs,
 * so an engine error cannot hide itself by being read the same wrong way. Plain single-input cases
 * go through convertOne; tests that need more inputs, hooks, adapters or joining drive TFFEncoder
 * themselves. The order there is fixed: attach the log, add the task and its inputs, set the
 * output, start, wait for the end, and only then read the log and the file.
 */
#include "EncoderHelpers.h"
#include "FileAdapter.h"
#include "Hardware.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>

using namespace brindle::engine;
using testsupport::makeClip;
using testsupport::makeMedia;
using testsupport::probe;
using testsupport::probeDuration;
using testsupport::quote;
using testsupport::run;
using testsupport::TempDir;

namespace {

// No size or frame rate is passed on, so the tests below depend on the defaults of makeClip: they
// expect 320x240 at 25 frames a second, which makes 50 frames in the default 2 seconds.
std::string h264Clip(double seconds = 2.0)
{
    return makeClip("h264.mp4", "-c:v libx264 -preset veryfast -c:a aac", seconds);
}

// First frame of a file as R,G,B bytes, decoded by the ffmpeg program.
std::string firstFrameRgb(const std::string& path, int& w, int& h)
{
    // Raw video carries no header, so the size has to come from a separate probe. Callers compare
    // the byte count with w * h * 3 before they index into the result, which also catches a failed
    // decode.
    w = probeInt(path, "stream=width", "v:0");
    h = probeInt(path, "stream=height", "v:0");
    std::string raw;
    run("ffmpeg -v error -i " + quote(path) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -", &raw);
    return raw;
}

// Mean level in dB, taken from the text that the volumedetect filter logs when the sound has been
// decoded. The filter reports at info level on stderr, hence "-v info" and "2>&1"; with a quieter
// level there would be nothing to find. The 12 is the length of "mean_volume:", and atof skips the
// blank after it. A missing report gives 0.
double meanVolume(const std::string& path)
{
    std::string out;
    run("ffmpeg -nostdin -v info -i " + quote(path) + " -af volumedetect -vn -f null - 2>&1", &out);
    auto p = out.find("mean_volume:");
    return p == std::string::npos ? 0 : std::atof(out.c_str() + p + 12);
}

} // namespace

// One conversion and what its result must look like. The strings are tested by their first
// character, so "not checked" has to be "" and not a null pointer. An empty video name also
// switches off the width and height checks.
struct ConversionCase {
    const char* name;
    const char* output;
    const char* options;
    const char* video; // "" = no video stream
    const char* audio;
    int width, height;
    const char* rate; // r_frame_rate, "" = not checked
    int sampleRate; // 0 = not checked
};

class Conversions : public ::testing::TestWithParam<ConversionCase> {};

// The checks that depend on the row are guarded by its empty or zero fields, while the codec
// names, the stream counts and the length are compared for each row. An audio-only row therefore
// also proves that no video stream slipped in: its codec probe has to come back empty.
TEST_P(Conversions, ProduceTheAskedStreams)
{
    const ConversionCase& c = GetParam();
    TempDir dir;
    std::string src = h264Clip();
    ASSERT_FALSE(src.empty());
    std::string out = dir.file(c.output);
    TTerminateInfo r = convertOne(src, "", out, c.options);
    ASSERT_TRUE(r.finished()) << r.errorText;
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(probe(out, "stream=codec_name", "v:0"), c.video);
    EXPECT_EQ(probe(out, "stream=codec_name", "a:0"), c.audio);
    // The dereference reads the first character, so "" expects no video stream and a codec name
    // expects exactly one.
    EXPECT_EQ(streamCount(out, "v"), *c.video ? 1 : 0);
    EXPECT_EQ(streamCount(out, "a"), 1);
    if (*c.video) {
        EXPECT_EQ(probeInt(out, "stream=width", "v:0"), c.width);
        EXPECT_EQ(probeInt(out, "stream=height", "v:0"), c.height);
    }
    if (*c.rate) {
        EXPECT_EQ(probe(out, "stream=r_frame_rate", "v:0"), c.rate);
    }
    if (c.sampleRate) {
        EXPECT_EQ(probeInt(out, "stream=sample_rate", "a:0"), c.sampleRate);
    }
    // 0.12 s is three frames at 25 a second. Containers and audio codecs round a length to whole
    // frames or blocks, so an exact 2.0 cannot be asked for.
    EXPECT_NEAR(probeDuration(out), 2.0, 0.12) << c.name;
}

// The first field of a row becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores. Rows that leave out a codec test the default for the container:
// flv has to give flv1 and mp3, and rm has to give ac3 sound. The rate is compared as a fraction,
// so "-r 29.97" has to arrive as exactly 30000/1001.
INSTANTIATE_TEST_SUITE_P(
    Containers, Conversions,
    ::testing::Values(
        ConversionCase{"avi", "o.avi",
                       " -b:v 500k -b:a 128k -ac 2 -ar 48000 -r 25 -c:a libmp3lame -c:v mpeg4 -vf \"scale=160:120\"",
                       "mpeg4", "mp3", 160, 120, "25/1", 48000},
        ConversionCase{"mp4", "o.mp4", "-b:v 300k -b:a 96k -c:a aac -astrict experimental -c:v libx264 -threads 2",
                       "h264", "aac", 320, 240, "25/1", 48000},
        ConversionCase{"psp", "o_psp.mp4",
                       "-b:v 400k -f psp -ac 2 -ar 24000 -r 15000/1001 -c:a aac -c:v mpeg4 "
                       "-aspect 1.3333 -vf \"scale=320:240\"",
                       "mpeg4", "aac", 320, 240, "15000/1001", 24000},
        ConversionCase{"webm", "o.webm",
                       "-b:v 300k -f webm -c:a libvorbis -c:v libvpx -vf \"scale=176:144\" -threads:v 2", "vp8",
                       "vorbis", 176, 144, "", 0},
        // The video encoder's own threads, and VP9's tile columns.
        ConversionCase{"vp9", "o9.webm",
                       "-b:v 300k -f webm -c:a libvorbis -c:v libvpx-vp9 -tile-columns 1 -row-mt 1 -threads:v 2", "vp9",
                       "vorbis", 320, 240, "", 0},
        ConversionCase{"mpeg4slices", "o4.avi", "-b:v 300k -c:v mpeg4 -threads:v 3", "mpeg4", "mp3", 320, 240, "", 0},
        ConversionCase{"wmv", "o.wmv", "-b:v 400k -b:a 64k -c:a wmav2 -c:v wmv2", "wmv2", "wmav2", 320, 240, "", 0},
        ConversionCase{"mpg", "o.mpg", "-b:v 800k -b:a 128k -r 29.97 -c:a ac3 -c:v mpeg2video", "mpeg2video", "ac3",
                       320, 240, "30000/1001", 48000},
        ConversionCase{"3gp", "o.3gp", "-ac 1 -ar 8000 -b:a 12.2k -c:a aac -c:v mpeg4 -vf \"scale=176:144\"", "mpeg4",
                       "aac", 176, 144, "", 8000},
        ConversionCase{"flv", "o.flv", "-b:v 300k -ar 44100", "flv1", "mp3", 320, 240, "", 44100},
        ConversionCase{"ogg", "o.ogg", "-b:v 300k -c:a libvorbis -c:v libtheora", "theora", "vorbis", 320, 240, "", 0},
        ConversionCase{"rm", "o_rv20.rm", "-b:v 300k -c:v rv20", "rv20", "ac3", 320, 240, "", 0},
        ConversionCase{"mjpeg", "o_mjpeg.avi", "-b:v 2000k -c:a libmp3lame -c:v mjpeg", "mjpeg", "mp3", 320, 240, "",
                       0},
        ConversionCase{"mp3", "o.mp3", "-vn -b:a 128k -ac 2 -ar 44100", "", "mp3", 0, 0, "", 44100},
        ConversionCase{"divx", "o.avi",
                       "-b:v 300k -c:a libmp3lame -c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001", "mpeg4",
                       "mp3", 320, 240, "15000/1001", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The codec name stays mpeg4 with or without the tag, so the conversion table cannot notice a lost
// one. The four-character code stored in the file has to be read instead.
TEST(Transcode, DivxTagIsWritten)
{
    TempDir dir;
    std::string out = dir.file("o.avi");
    ASSERT_TRUE(
        convertOne(h264Clip(), "", out, "-c:v mpeg4 -tag:v DIVX -vstrict unofficial -c:a libmp3lame").finished());
    EXPECT_EQ(probe(out, "stream=codec_tag_string", "v:0"), "DIVX");
}

// The source is 640x480 at 30000/1001, so the size and the rate both have to change to reach
// 720x576 at 25. A target that was ignored could not pass by accident.
TEST(Transcode, PalDvdTarget)
{
    TempDir dir;
    std::string src = makeClip("ntsc.avi", "-c:v mpeg4 -c:a libmp3lame -r 30000/1001", 2.0, "640x480", 30);
    std::string out = dir.file("t_pal_dvd.mpg");
    // The position of -target matters: -b:a 128k stands before it and is overridden by the preset.
    TTerminateInfo r = convertOne(src, "", out, "-b:v 2000k -b:a 128k -target pal-dvd -ac 2 -ar 48000 -c:a ac3");
    ASSERT_TRUE(r.finished()) << r.errorText;
    EXPECT_EQ(probe(out, "format=format_name"), "mpeg");
    EXPECT_EQ(probe(out, "stream=codec_name", "v:0"), "mpeg2video");
    EXPECT_EQ(probeInt(out, "stream=width", "v:0"), 720);
    EXPECT_EQ(probeInt(out, "stream=height", "v:0"), 576);
    EXPECT_EQ(probe(out, "stream=r_frame_rate", "v:0"), "25/1");
    EXPECT_EQ(probe(out, "stream=codec_name", "a:0"), "ac3");
    EXPECT_EQ(probeInt(out, "stream=sample_rate", "a:0"), 48000);
    EXPECT_EQ(probeInt(out, "stream=bit_rate", "a:0"), 448000); // the preset's rate replaces the earlier -b:a
    // Every pack of a DVD program stream is one 2048-byte sector.
    std::ifstream f(out, std::ios::binary | std::ios::ate);
    // The file is opened at its end, so tellg gives its size. If it could not be opened, tellg
    // gives -1, whose remainder is -1, and the check fails as well.
    EXPECT_EQ(static_cast<long long>(f.tellg()) % 2048, 0);
    EXPECT_NEAR(probeDuration(out), 2.0, 0.15);
}

// Copies the same two streams into four containers that store packets differently. Nothing is
// encoded again, so codec names and frame count must come out unchanged, and the -r 25 among the
// options must not get in the way of copying.
TEST(Transcode, StreamCopyKeepsEveryFrameAcrossContainers)
{
    TempDir dir;
    std::string src = h264Clip();
    for (const char* name : {"c.mkv", "c.ts", "c.avi", "c.mp4"}) {
        std::string out = dir.file(name);
        TTerminateInfo r = convertOne(src, "", out, " -c:v copy -c:a copy -r 25");
        ASSERT_TRUE(r.finished()) << name << ": " << r.errorText;
        EXPECT_EQ(probe(out, "stream=codec_name", "v:0"), "h264") << name;
        EXPECT_EQ(probe(out, "stream=codec_name", "a:0"), "aac") << name;
        // Decodable with every frame: length-prefixed H.264 got start codes where the container needs them.
        std::string frames;
        // With -count_frames ffprobe decodes the stream and counts the pictures it gets, so
        // packets that are present but cannot be decoded do not count. 2 s at 25 frames a second
        // makes 50.
        run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                quote(out),
            &frames);
        EXPECT_EQ(std::atoi(frames.c_str()), 50) << name;
        EXPECT_NEAR(probeDuration(out), 2.0, 0.1) << name;
    }
}

// The source is already 320x240, so scaling to that size changes nothing and the packets can be
// copied as they are. A crop needs decoded pictures, which a copy never has, so it must fail with
// an error that names the filter.
TEST(Transcode, CopyWithAScaleToItsOwnSizeIsAccepted_OtherFiltersAreNot)
{
    TempDir dir;
    std::string src = h264Clip();
    EXPECT_TRUE(convertOne(src, "", dir.file("a.mp4"), "-c:v copy -c:a copy -vf \"scale=320:240\"").finished());
    TTerminateInfo r = convertOne(src, "", dir.file("b.mp4"), "-c:v copy -vf \"crop=100:100:0:0\"");
    EXPECT_TRUE(r.failed());
    EXPECT_NE(r.errorText.find("crop"), std::string::npos) << r.errorText;
}

TEST(Transcode, TrimmingBySeekAndDuration)
{
    TempDir dir;
    std::string src = h264Clip(4.0);
    // The options before the input seek in the source, those for the output limit its length.
    // Without -t the rest is taken: seeking to 2.5 s in a 4 s clip leaves 1.5 s. The tolerance of
    // 0.05 s is just over one frame of 0.04 s, and 0.09 s leaves room for the two extra frames of
    // a copied cut, 0.08 s.
    struct Case {
        const char* in;
        const char* out;
        double duration;
        double tolerance; // a copied cut ends at a decoding-order boundary: B-frames may add two
    } cases[] = {
        {" -ss 1", "-c:v mpeg4 -c:a aac -t 1.5", 1.5, 0.05},
        {"", "-c:v mpeg4 -c:a aac -t 0.8", 0.8, 0.05},
        {" -ss 2.5", "-c:v mpeg4 -c:a aac", 1.5, 0.05},
        {"", "-c:v copy -c:a copy -t 2", 2.0, 0.09},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string out = dir.file("t" + std::to_string(i++) + ".mp4");
        TTerminateInfo r = convertOne(src, c.in, out, c.out);
        ASSERT_TRUE(r.finished()) << c.in << " / " << c.out << ": " << r.errorText;
        // The length of the whole file also covers the sound, whose frames do not end where the
        // video frames do, so it gets the wider tolerance. The video stream by itself is held to
        // the tight one.
        EXPECT_NEAR(probeDuration(out), c.duration, 0.1) << c.in << " / " << c.out;
        EXPECT_NEAR(probeDouble(out, "stream=duration", "v:0"), c.duration, c.tolerance) << c.in << " / " << c.out;
    }
    // The cut starts at the asked time: the test picture's frame counter shows it.
    std::string from = dir.file("from1.mp4");
    ASSERT_TRUE(convertOne(src, " -ss 1", from, "-c:v libx264 -t 1").finished());
    std::string a, b;
    // The first picture of the engine's cut is compared with the picture that ffmpeg finds at 1 s
    // in the source, one grey byte per pixel. The sizes must be equal before the loop, since it
    // indexes both strings with the same counter.
    run("ffmpeg -v error -i " + quote(from) + " -frames:v 1 -f rawvideo -pix_fmt gray -", &a);
    run("ffmpeg -v error -ss 1 -i " + quote(src) + " -frames:v 1 -f rawvideo -pix_fmt gray -", &b);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    // The bytes go through uint8_t because char may be signed: a grey of 200 would otherwise read
    // as -56 and spoil the difference.
    long diff = 0;
    for (size_t k = 0; k < a.size(); ++k)
        diff += std::abs(int(uint8_t(a[k])) - int(uint8_t(b[k])));
    // Mean difference per pixel on a scale of 0 to 255. It cannot be zero, because the cut was
    // encoded again with loss.
    EXPECT_LT(double(diff) / a.size(), 6.0);
}

TEST(Transcode, MapsPickStreamsFromSeveralInputs)
{
    TempDir dir;
    std::string src = h264Clip();
    // Mono at 22050 Hz, a rate the clip's own sound does not have, so the output shows which input
    // its track came from. The tone lasts 3 s, longer than the 2 s asked for, so -t has to cut it.
    std::string wav = makeMedia("tone22k.wav", "-f lavfi -i sine=frequency=300:sample_rate=22050:duration=3 -ac 1");
    ASSERT_FALSE(wav.empty());

    TFFEncoder e;
    EventLog log;
    log.attach(e);
    // The task's first file is input 0, so the next one added must get number 1. That is the
    // number used before the colon in "-map 1:0".
    int t = e.addTask(src);
    ASSERT_GE(t, 0) << e.lastError();
    ASSERT_EQ(e.addInput(t, wav), 1) << e.lastError();
    std::string out = dir.file("m.mp4");
    ASSERT_TRUE(e.setOutput(t, {out, "-c:v libx264 -c:a aac -t 2 -map 0:v -map 1:0"})) << e.lastError();
    EXPECT_EQ(e.outputOptions(t), "-c:v libx264 -c:a aac -t 2 -map 0:v -map 1:0");
    EXPECT_EQ(e.outputFileName(t), out);
    ASSERT_TRUE(e.start(1));
    e.waitForEnd();
    ASSERT_NE(log.of(t), nullptr);
    ASSERT_TRUE(log.of(t)->finished()) << log.of(t)->errorText;
    EXPECT_EQ(streamCount(out, "v"), 1);
    EXPECT_EQ(streamCount(out, "a"), 1);
    EXPECT_EQ(probeInt(out, "stream=sample_rate", "a:0"), 22050); // the second input's track
    EXPECT_EQ(probeInt(out, "stream=channels", "a:0"), 1);
    EXPECT_NEAR(probeDuration(out), 2.0, 0.1);

    // A map naming one stream takes only it; a map that matches nothing is refused.
    std::string audioOnly = dir.file("a.mp4");
    // Stream 1 of the clip is its sound, so naming it alone must drop the video even though the
    // container could hold it.
    ASSERT_TRUE(convertOne(src, "", audioOnly, "-c:a aac -map 0:1").finished());
    EXPECT_EQ(streamCount(audioOnly, "v"), 0);
    EXPECT_EQ(streamCount(audioOnly, "a"), 1);
    // The clip has one video and one audio stream, so index 7 matches nothing. The error must
    // quote the map so that the user can find it among the options.
    TTerminateInfo bad = convertOne(src, "", dir.file("b.mp4"), "-map 0:7");
    EXPECT_TRUE(bad.failed());
    EXPECT_NE(bad.errorText.find("0:7"), std::string::npos) << bad.errorText;
}

// 256 stands for unchanged volume. 64 is a quarter of it, 20 * log10(0.25) = -12 dB, and 512 is
// double, +6 dB. Both are compared with the 256 output and not with the source, so that what the
// AAC encoder does to the level largely cancels out.
TEST(Transcode, VolumeScalesTheSound)
{
    TempDir dir;
    std::string src = h264Clip();
    std::string same = dir.file("v256.m4a"), quarter = dir.file("v64.m4a"), twice = dir.file("v512.m4a");
    ASSERT_TRUE(convertOne(src, "", same, "-vn -c:a aac -vol 256").finished());
    ASSERT_TRUE(convertOne(src, "", quarter, "-vn -c:a aac -vol 64").finished());
    ASSERT_TRUE(convertOne(src, "", twice, "-vn -c:a aac -vol 512").finished());
    double v0 = meanVolume(same), v1 = meanVolume(quarter), v2 = meanVolume(twice);
    EXPECT_NEAR(v1 - v0, -12.0, 1.0);
    EXPECT_NEAR(v2 - v0, 6.0, 1.0);
}

TEST(Transcode, HooksSeeAndChangeEveryFrame)
{
    // A flat colour, inverted by the hook, must come out inverted; the input hook sees the source
    // size, the output hook the size after the filter chain. A task held to one thread filters
    // on its decoder's thread: the hooks run there.
    std::string src = makeMedia("flat.mp4",
                                "-f lavfi -i color=c=0x306090:size=320x240:rate=25:duration=1 "
                                "-c:v libx264 -pix_fmt yuv420p");
    ASSERT_FALSE(src.empty());
    // Four runs: each hook once with the engine's own choice of threads and once held to a single
    // thread.
    for (auto [inputHook, threads] :
         {std::pair{true, ""}, {false, ""}, {true, " -threads 1"}, {false, " -threads 1"}}) {
        SCOPED_TRACE(std::string(inputHook ? "input hook" : "output hook") + threads);
        TempDir dir;
        TFFEncoder e;
        EventLog log;
        log.attach(e);
        // The hook may run on an engine thread, so its counters are guarded by the mutex. The test
        // reads them without the lock, which is only right after waitForEnd. The lambda captures
        // them by reference, so they must also outlive the run.
        std::mutex m;
        int calls = 0, w = 0, h = 0;
        auto invert = [&](int task, brindle::Bitmap& b) {
            std::lock_guard lock(m);
            EXPECT_EQ(task, 0);
            EXPECT_EQ(b.depth, 24);
            ++calls;
            w = b.width;
            h = b.height;
            // Inverting each byte gives the same result whether the pixels are stored as RGB or
            // BGR, so the test does not depend on the channel order.
            for (auto& byte : b.data)
                byte = uint8_t(255 - byte);
        };
        (inputHook ? e.OnVideoInputHook : e.OnVideoOutputHook) = invert;
        ASSERT_EQ(e.addTask(src), 0);
        OutputSpec spec{dir.file("h.mp4"), std::string("-c:v libx264 -vf \"scale=160:120\"") + threads};
        // Assigning the callback is not all: the output's own flag says which hook this task uses,
        // and exactly one of the two is set in each run.
        spec.videoInputHook = inputHook;
        spec.videoOutputHook = !inputHook;
        ASSERT_TRUE(e.setOutput(0, spec));
        ASSERT_TRUE(e.start());
        e.waitForEnd();
        ASSERT_TRUE(log.of(0) && log.of(0)->finished()) << (log.of(0) ? log.of(0)->errorText : "");
        // One second at 25 frames a second: the hook must see each frame once, with none skipped
        // or handed over twice.
        EXPECT_EQ(calls, 25);
        EXPECT_EQ(w, inputHook ? 320 : 160);
        EXPECT_EQ(h, inputHook ? 240 : 120);
        int fw, fh;
        std::string rgb = firstFrameRgb(spec.fileName, fw, fh);
        ASSERT_EQ(rgb.size(), size_t(fw) * fh * 3);
        // Offset of the middle pixel, away from the edges that scaling and compression may
        // disturb. For 160x120 it is (60 * 160 + 80) * 3 = 29040.
        size_t mid = (size_t(fh / 2) * fw + fw / 2) * 3;
        // 0x30 is 48, so the inverted red is 207; green gives 159 and blue 111. The margin of 6
        // covers the conversion to YUV and back and the lossy encoding.
        EXPECT_NEAR(uint8_t(rgb[mid]), 255 - 0x30, 6);
        EXPECT_NEAR(uint8_t(rgb[mid + 1]), 255 - 0x60, 6);
        EXPECT_NEAR(uint8_t(rgb[mid + 2]), 255 - 0x90, 6);
        EXPECT_EQ(probe(spec.fileName, "stream=pix_fmt", "v:0"), "yuv420p"); // not 4:4:4 because of the hook
    }
}

TEST(Transcode, JoinConcatenatesPartsWithContinuousTimeStamps)
{
    TempDir dir;
    std::vector<std::string> parts;
    double total = 0;
    int totalFrames = 0;
    for (double len : {1.0, 1.5, 2.0}) {
        // Equal settings, as merge parts are made; lengths differ so a wrong sum shows.
        parts.push_back(makeClip("part" + std::to_string(int(len * 10)) + ".mp4",
                                 "-c:v libx264 -preset veryfast -c:a aac -b:a 128k", len));
        // The expected sums come from the parts as they were really written, not from the lengths
        // asked for, since an encoder may round those.
        total += probeDuration(parts.back());
        totalFrames += probeInt(parts.back(), "stream=nb_frames", "v:0");
    }
    TFFEncoder e;
    EventLog log;
    log.attach(e);
    int t = e.addTask(parts[0]);
    ASSERT_EQ(t, 0);
    ASSERT_EQ(e.addInput(t, parts[1]), 1);
    ASSERT_EQ(e.addInput(t, parts[2]), 2);
    std::string out = dir.file("joined.mp4");
    OutputSpec spec{out, " -c:v copy -c:a copy"};
    // Without this flag the three files would be ordinary parallel inputs to pick streams from.
    // With it they are played one after the other.
    spec.joinInputs = true;
    ASSERT_TRUE(e.setOutput(t, spec));
    ASSERT_TRUE(e.start(1));
    e.waitForEnd();
    ASSERT_TRUE(log.of(0) && log.of(0)->finished()) << (log.of(0) ? log.of(0)->errorText : "");
    EXPECT_NEAR(probeDuration(out), total, 0.1);
    std::string frames;
    run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
            quote(out),
        &frames);
    EXPECT_EQ(std::atoi(frames.c_str()), totalFrames);
    // The right length and frame count do not prove that the parts follow each other cleanly, so
    // the decoding time stamps of each stream are walked as well. They must rise strictly across
    // the seams.
    for (const char* kind : {"v:0", "a:0"}) {
        std::string dts;
        run("ffprobe -v error -select_streams " + std::string(kind) + " -show_entries packet=dts_time -of csv=p=0 " +
                quote(out),
            &dts);
        // Starts far below zero because the first decoding time stamps may be negative when the
        // encoder reorders frames.
        double last = -1e9;
        int n = 0, bad = 0;
        for (size_t p = 0; p < dts.size();) {
            size_t nl = dts.find('\n', p);
            // When the last line has no newline, nl is npos and the length is still large enough
            // to take the rest of the text.
            std::string line = dts.substr(p, nl - p);
            p = nl == std::string::npos ? dts.size() : nl + 1;
            if (line.empty() || !(std::isdigit(uint8_t(line[0])) || line[0] == '-'))
                continue; // side-data lines
            double v = std::atof(line.c_str());
            // An equal time stamp counts as bad too, as two packets of one stream may not share a
            // decoding time.
            bad += v <= last;
            last = v;
            ++n;
        }
        EXPECT_GT(n, 10) << kind;
        EXPECT_EQ(bad, 0) << kind;
        // The last packet must lie near the summed length. If a part were not shifted by the
        // length of those before it, this value would fall short.
        EXPECT_NEAR(last, total, 0.15) << kind;
    }
}

// The second part is 160x120 and the first 320x240. Copied packets cannot be scaled to fit, so the
// join has to be refused. setOutput still accepts the task; the refusal arrives through the log
// once it has run.
TEST(Transcode, JoinRefusesPartsThatDoNotMatch)
{
    TempDir dir;
    TFFEncoder e;
    EventLog log;
    log.attach(e);
    ASSERT_EQ(e.addTask(h264Clip()), 0);
    ASSERT_EQ(e.addInput(0, makeClip("small.mp4", "-c:v libx264 -c:a aac", 1.0, "160x120")), 1);
    OutputSpec spec{dir.file("j.mp4"), "-c:v copy -c:a copy"};
    spec.joinInputs = true;
    ASSERT_TRUE(e.setOutput(0, spec));
    ASSERT_TRUE(e.start());
    e.waitForEnd();
    ASSERT_NE(log.of(0), nullptr);
    EXPECT_TRUE(log.of(0)->failed());
    EXPECT_NE(log.of(0)->errorText.find("join"), std::string::npos) << log.of(0)->errorText;
    EXPECT_FALSE(std::filesystem::exists(spec.fileName)); // no half-made result is left behind
}

namespace {

// Endless-looking sound whose samples are all 1: practically silent, yet different from the zeros
// of an empty or cleared buffer, so a test can tell that the data really came from here.
class OnesWave : public WaveInputAdapter {
public:
    int readWaveData(int64_t readCount, uint8_t* buffer, int bufferSize, int channels) override
    {
        // Returning 0 delivers no data. The test's own -t limit is there to end the track at 12.5
        // s.
        if (readCount > 550000)
            return 0;
        auto* s = reinterpret_cast<int16_t*>(buffer);
        // Rounds down to whole sample frames of 16-bit values: 10 bytes with 2 channels are 5
        // samples, of which 4 are filled.
        for (int i = 0; i < bufferSize / 2 / channels * channels; ++i)
            s[i] = 1;
        return bufferSize;
    }
};

} // namespace

TEST(Transcode, MemoryInputServedByAnAdapter)
{
    std::string mp4 = h264Clip();
    std::string ts = makeClip("clip.ts", "-c:v mpeg2video -c:a mp2");
    // MP4 keeps its index apart from the media data, so reading it generally needs seeking, while
    // a transport stream can be read from front to back. The two rows cover both ways of serving a
    // file from memory.
    struct Case {
        std::string file;
        bool streamed;
    } cases[] = {{mp4, false}, {ts, true}};
    for (const Case& c : cases) {
        TempDir dir;
        // Declared before the encoder, so it is destroyed after it and stays valid for as long as
        // the encoder holds the pointer.
        testsupport::FileAdapter adapter(c.file, c.streamed);
        TFFEncoder e;
        EventLog log;
        log.attach(e);
        int t = e.addMemoryTask(&adapter, "C:\\Program\\TempData1.Dat");
        ASSERT_GE(t, 0) << e.lastError();
        // The path is only a label handed through to the adapter, and no such file has to exist.
        // It has already arrived when addMemoryTask returns, before the task is started.
        EXPECT_EQ(adapter.lastPrivateData, "C:\\Program\\TempData1.Dat");
        std::string out = dir.file("mem.mp4");
        ASSERT_TRUE(e.setOutput(t, {out, "-c:v mpeg4 -b:v 400k -c:a aac"}));
        ASSERT_TRUE(e.start());
        e.waitForEnd();
        ASSERT_TRUE(log.of(t) && log.of(t)->finished()) << (log.of(t) ? log.of(t)->errorText : "");
        EXPECT_NEAR(probeDuration(out), 2.0, 0.15) << c.file;
        EXPECT_EQ(streamCount(out, "v"), 1);
        EXPECT_EQ(streamCount(out, "a"), 1);
    }
}

TEST(Transcode, SilentTrackFromTheWaveInput)
{
    TempDir dir;
    OnesWave wave;
    int id = registerWaveAdapter(&wave);
    TFFEncoder e;
    EventLog log;
    log.attach(e);
    // The registered number, written as text, takes the place of the file name. Raw samples
    // describe nothing about themselves, so rate, channels and sample format have to be given as
    // input options.
    int t = e.addTask(std::to_string(id), "-f waveinput -ar 44100 -ac 2 -sample_fmt s16");
    ASSERT_GE(t, 0) << e.lastError();
    std::string out = dir.file("temp0.wav");
    ASSERT_TRUE(e.setOutput(t, {out, "-t 12.5"}));
    ASSERT_TRUE(e.start(1));
    e.waitForEnd();
    // Done after waitForEnd, when the task no longer reads from the wave, and before the checks
    // below, so that a failing one cannot leave a pointer to this local object registered.
    unregisterWaveAdapter(id);
    ASSERT_TRUE(log.of(t) && log.of(t)->finished()) << (log.of(t) ? log.of(t)->errorText : "");
    EXPECT_NEAR(probeDuration(out), 12.5, 0.01);
    EXPECT_EQ(probeInt(out, "stream=sample_rate", "a:0"), 44100);
    EXPECT_EQ(probeInt(out, "stream=channels", "a:0"), 2);
    EXPECT_EQ(probe(out, "stream=codec_name", "a:0"), "pcm_s16le");
    // Constant near-zero samples.
    std::ifstream f(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_GT(bytes.size(), 1000u);
    // The last 400 bytes are 200 samples, and the loop checks the first 100 of them. Reading from
    // the end avoids parsing the WAV header, and the size check above keeps the pointer inside the
    // data.
    const auto* s = reinterpret_cast<const int16_t*>(bytes.data() + bytes.size() - 400);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(s[i], 1);

    // The track as the second input of a video-only task.
    std::string video = makeMedia("mute.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264");
    TFFEncoder e2;
    EventLog log2;
    log2.attach(e2);
    ASSERT_EQ(e2.addTask(video), 0);
    ASSERT_EQ(e2.addInput(0, out), 1);
    std::string withSound = dir.file("withsound.mp4");
    // The sound lasts 12.5 s and the video 2 s, so without -t 2 the longer track could stretch the
    // result.
    ASSERT_TRUE(e2.setOutput(0, {withSound, "-c:v mpeg4 -c:a aac -t 2 -map 0:0 -map 1:0"}));
    ASSERT_TRUE(e2.start());
    e2.waitForEnd();
    ASSERT_TRUE(log2.of(0) && log2.of(0)->finished()) << (log2.of(0) ? log2.of(0)->errorText : "");
    EXPECT_EQ(streamCount(withSound, "a"), 1);
    EXPECT_NEAR(probeDuration(withSound), 2.0, 0.1);
}

TEST(Transcode, SubtitlesOnlyWhenAskedAndNotDisabled)
{
    TempDir dir;
    std::string srt = dir.file("subs.srt");
    std::ofstream(srt) << "1\n00:00:00,100 --> 00:00:01,500\nHello\n\n2\n00:00:01,600 --> 00:00:01,900\nBye\n";
    std::string src = makeMedia("withsubs.mkv",
                                "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i "
                                "sine=duration=2 -i " +
                                    quote(srt) + " -c:v mpeg4 -c:a ac3 -c:s srt");
    ASSERT_FALSE(src.empty());
    // A subtitle codec asks for the track, -sn wins over it even when it stands first, and with
    // neither option the track is left out although the source has one and Matroska could store
    // it.
    struct Case {
        const char* options;
        int subtitles;
    } cases[] = {
        {"-c:v mpeg4 -c:a ac3 -c:s copy", 1}, {"-c:v mpeg4 -c:a ac3 -sn -c:s copy", 0}, {"-c:v mpeg4 -c:a ac3", 0}};
    int i = 0;
    for (const Case& c : cases) {
        std::string out = dir.file("s" + std::to_string(i++) + ".mkv");
        TTerminateInfo r = convertOne(src, "", out, c.options);
        ASSERT_TRUE(r.finished()) << c.options << ": " << r.errorText;
        EXPECT_EQ(streamCount(out, "s"), c.subtitles) << c.options;
        EXPECT_EQ(streamCount(out, "v"), 1) << c.options;
        EXPECT_EQ(streamCount(out, "a"), 1) << c.options;
    }
}

TEST(Transcode, NativeFiltersWorkUnderADecimalCommaLocale)
{
    // The libraries read filter arguments with strtod; the application runs in the user's locale.
    std::string src = makeMedia("grey.mp4",
                                "-f lavfi -i color=c=0x606060:size=160x120:rate=25:duration=1 "
                                "-c:v libx264 -pix_fmt yuv420p");
    ASSERT_FALSE(src.empty());
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Systems spell the name in different ways. If neither is installed the locale stays as it
    // was, and the filters are still tested, only without the decimal comma.
    bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.utf8");
    TempDir dir;
    struct Case {
        const char* filter;
        // The grey starts at 0x60 = 96, so it can rise by at most 159 and fall by at most 96. The
        // far limits of 170 and -170 are therefore out of reach, and the near limit of 60 decides.
        // A pure grey has no colour, so nativehue must leave it about as it was.
        int minGain, maxGain; // change of the grey level
    } cases[] = {{"nativeeq=50:0", 60, 170}, {"nativeeq=-50:0", -170, -60}, {"nativehue=0:-100", -8, 8}};
    int i = 0;
    for (const Case& c : cases) {
        std::string out = dir.file("eq" + std::to_string(i++) + ".mp4");
        TTerminateInfo r = convertOne(src, "", out, std::string("-c:v libx264 -vf \"") + c.filter + "\"");
        EXPECT_TRUE(r.finished()) << c.filter << ": " << r.errorText;
        int w, h;
        std::string rgb = firstFrameRgb(out, w, h);
        // Recorded as a failure without leaving the function: an ASSERT would return at once and
        // skip the line that restores the locale for the tests that follow.
        if (rgb.size() != size_t(w) * h * 3 || rgb.empty()) {
            ADD_FAILURE() << c.filter;
            continue;
        }
        int gain = int(uint8_t(rgb[(size_t(h / 2) * w + w / 2) * 3])) - 0x60;
        EXPECT_GE(gain, c.minGain) << c.filter;
        EXPECT_LE(gain, c.maxGain) << c.filter;
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma)
        GTEST_LOG_(INFO) << "no decimal-comma locale here: ran under the C locale";
}

// A hardware encoder whose device does not open: no such encoder is offered, and a task that
// names one converts with the software encoder of its codec and says so.
TEST(Transcode, HardwareEncoderWithoutItsDeviceFallsBackToSoftware)
{
    // Only the VAAPI names depend on this device path. Encoders of other families may still be
    // listed, so the list itself need not be empty.
    for (const std::string& name : usableHardwareEncoders("/dev/dri/no-such-device"))
        EXPECT_EQ(name.find("_vaapi"), std::string::npos) << name;
    // The mapping goes by codec, not by hardware family. A name that is already a software encoder
    // gives an empty string, meaning that there is nothing to fall back to.
    EXPECT_EQ(softwareEncoderFor("hevc_vaapi"), "libx265");
    EXPECT_EQ(softwareEncoderFor("h264_nvenc"), "libx264");
    EXPECT_EQ(softwareEncoderFor("libx264"), "");

    TempDir dir;
    for (const char* encoder : {"h264_vaapi", "hevc_vaapi"}) {
        SCOPED_TRACE(encoder);
        const std::string out = dir.file(std::string(encoder) + ".mkv");
        TTerminateInfo r = convertOne(h264Clip(), "", out,
                                      std::string(" -c:v ") + encoder + " -hwdevice /dev/dri/no-such-device -b:v 500k");
        ASSERT_TRUE(r.finished()) << r.errorText;
        // The first four letters of both encoder names are also the codec names that ffprobe
        // prints, h264 and hevc.
        EXPECT_EQ(probe(out, "stream=codec_name", "v:0"), std::string(encoder).substr(0, 4));
        // The conversion succeeds, so the message comes in notice and not as an error. It must
        // name both the encoder that failed and the one used in its place.
        EXPECT_NE(r.notice.find(std::string("Hardware encoder ") + encoder + " failed"), std::string::npos) << r.notice;
        EXPECT_NE(r.notice.find(softwareEncoderFor(encoder)), std::string::npos) << r.notice;
        EXPECT_EQ(probeInt(out, "stream=nb_read_frames", "v:0") > 0 || probeDuration(out) > 1.5, true);
    }
    // A software encoder says nothing.
    EXPECT_EQ(convertOne(h264Clip(), "", dir.file("plain.mkv"), " -c:v libx264 -b:v 500k").notice, "");
}
