// Every profile of the shipped catalogue converts a short clip through the builder, the runner
// and the engine into what the profile asks for. One test per category page, each one batch.
#include "AsciiText.h"
#include "RunnerFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "CliFront.h"
#include "EncoderNames.h"
#include "FormatQuery.h"
#include "SettingsDialogLoad.h"
#include "TForm_Set.h"
#include "TFormat.h"

namespace runnertest {
namespace {

using brindle::conversion::RunSettings;

// Indexed by a profile's Norm: 0 is Auto, 1 PAL, 2 NTSC. The sweep moves any other Norm to 0
// first, so the index stays in range.
const char* const NormTexts[] = {"Auto", "PAL", "NTSC"};

using brindle::ascii::lower;

// The codec an encoder writes, as ffprobe names it ("libx264" -> "h264").
std::string codecOfEncoder(const std::string& encoder)
{
    // An encoder that the linked libavcodec lacks gives a text such as "no encoder libx264". No
    // probed codec name equals it, so the profile is reported along with the cause.
    const AVCodec* c = avcodec_find_encoder_by_name(encoder.c_str());
    return c ? avcodec_get_name(c->id) : "no encoder " + encoder;
}

// What ffprobe calls the file a muxer writes.
std::string demuxerOfMuxer(const std::string& muxer)
{
    // ffprobe reports the demuxer's whole name list, so several muxers share one value: an MP4 and
    // a 3GP both read back as "mov,mp4,m4a,3gp,3g2,mj2". Values are compared as whole strings, so
    // spelling and order count.
    static const std::map<std::string, std::string> names = {
        {"mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"mov", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"ipod", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"psp", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"3gp", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"3g2", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"matroska", "matroska,webm"},
        {"webm", "matroska,webm"},
        {"avi", "avi"},
        {"asf", "asf"},
        {"asf_stream", "asf"},
        {"flv", "flv"},
        {"ogg", "ogg"},
        {"oga", "ogg"},
        {"ogv", "ogg"},
        {"opus", "ogg"},
        {"mpeg", "mpeg"},
        {"vcd", "mpeg"},
        {"svcd", "mpeg"},
        {"dvd", "mpeg"},
        {"vob", "mpeg"},
        {"mpegts", "mpegts"},
        {"rm", "rm"},
        {"dv", "dv"},
        {"mp3", "mp3"},
        {"mp2", "mp3"},
        {"adts", "aac"},
        {"ac3", "ac3"},
        {"wav", "wav"},
        {"flac", "flac"},
        {"aiff", "aiff"},
        {"au", "au"},
        {"ipod", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"matroska,webm", "matroska,webm"},
        {"swf", "swf"},
        {"dts", "dts"},
    };
    // A muxer without an entry comes back in parentheses, which matches no probed name. A muxer
    // new to the catalogue therefore shows up as a container mismatch until it is added to the
    // table.
    auto it = names.find(muxer);
    return it == names.end() ? "(muxer " + muxer + ")" : it->second;
}

// Names are held as ffprobe prints them, so the sweep can compare them as plain text. Width and
// height stay 0 when there is no video.
struct Expected {
    std::string ending;
    std::string format;
    std::string video; // "" = no video stream
    std::string audio;
    int width = 0, height = 0;
    int channels = 0;
};

// What the profile asks for, worked out from the profile and the catalogue's own encoder rules,
// for a 320x240 stereo source.
Expected expectedOf(const brindle::TFormat& p, int normIndex, int sourceChannels)
{
    Expected e;
    const std::string ext = lower(p.Ext);
    brindle::ContainerContext ctx;
    // The AAC encoder depends on whether the engine has libfaac, so the expectation is worked out
    // for the build being tested.
    ctx.aac = brindle::aacEncoder(brindle::engine::encoderExists("libfaac"));
    const auto planned = brindle::plannedEncoders(ext, p.AudioEncoder, p.VideoEncoder, ctx, NormTexts[normIndex]);
    e.ending = planned.ending;
    // Only index 1 picks the PAL frame heights. Auto shares the NTSC ones, so a DVD under Auto is
    // expected at 720x480.
    const bool pal = normIndex == 1;

    // The planned format wins. Without one the muxer is guessed from a made-up file name, "x" plus
    // the ending.
    std::string muxer = !planned.format.empty() ? planned.format : brindle::engine::guessMuxer("x" + e.ending);
    std::string video = planned.video, audio = planned.audio;
    // A size of -1 keeps the source's, hence the 320 and 240 of the clip.
    int w = p.Width == -1 ? 320 : p.Width, h = p.Height == -1 ? 240 : p.Height;
    // A disc target replaces the muxer and the frame size whatever the profile says, but fills in
    // a codec only where the plan left it empty. A PAL DVD without named encoders becomes 720x576
    // with mpeg2video and ac3.
    if (planned.target == "vcd") {
        muxer = "vcd";
        w = 352, h = pal ? 288 : 240;
        video = video.empty() ? "mpeg1video" : video;
        audio = audio.empty() ? "mp2" : audio;
    } else if (planned.target == "svcd") {
        muxer = "svcd";
        w = 480, h = pal ? 576 : 480;
        video = video.empty() ? "mpeg2video" : video;
        audio = audio.empty() ? "mp2" : audio;
    } else if (planned.target == "dvd") {
        muxer = ext == ".vob" ? "vob" : "dvd";
        w = 720, h = pal ? 576 : 480;
        video = video.empty() ? "mpeg2video" : video;
        audio = audio.empty() ? "ac3" : audio;
    } else if (ext == ".psp" || ext == ".ipod") {
        w = 320, h = 240;
    }
    // This stands apart from the chain above and fills only gaps, so an .mpg with the vcd target
    // keeps mpeg1video and mp2, while one without a target gets mpeg2video and ac3.
    if (ext == ".mpg") {
        video = video.empty() ? "mpeg2video" : video;
        audio = audio.empty() ? "ac3" : audio;
    }
    using brindle::engine::MediaKind;
    // The engine's default for the ending is the last resort. It has to follow the target and .mpg
    // rules, which would otherwise find nothing empty to fill.
    if (video.empty())
        video = brindle::engine::defaultEncoder(e.ending, MediaKind::Video);
    if (audio.empty())
        audio = brindle::engine::defaultEncoder(e.ending, MediaKind::Audio);
    e.format = demuxerOfMuxer(muxer);
    // Width and height of 0 mean sound only. Two sizes of -1 add up to -2, so keeping the source
    // size is not mistaken for it.
    const bool audioOnly = p.Width + p.Height == 0;
    if (!audioOnly) {
        e.video = codecOfEncoder(video);
        e.width = w, e.height = h;
    }
    e.audio = codecOfEncoder(audio);

    // The order decides: 3GP endings are mono even if the profile asks for stereo. A request for
    // three or more channels gives six with ac3 or aac and two with other codecs, so 6 channels
    // with mp3 are expected as 2.
    if (ext == ".3gp" || ext == ".3g2")
        e.channels = 1;
    else if (p.Channels == 1 || p.Channels == 2)
        e.channels = p.Channels;
    else if (p.Channels >= 3 || sourceChannels > 2)
        e.channels = (e.audio == "ac3" || e.audio == "aac") ? 6 : 2;
    else
        e.channels = sourceChannels;
    return e;
}

class CatalogueSweep : public RunnerTest, public ::testing::WithParamInterface<int> {};

TEST_P(CatalogueSweep, EveryProfileConverts)
{
    const int category = GetParam();
    // The Audio page gets a clip with no picture. Either clip has to be stereo and about two
    // seconds long, because the checks below count on both.
    const bool audioPage = std::string(brindle::CategoryNames[category]) == "Audio";
    const std::string clip = audioPage
        ? testsupport::makeMedia("sweep.mp3",
                                 "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                                 "-ac 2 -c:a libmp3lame -b:a 128k")
        : testsupport::makeClip("sweep.mp4", "-c:v libx264 -preset veryfast -c:a aac -b:a 128k");
    ASSERT_FALSE(clip.empty());

    // The settings dialog's norm box follows the profile, so each norm makes a batch of its own.
    std::map<int, std::vector<int>> byNorm;
    // A Norm outside 0 to 2 joins the Auto batch.
    for (int i = 0; i < profiles.catalogueCount(); ++i)
        if (profiles[i].CategoryId == category)
            byNorm[profiles[i].Norm >= 0 && profiles[i].Norm <= 2 ? profiles[i].Norm : 0].push_back(i);
    ASSERT_FALSE(byNorm.empty()) << "no profiles on page " << category;

    // Mismatches are gathered here and asserted once at the end, so one bad profile does not hide
    // the others on its page.
    std::ostringstream problems;
    runner->setProcessorCount(64);
    view.batchIndex = 0;
    for (const auto& [norm, indexes] : byNorm) {
        // Tasks and messages of the previous norm must go first, or they would be run and reported
        // again.
        tasks.clearAll();
        view.messages.clear();
        // Output names start again with the list; a folder per batch keeps them apart.
        view.outputDir = dir.file("norm" + std::to_string(norm)) + "/";
        std::filesystem::create_directories(view.outputDir);
        struct Item {
            int profile;
            brindle::TaskPtr task;
        };
        std::vector<Item> items;
        for (int index : indexes) {
            auto task = addFile(clip, index);
            ASSERT_TRUE(task);
            items.push_back({index, task});
        }
        // The command line's own choice of the settings dialog's boxes, nothing handed in.
        view.boxes = [this] { return brindle::conversion::settingsBoxesFor(profiles, tasks); };
        ASSERT_TRUE(runToEnd());
        // Any message counts as a problem, even when the files come out right.
        for (const std::string& m : view.messages)
            problems << "message: " << m << "\n";

        for (const Item& item : items) {
            const brindle::TFormat& p = profiles[item.profile];
            const Expected e = expectedOf(p, norm, 2);
            const std::string out = outFile(item.task->OutputName + e.ending);
            std::ostringstream got;
            // Writes only on a mismatch, so an empty text means the profile passed. A missing
            // stream reads as "video (none) instead of h264".
            const auto check = [&](const std::string& what, const std::string& actual, const std::string& want) {
                if (actual != want)
                    got << " " << what << " " << (actual.empty() ? "(none)" : actual) << " instead of "
                        << (want.empty() ? "(none)" : want) << ";";
            };
            if (!item.task->Converted) {
                got << " not converted;";
            } else {
                check("container", testsupport::probe(out, "format=format_name"), e.format);
                // For a sound-only profile the wanted codec is empty, so this also checks that no
                // video stream was written.
                check("video", testsupport::probe(out, "stream=codec_name", "v:0"), e.video);
                check("audio", testsupport::probe(out, "stream=codec_name", "a:0"), e.audio);
                if (!e.video.empty()) {
                    check("width", testsupport::probe(out, "stream=width", "v:0"), std::to_string(e.width));
                    check("height", testsupport::probe(out, "stream=height", "v:0"), std::to_string(e.height));
                }
                check("channels", testsupport::probe(out, "stream=channels", "a:0"), std::to_string(e.channels));
                const double duration = testsupport::probeDuration(out);
                // Lengths from 1.65 to 2.35 seconds pass, which leaves room for codec padding and
                // frame rounding.
                if (std::abs(duration - 2.0) > 0.35)
                    got << " duration " << duration << ";";
            }
            if (!got.str().empty())
                problems << "profile " << item.profile << " \"" << p.Name << "\" (" << p.Picture << ", " << p.Ext
                         << ", " << p.VideoEncoder << "/" << p.AudioEncoder << ", " << p.Width << "x" << p.Height
                         << "):" << got.str() << "\n";
        }
    }
    EXPECT_TRUE(problems.str().empty()) << problems.str();
}

// The window's settings dialog, loaded as adding files loads it, and the command line give the
// builder the same choices and so the same options, for every profile of the catalogue.
TEST_F(RunnerTest, CommandLineBuildsWhatTheWindowBuilds)
{
    const std::string clip = testsupport::makeClip("alike.mp4", "-c:v libx264 -preset veryfast -c:a aac -b:a 128k");
    ASSERT_FALSE(clip.empty());
    const brindle::TaskPtr probed = addFile(clip, 0);
    ASSERT_TRUE(probed);
    std::ostringstream problems;
    // One task serves every profile. The command line's half reads the list instead of this
    // reference, so it relies on the list holding this same task.
    brindle::TDVDItem& t = *probed;
    for (int i = 0; i < profiles.catalogueCount(); ++i) {
        // A build writes back into its task, so each front end starts from the profile again.
        ASSERT_TRUE(brindle::ApplyProfile(profiles, i, t, false));
        // A new dialog for each profile keeps the boxes of the previous one from carrying over.
        brindle::TForm_Set dialog; // as the program makes it at start
        dialog.Load(brindle::settingsDialogLoad(profiles.find(i), t));
        const RunSettings windowRs = brindle::conversion::buildSettingsFrom(dialog.BuildChoices(), 1, view.outputDir);
        // Each build gets its own state, so the first cannot influence the second.
        brindle::conversion::RunState s1, s2;
        const auto w = brindle::conversion::buildOutputOptions(t, windowRs, s1);

        ASSERT_TRUE(brindle::ApplyProfile(profiles, i, t, false));
        const RunSettings cliRs = brindle::conversion::buildSettingsFrom(
            brindle::conversion::settingsBoxesFor(profiles, tasks), 1, view.outputDir);
        const auto c = brindle::conversion::buildOutputOptions(t, cliRs, s2);

        // The builder may return nothing. Both sides doing so counts as agreement, while only one
        // doing so is reported.
        const std::string wo = w ? w->path + " |" + w->options : "(none)";
        const std::string co = c ? c->path + " |" + c->options : "(none)";
        if (wo != co)
            problems << "profile " << i << " \"" << profiles[i].Name << "\": window " << wo << "\n  command line " << co
                     << "\n";
    }
    EXPECT_TRUE(problems.str().empty()) << problems.str();
}

// The range leaves out its upper end, so pages 2 to CategoryCount - 1 run, each as a test of its
// own.
INSTANTIATE_TEST_SUITE_P(Pages, CatalogueSweep, ::testing::Range(2, brindle::CategoryCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them unique, so two categories must not differ in
                             // punctuation or spaces alone.
                             std::string name;
                             for (const char* c = brindle::CategoryNames[info.param]; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
} // namespace runnertest
