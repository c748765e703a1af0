/*
 * Checks how a codec name from a profile becomes the encoder, container options and file ending
 * used with ffmpeg. A name is turned into a lower-case key, container rules replace keys that do
 * not suit the output extension, and the result is mapped to an ffmpeg encoder name;
 * plannedEncoders gives the outcome of the whole chain. The tests take the steps singly, then
 * together. The list of hardware encoders is shared state set by a call, so the test that fills it
 * empties it again.
 */
#include <gtest/gtest.h>

#include "EncoderNames.h"

using namespace brindle;

TEST(EncoderNames, ProfileNamesToFfmpegNames)
{
    // Each key goes through both the audio and the video mapping, whatever kind it names. A key
    // that a mapping does not know comes back unchanged, as h264 does from the audio one. The
    // empty name, -1 and Smart Fit all give an empty key, meaning nothing was chosen.
    struct Case {
        const char* name;
        const char* key;
        const char* audio;
        const char* video;
        bool divx;
    } cases[] = {
        {"", "", "", "", false},
        {"-1", "", "", "", false},
        {"Smart Fit", "", "", "", false},
        {"MP3", "mp3", "libmp3lame", "mp3", false},
        {"DTS", "dts", "dca", "dts", false},
        {"AAC", "aac", "aac", "aac", false},
        {"H264", "h264", "h264", "libx264", false},
        {"x264", "x264", "x264", "libx264", false},
        {"XviD", "xvid", "xvid", "libxvid", false},
        {"DIVX", "divx", "divx", "mpeg4", true},
        {"MPEG2VIDEO", "mpeg2video", "mpeg2video", "mpeg2video", false},
        {"AVC1", "avc1", "avc1", "avc1", false}, // passed on as is: no such encoder
        {"HEVC", "hevc", "hevc", "libx265", false},
        {"HEVC_10BIT", "hevc_10bit", "hevc_10bit", "libx265", false},
        {"AV1_10BIT", "av1_10bit", "av1_10bit", "libsvtav1", false},
        {"VP9", "vp9", "vp9", "libvpx-vp9", false},
    };
    for (const auto& c : cases) {
        const std::string key = encoderKey(c.name);
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(ffmpegAudioEncoder(key), c.audio) << c.name;
        VideoEncoderChoice v = ffmpegVideoEncoder(key);
        EXPECT_EQ(v.encoder, c.video) << c.name;
        // The flag is what still tells DIVX from plain MPEG-4 once the encoder is mpeg4; tenBit
        // does the same for HEVC_10BIT, which maps to libx265 just as HEVC does.
        EXPECT_EQ(v.divx, c.divx) << c.name;
        EXPECT_EQ(v.tenBit, std::string(c.name).find("10BIT") != std::string::npos) << c.name;
    }
    EXPECT_EQ(aacEncoder(true), "libfaac");
    EXPECT_EQ(aacEncoder(false), "aac");
}

TEST(EncoderNames, ContainerRulesReplaceEncoders)
{
    // An empty key is filled in by some containers and left empty by others, while copy passes
    // through in the rows that use it. The two flags decide two pairs of rows: AC-3 in .mov
    // becomes aac when movFirst is set, and mp2 in .vob becomes ac3 outside DVD mode.
    struct Case {
        const char* ext;
        EncoderPair chosen;
        bool dvdMode;
        bool movFirst;
        EncoderPair expected;
    } cases[] = {
        {".ogg", {"mp3", "mpeg4"}, false, true, {"libvorbis", "libtheora"}},
        {".ogg", {"copy", "copy"}, false, true, {"copy", "copy"}},
        {".webm", {"", ""}, false, true, {"libvorbis", "libvpx"}},
        {".wmv", {"mp3", "copy"}, false, true, {"wmav2", "copy"}},
        {".psp", {"", "h264"}, false, true, {"aac", "mpeg4"}},
        {".ipod", {"mp3", ""}, false, true, {"aac", "mpeg4"}},
        {".mp4", {"mp3", ""}, false, true, {"aac", "libx264"}},
        {".mp4", {"copy", "xvid"}, false, true, {"copy", "xvid"}},
        {".m4v", {"ac3", ""}, false, true, {"aac", ""}},
        {".avi", {"", "xvid"}, false, true, {"mp3", "xvid"}},
        {".avi", {"ac3", ""}, false, true, {"ac3", ""}},
        {".mov", {"ac3", ""}, false, true, {"aac", ""}},
        {".mov", {"ac3", ""}, false, false, {"ac3", ""}},
        {".rm", {"", "h264"}, false, true, {"", "rv20"}},
        {".rm10", {"", "h264"}, false, true, {"", "rv10"}},
        {".mkv", {"ac3", "mpeg4"}, false, true, {"ac3", "libx264"}},
        {".wma", {"mp3", ""}, false, true, {"wmav2", ""}},
        {".dvd", {"mp2", "mpeg2video"}, false, true, {"ac3", "mpeg2video"}},
        {".vcd", {"mp2", "mpeg1video"}, false, true, {"mp2", "mpeg1video"}},
        {".svcd", {"mp2", ""}, false, true, {"mp2", ""}},
        {".vob", {"mp2", ""}, false, true, {"ac3", ""}},
        {".vob", {"mp2", ""}, true, true, {"mp2", ""}}, // DVD mode: no target for .vob
        {".dv", {"mp2", ""}, false, true, {"mp2", ""}},
        {".flv", {"", ""}, false, true, {"", ""}},
        // The newer codecs stay what was chosen where the container carries them.
        {".mkv", {"libopus", "hevc_10bit"}, false, true, {"libopus", "hevc_10bit"}},
        {".mkv", {"", "av1"}, false, true, {"", "av1"}},
        {".webm", {"libopus", "av1_10bit"}, false, true, {"libopus", "av1_10bit"}},
        {".webm", {"libopus", "vp9"}, false, true, {"libopus", "vp9"}},
        {".webm", {"aac", "hevc"}, false, true, {"libvorbis", "libvpx"}}, // WebM has no HEVC
    };
    for (const auto& c : cases) {
        ContainerContext ctx;
        ctx.dvdMode = c.dvdMode;
        ctx.movFirstAudioItem = c.movFirst;
        EncoderPair got = containerEncoders(c.ext, c.chosen, ctx);
        EXPECT_EQ(got.audio, c.expected.audio) << c.ext << " " << c.chosen.audio;
        EXPECT_EQ(got.video, c.expected.video) << c.ext << " " << c.chosen.video;
    }
    ContainerContext faac;
    // The name used for AAC is taken from the context, so the same container rule gives libfaac
    // here and aac under the default context.
    faac.aac = "libfaac";
    EXPECT_EQ(containerEncoders(".mp4", {"", ""}, faac).audio, "libfaac");
}

TEST(EncoderNames, TargetsFormatsAndEndings)
{
    // Extensions such as .ipod and .rm10 are profile markers, not file endings: .rm10 is written
    // as _rv10.rm. For the disc types the norm goes into the ending in lower case, so PAL and .dvd
    // give _pal_dvd.mpg. DVD mode takes the target away from .vob but leaves it on .vcd.
    struct Case {
        const char* ext;
        bool dvdMode;
        const char* norm;
        const char* target;
        const char* format;
        const char* ending;
    } cases[] = {
        {".psp", false, "Auto", "", "psp", "_psp.mp4"},
        {".ipod", false, "Auto", "", "", "_ipod.mp4"},
        {".rm10", false, "Auto", "", "", "_rv10.rm"},
        {".rm", false, "Auto", "", "", "_rv20.rm"},
        {".webm", false, "Auto", "", "webm", ".webm"},
        {".dvd", false, "PAL", "dvd", "", "_pal_dvd.mpg"},
        {".dvd", false, "Auto", "dvd", "", "_auto_dvd.mpg"},
        {".vcd", true, "NTSC", "vcd", "", "_ntsc_vcd.mpg"},
        {".svcd", false, "PAL", "svcd", "", "_pal_svcd.mpg"},
        {".vob", false, "PAL", "dvd", "", ".vob"},
        {".vob", true, "PAL", "", "", ".vob"},
        {".dv", false, "PAL", "", "", ".dv"},
        {".mp4", false, "PAL", "", "", ".mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(targetOf(c.ext, c.dvdMode), c.target) << c.ext;
        EXPECT_EQ(forcedFormat(c.ext), c.format) << c.ext;
        EXPECT_EQ(outputEnding(c.ext, c.norm), c.ending) << c.ext << " " << c.norm;
    }
}

TEST(EncoderNames, PlannedEncodersOfAProfile)
{
    ContainerContext ctx;
    // The expected values are audio, video, divx, ending, format and target, in that order. The
    // .avi row shows how the steps follow each other: with no audio chosen the container gives the
    // key mp3, which still has to be mapped to libmp3lame. The .MKV row shows that the extension's
    // case does not matter.
    struct Case {
        const char* ext;
        const char* audio;
        const char* video;
        PlannedEncoders expected;
    } cases[] = {
        {".MKV", "", "-1", {"ac3", "libx264", false, ".mkv", "", ""}},
        {".avi", "", "DIVX", {"libmp3lame", "mpeg4", true, ".avi", "", ""}},
        {".mp4", "Smart Fit", "XVID", {"aac", "libxvid", false, ".mp4", "", ""}},
        {".dvd", "MP2", "MPEG2VIDEO", {"ac3", "mpeg2video", false, "_auto_dvd.mpg", "", "dvd"}},
        {".flv", "", "", {"", "", false, ".flv", "", ""}},
    };
    for (const auto& c : cases) {
        PlannedEncoders p = plannedEncoders(c.ext, c.audio, c.video, ctx);
        EXPECT_EQ(p.audio, c.expected.audio) << c.ext;
        EXPECT_EQ(p.video, c.expected.video) << c.ext;
        EXPECT_EQ(p.divx, c.expected.divx) << c.ext;
        EXPECT_EQ(p.ending, c.expected.ending) << c.ext;
        EXPECT_EQ(p.format, c.expected.format) << c.ext;
        EXPECT_EQ(p.target, c.expected.target) << c.ext;
    }
}

// Hardware encoders are offered beside the software encoders of their codec, and only those the
// start-up check found; the containers keep them as chosen.
TEST(EncoderNames, HardwareEncodersJoinTheirCodecsItems)
{
    const std::vector<std::string> h264 = {"H264", "MPEG4"}, hevc = {"HEVC", "HEVC_10BIT"}, vp9 = {"VP9"};
    // Starts from an empty list, so the result does not depend on what was set before this test.
    setHardwareEncoders({});
    EXPECT_EQ(withHardwareEncoders(h264), h264) << "none found: nothing offered";
    setHardwareEncoders({"h264_vaapi", "hevc_vaapi", "hevc_nvenc"});
    // A found encoder is added after the software items, in the upper case that profile names use.
    // HEVC gets two because two of the three found encoders are of that codec.
    EXPECT_EQ(withHardwareEncoders(h264), (std::vector<std::string>{"H264", "MPEG4", "H264_VAAPI"}));
    EXPECT_EQ(withHardwareEncoders(hevc), (std::vector<std::string>{"HEVC", "HEVC_10BIT", "HEVC_VAAPI", "HEVC_NVENC"}));
    EXPECT_EQ(withHardwareEncoders(vp9), vp9);
    setHardwareEncoders({});

    // The list is empty again by now, so neither the mapping nor the container rules depend on
    // what was found. WebM keeps the AV1 hardware encoder but replaces the H.264 one with libvpx.
    EXPECT_EQ(ffmpegVideoEncoder(encoderKey("HEVC_VAAPI")).encoder, "hevc_vaapi");
    EXPECT_EQ(containerEncoders(".mkv", {"", "h264_vaapi"}, {}).video, "h264_vaapi");
    EXPECT_EQ(containerEncoders(".webm", {"", "av1_vaapi"}, {}).video, "av1_vaapi");
    EXPECT_EQ(containerEncoders(".webm", {"", "h264_vaapi"}, {}).video, "libvpx");
}
