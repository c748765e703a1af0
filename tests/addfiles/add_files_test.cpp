/*
 * Checks how media files become tasks, first one file at a time and then through the whole
 * add-files flow. The FileTask tests generate small clips, run makeFileTask() or fillFileTask() on
 * them and compare the task with the known encoding settings or with a separate probe. The AddFlow
 * tests drive an AddFilesController against RecordingWindow, which logs the calls it gets, so that
 * the order of the window's steps can be compared as a list. The last test covers turning opened
 * folders into file lists.
 */
#include <cmath>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AddFiles.h"
#include "ProgramFolder.h"
#include "ProfileFixtures.h"
#include "SettingsDialogLoad.h"
#include "TaskThumbnail.h"
#include "TestSupport.h"
#include "TimeText.h"

using namespace brindle;
namespace fs = std::filesystem;
using testsupport::makeClip;
using testsupport::makeMedia;
using testsupport::mp4Profile;

namespace {

// The MP4 profile is the current one (index 0); a plain one follows.
ProfileList testProfiles()
{
    TFormat plain;
    plain.Name = "Plain";
    ProfileList list;
    // The order matters: contextFor() selects index 0, and the expected output values are those of
    // the MP4 profile.
    list.setCatalogue({mp4Profile(), plain});
    return list;
}

// The context holds a pointer to `profiles`, so the list must outlive it. `tasksInList` drives the
// number at the end of the output name: 2 tasks already listed give "_Output_3".
FileTaskContext contextFor(const ProfileList& profiles, int tasksInList = 0)
{
    FileTaskContext c;
    c.profiles = &profiles;
    c.profileIndex = 0;
    c.tasksInList = tasksInList;
    return c;
}

std::string subtitleFile()
{
    // Written beside the media cache under a fixed name, replaced atomically.
    auto dir = std::filesystem::temp_directory_path();
    auto file = dir / "brindle-addfiles-subs.srt";
    // The process id keeps test programs running at the same time from writing one temporary file.
    // It lies in the same folder as the target, so the rename stays within one file system.
    auto tmp = dir / ("brindle-addfiles-subs-" + std::to_string(::getpid()) + ".srt");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is renamed.
    std::ofstream(tmp) << "1\n00:00:00,000 --> 00:00:01,500\nHello\n";
    std::filesystem::rename(tmp, file);
    return file.string();
}

std::string twoTrackMkv()
{
    // The -map order fixes the stream numbers that the tests expect: video 0, English sound 1,
    // Japanese sound 2, French subtitles 3. The default mark is moved to the second sound track,
    // so that file order and default track disagree.
    return makeMedia("two-tracks.mkv",
                     "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
                     "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                     "-f lavfi -i sine=frequency=660:sample_rate=48000:duration=2 -i " +
                         testsupport::quote(subtitleFile()) +
                         " -map 0:v -map 1:a -map 2:a -map 3:s -c:v mpeg4 -c:a aac -ac 2 -c:s srt"
                         " -metadata:s:a:0 language=eng -metadata:s:a:1 language=jpn -metadata:s:s:0 language=fre"
                         " -disposition:a:0 0 -disposition:a:1 default -shortest");
}

std::string mp3File()
{
    return makeMedia("tone.mp3",
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 -c:a libmp3lame -b:a 128k");
}

// The same tone with a cover picture, as music files carry it.
std::string mp3WithCover()
{
    // The attached_pic mark is what makes the PNG stream a cover and not a one-frame video.
    return makeMedia("tone-cover.mp3",
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -f lavfi -i "
                     "color=c=red:size=300x300:d=0.04 -map 0 -map 1 -frames:v 1 -ac 2 -c:a libmp3lame "
                     "-b:a 128k -c:v png -disposition:v attached_pic");
}

std::string jpegFile() { return makeMedia("still.jpg", "-f lavfi -i testsrc2=size=320x240 -frames:v 1"); }

bool black(const Bitmap& b, int x, int y)
{
    // Three bytes per pixel, so this only suits 24-bit bitmaps. Values up to 7 pass as black,
    // which leaves room for small deviations from pure zero.
    const uint8_t* p = b.row(y) + x * 3;
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
}

} // namespace

TEST(FileTask, VideoFileGetsProbedFactsAndProfileValues)
{
    const std::string path = makeClip("facts.mp4", "-c:v libx264 -preset ultrafast -c:a aac -b:a 96k");
    ASSERT_FALSE(path.empty());
    ProfileList profiles = testProfiles();
    engine::TFFDecoder decoder;
    TaskPtr t = makeFileTask(decoder, path, contextFor(profiles, 2));
    ASSERT_TRUE(t);
    // The caller's decoder is lent for the call and must come back closed, since the same object
    // is used for the next file.
    EXPECT_FALSE(decoder.isOpen());

    EXPECT_EQ(t->SourcePath, path);
    EXPECT_TRUE(t->Ticked);
    EXPECT_FALSE(t->Downloading);
    EXPECT_EQ(t->StateText, "Ready");
    EXPECT_EQ(t->SrcWidth, 320);
    EXPECT_EQ(t->InHeight, 240);
    EXPECT_EQ(t->AspectClass, 999);
    EXPECT_EQ(t->Volume, -1);
    EXPECT_EQ(t->SrcVideoCodec, testsupport::probe(path, "stream=codec_name", "v:0"));
    EXPECT_EQ(t->SrcAudioCodec, "aac");
    EXPECT_DOUBLE_EQ(t->SrcFps, 25.0);
    EXPECT_EQ(t->SrcSampleRate, 48000);
    EXPECT_EQ(t->SrcChannels, 2);
    EXPECT_EQ(t->SrcAspect, decimalText(320.0 / 240.0));
    EXPECT_EQ(t->SrcFormat, "MP4");
    EXPECT_EQ(t->OutputBase, "facts_mp4_Output_3");
    EXPECT_EQ(t->OutputName, t->OutputBase);
    // Durations are in microseconds, hence the division by a million before comparing with the
    // probe's seconds.
    EXPECT_NEAR(t->Duration / 1e6, testsupport::probeDuration(path), 0.05);
    EXPECT_EQ(t->DurationText, "00:00:02");
    EXPECT_EQ(t->TrimStart, 0);
    EXPECT_EQ(t->TrimEnd, t->Duration);
    EXPECT_EQ(t->VideoStreamCount, 1);
    EXPECT_EQ(t->FirstVideoStream, 0);
    EXPECT_EQ(t->AudioStreamCount, 1);
    // The number after the last comma is the stream's index in the container: 1 here because the
    // video is stream 0. The sound-only MP3 further down has 0 in the same place.
    EXPECT_EQ(t->AudioList, (std::vector<std::string>{"Unknow aac, 48000 Hz, stereo,1"}));
    EXPECT_EQ(t->SubtitleList, (std::vector<std::string>{"None"}));
    // The container's rate unless the stream's own is believable.
    const int64_t streamRate = std::atoll(testsupport::probe(path, "stream=bit_rate", "v:0").c_str());
    ASSERT_GT(streamRate, 1000);
    // Integer division drops the last three digits, so a probed 123456 is expected as 123000.
    EXPECT_EQ(t->SrcVideoBitrate, streamRate / 1000 * 1000);
    EXPECT_NEAR(static_cast<double>(t->SrcAudioBitrate), 96000, 20000);
    // Sizes are shown without decimals, in capitals.
    EXPECT_NE(t->SourceSizeText.find(" KB"), std::string::npos) << t->SourceSizeText;
    EXPECT_EQ(t->SourceSizeText.find('.'), std::string::npos) << t->SourceSizeText;

    EXPECT_EQ(t->ProfileIndex, 0);
    EXPECT_EQ(t->ProfileName, "MP4 Video");
    EXPECT_EQ(t->ProfileLabel, "MP4");
    EXPECT_EQ(t->OutExt, ".mp4");
    EXPECT_EQ(t->OutWidth, 640);
    EXPECT_EQ(t->OutVideoBitrate, 1'000'000);
    EXPECT_EQ(t->OutVideoCodec, "H264");
    EXPECT_EQ(t->Formate, 3);
    // Recomputed from the finished task, so the stored text has to agree with the values the task
    // ended up with.
    EXPECT_EQ(t->OutputSizeText, EstimateSize(*t, false));

    ASSERT_EQ(t->Thumbnail.width, 130);
    ASSERT_EQ(t->Thumbnail.height, 100);
}

TEST(FileTask, WithoutPicturesTheSameTaskWithoutAThumbnail)
{
    const std::string video = makeClip("nopic.mp4", "-c:v libx264 -preset ultrafast -c:a aac -b:a 96k");
    const std::string audio = makeClip("nopic.m4a", "-vn -c:a aac -b:a 96k");
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    ProfileList profiles = testProfiles();
    engine::TFFDecoder decoder;
    // The sound file is included because it would otherwise get the music picture; with pictures
    // off that one has to be absent too.
    for (const std::string& path : {video, audio}) {
        SCOPED_TRACE(path);
        TaskPtr with = makeFileTask(decoder, path, contextFor(profiles, 2));
        FileTaskContext quiet = contextFor(profiles, 2);
        quiet.pictures = false;
        TaskPtr without = makeFileTask(decoder, path, quiet);
        ASSERT_TRUE(with && without);
        EXPECT_FALSE(with->Thumbnail.empty());
        EXPECT_TRUE(without->Thumbnail.empty());
        EXPECT_EQ(without->Duration, with->Duration);
        EXPECT_EQ(without->SrcWidth, with->SrcWidth);
        EXPECT_EQ(without->SrcVideoBitrate, with->SrcVideoBitrate);
        EXPECT_EQ(without->SrcAudioCodec, with->SrcAudioCodec);
        EXPECT_EQ(without->AudioList, with->AudioList);
        EXPECT_EQ(without->OutputSizeText, with->OutputSizeText);
        EXPECT_EQ(without->StateText, "Ready");
    }
}

TEST(FileTask, ThumbnailKeepsTheShapeWithBlackBars)
{
    // 4:1 picture: 130 x 33 in the middle, black above and below.
    const std::string path = makeClip("wide.mp4", "-c:v mpeg4 -q:v 3 -c:a aac", 2.0, "640x160");
    ASSERT_FALSE(path.empty());
    ProfileList profiles = testProfiles();
    engine::TFFDecoder decoder;
    TaskPtr t = makeFileTask(decoder, path, contextFor(profiles));
    ASSERT_TRUE(t);
    const Bitmap& th = t->Thumbnail;
    ASSERT_EQ(th.width, 130);
    ASSERT_EQ(th.height, 100);
    // Scaled to 130 wide, 160 rows become 160 * 130 / 640 = 32.5, rounded to 33. Centred in 100
    // rows the picture covers rows 33 to 65, so 32 is the last black row above it and 67 lies just
    // below it.
    for (int x : {0, 64, 129}) {
        EXPECT_TRUE(black(th, x, 0));
        EXPECT_TRUE(black(th, x, 32));
        EXPECT_TRUE(black(th, x, 67));
        EXPECT_TRUE(black(th, x, 99));
    }
    int lit = 0;
    // Counts the lit pixels of a row through the middle of the picture. The limit is below 130
    // because the test pattern may have dark pixels of its own.
    for (int x = 0; x < 130; ++x)
        lit += !black(th, x, 50);
    EXPECT_GT(lit, 100); // the test picture spans the whole width
}

TEST(FileTask, AudioOnlyMp3)
{
    const std::string path = mp3File();
    ASSERT_FALSE(path.empty());
    ProfileList profiles = testProfiles();
    engine::TFFDecoder decoder;
    TaskPtr t = makeFileTask(decoder, path, contextFor(profiles));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->SrcWidth, -1);
    EXPECT_EQ(t->SrcHeight, -1);
    EXPECT_EQ(t->VideoStreamCount, 0);
    EXPECT_EQ(t->FirstVideoStream, -1);
    EXPECT_EQ(t->SrcFormat, "MP3");
    EXPECT_EQ(t->SrcAudioCodec, "mp3");
    EXPECT_EQ(t->SrcSampleRate, 44100);
    // Without a video stream the container's rate stands in for the video rate.
    const int64_t containerRate = std::atoll(testsupport::probe(path, "format=bit_rate").c_str());
    EXPECT_EQ(t->SrcVideoBitrate, containerRate / 1000 * 1000);
    EXPECT_EQ(t->AudioList, (std::vector<std::string>{"Unknow mp3, 44100 Hz, stereo,0"}));
    EXPECT_EQ(t->SubtitleList, (std::vector<std::string>{"None"}));
    // Compared byte for byte with the built-in drawing, which is what a sound file gets when no
    // other picture is supplied.
    EXPECT_EQ(t->Thumbnail.data, musicThumbnail().data);
    EXPECT_EQ(t->DurationText, "00:00:03");
}

// A cover picture is no video: the task is the sound alone (no picture size, no size estimate
// for a picture), only its thumbnail shows the cover.
TEST(FileTask, Mp3WithCoverIsSoundOnly)
{
    const std::string path = mp3WithCover();
    ASSERT_FALSE(path.empty());
    ProfileList profiles = testProfiles();
    engine::TFFDecoder decoder;
    TaskPtr t = makeFileTask(decoder, path, contextFor(profiles));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->SrcWidth, -1);
    EXPECT_EQ(t->InHeight, -1);
    EXPECT_EQ(t->VideoStreamCount, 0);
    EXPECT_EQ(t->FirstVideoStream, -1);
    // The profile in use is the MP4 video one, so this result comes from the source having no real
    // video stream.
    EXPECT_FALSE(writesVideo(*t));
    EXPECT_EQ(t->SrcAudioCodec, "mp3");
    // Both checks are needed: an empty thumbnail would also differ from the music picture.
    EXPECT_NE(t->Thumbnail.data, musicThumbnail().data);
    EXPECT_FALSE(t->Thumbnail.data.empty());
}

TEST(FileTask, TwoLanguagesWithTheSecondDefault)
{
    const std::string path = twoTrackMkv();
    ASSERT_FALSE(path.empty());
    ProfileList profiles = testProfiles();
    engine::TFFDecoder decoder;
    TaskPtr t = makeFileTask(decoder, path, contextFor(profiles));
    ASSERT_TRUE(t);
    // The default track is listed first although it comes later in the file, so the stream numbers
    // run 2, 1. The names show both outcomes of the language lookup: "eng" becomes "English",
    // while "jpn" is kept as the code.
    EXPECT_EQ(t->AudioList,
              (std::vector<std::string>{"jpn aac, 48000 Hz, stereo,2", "English aac, 48000 Hz, stereo,1"}));
    EXPECT_EQ(t->SubtitleList, (std::vector<std::string>{"None", "French,3"}));
    EXPECT_EQ(t->AudioStreamCount, 2);
    EXPECT_EQ(t->AudioIndex, 0);
}

TEST(FileTask, RefusedFilesLeaveTheTaskAlone)
{
    testsupport::TempDir dir;
    const std::string text = dir.file("notes.avi");
    std::ofstream(text) << "this is not a video\n";
    // Four ways to be unusable: a still picture, plain text under a video name, a path that does
    // not exist, and a folder.
    const std::string cases[] = {jpegFile(), text, dir.file("missing.mp4"), dir.path().string()};
    ProfileList profiles = testProfiles();
    engine::TFFDecoder decoder;
    for (const auto& path : cases) {
        ASSERT_FALSE(path.empty());
        TDVDItem task;
        // A marker value: if it survives, the refused file did not overwrite the task. The empty
        // audio list below shows that nothing was half filled in either.
        task.SourcePath = "kept";
        EXPECT_FALSE(fillFileTask(decoder, path, task, contextFor(profiles))) << path;
        EXPECT_EQ(task.SourcePath, "kept");
        EXPECT_TRUE(task.AudioList.empty());
        // Refusal has to close the decoder as well, or the next round of this loop would start
        // with a file still open.
        EXPECT_FALSE(decoder.isOpen());
    }
}

TEST(FileTask, DurationFromSizeWhenTheContainerSaysFarLess)
{
    // The stream claims 20 kbit/s while the file holds far more: 10 s of container time
    // against an estimate of minutes.
    const std::string lying = makeMedia("lying.mkv",
                                        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=10,noise=alls=40:allf=t "
                                        "-an -c:v mpeg4 -q:v 2 -metadata:s:v:0 BPS=20000");
    const std::string honest = makeClip("honest.mkv", "-c:v mpeg4 -c:a aac", 10.0);
    ASSERT_FALSE(lying.empty());
    ASSERT_FALSE(honest.empty());
    ProfileList profiles = testProfiles();
    engine::TFFDecoder decoder;

    TaskPtr t = makeFileTask(decoder, lying, contextFor(profiles));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->SrcVideoBitrate, 20000);
    // No sound track, so the rate is -1. This matters for the estimate below, whose 19999 equals
    // 20000 + (-1).
    ASSERT_EQ(t->SrcAudioBitrate, -1);
    const double mib = static_cast<double>(std::filesystem::file_size(lying)) / (1024.0 * 1024.0);
    // Size divided by rate: 19999 / 1000 / 10000 is 0.0019999 MiB per second, so a 5 MiB file
    // gives 2500.1, rounded to 2500 whole seconds and then turned into 2,500,000,000 microseconds.
    // The rounding comes before the multiplication, so the result is always a whole number of
    // seconds.
    const int64_t estimate = static_cast<int64_t>(std::nearbyint(mib / (19999 / 1000.0 / 10000.0))) * 1'000'000;
    // Makes sure the generated file is large enough for the case: the estimate must exceed a
    // minute against 10 seconds of container time.
    ASSERT_GT(estimate, 60'000'000);
    EXPECT_EQ(t->Duration, estimate);
    EXPECT_EQ(t->TrimEnd, estimate);
    EXPECT_EQ(t->DurationText, timeText(estimate));

    TaskPtr h = makeFileTask(decoder, honest, contextFor(profiles));
    ASSERT_TRUE(h);
    // The counterpart: where size and rates agree with the container, its own duration is kept.
    EXPECT_NEAR(h->Duration / 1e6, 10.0, 0.1);
}

TEST(FileTask, PictureFilesLoadAsBitmaps)
{
    const std::string png = makeMedia("art.png", "-f lavfi -i color=c=0x3060C0:s=130x100 -frames:v 1");
    ASSERT_FALSE(png.empty());
    engine::TFFDecoder decoder;
    Bitmap art = loadPictureFile(decoder, png);
    ASSERT_EQ(art.width, 130);
    ASSERT_EQ(art.height, 100);
    // Pixels are stored blue, green, red, so offset 2 holds the red 0x30 and offset 0 the blue
    // 0xC0. Column 65 of row 50 is the middle of the picture; the tolerance of 2 allows for
    // rounding in colour conversion.
    EXPECT_NEAR(art.row(50)[65 * 3 + 2], 0x30, 2);
    EXPECT_NEAR(art.row(50)[65 * 3 + 0], 0xC0, 2);
    EXPECT_FALSE(decoder.isOpen());
    EXPECT_TRUE(loadPictureFile(decoder, "/nonexistent/art.png").empty());
}

// ---- The add-files flow -------------------------------------------------------------------

namespace {

// Stands in for the main window. Each override adds an entry to `log`, and those that take
// arguments of interest keep them for the test to inspect. The answers it gives are set beforehand
// through `answer` and `choice`.
struct RecordingWindow : AddFilesWindow {
    std::vector<std::string> log;
    bool answer = true;
    // Left empty, the file dialog counts as cancelled.
    std::optional<std::vector<std::string>> choice;
    std::vector<FileFilter> filtersShown;
    int filterSelected = -1;
    // Points at the controller's argument without owning it, so it may be read only while that
    // task is still in the list.
    const TDVDItem* settingsTask = nullptr; // the task the settings dialog was loaded with
    std::string playerPath;
    int64_t playerDuration = 0;
    // Runs inside processEvents(), which lets a test act in the middle of a running addFiles()
    // call.
    std::function<void()> onEvents;

    bool confirm(const std::string& text) override
    {
        log.push_back("confirm:" + text);
        return answer;
    }
    std::optional<std::vector<std::string>> chooseFiles(const std::vector<FileFilter>& filters, int selected) override
    {
        log.push_back("choose");
        filtersShown = filters;
        filterSelected = selected;
        return choice;
    }
    void setWaitCursor(bool on) override { log.push_back(on ? "cursor:wait" : "cursor:normal"); }
    void disableControls() override { log.push_back("disable"); }
    void restoreControls() override { log.push_back("restore"); }
    void showWaitWindow() override { log.push_back("wait:show"); }
    void closeWaitWindow() override { log.push_back("wait:close"); }
    void processEvents() override
    {
        log.push_back("events");
        if (onEvents)
            onEvents();
    }
    void enableMergeSwitch() override { log.push_back("merge:on"); }
    void hideEmptyListPicture() override { log.push_back("empty:hide"); }
    void repaintList() override { log.push_back("repaint"); }
    void setPlayerSource(const std::string& path, int64_t duration) override
    {
        log.push_back("player");
        playerPath = path;
        playerDuration = duration;
    }
    void stopPreview() override { log.push_back("preview:stop"); }
    void enableClearAndConvert() override { log.push_back("clear:on"); }
    void loadSettingsDialog(const TDVDItem& current) override
    {
        log.push_back("settings");
        settingsTask = &current;
    }

    // The log without the event pumps, which come as often as the probing needs.
    std::vector<std::string> steps() const
    {
        std::vector<std::string> s;
        for (const auto& e : log)
            if (e != "events")
                s.push_back(e);
        return s;
    }
};

// The controller works on the four members declared above it, so it has to stay below them:
// members are constructed in order of declaration. Tests read the results from `tasks` and
// `window` directly.
struct AddFlow : ::testing::Test {
    TaskList tasks;
    ProfileList profiles = testProfiles();
    engine::TFFDecoder decoder;
    RecordingWindow window;
    AddFilesController controller{tasks, profiles, decoder, window};
    testsupport::TempDir folder;

    // A fresh temporary folder holds no artwork, so music files get the drawn picture unless a
    // test supplies another.
    AddFlow() { setProgramFolder(folder.path()); }
};

// The three step lists are compared in exact order. AfterAdd is expected only when at least one
// task was added, and it follows Unbusy.
const std::vector<std::string> AfterAdd = {"empty:hide", "repaint", "player", "preview:stop", "clear:on", "settings"};
const std::vector<std::string> Busy = {"cursor:wait", "disable", "wait:show"};
// Not the mirror image of Busy: the controls are given back before the wait window closes, and the
// cursor comes last.
const std::vector<std::string> Unbusy = {"restore", "wait:close", "cursor:normal"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST_F(AddFlow, FileAlreadyListedIsSkippedOthersAdded)
{
    const std::string clip = makeClip("listed.mp4"), mp3 = mp3File(),
                      wide = makeClip("wide.mp4", "-c:v mpeg4 -q:v 3 -c:a aac", 2.0, "640x160");
    ASSERT_FALSE(clip.empty());
    ASSERT_EQ(controller.addFiles({clip}).added.size(), 1u);
    // Unticked so that the check at the end can show it ticked again after its file was added a
    // second time.
    tasks.at(0).Ticked = false;
    // Drops the steps of the first call, so that only the second one is compared below.
    window.log.clear();

    // Covers each outcome in one call. The last entry repeats the MP3 from the same call, so
    // duplicates must also be found among the tasks just added.
    AddFilesResult r = controller.addFiles({clip, mp3, jpegFile(), wide, mp3});
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.added, (std::vector<std::string>{mp3, wide}));
    EXPECT_EQ(r.skipped, (std::vector<std::string>{clip, mp3}));
    EXPECT_EQ(r.refused, (std::vector<std::string>{jpegFile()}));
    ASSERT_EQ(tasks.count(), 3);
    EXPECT_EQ(tasks.at(1).OutputBase, "tone_mp3_Output_2");
    // Skipped and refused files use up no number: `wide` is the fourth path given but the third
    // task.
    EXPECT_EQ(tasks.at(2).OutputBase, "wide_mp4_Output_3");
    EXPECT_EQ(tasks.currentIndex(), 2);
    EXPECT_TRUE(tasks.at(0).Ticked);

    EXPECT_EQ(window.steps(), join({Busy, Unbusy, AfterAdd}));
    // Events are pumped before every file and after each task made.
    EXPECT_GE(std::count(window.log.begin(), window.log.end(), "events"), 5 + 2);
    EXPECT_EQ(window.playerPath, wide);
    EXPECT_EQ(window.playerDuration, tasks.at(2).Duration);
    ASSERT_TRUE(window.settingsTask);
    // Loads the dialog's values from the task the window was handed, to show that it carries
    // usable profile settings: the output width of 640 selects the 640*480 entry.
    const SettingsDialogLoad load =
        settingsDialogLoad(profiles.find(window.settingsTask->ProfileIndex), *window.settingsTask);
    EXPECT_EQ(load.Video_size1.selected, 2); // 640*480
}

TEST_F(AddFlow, FileDialogOffersTheFilterListAndCanBeCancelled)
{
    window.choice = std::nullopt;
    AddFilesResult r = controller.addFiles();
    EXPECT_TRUE(r.cancelled);
    // The full log is compared here, not steps(), so a cancelled dialog must not even pump events.
    EXPECT_EQ(window.log, (std::vector<std::string>{"choose"}));
    ASSERT_EQ(window.filtersShown.size(), 13u);
    // Counted from 0, so this is the twelfth of the 13 filters, the one for all supported files.
    EXPECT_EQ(window.filterSelected, 11);
    EXPECT_EQ(window.filtersShown[11].caption, "All Supported Files  ...");
    // The combined filter is built from the two entries before it, the later one first, joined by
    // a semicolon.
    EXPECT_EQ(window.filtersShown[11].patterns,
              window.filtersShown[10].patterns + ";" + window.filtersShown[9].patterns);
    EXPECT_EQ(window.filtersShown[4].caption, "MicroSoft TV *.dvr-ms");
    EXPECT_EQ(window.filtersShown[12].patterns, "*.*");

    const std::string clip = makeClip("chosen.mp4");
    window.choice = std::vector<std::string>{clip};
    window.log.clear();
    r = controller.addFiles();
    EXPECT_EQ(r.added, (std::vector<std::string>{clip}));
    EXPECT_EQ(window.steps(), join({{"choose"}, Busy, Unbusy, AfterAdd}));
}

TEST_F(AddFlow, DvdTitlesAreReplacedOnlyWhenTheUserAgrees)
{
    TaskPtr title = TaskList::newTask();
    title->SourcePath = "/media/dvd/VIDEO_TS/VTS_01_1.VOB";
    tasks.append(title);
    tasks.setDvdMode(true);
    tasks.setCurrentIndex(0);
    const std::string clip = makeClip("over-dvd.mp4");
    // Compared letter for letter, including the carriage return between the two sentences.
    const std::string question =
        "confirm:If you want load video, you must remove current DVD title.\rAre you sure remove current DVD title?";

    window.answer = false;
    AddFilesResult r = controller.addFiles({clip});
    EXPECT_TRUE(r.cancelled);
    // The question is the only step: nothing is disabled and no wait window appears before the
    // user has agreed.
    EXPECT_EQ(window.log, (std::vector<std::string>{question}));
    ASSERT_EQ(tasks.count(), 1);
    // Compares pointers, so the very same task object must still be there, not an equal copy.
    EXPECT_EQ(tasks.ptr(0), title);
    EXPECT_TRUE(tasks.dvdMode());

    window.answer = true;
    window.log.clear();
    r = controller.addFiles({clip});
    EXPECT_EQ(r.added, (std::vector<std::string>{clip}));
    EXPECT_FALSE(tasks.dvdMode());
    ASSERT_EQ(tasks.count(), 1);
    EXPECT_EQ(tasks.at(0).SourcePath, clip);
    // Number 1 shows that the DVD title was gone before the new task was named; otherwise it would
    // be 2.
    EXPECT_EQ(tasks.at(0).OutputBase, "over-dvd_mp4_Output_1");
    // The merge switch is turned on while the window is still held, between Busy and Unbusy.
    EXPECT_EQ(window.steps(), join({{question}, Busy, {"merge:on"}, Unbusy, AfterAdd}));
}

TEST_F(AddFlow, NothingUsableLeavesTheWindowAsItWas)
{
    AddFilesResult r = controller.addFiles({jpegFile(), "/nonexistent/clip.mp4"});
    EXPECT_EQ(r.refused.size(), 2u);
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(tasks.currentIndex(), -1);
    // The window is still held and released as a pair, but none of the AfterAdd steps follow when
    // no task was made.
    EXPECT_EQ(window.steps(), join({Busy, Unbusy}));
}

TEST_F(AddFlow, AddingDoesNotStartAgainFromItsOwnEvents)
{
    // A drop arriving while files are probed.
    const std::string clip = makeClip("first.mp4"), other = makeClip("dropped.mp4");
    AddFilesResult nested;
    bool dropped = false;
    window.onEvents = [&] {
        // std::exchange sets the flag as it tests it, so the nested call is made once only, at the
        // first event pump.
        if (!std::exchange(dropped, true))
            nested = controller.addFiles({other});
    };
    AddFilesResult r = controller.addFiles({clip});
    // The nested call is turned away at once and its file is not kept for later: the list ends
    // with the first clip alone.
    EXPECT_TRUE(nested.cancelled);
    EXPECT_EQ(r.added, (std::vector<std::string>{clip}));
    EXPECT_EQ(tasks.count(), 1);
}

TEST_F(AddFlow, MusicPictureFromTheArtworkElseDrawn)
{
    ASSERT_EQ(controller.addFiles({mp3File()}).added.size(), 1u);
    EXPECT_EQ(tasks.at(0).Thumbnail.data, musicThumbnail().data);

    // A controller made once the artwork is in the program folder uses it.
    std::filesystem::create_directories(folder.path() / "Skin");
    const std::string png = makeMedia("music.png", "-f lavfi -i color=c=0x20A040:s=130x100 -frames:v 1");
    std::filesystem::copy_file(png, musicArtworkPath());
    TaskList others;
    AddFilesController fresh(others, profiles, decoder, window);
    ASSERT_EQ(fresh.addFiles({mp3File()}).added.size(), 1u);
    const Bitmap& th = others.at(0).Thumbnail;
    ASSERT_EQ(th.width, 130);
    // Offset 1 is the green byte, 0xA0 in the artwork's colour.
    EXPECT_NEAR(th.row(10)[10 * 3 + 1], 0xA0, 2);
}

TEST_F(AddFlow, MusicPictureFromTheWindow)
{
    Bitmap art;
    // Already the size and depth of a thumbnail, so no scaling is needed and the bytes can be
    // compared exactly below.
    art.allocate(130, 100, 24);
    std::fill(art.data.begin(), art.data.end(), uint8_t(77));
    controller.setMusicPicture(art);
    ASSERT_EQ(controller.addFiles({mp3File()}).added.size(), 1u);
    EXPECT_EQ(tasks.at(0).Thumbnail.data, art.data);
}

TEST(OpenedSources, AFolderGivesItsMediaFilesByNameAndFilesStayAsGiven)
{
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "shows";
    // Creates "shows" and the subfolder in one call.
    fs::create_directories(folder / "season 2");
    // Only the first two should be found: an upper-case extension counts, while a text file, a
    // hidden file, a name without an extension and a file in a subfolder do not.
    for (const char* name : {"b.MKV", "a.mp3", "notes.txt", ".hidden.mp4", "noext", "season 2/deep.mp4"})
        std::ofstream(folder / name) << "x";
    fs::create_directories(folder / "looks.avi"); // a folder with a media name is no file
    const std::string text = (folder / "notes.txt").string();
    // The folder's files come sorted by name, though "b.MKV" was created first. The text file is
    // left out of the folder's share but kept where it is named outright, and the missing
    // "gone.mp4" is dropped.
    EXPECT_EQ(expandSources({folder.string(), text, (dir.path() / "gone.mp4").string()}),
              (std::vector<std::string>{(folder / "a.mp3").string(), (folder / "b.MKV").string(), text}));
    EXPECT_TRUE(isSupportedMediaName("x.M2TS"));
    // A bare "mp4" has no extension at all, and in "x.mp4.part" only the last extension counts.
    EXPECT_FALSE(isSupportedMediaName("mp4"));
    EXPECT_FALSE(isSupportedMediaName("x.mp4.part"));
}
