// Merging into one file: the shared values, silent tracks, the join and its failure.
#include "AsciiText.h"
#include "RunnerFixture.h"

#include <QEventLoop>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Merge.h"
#include "SilentTrack.h"

namespace runnertest {
namespace {

namespace fs = std::filesystem;
using namespace brindle::conversion;

// Clips made with these options carry both picture and sound, so a source without audio has to be
// generated separately, as mute.avi is below.
const char* const ClipArgs = "-c:v mpeg4 -c:a aac";

// A folder that does not exist counts as empty, so a check after a run passes whether the runner
// clears the merge folder or removes it.
bool folderEmpty(const fs::path& folder)
{
    // With an error code is_empty returns false for a missing folder instead of throwing, and the
    // exists test then turns that into true. A folder that is there but cannot be read gives
    // false.
    std::error_code ec;
    return fs::is_empty(folder, ec) || !fs::exists(folder, ec);
}

// The common options go in front, and the part's own -b:v, -b:a, -ac, -ar and -r are cut out with
// their values, wherever they stand and in any order. The rest, such as -t and -vf, stays as it
// was.
TEST(MergeRules, PartOptionsLoseTheirRatesAndTakeTheCommonOnes)
{
    struct Case {
        const char* options;
        const char* expected;
    };
    // The blank at the end keeps the common options apart from the part's. A part that starts with
    // a blank of its own therefore gives two in a row, as in "-r 25  -c:a".
    const char* common = "-b:v 900k -b:a 128k -ac 2 -ar 44100 -r 25 ";
    const Case cases[] = {
        {" -b:v 1200k -b:a 96k -ar 48000 -r 29.97 -ac 1 -c:a aac -c:v libx264 -t 2",
         "-b:v 900k -b:a 128k -ac 2 -ar 44100 -r 25  -c:a aac -c:v libx264 -t 2"},
        {" -qscale 4  -ac 2 -ar 22050 -r 15000/1001 -c:v mpeg4 -t 1.5 -vf \"scale=320:240\"",
         "-b:v 900k -b:a 128k -ac 2 -ar 44100 -r 25  -qscale 4  -c:v mpeg4 -t 1.5 -vf \"scale=320:240\""},
        {" -c:v libx264 -t 3 -r 25", "-b:v 900k -b:a 128k -ac 2 -ar 44100 -r 25  -c:v libx264 -t 3 "},
    };
    // The comparison is exact, blanks included: in the third case "-r 25" goes from the end, but
    // the blank before it stays, so the result ends in "-t 3 ".
    for (const Case& c : cases)
        EXPECT_EQ(partOptions(common, c.options), c.expected) << c.options;
}

TEST(MergeRules, CommonPictureSize)
{
    // The height lies midway between the second and third arguments, (1080 + 480) / 2 = 780. The
    // width keeps the proportion of the first two, 780 * 1920 / 1080 = 1386.67, which comes out as
    // 1386.
    EXPECT_EQ(commonPictureSize(1920, 1080, 480), (PictureSize{1386, 780}));
    // With equal heights the midpoint is the height itself, so pictures of one size are not
    // scaled.
    EXPECT_EQ(commonPictureSize(640, 480, 480), (PictureSize{640, 480}));
    EXPECT_EQ(commonPictureSize(0, 0, 100000), PictureSize{}); // audio only: no picture
}

TEST_F(RunnerTest, CommonValuesOfFileTasks)
{
    const std::string clip = testsupport::makeClip("common.avi", ClipArgs);
    struct Values {
        int64_t video, audio;
        int channels;
        int64_t rate;
        double fps;
    };
    // The mean of the video rates is 2000000. The other maxima stand in the middle row, so taking
    // the first or the last task's values would fail, and its 6 channels also exercise the limit
    // of two.
    const Values values[] = {
        {1000000, 128000, 1, 44100, 25}, {2000000, 192000, 6, 48000, 29.97}, {3000000, 96000, 2, 22050, 15}};
    // These plain pointers outlive the shared ones of the loop below; the fixture's task list
    // keeps the tasks alive.
    std::vector<brindle::TDVDItem*> eligible;
    for (const Values& v : values) {
        auto t = addFile(clip, profile("mp4"));
        ASSERT_TRUE(t);
        t->OutVideoBitrate = v.video;
        t->OutAudioBitrate = v.audio;
        t->OutChannels = v.channels;
        t->OutSampleRate = v.rate;
        t->OutFps = v.fps;
        eligible.push_back(t.get());
    }
    RunSettings rs;
    rs.mergeMode = true;
    rs.outputDir = view.outputDir;
    RunState state;
    // Video averaged, the rest the largest, channels at most two; the profile keeps the source size.
    const CommonValues cv = fileCommonValues(eligible, rs, state);
    EXPECT_EQ(cv.options, "-b:v 2000k -b:a 192k -ac 2 -ar 48000 -r 29.97 ");
    ASSERT_TRUE(cv.size);
    EXPECT_EQ(*cv.size, (PictureSize{320, 240}));
    EXPECT_TRUE(state.mergeList.empty()); // reading the values makes no parts

    // A profile with a size of its own needs no common size.
    for (brindle::TDVDItem* t : eligible)
        ASSERT_TRUE(brindle::ApplyProfile(profiles, profile("web_360"), *t, false));
    EXPECT_FALSE(fileCommonValues(eligible, rs, state).size);
}

// For DVD titles the audio rate, sample rate and frame rate come from the main movie instead of
// being averaged or maximised over the list.
TEST_F(RunnerTest, CommonValuesOfDvdTitles)
{
    const std::string clip = testsupport::makeClip("title.avi", ClipArgs, 2.0, "720x576");
    // This title comes first in the list passed below, so picking the main movie by position
    // instead of by its flag would show up.
    auto other = addFile(clip, profile("mp4"));
    auto main = addFile(clip, profile("mp4"));
    ASSERT_TRUE(other && main);
    main->MainMovie = true;
    main->OutAudioBitrate = 160000;
    main->OutSampleRate = 48000;
    main->OutFps = 25;
    RunSettings rs;
    rs.dvdMode = rs.mergeMode = true;
    rs.outputDir = view.outputDir;
    RunState state;
    // Six channels are brought down to two, while mono stays mono: the limit works downwards and
    // does not raise one channel to two.
    for (int channels : {6, 1}) {
        main->OutChannels = channels;
        main->OutWidth = main->OutHeight = -1; // a build resolves them to the source's size
        const CommonValues cv = dvdCommonValues({other.get(), main.get()}, rs, state);
        ASSERT_EQ(cv.options.rfind("-b:v ", 0), 0u) << cv.options;
        const std::string tail = "-b:a 160k -ar 48000 -r 25  -ac " + std::to_string(channels == 1 ? 1 : 2) + " ";
        // The test sets no video bitrate, so that value is left open and the exact comparison
        // starts at "-b:a". Here -ac comes last, after two blanks, unlike in the options for file
        // tasks.
        EXPECT_EQ(cv.options.substr(cv.options.find("-b:a")), tail);
        ASSERT_TRUE(cv.size);
        EXPECT_EQ(*cv.size, (PictureSize{720, 576}));
    }
    EXPECT_TRUE(dvdCommonValues({other.get()}, rs, state).options.empty()); // no main movie
}

TEST_F(RunnerTest, MergeSwitchExplainsItselfOnce)
{
    // Switching on twice with an off between must give a single message, so the tip depends on the
    // stored setting and not on the switch's last position.
    runner->mergeSwitchClicked(true);
    runner->mergeSwitchClicked(false);
    runner->mergeSwitchClicked(true);
    EXPECT_TRUE(runner->mergeMode());
    EXPECT_EQ(view.messages, std::vector<std::string>{MergeTipText});
    // The wording is spelled out here because comparing with MergeTipText alone would still pass
    // if the constant were changed by mistake.
    EXPECT_EQ(view.messages[0],
              "1.After activate the \"Merge into one file\", all of selected items \r  will be merged "
              "to one video file. \r2.If you have used video cutting, this function will be "
              "disabled.");
    EXPECT_EQ(settings.mergeTip(), "1");
}

TEST_F(RunnerTest, MergesThreeSizesIntoOneFile)
{
    // The sizes are chosen so that two rules differ: the mean of the three heights would be 760,
    // while the midpoint of the smallest and the largest is 780, the height expected below.
    const std::string clips[] = {testsupport::makeClip("m480.avi", ClipArgs, 2.0, "640x480"),
                                 testsupport::makeClip("m720.avi", ClipArgs, 2.0, "1280x720"),
                                 testsupport::makeClip("m1080.avi", ClipArgs, 2.0, "1920x1080")};
    double sum = 0;
    for (const std::string& clip : clips) {
        ASSERT_TRUE(addFile(clip, profile("mp4")));
        sum += testsupport::probeDuration(clip);
    }
    // The joined file takes the last task's name; that one is taken already.
    const std::string taken = outFile(tasks.at(2).OutputName + ".mp4");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // run looks for a free name.
    std::ofstream(taken) << "someone else's";
    runner->mergeSwitchClicked(true);
    view.action = CompletionAction::OpenDestinationFolder;
    settings.setOutputDir(view.outputDir);

    ASSERT_TRUE(runToEnd());
    const std::string merged = outFile(tasks.at(2).OutputName + "_(new_1).mp4");
    EXPECT_EQ(runner->summary().lastOutputFile, merged);
    EXPECT_TRUE(runner->summary().merged);
    EXPECT_EQ(testsupport::probe(merged, "stream=width", "v:0"), "1386");
    EXPECT_EQ(testsupport::probe(merged, "stream=height", "v:0"), "780");
    EXPECT_EQ(testsupport::probe(merged, "stream=codec_name", "a:0"), "aac");
    EXPECT_NEAR(testsupport::probeDuration(merged), sum, 0.25);
    for (const auto& t : tasks.tasks())
        EXPECT_TRUE(t->Converted);
    EXPECT_EQ(view.questions, std::vector<std::string>{"Tasks have been merged!\rDo you want to open output folder?"});
    EXPECT_EQ(actions.calls, std::vector<std::string>{"revealFile " + merged});
    // The parts are working files: after a successful join none may stay behind in the merge
    // folder.
    EXPECT_TRUE(folderEmpty(mergeFolder()));
    EXPECT_EQ(batchEnds, 1);
    EXPECT_TRUE(view.runVisible && view.runEnabled);
}

TEST_F(RunnerTest, TaskWithoutSoundGetsASilentTrack)
{
    // The single input is a picture generator, so the file has no audio stream at all, which is
    // different from a stream that holds silence.
    const std::string mute = testsupport::makeMedia("mute.avi",
                                                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
                                                    "-c:v mpeg4");
    const std::string loud = testsupport::makeClip("loud.avi", ClipArgs);
    auto a = addFile(mute, profile("mp4"));
    auto b = addFile(loud, profile("mp4"));
    ASSERT_TRUE(a && b);
    // Without this check a source that did have sound would let the test pass without a silent
    // track being made.
    ASSERT_EQ(a->AudioStreamCount, 0);
    runner->mergeSwitchClicked(true);

    ASSERT_TRUE(runToEnd());
    // The one message is the tip from the first switch-on, so adding the silent track must not be
    // reported to the user.
    EXPECT_TRUE(view.messages.size() == 1 && view.messages[0] == MergeTipText);
    const std::string merged = outFile(b->OutputName + ".mp4");
    ASSERT_EQ(runner->summary().lastOutputFile, merged);
    EXPECT_EQ(testsupport::probe(merged, "stream=codec_name", "a:0"), "aac");
    EXPECT_NEAR(testsupport::probeDuration(merged), 4.0, 0.25);
    // The audio stream is measured by itself, because the file's length would still be 4 s if the
    // sound covered just one of the two parts. An empty answer from the probe reads as 0 and
    // fails.
    EXPECT_NEAR(std::atof(testsupport::probe(merged, "stream=duration", "a:0").c_str()), 4.0, 0.25);
}

TEST_F(RunnerTest, MergeModeWithOneTaskConvertsItAlone)
{
    const std::string clip = testsupport::makeClip("alone.avi", ClipArgs);
    auto t = addFile(clip, profile("mp4"));
    ASSERT_TRUE(t);
    runner->mergeSwitchClicked(true);
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(runner->mergeMode());
    // The runner turns the switch off in the window too, and tells it once. The click that turned
    // it on is not echoed back.
    EXPECT_EQ(view.mergeSwitch, std::vector<bool>{false});
    EXPECT_EQ(runner->summary().lastOutputFile, outFile(t->OutputName + ".mp4"));
    EXPECT_FALSE(runner->summary().merged);
}

TEST_F(RunnerTest, OnlyWholePartsAreJoined)
{
    // The second task's source went away after it was added: the engine refuses it after its
    // part path was handed out, and the third part is then written to that same path.
    const std::string a = testsupport::makeClip("whole_a.avi", ClipArgs, 2.0);
    const std::string c = testsupport::makeClip("whole_c.avi", ClipArgs, 3.0);
    auto first = addFile(a, profile("mp4"));
    auto gone = addFile(a, profile("mp4"));
    auto last = addFile(c, profile("mp4"));
    ASSERT_TRUE(first && gone && last);
    // The path is changed after the add, so the task is in the list as a good one and fails when
    // the engine opens it.
    gone->SourcePath = dir.file("gone.avi");
    runner->mergeSwitchClicked(true);
    // Drops the tip shown by the switch, so that the count below covers messages of the run alone.
    view.messages.clear();

    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].rfind("Title open error: ", 0), 0u) << view.messages[0];
    const std::string merged = outFile(last->OutputName + ".mp4");
    ASSERT_EQ(runner->summary().lastOutputFile, merged);
    // 2 s and 3 s make 5. Had the refused part stayed in the join list, its path would now hold
    // the third part, which would be joined twice: 2 + 3 + 3 = 8 s.
    EXPECT_NEAR(testsupport::probeDuration(merged), 5.0, 0.25);
    EXPECT_TRUE(first->Converted && last->Converted);
    EXPECT_FALSE(gone->Converted);
}

TEST_F(RunnerTest, JoinThatCannotBeSetUpReturnsToRest)
{
    const std::string clip = testsupport::makeClip("parts.avi", ClipArgs);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(addFile(clip, profile("mp4")));
    runner->mergeSwitchClicked(true);
    view.messages.clear();
    view.action = CompletionAction::OpenDestinationFolder;
    // The first part disappears before the join can open it.
    view.onRepaint = [&] {
        // The condition holds once the last part is done, which is before the join. Further
        // repaints do no harm, since removing a file that is already gone is not an error.
        if (std::all_of(tasks.tasks().begin(), tasks.tasks().end(), [](auto& t) { return t->Converted; }))
            fs::remove(mergeFolder() + "Merge_Temp.mp4");
    };

    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].rfind("Merge failed: ", 0), 0u) << view.messages[0];
    // Some reason must follow the fixed words; its text is not compared.
    EXPECT_GT(view.messages[0].size(), std::string("Merge failed: ").size());
    // The parts that are left are whole conversions: they are kept in the output folder and
    // named; only the task whose part vanished counts as not converted. No completion action.
    const std::string& m = view.messages[0];
    EXPECT_NE(m.find("\rThe converted parts are kept:"), std::string::npos) << m;
    int converted = 0;
    for (const auto& t : tasks.tasks()) {
        converted += t->Converted;
        const std::string kept = outFile(t->OutputName + ".mp4");
        // The task's flag, the name in the message and the file on disk must agree for each task,
        // whichever one lost its part.
        EXPECT_EQ(t->Converted, m.find("\r" + kept) != std::string::npos) << kept << "\n" << m;
        EXPECT_EQ(t->Converted, fs::exists(kept)) << kept;
    }
    EXPECT_EQ(converted, 2);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_TRUE(view.runVisible && view.runEnabled);
    EXPECT_FALSE(view.cancelVisible);
    EXPECT_EQ(view.pictures.back(), EditPicture::Normal);
    // Restoring more often than disabling is accepted; fewer restores would leave the window
    // locked.
    EXPECT_GE(view.restores, view.disables);
    EXPECT_TRUE(folderEmpty(mergeFolder()));
    EXPECT_FALSE(runner->isRunning());
    EXPECT_EQ(batchEnds, 1);
}

TEST_F(RunnerTest, SilentTrackIsSilentStereoOfTheAskedLength)
{
    TForm_WAVEFILE generator;
    const std::string path = dir.file("silence.wav");
    ASSERT_TRUE(generator.makeSilentTrack(path, "12.5")) << generator.lastError();
    // The call returns while the file is still being written, so the file may be probed only after
    // busy() has turned false, which needs the event loop to run.
    EXPECT_TRUE(generator.busy());
    ASSERT_TRUE(spinUntil([&] { return !generator.busy(); }));
    EXPECT_EQ(testsupport::probe(path, "stream=channels", "a:0"), "2");
    EXPECT_EQ(testsupport::probe(path, "stream=sample_rate", "a:0"), "44100");
    EXPECT_EQ(testsupport::probe(path, "stream=codec_name", "a:0"), "pcm_s16le");
    EXPECT_NEAR(testsupport::probeDuration(path), 12.5, 0.03);
    std::string samples;
    ASSERT_EQ(testsupport::run("ffmpeg -nostdin -v error -i " + testsupport::quote(path) + " -f s16le -", &samples), 0);
    // One sample frame is 2 channels of 2 bytes, so 12.5 s is 12.5 * 44100 * 4 = 2205000 bytes,
    // give or take 0.03 s or 5292 bytes.
    EXPECT_NEAR(double(samples.size()), 12.5 * 44100 * 4, 44100 * 4 * 0.03);
    // In signed 16-bit samples silence is zero, so a single byte that is not zero means sound.
    EXPECT_EQ(samples.find_first_not_of('\0'), std::string::npos);

    // A path that cannot be written is refused at once and leaves the generator idle.
    EXPECT_FALSE(generator.makeSilentTrack(dir.file("no/such/folder/silence.wav"), "1"));
    EXPECT_FALSE(generator.busy());
    EXPECT_FALSE(generator.lastError().empty());
}

} // namespace
} // namespace runnertest

namespace runnertest {
namespace {

// Every container of the catalogue joins two parts into one file of their length: video
// profiles from two clips, audio profiles (where "-b:v 0k" used to refuse every part) from two
// MP3 files. A video with an audio-only file joins too, in either order.
TEST_F(RunnerTest, EveryContainerOfTheCatalogueJoins)
{
    const std::string video =
        testsupport::makeClip("join.mp4", "-c:v libx264 -preset veryfast -c:a aac", 1.0, "160x120");
    const std::string sound = testsupport::makeMedia(
        "join.mp3", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a libmp3lame -b:a 128k");
    ASSERT_FALSE(video.empty() || sound.empty());
    struct Join {
        int profile;
        std::vector<std::string> sources;
        std::string what;
    };
    std::vector<Join> joins;
    // Holds the pairs of extension and kind already taken. The first catalogue profile of each
    // pair stands for the others, and one extension can come up twice, once for video and once for
    // audio.
    std::vector<std::string> seen;
    for (int i = 0; i < profiles.catalogueCount(); ++i) {
        const std::string ext = brindle::ascii::lower(profiles[i].Ext);
        const bool audioOnly = profiles[i].Width + profiles[i].Height == 0;
        const std::string key = ext + (audioOnly ? " audio" : " video");
        // FLAC frames carry their own sample numbers, which a join by stream copy cannot renumber.
        if (std::find(seen.begin(), seen.end(), key) != seen.end() || ext == ".flac")
            continue;
        seen.push_back(key);
        joins.push_back({i, audioOnly ? std::vector{sound, sound} : std::vector{video, video}, key});
    }
    for (const char* picture : {"mp4", "mkv"}) {
        joins.push_back({profile(picture), {video, sound}, std::string(picture) + " video then audio only"});
        joins.push_back({profile(picture), {sound, video}, std::string(picture) + " audio only then video"});
    }
    // Marks the tip as shown already, because any message in the loop below counts as a problem.
    settings.setMergeTip("1");
    // Problems are gathered and reported together at the end, so one container that fails to join
    // does not hide the results of those after it.
    std::ostringstream problems;
    int n = 0;
    for (const Join& j : joins) {
        tasks.clearAll();
        view.messages.clear();
        // A folder for each join keeps outputs with the same name apart, so no join has to avoid a
        // file left by an earlier one.
        view.outputDir = dir.file("join" + std::to_string(n++)) + "/";
        fs::create_directories(view.outputDir);
        for (const std::string& s : j.sources)
            ASSERT_TRUE(addFile(s, j.profile));
        runner->mergeSwitchClicked(true);
        ASSERT_TRUE(runToEnd());
        const std::string joined = runner->summary().lastOutputFile;
        std::ostringstream got;
        // The length is probed only when there is a joined file. Two sources of 1 s should give 2
        // s, and 0.45 s either way is allowed.
        if (!runner->summary().merged || joined.empty())
            got << " not joined;";
        else if (const double d = testsupport::probeDuration(joined); std::abs(d - 2.0) > 0.45)
            got << " " << d << " s;";
        for (const std::string& m : view.messages)
            got << " message: " << m << ";";
        if (!got.str().empty())
            problems << j.what << " (profile " << j.profile << " \"" << profiles[j.profile].Name << "\"):" << got.str()
                     << "\n";
    }
    EXPECT_TRUE(problems.str().empty()) << problems.str();
}

} // namespace
} // namespace runnertest
