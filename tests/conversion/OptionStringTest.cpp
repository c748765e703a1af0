// The option strings the engine receives, whole and by option.
#include "BuilderFixture.h"

namespace brindle::conversion::test {
namespace {

// Pins down the text that buildOutputOptions produces for the engine. The tests take the fixture's
// base task, change a few fields through a Tweak, build, and compare either the complete string or
// single values cut out by valueOf. Most tests are tables: a row holds the changed fields and the
// expected text, and SCOPED_TRACE names the row when a check fails. build() also checks that the
// duration option occurs exactly once, so the string tests that go through it cover that too.
// Settings that apply to a whole run, such as the norm or DVD mode, are changed on a local copy of
// settings_ so that other builds in the test keep the defaults.
struct WholeCase {
    const char* name;
    Tweak tweak;
    std::string options;
    std::string fileName; // expected name in the output folder
};

TEST_F(BuilderTest, WholeOptionStrings)
{
    // These rows fix the order and spacing of the options as well as their values, including the
    // double space after "-vn". Adding, moving or reformatting an option in the builder therefore
    // breaks rows here even if the engine would read both strings alike.
    const std::vector<WholeCase> cases = {
        {"same-size mp4 from h264 mp4 is copied, keeps aspect and scale", [](TDVDItem& t) { t.OutVideoCodec = "H264"; },
         " -b:v 500k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a copy -c:v copy -aspect 1.33333333333333 -t 2"
         " -map 0:v -map 0:1 -vf \"scale=320:240\"",
         "movie_mp4_Output_1.mp4"},
        {"avi at a new size gets mp3 audio and the container's video encoder",
         [](TDVDItem& t) {
             // The size and both rates are set, so nothing here is derived from the source:
             // 1200000 becomes "1200k". The string has "-c:a libmp3lame" but no "-c:v", because
             // the video encoder is left to the engine's default for the container.
             t.OutExt = ".avi";
             t.OutWidth = 640;
             t.OutHeight = 480;
             t.OutVideoBitrate = 1200000;
             t.OutAudioBitrate = 128000;
         },
         " -b:v 1200k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a libmp3lame -aspect 1.33333333333333 -t 2"
         " -map 0:v -map 0:1 -vf \"scale=640:480\" -threads:v 1",
         "movie_mp4_Output_1.avi"},
        {"dvd target with the norm on Auto",
         [](TDVDItem& t) {
             // With a DVD target the string carries "-target ntsc-dvd" and no "-r". The aspect is
             // the source's 1.77777777777778, not 720/480 = 1.5, and the file name gets the norm
             // and the target before ".mpg".
             t.OutExt = ".dvd";
             t.OutWidth = 720;
             t.OutHeight = 480;
             t.InWidth = 640;
             t.InHeight = 360;
             t.SrcAspect = "1.77777777777778";
         },
         " -b:v 500k -b:a 128k -target ntsc-dvd -ac 2 -ar 44100 -aspect 1.77777777777778 -t 2"
         " -map 0:v -map 0:1 -vf \"scale=720:480\" -threads:v 1",
         "movie_mp4_Output_1_auto_dvd.mpg"},
        {"audio only",
         [](TDVDItem& t) {
             t.OutExt = ".mp3";
             // A width and height of 0 mean no picture, unlike -1, which keeps the source's size.
             // The expected string has "-vn" and no video rate, frame rate, aspect or scale.
             t.OutWidth = t.OutHeight = 0;
             t.OutAudioBitrate = 192000;
             t.OutChannels = 2;
         },
         " -b:a 192k -ac 2 -ar 44100 -vn  -t 2 -map 0:v -map 0:1", "movie_mp4_Output_1.mp3"},
        {"psp from a 16:9 avi gets bars above and below",
         [](TDVDItem& t) {
             t.OutExt = ".psp";
             t.SrcFormat = "AVI";
             t.SrcVideoCodec = "mpeg4";
             t.SrcAudioCodec = "mp3";
             // The bars are computed at the source's width: a 640 wide picture needs 640 * 3 / 4 =
             // 480 lines to be 4:3, so the 120 missing lines are split into 60 above and 60 below.
             // Only then is 640x480 scaled to 320x240. Scaling first would need other pad numbers.
             t.InWidth = 640;
             t.InHeight = 360;
             t.SrcAspect = "1.77777777777778";
             t.SrcFps = 30000.0 / 1001;
             // The sound rate does not survive: the expected string has 24000, the value the
             // SampleRate table also expects for ".psp". The frame rate is likewise fixed at
             // 15000/1001, whatever the source's.
             t.SrcSampleRate = 48000;
             t.SrcVideoBitrate = 1000000;
             t.OutWidth = 320;
             t.OutHeight = 240;
             t.OutVideoBitrate = 500000;
             t.OutAudioBitrate = 96000;
             t.OutChannels = 2;
         },
         " -b:v 500k -b:a 96k -f psp -ac 2 -ar 24000 -r 15000/1001 -c:a aac -astrict experimental -c:v mpeg4"
         " -aspect 1.33333333333333 -t 2 -map 0:v -map 0:1 -vf \"pad=640:480:0:60:black,scale=320:240\" -threads:v 1",
         "movie_mp4_Output_1_psp.mp4"},
        {"trimmed divx avi with a volume and subtitles off",
         [](TDVDItem& t) {
             t.OutExt = ".avi";
             // The size is unchanged, but DivX is a different codec from the h264 source, so the
             // picture is encoded. With no rate set, the source's 500 kbit/s is doubled to the
             // expected 1000k, as in VideoBitrateAutomatic.
             t.OutVideoCodec = "DivX";
             t.OutAudioCodec = "MP3";
             t.Volume = 200;
             t.SubtitleIndex = NoSubtitles;
             // Trim points are in microseconds and the duration is their difference: 1750000 -
             // 500000 = 1250000, written as "-t 1.25". The untrimmed rows run from 0 to 2000000
             // and give "-t 2".
             t.TrimStart = 500000;
             t.TrimEnd = 1750000;
         },
         " -vol 200 -b:v 1000k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a libmp3lame -c:v mpeg4 -tag:v DIVX"
         " -vstrict unofficial -aspect 1.33333333333333 -t 1.25 -sn -map 0:v -map 0:1 -vf \"scale=320:240\"",
         "movie_mp4_Output_1.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new task is made for each row because the builder takes it by non-const reference and
        // may store resolved values in it. Reusing one would let an earlier row's size or rates
        // leak into the next.
        TaskPtr t = task(c.tweak);
        OutputOptions o = build(*t);
        EXPECT_EQ(o.options, c.options);
        EXPECT_EQ(o.path, out_ + c.fileName);
        EXPECT_FALSE(o.join);
        EXPECT_EQ(o.hookDepth, 24);
    }
}

// Only -1 leaves the volume out. 0 is a real setting and has to reach the engine, so a test for
// "not positive" in the builder would break the second row.
TEST_F(BuilderTest, VolumeUnlessUnchanged)
{
    const std::pair<int, const char*> cases[] = {{-1, ""}, {0, "0"}, {256, "256"}};
    for (auto [volume, expected] : cases)
        EXPECT_EQ(valueOf(options([&](TDVDItem& t) { t.Volume = volume; }), "-vol "), expected);
}

TEST_F(BuilderTest, ProfileWithoutNameGivesNothing)
{
    // The builder is called directly here because the fixture's build() expects a result and would
    // report the empty optional as a failure.
    TaskPtr t = task([](TDVDItem& t) { t.ProfileName = "---"; });
    EXPECT_FALSE(buildOutputOptions(*t, settings_, state_).has_value());
    EXPECT_EQ(t->OutWidth, -1); // nothing was written back either
}

// Covers both a chosen rate and one taken from the source when outFps is -1. For ".mp4" a source
// rate below 12 is replaced by 23.976, and 12 itself is kept. ".mpg" rows end on 23.97, 25 or
// 29.97: 20 goes up to 23.97 and 50 comes down to 29.97.
TEST_F(BuilderTest, FrameRate)
{
    struct Case {
        const char* ext;
        double outFps, srcFps;
        const char* rate; // "" = no "-r "
    };
    // A source rate of 24000/1001 = 23.97602... is expected as "23.97", where rounding to two
    // decimals would give 23.98. A chosen 23.976 keeps its three decimals. The ".vcd" and ".vob"
    // rows expect no rate even though 25 is chosen, since they are built with a "-target".
    const Case cases[] = {
        {".mp4", -1, 11.9, "23.976"},
        {".mp4", -1, 12, "12"},
        {".mp4", -1, 15, "15"},
        {".mp4", -1, 30, "30"}, // "keep the source rate", not 23.976
        {".mp4", -1, 50, "50"},
        {".mp4", -1, 60000.0 / 1001, "59.94"},
        {".avi", -1, 60, "60"},
        {".mp4", -1, 30000.0 / 1001, "29.97"},
        {".mp4", -1, 24000.0 / 1001, "23.97"},
        {".mp4", 24, 15, "24"},
        {".mp4", 23.976, 25, "23.976"},
        {".mpg", 50, 25, "29.97"},
        {".mpg", 20, 25, "23.97"},
        {".mpg", -1, 25, "25"},
        {".mpg", -1, 15, "23.97"},
        {".mpg", -1, 60, "29.97"},
        {".mpg", 29.98, 25, "29.97"},
        {".mpg", 23.96, 25, "23.97"},
        {".mpg", 23.97, 25, "23.97"},
        {".dv", -1, 25, ""},
        {".vcd", 25, 25, ""},
        {".vob", 25, 25, ""},
        {".ipod", -1, 25, "25"},
        {".ipod", -1, 10, "23.976"},
        {".psp", 25, 25, "15000/1001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.outFps) + " " + std::to_string(c.srcFps));
        std::string o = options([&](TDVDItem& t) {
            t.OutExt = c.ext;
            t.OutFps = c.outFps;
            t.SrcFps = c.srcFps;
        });
        EXPECT_EQ(valueOf(o, "-r "), c.rate) << o;
    }
    // No picture, no rate.
    EXPECT_EQ(valueOf(options([](TDVDItem& t) { t.OutWidth = t.OutHeight = 0; }), "-r "), "");
}

// The output rate stays at -1, so it is worked out as the source rate times a factor m that
// depends on the source's codec and the encoder about to be used. An empty or "Smart Fit" codec
// has to be resolved to the container's encoder before m can be chosen.
TEST_F(BuilderTest, VideoBitrateAutomatic)
{
    struct Case {
        const char* srcCodec;
        const char* srcFormat;
        const char* outCodec;
        const char* ext;
        int64_t srcRate;
        const char* expected;
    };
    // Going from h264 to an MPEG-4 style encoder doubles the rate (1000000 gives 2000k), the
    // opposite way halves it (500k), and rv40 into ".avi" quadruples it. The floor applies after
    // the factor: 150000 * 0.5 = 75000 is raised to 100k. The picture here is 320x240, for which a
    // source without a rate gets 1000k, or 800k with HEVC.
    const Case cases[] = {
        {"h264", "MP4", "", ".mp4", 1000000, "1000k"},
        {"h264", "MP4", "H264", ".mkv", 1000000, "1000k"},
        {"h264", "MP4", "", ".avi", 1000000, "2000k"},
        {"h264", "MKV", "H264", ".avi", 1000000, "1000k"},
        {"h264", "MP4", "MPEG4", ".mp4", 1000000, "2000k"},
        {"avc1", "MOV", "Smart Fit", ".wmv", 1000000, "2000k"},
        {"rv40", "RMVB", "", ".avi", 1000000, "4000k"},
        {"rv40", "RM", "", ".mp4", 1000000, "2000k"},
        {"rv40", "RM", "XVID", ".mp4", 1000000, "4000k"},
        {"mpeg4", "AVI", "", ".avi", 1999999, "1999k"}, // m = 1 truncates, no rounding
        {"mpeg4", "AVI", "", ".mkv", 1999999, "1000k"}, // 999999.5 rounds up to even
        {"mpeg4", "AVI", "H264", ".mp4", 1000000, "500k"},
        {"mpeg4", "AVI", "", ".mov", 1000000, "500k"},
        {"mpeg4", "AVI", "XVID", ".mov", 1000000, "1000k"},
        // A source that states no rate (read as 1000 bit/s, or 0) takes the picture size's rate,
        // whatever m would make of it; a stated rate is never taken below 100 kbit/s.
        {"mpeg4", "AVI", "H264", ".mp4", 1000, "1000k"},
        {"mpeg4", "AVI", "", ".avi", 1000, "1000k"},
        {"h264", "TS", "", ".mp4", 0, "1000k"},
        {"mpeg4", "AVI", "H264", ".mp4", 150000, "100k"},
        {"mpeg4", "AVI", "HEVC", ".mp4", 1000, "800k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.srcCodec) + " " + c.srcFormat + " " + c.outCodec + " " + c.ext);
        std::string o = options([&](TDVDItem& t) {
            t.SrcVideoCodec = c.srcCodec;
            t.SrcFormat = c.srcFormat;
            t.OutVideoCodec = c.outCodec;
            t.OutExt = c.ext;
            t.SrcVideoBitrate = c.srcRate;
        });
        EXPECT_EQ(valueOf(o, "-b:v "), c.expected) << o;
    }
}

// In DVD mode the factor depends on the output codec alone in these rows, as the source is the
// same throughout. Of 5000000, XVID gets 0.2 (1000k), H264 0.14 (700k) and MPEG4 0.35 (1750k). The
// lowercase "divx" row shows that case does not matter, and "" and "-1" fall back to the
// container's encoder.
TEST_F(BuilderTest, VideoBitrateInDvdMode)
{
    struct Case {
        const char* outCodec;
        const char* ext;
        const char* expected; // of 5000000 bit/s
    };
    const Case cases[] = {
        {"XVID", ".avi", "1000k"},      {"divx", ".avi", "1250k"},  {"WMV2", ".wmv", "1250k"},
        {"MSMPEG4", ".avi", "1250k"},   {"MPEG2", ".mpg", "2000k"}, {"MPEG1", ".mpg", "2000k"},
        {"H264", ".mp4", "700k"},       {"AVC1", ".mp4", "700k"},   {"MPEG4", ".mp4", "1750k"},
        {"FLV", ".flv", "2500k"},       {"", ".mp4", "700k"},       {"-1", ".avi", "1750k"},
        {"Smart Fit", ".mpg", "2500k"}, // mpeg2video is not "mpeg2"
    };
    // A copy is changed, not settings_, and passed by pointer. options() reads it only during the
    // call, so a local is enough.
    RunSettings rs = settings_;
    rs.dvdMode = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.outCodec) + " " + c.ext);
        std::string o = options(
            [&](TDVDItem& t) {
                t.OutVideoCodec = c.outCodec;
                t.OutExt = c.ext;
                t.SrcVideoBitrate = 5000000;
                t.SrcFormat = "DVD";
                t.SrcVideoCodec = "mpeg2video";
            },
            &rs);
        EXPECT_EQ(valueOf(o, "-b:v "), c.expected) << o;
    }
    // A set rate is taken as it is in DVD mode too.
    EXPECT_EQ(valueOf(options([](TDVDItem& t) { t.OutVideoBitrate = 3000000; }, &rs), "-b:v "), "3000k");
}

TEST_F(BuilderTest, VariableBitRateReplacesTheVideoRate)
{
    const std::pair<VbrLevel, const char*> levels[] = {
        {VbrLevel::Highest, "0.01"}, {VbrLevel::Medium, "4"}, {VbrLevel::Lowest, "100"}};
    for (auto [level, q] : levels) {
        RunSettings rs = settings_;
        rs.vbr = true;
        rs.vbrLevel = level;
        // The explicit 3000000 is there to be overridden. Without it the test could not tell a
        // replaced rate from one that was never set.
        std::string o = options([](TDVDItem& t) { t.OutVideoBitrate = 3000000; }, &rs);
        // rfind with position 0 can only match at the start, so this is a "starts with" test. The
        // two spaces before "-b:a" are part of the expected text.
        EXPECT_EQ(o.rfind(std::string(" -qscale ") + q + "  -b:a ", 0), 0u) << o;
        EXPECT_EQ(valueOf(o, "-b:v "), "");
    }
    // The level names are matched exactly, including case: "highest" gives an empty optional, so a
    // caller has to handle text that names no level.
    EXPECT_EQ(vbrLevelFromText("Highest"), VbrLevel::Highest);
    EXPECT_EQ(vbrLevelFromText("Lowest"), VbrLevel::Lowest);
    EXPECT_FALSE(vbrLevelFromText("highest").has_value());
}

// Rates are written in whole kbit/s, cut rather than rounded (128500 gives 128k), and the
// containers have their own limits. ".mpg" raises 96000 to 128k and, with no rate set, gives 128k
// even for a 320000 source. ".mkv" does follow the source, but within limits: 96000 becomes 128k
// and 320000 becomes 256k.
TEST_F(BuilderTest, AudioBitrate)
{
    struct Case {
        const char* ext;
        int64_t out, src;
        const char* expected;
    };
    // The -5 row shows that a negative rate other than -1 is also treated as unset. For ".3gp" and
    // ".3g2" the rate is fixed at 12.2k, so even a chosen 64000 is ignored.
    const Case cases[] = {
        {".mpg", -1, 320000, "128k"},    {".mpg", 192000, 0, "192k"},  {".mpg", 192001, 0, "192k"},
        {".mpg", 160000, 0, "160k"},     {".mpg", 96000, 0, "128k"},   {".mkv", -1, 96000, "128k"},
        {".mkv", -1, 320000, "256k"},    {".mkv", 256000, 0, "256k"},  {".mp4", -1, 48000, "64k"},
        {".mp4", -5, 0, "64k"},          {".mp4", 128500, 0, "128k"},  {".mp4", 256001, 0, "256k"},
        {".3gp", 64000, 64000, "12.2k"}, {".3g2", -1, 64000, "12.2k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.out));
        std::string o = options([&](TDVDItem& t) {
            t.OutExt = c.ext;
            t.OutAudioBitrate = c.out;
            t.SrcAudioBitrate = c.src;
        });
        EXPECT_EQ(valueOf(o, "-b:a "), c.expected) << o;
        // A container rule has to replace the general rate, not append its own. valueOf reads just
        // the first match and would miss a second "-b:a".
        EXPECT_EQ(occurrences(o, "-b:a "), 1u) << o;
    }
}

// The channel limit belongs to the encoder, not to the container alone. Six channels into ".avi"
// become 2 with the default MP3 encoder but stay 6 with AC3. In ".mp4", asking for 6 gives 2 with
// MP3 and 6 with libfdk_aac. A source count of 0 means unknown and leaves the option out, and
// ".3gp" is mono even when 2 is chosen.
TEST_F(BuilderTest, Channels)
{
    struct Case {
        int out, src;
        const char* outCodec;
        const char* ext;
        const char* expected;
    };
    const Case cases[] = {
        {-1, 2, "", ".mp4", "2"},   {-1, 1, "", ".mp4", "1"},          {-1, 6, "", ".mp4", "6"},
        {-1, 6, "", ".avi", "2"},   {-1, 6, "AC3", ".avi", "6"},       {-1, 6, "Smart Fit", ".mpg", "6"},
        {6, 2, "MP3", ".mp4", "2"}, {6, 2, "libfdk_aac", ".mp4", "6"}, {1, 6, "", ".mp4", "1"},
        {-1, 0, "", ".mp4", ""},    {2, 2, "", ".3gp", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.outCodec + " " + std::to_string(c.out) + "/" + std::to_string(c.src));
        std::string o = options([&](TDVDItem& t) {
            t.OutChannels = c.out;
            t.SrcChannels = c.src;
            t.OutAudioCodec = c.outCodec;
            t.OutExt = c.ext;
        });
        EXPECT_EQ(valueOf(o, "-ac "), c.expected) << o;
    }
}

// With -1 the source's rate is used, and when that is 0 the option is left out rather than written
// as "-ar 0". ".flv" brings 48000 down to 44100 but keeps a chosen 22050, while ".3gp" and ".psp"
// override even a chosen rate.
TEST_F(BuilderTest, SampleRate)
{
    struct Case {
        const char* ext;
        int64_t out, src;
        const char* expected;
    };
    const Case cases[] = {
        {".mp4", -1, 48000, "48000"},   {".mp4", 22050, 48000, "22050"}, {".mp4", -1, 0, ""},
        {".flv", -1, 48000, "44100"},   {".flv", 22050, 48000, "22050"}, {".swf", 11025, 0, "11025"},
        {".3gp", 44100, 44100, "8000"}, {".psp", 48000, 48000, "24000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.out));
        std::string o = options([&](TDVDItem& t) {
            t.OutExt = c.ext;
            t.OutSampleRate = c.out;
            t.SrcSampleRate = c.src;
        });
        EXPECT_EQ(valueOf(o, "-ar "), c.expected) << o;
    }
}

// The texts in present and absent are searched for as plain substrings, and the leading space ties
// them to the start of an option. The ending is what follows "movie_mp4_Output_1" in the path, so
// it covers added parts like "_rv20" as well as the extension.
struct ContainerCase {
    const char* ext;
    std::vector<std::string> present, absent;
    const char* ending;
};

// Covers the encoders and fixed values that a container brings when the profile names no codec. An
// absent " -c:v " for ".avi", ".mov" and ".m4v" means that the engine's own default is relied on.
// ".ipod" replaces the requested 640x480 by 320x240, and ".wma" drops the picture although a size
// is set.
TEST_F(BuilderTest, ContainerRules)
{
    // A source that copies into nothing: mpeg4 video, mp3 audio, new size.
    const std::vector<ContainerCase> cases = {
        {".ogg", {" -c:a libvorbis", " -c:v libtheora"}, {}, ".ogg"},
        {".webm", {" -f webm", " -c:v libvpx", " -c:a libvorbis"}, {}, ".webm"},
        {".wmv", {" -c:v wmv2", " -c:a wmav2"}, {}, ".wmv"},
        {".mkv", {" -c:v libx264", " -c:a ac3", " -c:s copy"}, {}, ".mkv"},
        {".wma", {" -vn -", " -c:a wmav2"}, {" -c:v "}, ".wma"},
        {".rm", {" -c:v rv20"}, {}, "_rv20.rm"},
        {".rm10", {" -c:v rv10"}, {}, "_rv10.rm"},
        {".ipod", {" -c:v mpeg4", " -c:a aac -astrict experimental", "scale=320:240"}, {}, "_ipod.mp4"},
        {".mp4", {" -c:v libx264", " -c:a aac"}, {}, ".mp4"},
        {".m4v", {" -c:a aac"}, {" -c:v "}, ".m4v"},
        {".mov", {" -c:a aac"}, {" -c:v "}, ".mov"},
        {".avi", {" -c:a libmp3lame"}, {" -c:v "}, ".avi"},
        {".3gp", {" -ac 1", " -ar 8000", " -b:a 12.2k"}, {}, ".3gp"},
        {".vcd", {" -target ntsc-vcd"}, {" -r "}, "_auto_vcd.mpg"},
        {".svcd", {" -target ntsc-svcd", "scale=640:480"}, {}, "_auto_svcd.mpg"},
        {".flv", {" -ar 44100"}, {}, ".flv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        TaskPtr t = task([&](TDVDItem& t) {
            t.OutExt = c.ext;
            t.SrcFormat = "AVI";
            t.SrcVideoCodec = "mpeg4";
            t.SrcAudioCodec = "mp3";
            t.SrcSampleRate = 48000;
            t.OutWidth = 640;
            t.OutHeight = 480;
            // A new size and a new sound rate keep both streams from being copied. If they matched
            // the source, as mpeg4 and mp3 in AVI do, the ".avi" row would expect "-c:a copy"
            // instead of an encoder.
            t.OutAudioBitrate = 160000;
        });
        OutputOptions o = build(*t);
        for (const auto& p : c.present)
            EXPECT_NE(o.options.find(p), std::string::npos) << p << " in " << o.options;
        for (const auto& a : c.absent)
            EXPECT_EQ(o.options.find(a), std::string::npos) << a << " in " << o.options;
        EXPECT_EQ(o.path, out_ + "movie_mp4_Output_1" + c.ending);
    }

    // ".mov" takes AAC only while the audio encoder box is on its first item.
    RunSettings rs = settings_;
    rs.audioEncoderIndex = 1;
    std::string o = options(
        [](TDVDItem& t) {
            // The mp3 source and the changed rate keep stream copy out of the way, so the missing
            // "-c:a" shows the effect of the encoder box alone. The ".mov" row above, with the box
            // on its first item, expects AAC.
            t.OutExt = ".mov";
            t.SrcAudioCodec = "mp3";
            t.OutAudioBitrate = 96000;
        },
        &rs);
    EXPECT_EQ(o.find(" -c:a "), std::string::npos) << o;
}

// Profile codec names are mapped to engine encoder names regardless of case, and some bring extra
// options: aac its "-astrict experimental", DivX a tag and a strictness setting. "Smart Fit" and
// "-1" both mean no choice.
TEST_F(BuilderTest, EncoderNamesAndTheirOptions)
{
    struct Case {
        const char* audio;
        const char* video;
        std::string expected; // the encoder part of the string
    };
    const Case cases[] = {
        {"DTS", "XVID", " -c:a dca -c:v libxvid"},
        {"MP3", "x264", " -c:a libmp3lame -c:v libx264"},
        {"AAC", "h264", " -c:a aac -astrict experimental -c:v libx264"},
        {"Smart Fit", "-1", " -c:a libmp3lame"}, // the ".avi" rule; its video default is implicit
        {"ac3", "DIVX", " -c:a ac3 -c:v mpeg4 -tag:v DIVX -vstrict unofficial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.audio) + " " + c.video);
        std::string o = options([&](TDVDItem& t) {
            t.OutExt = ".avi";
            t.OutAudioCodec = c.audio;
            t.OutVideoCodec = c.video;
            t.OutWidth = 640;
            t.OutHeight = 480;
            // The changed size and rate rule out a stream copy. Otherwise the AAC and h264 rows,
            // whose codecs equal the source's, could come out as "copy".
            t.OutAudioBitrate = 96000;
        });
        // The expected part is enclosed by the options before and after it, so an additional
        // option between "-r 25" and "-aspect" fails the check as well as a missing one.
        EXPECT_NE(o.find(" -r 25" + c.expected + " -aspect"), std::string::npos) << o;
    }
    // DivX without a frame rate gets the NTSC film rate.
    std::string o = options([](TDVDItem& t) {
        // ".dv" writes no "-r" of its own, as the FrameRate table shows, so here the DivX options
        // have to bring one. It comes after the tag, not in the usual place before the encoders.
        t.OutExt = ".dv";
        t.OutVideoCodec = "divx";
    });
    EXPECT_NE(o.find(" -c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001"), std::string::npos) << o;
}

// The newer codecs: their encoders, depth and tag, a bit rate for the size written (never above
// the source's) and speed settings for that size.
TEST_F(BuilderTest, NewerCodecs)
{
    // cores goes into the run settings and decides the thread options. With a single core the HEVC
    // row expects neither "pools=" nor "-threads".
    struct Case {
        const char* ext;
        const char* video;
        int width, height;
        int64_t sourceRate;
        int cores;
        std::vector<std::string> present, absent;
    };
    // A 20 Mbit/s source is far above what the sizes need, so 1920x1080 HEVC gets its own 3500k,
    // while the 300 kbit/s source holds the AV1 row at 300k. The hvc1 tag is expected in ".mp4"
    // but not in ".mkv". "libx264" is listed as absent because it is the default encoder for
    // ".mkv" and must not be written beside the chosen one.
    const Case cases[] = {
        {".mp4",
         "HEVC",
         1920,
         1080,
         20000000,
         4,
         {" -c:v libx265 -tag:v hvc1", " -b:v 3500k",
          " -preset fast -x265-params log-level=error:pools=4:frame-threads=2 -threads 4"},
         {" -pix_fmt"}},
        // A pool thread for two rows of the picture, the decoder's threads by the source's size.
        {".mkv",
         "HEVC",
         1920,
         1080,
         20000000,
         15,
         {" -preset fast -x265-params log-level=error:pools=8:frame-threads=3 -threads 8"},
         {}},
        {".mkv",
         "HEVC_10BIT",
         1280,
         720,
         20000000,
         1,
         {" -c:v libx265 -pix_fmt yuv420p10le", " -b:v 1800k", " -preset fast -x265-params log-level=error"},
         {"libx264", "hvc1", "pools=", "-threads"}},
        {".mkv",
         "AV1_10BIT",
         3840,
         2160,
         50000000,
         2,
         {" -c:v libsvtav1 -pix_fmt yuv420p10le", " -b:v 9600k", " -preset 10 -svtav1-params lp=2"},
         {"libx264"}},
        {".webm", "AV1", 640, 360, 300000, 1, {" -f webm", " -c:v libsvtav1", " -b:v 300k", " -preset 8"}, {"libvpx "}},
        {".webm",
         "VP9",
         1920,
         1080,
         20000000,
         3,
         {" -c:v libvpx-vp9", " -b:v 3850k",
          " -deadline good -cpu-used 5 -row-mt 1 -tile-columns 2 -threads:v 3 -threads 3"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.video);
        RunSettings rs = settings_;
        rs.coreCount = c.cores;
        const std::string o = options(
            [&](TDVDItem& t) {
                t.OutExt = c.ext;
                t.OutVideoCodec = c.video;
                t.OutAudioCodec = std::string(c.ext) == ".mp4" ? "AAC" : "LIBOPUS";
                // The source is 3840x2160 in all rows, so what follows the output size (rate,
                // preset) can be told apart from what follows the source's, such as the decoder's
                // threads.
                t.InWidth = 3840;
                t.InHeight = 2160;
                t.OutWidth = c.width;
                t.OutHeight = c.height;
                t.SrcVideoBitrate = c.sourceRate;
                t.SrcAspect = "1.77777777777778";
            },
            &rs);
        for (const auto& p : c.present)
            EXPECT_NE(o.find(p), std::string::npos) << p << " in " << o;
        for (const auto& a : c.absent)
            EXPECT_EQ(o.find(a), std::string::npos) << a << " in " << o;
    }
}

// A quality level takes the place of the rate: a rate factor where the encoder has one (VP9 and
// AV1 with no rate beside it, VP8 under a ceiling), the quantiser scale otherwise; a stream copy
// gives way to it, a target size and a hardware encoder keep their rates.
TEST_F(BuilderTest, QualityLevelPerEncoder)
{
    struct Case {
        const char* ext;
        const char* video;
        int level;
        std::vector<std::string> present, absent;
    };
    // For VP9 the "-b:v 0" matters: libvpx treats a rate factor beside a non-zero rate as
    // constrained by that rate. The rows therefore expect the zero rather than no rate at all, and
    // leave "-b:v" out of their absent lists.
    const Case cases[] = {
        {".mp4", "", 23, {" -c:v libx264", " -crf 23"}, {"-b:v", "-q:v", "-c:v copy"}},
        {".mp4", "HEVC", 28, {" -c:v libx265", " -crf 28"}, {"-b:v", "-q:v"}},
        {".webm", "VP9", 31, {" -c:v libvpx-vp9", " -crf 31 -b:v 0"}, {"-q:v"}},
        {".mkv", "AV1", 35, {" -c:v libsvtav1", " -crf 35 -b:v 0"}, {"-q:v"}},
        {".webm", "", 10, {" -crf 10 -b:v 4000k"}, {"-q:v"}}, // VP8's ceiling; the profile's 1000k is below it
        {".webm", "", 2, {" -crf 4 "}, {}}, // VP8's quantiser starts at 4
        {".avi", "DIVX", 18, {" -q:v 2"}, {"-b:v", "-crf"}},
        {".avi", "DIVX", 24, {" -q:v 4"}, {"-b:v", "-crf"}},
        {".avi", "DIVX", 0, {" -q:v 1"}, {"-b:v"}},
        {".avi", "DIVX", 51, {" -q:v 31"}, {"-b:v"}},
        {".mpg", "", 30, {" -q:v 8"}, {"-b:v", "-crf"}},
        {".ogg", "", 18, {" -c:v libtheora", " -q:v 9"}, {"-b:v", "-crf"}},
        {".ogg", "", 51, {" -q:v 0"}, {"-b:v"}},
        {".mp4", "h264_vaapi", 23, {" -c:v h264_vaapi"}, {"-crf", "-q:v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.video + " " + std::to_string(c.level));
        const std::string o = options([&](TDVDItem& t) {
            t.OutExt = c.ext;
            t.OutVideoCodec = c.video;
            // A rate is set in every row so that a missing "-b:v" proves the level displaced it,
            // and so that the VP8 row has a profile rate lower than its ceiling.
            t.OutVideoBitrate = 1000000;
            t.OutQualityLevel = c.level;
        });
        for (const auto& p : c.present)
            EXPECT_NE(o.find(p), std::string::npos) << p << " in " << o;
        for (const auto& a : c.absent)
            EXPECT_EQ(o.find(a), std::string::npos) << a << " in " << o;
    }
    // The source's own picture, untouched, is re-encoded rather than copied at its rate.
    const std::string kept = options([](TDVDItem& t) { t.OutQualityLevel = 20; });
    EXPECT_EQ(kept.find("-c:v copy"), std::string::npos) << kept;
    EXPECT_NE(kept.find(" -crf 20"), std::string::npos) << kept;
    // A target size decides the rate by itself.
    const std::string targeted = options([](TDVDItem& t) {
        t.OutQualityLevel = 20;
        t.OutTargetSize = 5'000'000;
    });
    EXPECT_EQ(targeted.find("-crf"), std::string::npos) << targeted;
    EXPECT_NE(targeted.find("-b:v"), std::string::npos) << targeted;
    // 52 and -1 lie just outside the valid range and give no options. -1 is how a profile without
    // a level would look, so an empty result must not be treated as an error.
    EXPECT_TRUE(qualityLevelOptions("libx264", 52, 0).empty());
    EXPECT_TRUE(qualityLevelOptions("libx264", -1, 0).empty());
}

// Normalised sound is always encoded, with the level and the ceiling for the engine.
TEST_F(BuilderTest, LoudnessTarget)
{
    // An empty Tweak leaves the base task as it is. This first build is the control: the sound is
    // copied when no loudness is set, so the encoder expected below can only come from the
    // loudness setting. Filters cannot act on a copied stream.
    const std::string plain = options({});
    EXPECT_NE(plain.find(" -c:a copy"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("-loudness"), std::string::npos) << plain;
    RunSettings rs = settings_;
    rs.loudness = -23;
    const std::string o = options({}, &rs);
    EXPECT_EQ(o.find(" -c:a copy"), std::string::npos) << o;
    EXPECT_NE(o.find(" -c:a aac -astrict experimental -loudness I=-23:TP=-1.5"), std::string::npos) << o;
}

// Picture and sound are decided separately: a stream is copied when the container can take its
// codec and no value differs from the source's. Both -1 and a value equal to the source's count as
// unchanged, so 25 fps at 500000 still copies. Merge parts are the exception, where both streams
// are encoded whatever their values.
TEST_F(BuilderTest, StreamCopy)
{
    struct Case {
        const char* name;
        Tweak tweak;
        const char* video; // value of "-c:v ", "" when absent
        const char* audio;
    };
    // A null Tweak stands for the untouched base task, since task() skips an empty function. In
    // the rows that change one value, the other stream's column matters as much: a new size must
    // leave the sound at "copy", and a new channel count must leave the picture there.
    const std::vector<Case> cases = {
        {"h264 into mp4 through the raw h264 format", nullptr, "copy", "copy"},
        {"h264 from mkv into mp4", [](TDVDItem& t) { t.SrcFormat = "MKV"; }, "copy", "copy"},
        {"mkv takes ac3 audio unless the source has it", [](TDVDItem& t) { t.OutExt = ".mkv"; }, "copy", "ac3"},
        {"ac3 audio is kept in mp4",
         [](TDVDItem& t) {
             t.SrcFormat = "MKV";
             t.SrcAudioCodec = "ac3";
         },
         "copy", "copy"},
        {"the source's channel count counts as unchanged",
         [](TDVDItem& t) {
             t.SrcFormat = "MKV";
             t.OutChannels = 2;
         },
         "copy", "copy"},
        {"a new channel count is encoded",
         [](TDVDItem& t) {
             t.SrcFormat = "MKV";
             t.OutChannels = 1;
         },
         "copy", "aac"},
        {"codec text after a parenthesis is ignored",
         [](TDVDItem& t) {
             t.SrcFormat = "MKV";
             t.SrcAudioCodec = "aac(LC)";
         },
         "copy", "copy"},
        {"a new size is encoded", [](TDVDItem& t) { t.OutWidth = 640; }, "libx264", "copy"},
        {"a new frame rate is encoded", [](TDVDItem& t) { t.OutFps = 30; }, "libx264", "copy"},
        {"the source rate counts as unchanged",
         [](TDVDItem& t) {
             t.OutFps = 25;
             t.OutVideoBitrate = 500000;
         },
         "copy", "copy"},
        {"a new video rate is encoded", [](TDVDItem& t) { t.OutVideoBitrate = 400000; }, "libx264", "copy"},
        {"picture edits are encoded, sound is not", [](TDVDItem& t) { t.Effects.FlipVertical = true; }, "libx264",
         "copy"},
        {"merge parts are always encoded", [](TDVDItem& t) { t.MergeThis = true; }, "libx264", "aac"},
        {"new sound values are encoded", [](TDVDItem& t) { t.OutSampleRate = 48000; }, "copy", "aac"},
        {"same container, container's encoder",
         [](TDVDItem& t) {
             t.OutExt = ".avi";
             t.SrcFormat = "AVI";
             t.SrcVideoCodec = "mpeg4";
             t.SrcAudioCodec = "mp3";
         },
         "copy", "copy"},
        {"same container but a chosen encoder",
         [](TDVDItem& t) {
             t.OutExt = ".avi";
             t.SrcFormat = "AVI";
             t.OutVideoCodec = "XVID";
             t.OutAudioCodec = "MP2";
         },
         "libxvid", "mp2"},
        {"ogg copies what it can", [](TDVDItem& t) { t.OutExt = ".ogg"; }, "libtheora", "libvorbis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string o = options(c.tweak);
        EXPECT_EQ(valueOf(o, "-c:v "), c.video) << o;
        EXPECT_EQ(valueOf(o, "-c:a "), c.audio) << o;
    }
}

// A ".vob" file normally gets a "-target" for its norm, which forces ac3 over the profile's MP2
// and leaves out "-r". In DVD mode the target is dropped, so "-r 25" and mp2 come back. Unlike
// ".dvd", the name keeps its plain ".vob" ending.
TEST_F(BuilderTest, VobTarget)
{
    struct Case {
        int norm;
        const char* normText;
        int w, h;
        bool dvdMode;
        std::string expected;
    };
    // The output size is left at -1, so the scale repeats the input's size. The aspect is the
    // source's 1.25 in all rows. For 720x576 that equals the ratio of the sides, but for 640x480
    // it does not, which shows that it is not recomputed from the size.
    const Case cases[] = {
        {1, "PAL", 720, 576, false,
         " -b:v 4000k -b:a 128k -target pal-dvd -ac 2 -ar 44100 -c:a ac3 -aspect 1.25 -t 2 -map 0:v -map 0:1"
         " -vf \"scale=720:576\" -threads:v 1"},
        {0, "Auto", 640, 480, false,
         " -b:v 4000k -b:a 128k -target ntsc-dvd -ac 2 -ar 44100 -c:a ac3 -aspect 1.25 -t 2 -map 0:v -map 0:1"
         " -vf \"scale=640:480\" -threads:v 1"},
        // DVD titles are not retargeted and keep the profile's mp2.
        {1, "PAL", 720, 576, true,
         " -b:v 4000k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a mp2 -aspect 1.25 -t 2 -map 0:v -map 0:1"
         " -vf \"scale=720:576\" -threads:v 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.normText) + (c.dvdMode ? " dvd mode" : ""));
        RunSettings rs = settings_;
        rs.normIndex = c.norm;
        rs.normText = c.normText;
        rs.dvdMode = c.dvdMode;
        TaskPtr t = task([&](TDVDItem& t) {
            t.OutExt = ".vob";
            t.InWidth = c.w;
            t.InHeight = c.h;
            t.SrcAspect = "1.25";
            t.SrcVideoCodec = "mpeg2video";
            t.SrcFormat = "MPG";
            t.OutVideoBitrate = 4000000;
            t.OutAudioCodec = "MP2";
        });
        OutputOptions o = build(*t, rs);
        EXPECT_EQ(o.options, c.expected);
        EXPECT_EQ(o.path, out_ + "movie_mp4_Output_1.vob");
    }
}

// The norm reaches the builder as an index and a text, and the two have to agree. On "Auto" the
// engine gets ntsc-dvd while the file name says "_auto", so the name shows the setting and not the
// norm it resolved to.
TEST_F(BuilderTest, TargetEndingFollowsTheNormText)
{
    struct Case {
        int index;
        const char* text;
        const char* target;
        const char* ending;
    };
    const Case cases[] = {
        {0, "Auto", "ntsc-dvd", "_auto_dvd.mpg"},
        {1, "PAL", "pal-dvd", "_pal_dvd.mpg"},
        {2, "NTSC", "ntsc-dvd", "_ntsc_dvd.mpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RunSettings rs = settings_;
        rs.normIndex = c.index;
        rs.normText = c.text;
        TaskPtr t = task([](TDVDItem& t) {
            // The uppercase extension checks that container rules ignore case. The mp2 below is
            // chosen so that the expected ac3 shows the target overriding the profile's sound
            // codec.
            t.OutExt = ".DVD";
            t.OutAudioCodec = "mp2";
        });
        OutputOptions o = build(*t, rs);
        EXPECT_EQ(valueOf(o.options, "-target "), c.target) << o.options;
        EXPECT_EQ(valueOf(o.options, "-c:a "), "ac3") << o.options;
        EXPECT_EQ(o.path, out_ + "movie_mp4_Output_1" + c.ending);
    }
}

} // namespace
} // namespace brindle::conversion::test
