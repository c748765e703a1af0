// brindle-cli's per-run changes: read into typed values, then held to what the settings dialog
// offers for the task's profile and to the task's own length and tracks.
#include <gtest/gtest.h>

#include "CliFront.h"
#include "CliOverrides.h"
#include "ProfileList.h"
#include "TestSupport.h"

namespace {

using namespace brindle;
using namespace brindle::cli;

// Tests option text in two stages. parse() adds an input file and hands the arguments to
// parseCommandLine, which gives typed overrides or an error; the first test looks no further than
// that. The fixture builds a task by hand and loads the catalogue, and its apply() runs
// applyOverrides on the parsed values, so the later tests see what lands in the task or why it was
// refused. Calls to apply() within one test change the same task, so their order matters.
std::optional<CommandLine> parse(std::vector<std::string> args, std::string& error)
{
    // Goes last, so an option listed without its value, as in {"--size"}, is followed by the file
    // name where the value should be.
    args.push_back("a.mkv");
    return parseCommandLine(args, error);
}

TEST(CliOverrides, ValuesAreReadOnceIntoTypes)
{
    // Each row carries its own predicate because the options fill fields of different types, which
    // one expected value could not cover.
    struct Good {
        std::vector<std::string> args;
        std::function<bool(const Overrides&)> holds;
    };
    // Rates are in bits per second with decimal prefixes: 1.5M is 1500000 and 12.2kbps is 12200.
    // Times are in microseconds: 1:30.25 is 90.25 s, so 90250000, and 01:02:03 is 3600 + 120 + 3 =
    // 3723 s. The word "source" is read in either case and becomes -1, for a size in both
    // dimensions.
    const Good good[] = {
        {{"--size", "1280x720"},
         [](auto& o) {
             return o.size == ItemSize{1280, 720};
         }},
        {{"--size", "640*480"},
         [](auto& o) {
             return o.size == ItemSize{640, 480};
         }},
        {{"--size", "Source"},
         [](auto& o) {
             return o.size == ItemSize{-1, -1};
         }},
        {{"--video-bitrate", "2000k"}, [](auto& o) { return o.videoBitrate == 2000000; }},
        {{"--video-bitrate", "1.5M"}, [](auto& o) { return o.videoBitrate == 1500000; }},
        {{"--video-bitrate", "800000"}, [](auto& o) { return o.videoBitrate == 800000; }},
        {{"--audio-bitrate", "12.2kbps"}, [](auto& o) { return o.audioBitrate == 12200; }},
        {{"--audio-bitrate", "source"}, [](auto& o) { return o.audioBitrate == -1; }},
        {{"--fps", "29.97"}, [](auto& o) { return o.fps == 29.97; }},
        {{"--sample-rate", "44.1k"}, [](auto& o) { return o.sampleRate == 44100; }},
        {{"--sample-rate", "48000Hz"}, [](auto& o) { return o.sampleRate == 48000; }},
        {{"--channels", "mono"}, [](auto& o) { return o.channels == 1; }},
        {{"--channels", "6"}, [](auto& o) { return o.channels == 6; }},
        {{"--start", "90"}, [](auto& o) { return o.start == 90000000; }},
        {{"--start", "1:30.25"}, [](auto& o) { return o.start == 90250000; }},
        {{"--duration", "01:02:03"}, [](auto& o) { return o.duration == 3723000000LL; }},
        {{"--start", "0", "--end", "0:10"}, [](auto& o) { return o.start == 0 && o.end == 10000000; }},
        {{"--audio-track", "2"}, [](auto& o) { return o.audioTrack && o.audioTrack->number == 2; }},
        {{"--audio-track", "ger"}, [](auto& o) { return o.audioTrack && o.audioTrack->language == "ger"; }},
        {{"--subtitle", "NONE"}, [](auto& o) { return o.subtitle && o.subtitle->none; }},
        {{"--subtitle", "fr"}, [](auto& o) { return o.subtitle && o.subtitle->language == "fr"; }},
    };
    std::string error;
    for (const Good& g : good) {
        const auto cl = parse(g.args, error);
        // Has to stop the test on failure, since the next line dereferences cl.
        ASSERT_TRUE(cl) << g.args[0] << " " << g.args[1] << ": " << error;
        EXPECT_TRUE(g.holds(cl->overrides)) << g.args[0] << " " << g.args[1];
    }
    // Each refusal names the option and the value it could not read.
    const std::vector<std::string> bad[] = {
        {"--size", "1280"},
        {"--size", "0x720"},
        {"--size", "1280x720x2"},
        {"--size"},
        {"--video-bitrate", "fast"},
        {"--video-bitrate", "-2M"},
        {"--video-bitrate", "2G"},
        {"--audio-bitrate", "0k"},
        {"--fps", "0"},
        {"--fps", "nan"},
        {"--sample-rate", "loud"},
        {"--channels", "0"},
        {"--channels", "9"},
        {"--channels", "quad"},
        {"--start", "-1"},
        {"--start", "1:60"},
        {"--start", "1:2:3:4"},
        {"--start", "1.5:00"},
        {"--duration", "0"},
        {"--end", "soon"},
        {"--audio-track", "0"},
        {"--audio-track", ""},
        {"--subtitle", ""},
        {"--duration", "5", "--end", "9"},
        {"--video-bitrate", "2M", "--quality-level", "23"},
        {"--target-size", "25MB", "--video-bitrate", "2M"},
    };
    // Only the first argument is looked for in the message. For two options that exclude each
    // other, the text must therefore name the one given first, such as --target-size in the last
    // row.
    for (const auto& args : bad) {
        EXPECT_FALSE(parse(args, error)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
    }
    // Calls the parser directly, so a.mkv is not appended. The message must contain --audio, which
    // is not among the arguments; naming --subtitle alone would not pass.
    EXPECT_FALSE(parseCommandLine({"--dvd", "disc.iso", "--subtitle", "en"}, error));
    EXPECT_NE(error.find("--audio"), std::string::npos) << error;
}

// A task of the H.264 MKV profile, with a source of two sound tracks (German the default, so
// listed first) and two subtitles.
class CliOverridesTask : public ::testing::Test {
protected:
    // A constructor cannot use the ASSERT macros, so a catalogue that fails to load is recorded as
    // a failure and leaves profile null. A test that needs the profile has to check it first.
    CliOverridesTask()
    {
        std::string error;
        EXPECT_TRUE(profiles.loadCatalogue(testsupport::sourceDir() / "resources" / "format.dat", &error)) << error;
        // The pointer refers to an entry of profiles, so the list must not be reloaded while
        // profile is in use.
        for (int i = 0; i < profiles.size(); ++i)
            if (profiles[i].Name == "MKV Video (H.264)")
                profile = &profiles[i];
        task.SourcePath = "/films/two.mkv";
        task.InWidth = task.SrcWidth = 640;
        task.InHeight = task.SrcHeight = 360;
        task.VideoStreamCount = 1;
        task.OutExt = ".mkv";
        task.OutWidth = 640;
        task.OutHeight = 360;
        task.OutVideoBitrate = 1000000;
        // Starts the task in quality mode, so that a test can see a requested bit rate switch it
        // off.
        task.OutQualityLevel = 23;
        // Ten seconds in microseconds; a TrimEnd equal to Duration means nothing is cut from the
        // end.
        task.Duration = task.TrimEnd = 10000000;
        // The list order differs from the file's order, which the number after the last comma
        // follows: German is 2 and English 1. Track 1 therefore has to resolve to list index 1.
        task.AudioList = {"German aac, 44100 Hz, mono,2", "English aac, 48000 Hz, mono,1"};
        // "None" occupies index 0, so the file's second subtitle, French, is at index 2.
        task.SubtitleList = {"None", "English,3", "French,4"};
    }
    // A parse failure is recorded as a test failure as well as returned as false. A case that
    // expects a refusal thus passes only when the arguments parse and applyOverrides turns them
    // down.
    bool apply(const std::vector<std::string>& args, std::string& error)
    {
        const auto cl = parse(args, error);
        EXPECT_TRUE(cl) << error;
        return cl && applyOverrides(cl->overrides, profile, task, false, error);
    }

    ProfileList profiles;
    const TFormat* profile = nullptr;
    TDVDItem task;
};

TEST_F(CliOverridesTask, ValuesAreThoseTheDialogOffers)
{
    ASSERT_TRUE(profile);
    std::string error;
    ASSERT_TRUE(apply({"--size", "1280x720", "--video-bitrate", "2000k", "--audio-bitrate", "192k", "--fps", "23.976",
                       "--sample-rate", "48000", "--channels", "2", "--start", "2", "--duration", "3"},
                      error))
        << error;
    EXPECT_EQ(task.OutWidth, 1280);
    EXPECT_EQ(task.OutHeight, 720);
    EXPECT_EQ(task.OutVideoBitrate, 2000000);
    EXPECT_EQ(task.OutQualityLevel, -1); // a rate asked for ends the profile's quality mode
    EXPECT_EQ(task.OutAudioBitrate, 192000);
    EXPECT_DOUBLE_EQ(task.OutFps, 23.976);
    EXPECT_EQ(task.OutSampleRate, 48000);
    EXPECT_EQ(task.OutChannels, 2);
    EXPECT_EQ(task.TrimStart, 2000000);
    // The start at 2 s plus the duration of 3 s gives an end at 5 s.
    EXPECT_EQ(task.TrimEnd, 5000000);
    // The size text must be rebuilt after the new values are written; comparing it with a fresh
    // estimate catches a stale figure.
    EXPECT_EQ(task.OutputSizeText, EstimateSize(task, false));

    ASSERT_TRUE(apply({"--size", "source", "--fps", "source", "--end", "20"}, error)) << error;
    // "source" is resolved to the task's own width here, replacing the 1280 of the first call,
    // while the frame rate on the next line keeps -1.
    EXPECT_EQ(task.OutWidth, 640);
    EXPECT_EQ(task.OutFps, -1);
    EXPECT_EQ(task.TrimEnd, 10000000); // a stretch past the end stops there

    struct Refused {
        std::vector<std::string> args;
        const char* says;
    };
    // These values are well formed but do not fit this profile or task. A start of 10 s equals the
    // length and is already too late. The "None" entry is not counted, so the message says 2
    // subtitles although the list has three entries.
    const Refused refused[] = {
        {{"--size", "1000x700"}, "--size: the profile \"MKV Video (H.264)\" offers source, 320x240"},
        {{"--video-bitrate", "1800k"}, "offers source, 512k, 768k"},
        {{"--audio-bitrate", "100k"}, "--audio-bitrate"},
        {{"--fps", "50"}, "offers source, 23.976, 24, 25, 29.97, 30"},
        {{"--sample-rate", "22050"}, "offers 32000, 44100, 48000"},
        {{"--channels", "4"}, "--channels: the profile \"MKV Video (H.264)\" offers source, 1, 2, 6"},
        {{"--start", "10"}, "--start 00:00:10 is past the end of two.mkv (00:00:10)"},
        {{"--start", "5", "--end", "4"}, "--end comes before --start"},
        {{"--audio-track", "3"}, "--audio-track: two.mkv has no audio track \"3\" (it has 2 audio tracks)"},
        {{"--audio-track", "fr"}, "no audio track \"fr\""},
        {{"--subtitle", "de"}, "--subtitle: two.mkv has no subtitle \"de\" (it has 2 subtitles)"},
        // A refused value leaves the others unwritten too.
        {{"--size", "320x240", "--fps", "50"}, "--fps"},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(apply(r.args, error)) << r.args[0] << " " << r.args[1];
        EXPECT_NE(error.find(r.says), std::string::npos) << error;
    }
    // The 640 comes from the accepted "source" call. Had the last row been applied in part, its
    // valid 320x240 would show here.
    EXPECT_EQ(task.OutWidth, 640);
}

TEST_F(CliOverridesTask, TracksByNumberInTheFilesOrderOrByLanguage)
{
    // A language may be a two- or three-letter code or an English name in either case; "fre" and
    // "english" both find their entry.
    struct Case {
        std::vector<std::string> args;
        int audio, subtitle;
    } cases[] = {
        {{"--audio-track", "1"}, 1, 0}, // English is the file's first, listed second
        {{"--audio-track", "2"}, 0, 0},
        {{"--audio-track", "en"}, 1, 0},
        {{"--audio-track", "German"}, 0, 0},
        {{"--subtitle", "2"}, 0, 2},
        {{"--subtitle", "fre"}, 0, 2},
        {{"--subtitle", "english"}, 0, 1},
        {{"--subtitle", "none"}, 0, NoSubtitles},
    };
    for (const Case& c : cases) {
        // The task is shared by all rows, so both indexes are reset. An expected 0 for the option
        // a row does not give then shows that it was left alone.
        task.AudioIndex = task.SubtitleIndex = 0;
        std::string error;
        ASSERT_TRUE(apply(c.args, error)) << c.args[1] << ": " << error;
        EXPECT_EQ(task.AudioIndex, c.audio) << c.args[1];
        EXPECT_EQ(task.SubtitleIndex, c.subtitle) << c.args[1];
    }
}

} // namespace
