/*
 * Checks how ffmpeg-style option strings are turned into the InputOptions and OutputOptions
 * structs, without encoding anything. A test hands a string to a parser and compares the resulting
 * fields, or, where refusal is expected, checks that the error text names the offending option or
 * value. A target preset given without a norm needs a second step: resolveTargetNorm fills in the
 * rest from the input's frame rate once parsing has succeeded. The tests share no objects; the one
 * process-wide setting touched is the numeric locale, which its test puts back.
 */
#include "EngineOptions.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace brindle::engine;

TEST(OptionString, SplitsOnSpaceRunsAndKeepsQuotedValuesWhole)
{
    // Leading, doubled and trailing spaces must not yield empty tokens. The quotes themselves are
    // dropped, while the commas and colons between them stay in the single token.
    EXPECT_EQ(splitOptionString("  -vol 300  -vf \"crop=10:20:0:0,scale=640:360\" -t 5 "),
              (std::vector<std::string>{"-vol", "300", "-vf", "crop=10:20:0:0,scale=640:360", "-t", "5"}));
    EXPECT_EQ(splitOptionString("-metadata \"a b\""), (std::vector<std::string>{"-metadata", "a b"}));
    EXPECT_TRUE(splitOptionString("   ").empty());
}

TEST(InputOptions, ParsesWhatTheBuilderWrites)
{
    InputOptions in;
    std::string err;
    ASSERT_TRUE(parseInputOptions(" -vn -ss 12.5", in, err)) << err;
    EXPECT_TRUE(in.noVideo);
    // Times are held in microseconds: 12.5 s is 12,500,000.
    EXPECT_EQ(in.startUs, 12500000);

    ASSERT_TRUE(parseInputOptions("-f waveinput -ar 44100 -ac 2 -sample_fmt s16", in, err)) << err;
    EXPECT_EQ(in.format, "waveinput");
    EXPECT_EQ(in.sampleRate, 44100);
    EXPECT_EQ(in.channels, 2);
    EXPECT_EQ(in.sampleFormat, "s16");
    // The same struct was given a start of 12.5 s by the parse above, so this also proves that a
    // parse starts from defaults instead of adding to what the struct held.
    EXPECT_FALSE(in.startUs);

    ASSERT_TRUE(parseInputOptions("-ss 00:01:02.5", in, err));
    // One minute and 2.5 seconds are 62.5 s.
    EXPECT_EQ(in.startUs, 62500000);
    // An empty string is valid input, not an error.
    ASSERT_TRUE(parseInputOptions("", in, err));
}

TEST(InputOptions, RefusesWithTheOptionNamed)
{
    struct Case {
        const char* text;
        const char* mention;
    } cases[] = {
        {"-foo 1", "-foo"},
        {"-ss", "-ss"},
        {"-ss abc", "-ss"},
        {"-ar -5", "-ar"},
        {"-sample_fmt bogus", "-sample_fmt"},
        {"-f no_such_demuxer", "-f"},
    };
    for (const Case& c : cases) {
        InputOptions in;
        // A fresh message for each case, so text left by an earlier refusal cannot satisfy the
        // search below.
        std::string err;
        EXPECT_FALSE(parseInputOptions(c.text, in, err)) << c.text;
        EXPECT_NE(err.find(c.mention), std::string::npos) << c.text << " -> " << err;
    }
}

TEST(OutputOptions, ParsesTheBuildersVocabulary)
{
    OutputOptions o;
    std::string err;
    ASSERT_TRUE(parseOutputOptions(" -vol 512 -b:v 1200k -b:a 12.2k  -ac 1 -ar 8000 -r 15000/1001 -c:a aac "
                                   "-astrict experimental -c:v mpeg4 -tag:v DIVX -vstrict unofficial "
                                   "-aspect 16:9 -sn -map 0:v -map 0:2 -map 1:0 -t 7.25 -threads 4 -filter_threads 1 "
                                   "-threads:v 6",
                                   o, err))
        << err;
    EXPECT_EQ(o.volume, 512);
    // The k suffix multiplies by 1000, not 1024, and accepts a fraction: 12.2k gives 12200.
    EXPECT_EQ(o.videoBitrate, 1200000);
    EXPECT_EQ(o.audioBitrate, 12200);
    EXPECT_EQ(o.channels, 1);
    EXPECT_EQ(o.sampleRate, 8000);
    EXPECT_EQ(o.frameRate, (Rational{15000, 1001}));
    EXPECT_EQ(o.audioCodec, "aac");
    // The strictness words become FFmpeg's compliance levels: experimental is -2, and unofficial,
    // for the video below, is -1.
    EXPECT_EQ(o.audioStrict, -2);
    EXPECT_EQ(o.videoCodec, "mpeg4");
    EXPECT_EQ(o.videoTag, "DIVX");
    EXPECT_EQ(o.videoStrict, -1);
    EXPECT_EQ(o.aspect, (Rational{16, 9}));
    EXPECT_TRUE(o.noSubtitle);
    // Each entry is input, kind, stream index. 0:v names a kind without an index, hence -1; 0:2
    // names an index whatever its kind.
    EXPECT_EQ(o.maps, (std::vector<StreamMap>{{0, MapKind::Video, -1}, {0, MapKind::Any, 2}, {1, MapKind::Any, 0}}));
    EXPECT_EQ(o.durationUs, 7250000);
    EXPECT_EQ(o.threads, 4);
    EXPECT_EQ(o.filterThreads, 1);
    // The plain, filter and video encoder thread counts land in separate fields, so the 6 here
    // must not disturb the 4 above.
    EXPECT_EQ(o.videoEncoderThreads, 6);

    // The newer encoders' own options, in order, for the encoder to take.
    ASSERT_TRUE(parseOutputOptions(
        " -c:v libx265 -preset fast -x265-params log-level=error:pools=4 -pix_fmt yuv420p10le", o, err))
        << err;
    // Names are stored without their dash and values unsplit, so the colon inside the x265 list
    // survives. The pixel format has its own field and must not show up in this list.
    EXPECT_EQ(o.videoEncoderOptions,
              (std::vector<std::pair<std::string, std::string>>{{"preset", "fast"},
                                                                {"x265-params", "log-level=error:pools=4"}}));
    EXPECT_EQ(o.pixelFormat, "yuv420p10le");

    ASSERT_TRUE(parseOutputOptions(" -loudness I=-23:TP=-2", o, err)) << err;
    EXPECT_EQ(o.loudness, (LoudnessTarget{-23, -2}));
    ASSERT_TRUE(parseOutputOptions(" -loudness TP=-1", o, err)) << err;
    EXPECT_EQ(o.loudness, (LoudnessTarget{-16, -1}));
}

TEST(OutputOptions, RatesAndAspectsInEveryWrittenForm)
{
    struct Case {
        const char* text;
        // Decimals become the exact reduced fraction of what was written: 23.976 is 23976/1000,
        // which reduces to 2997/125. They are not rounded to a nearby broadcast rate such as
        // 24000/1001.
        Rational rate;
    } rates[] = {{"-r 23.976", {2997, 125}},
                 {"-r 29.97", {2997, 100}},
                 {"-r 25", {25, 1}},
                 {"-r 15000/1001", {15000, 1001}},
                 {"-r 23.97", {2397, 100}}};
    for (const Case& c : rates) {
        OutputOptions o;
        std::string err;
        ASSERT_TRUE(parseOutputOptions(c.text, o, err)) << c.text << err;
        EXPECT_EQ(o.frameRate, c.rate) << c.text;
    }
    OutputOptions o;
    std::string err;
    ASSERT_TRUE(parseOutputOptions("-aspect 1.3333", o, err));
    // A tolerance is needed because 1.3333 is not exactly 4/3.
    EXPECT_NEAR(o.aspect->value(), 4.0 / 3, 1e-3);
    ASSERT_TRUE(parseOutputOptions("-qscale 0.01 ", o, err));
    EXPECT_DOUBLE_EQ(*o.qscale, 0.01);
    // A target size's rate: two passes, or one held by the buffer.
    ASSERT_TRUE(parseOutputOptions(" -b:v 1800k -passes 2 -maxrate 2700k -bufsize 3600k", o, err)) << err;
    EXPECT_EQ(o.videoBitrate, 1800000);
    EXPECT_EQ(o.passes, 2);
    EXPECT_EQ(o.maxRate, 2700000);
    EXPECT_EQ(o.bufSize, 3600000);
    EXPECT_FALSE(parseOutputOptions("-passes 3", o, err));
}

TEST(OutputOptions, DecimalsDoNotDependOnTheLocale)
{
    // The application runs under the user's locale, which may write decimals with ','.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    std::string saved = old ? old : "C";
    // The second locale is tried only if the first is missing. A failed setlocale changes nothing,
    // so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    OutputOptions o;
    std::string err;
    // The result is kept instead of asserted here: a failing ASSERT returns from the test at once
    // and would leave the comma locale set for the tests that follow.
    bool ok = parseOutputOptions("-r 29.97 -t 2.5 -b:a 12.2k", o, err);
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(o.frameRate, (Rational{2997, 100}));
    EXPECT_EQ(o.durationUs, 2500000);
    EXPECT_EQ(o.audioBitrate, 12200);
}

TEST(OutputOptions, TargetPresetsAndLaterOptionsWin)
{
    OutputOptions o;
    std::string err;
    // As the builder writes it: rates before the target are replaced by the preset's,
    // -ac/-ar/-c:a after it override the preset.
    ASSERT_TRUE(parseOutputOptions("-b:v 900k -b:a 128k -target pal-dvd -ac 2 -ar 44100 -c:a mp2", o, err)) << err;
    EXPECT_EQ(o.format, "dvd");
    EXPECT_EQ(o.videoCodec, "mpeg2video");
    EXPECT_EQ(o.audioCodec, "mp2");
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 576);
    EXPECT_EQ(o.frameRate, (Rational{25, 1}));
    EXPECT_EQ(o.gopSize, 15);
    // The 900k written before the target gives way to the preset's rate, as does the 128k for
    // audio.
    EXPECT_EQ(o.videoBitrate, 6000000);
    EXPECT_EQ(o.maxRate, 9000000);
    EXPECT_EQ(o.minRate, 0);
    EXPECT_EQ(o.bufSize, 1835008);
    EXPECT_EQ(o.audioBitrate, 448000);
    // Written after the target, so it beats the preset's rate, which is 48000 for the DVD targets
    // in the table below.
    EXPECT_EQ(o.sampleRate, 44100);
    EXPECT_EQ(o.channels, 2);
    EXPECT_EQ(o.packetSize, 2048);
    EXPECT_EQ(o.muxRate, 10080000);
    EXPECT_EQ(o.pixelFormat, "yuv420p");

    struct Case {
        const char* target;
        const char* format;
        int w, h;
        Rational rate;
        int gop;
        int64_t vb, ab;
        int ar;
    } cases[] = {
        {"ntsc-vcd", "vcd", 352, 240, {30000, 1001}, 18, 1150000, 224000, 44100},
        {"pal-vcd", "vcd", 352, 288, {25, 1}, 15, 1150000, 224000, 44100},
        {"pal-svcd", "svcd", 480, 576, {25, 1}, 15, 2040000, 224000, 44100},
        {"ntsc-dvd", "dvd", 720, 480, {30000, 1001}, 18, 6000000, 448000, 48000},
        {"film-dvd", "dvd", 720, 480, {24000, 1001}, 18, 6000000, 448000, 48000},
    };
    for (const Case& c : cases) {
        OutputOptions t;
        ASSERT_TRUE(parseOutputOptions(std::string("-target ") + c.target, t, err)) << c.target;
        EXPECT_EQ(t.format, c.format) << c.target;
        EXPECT_EQ(t.width, c.w) << c.target;
        EXPECT_EQ(t.height, c.h) << c.target;
        EXPECT_EQ(t.frameRate, c.rate) << c.target;
        EXPECT_EQ(t.gopSize, c.gop) << c.target;
        EXPECT_EQ(t.videoBitrate, c.vb) << c.target;
        EXPECT_EQ(t.audioBitrate, c.ab) << c.target;
        EXPECT_EQ(t.sampleRate, c.ar) << c.target;
    }

    // Without a norm the input's rate decides.
    OutputOptions g;
    ASSERT_TRUE(parseOutputOptions("-target dvd", g, err));
    ASSERT_TRUE(resolveTargetNorm(g, 29.97, err));
    EXPECT_EQ(g.height, 480);
    // The norm supplies its exact rate, not the 29.97 passed in.
    EXPECT_EQ(g.frameRate, (Rational{30000, 1001}));
    OutputOptions h;
    ASSERT_TRUE(parseOutputOptions("-target vcd", h, err));
    // A rate of 12 fits no norm, so the call fails instead of picking one.
    EXPECT_FALSE(resolveTargetNorm(h, 12, err));
}

TEST(OutputOptions, NativeFiltersMapOntoEqAndHueClamped)
{
    OutputOptions o;
    std::string err;
    ASSERT_TRUE(parseOutputOptions("-vf \"crop=300:200:10:20,nativeeq=50:-250,nativehue=hue=-50:saturation=100,"
                                   "pad=320:240:0:20:black,scale=640:360\"",
                                   o, err))
        << err;
    // Fatal, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(o.videoFilters.size(), 5u);
    EXPECT_EQ(o.videoFilters[0], (VideoFilter{"crop", "300:200:10:20"}));
    EXPECT_EQ(o.videoFilters[1].name, "eq");
    // Brightness 50 becomes 0.5. Contrast -250 is held at -100, which on eq's scale, where 1 means
    // unchanged, is 0.
    EXPECT_EQ(o.videoFilters[1].args, "brightness=0.5:contrast=0"); // contrast clamped to -100
    EXPECT_EQ(o.videoFilters[2].name, "hue");
    // Hue -50 comes out as -90 degrees, and saturation 100 as a factor of 2.
    EXPECT_EQ(o.videoFilters[2].args, "h=-90:s=2");
    EXPECT_EQ(o.videoFilters[3], (VideoFilter{"pad", "320:240:0:20:black"}));
    EXPECT_EQ(o.videoFilters[4], (VideoFilter{"scale", "640:360"}));
}

TEST(OutputOptions, RefusesUnknownAndUnsafeWithTheNameInTheError)
{
    struct Case {
        const char* text;
        const char* mention;
    } cases[] = {
        {"-b:v 500k -frobnicate 3", "-frobnicate"},
        {"-c:v no_such_encoder", "no_such_encoder"},
        {"-c:v aac", "aac"}, // an audio encoder for video
        {"-f no_such_muxer", "no_such_muxer"},
        {"-vf \"scale=2:2,movie=/etc/passwd\"", "movie"}, // only the filters the builder uses
        {"-vf \"scale=2:2[x];[x]null\"", "scale"}, // no graph syntax inside arguments
        {"-target pal-laserdisc", "-target"},
        {"-c:s mov_text", "mov_text"},
        {"-map 0:q", "-map"},
        {"-b:a", "-b:a"},
        {"-vstrict lax", "-vstrict"},
        {"-t -3", "-t"},
        {"-x265-params \"a=1 b\"", "-x265-params"},
        {"-preset ../x", "-preset"},
        {"-loudness I=3", "-loudness"},
        {"-loudness LRA=7", "-loudness"},
        {"-threads:v 0", "-threads:v"},
    };
    for (const Case& c : cases) {
        OutputOptions o;
        std::string err;
        EXPECT_FALSE(parseOutputOptions(c.text, o, err)) << c.text;
        // The expected text is sometimes the option and sometimes its value. The quoted x265 value
        // stays one token, so the error must name the option, not a stray b.
        EXPECT_NE(err.find(c.mention), std::string::npos) << c.text << " -> " << err;
    }
}

TEST(EngineOptions, MetadataAndChaptersAreCopiedOrNot)
{
    struct Case {
        const char* text;
        bool ok, metadata, chapters;
    };
    // With no options, metadata is copied but chapters are not. For both options 0 turns copying
    // on and -1 turns it off; another index or a missing value is refused.
    for (const Case& c : {Case{"", true, true, false}, Case{"-map_metadata 0 -map_chapters 0", true, true, true},
                          Case{"-map_metadata -1 -map_chapters -1", true, false, false},
                          Case{"-map_metadata 1", false, false, false}, Case{"-map_chapters", false, false, false}}) {
        SCOPED_TRACE(c.text);
        OutputOptions o;
        std::string err;
        ASSERT_EQ(parseOutputOptions(c.text, o, err), c.ok) << err;
        // The last two columns mean nothing for refused strings, so the fields are compared only
        // after a successful parse.
        if (c.ok) {
            EXPECT_EQ(o.copyMetadata, c.metadata);
            EXPECT_EQ(o.copyChapters, c.chapters);
        }
    }
}
