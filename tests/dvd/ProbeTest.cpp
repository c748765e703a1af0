// Probing titles of the test discs, and the rules of the probe that no disc here shows.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>

#include "DvdFixture.h"
#include "ProgramFolder.h"
#include "TestSupport.h"
#include "TitleProbe.h"
#include "TitleScan.h"

using namespace brindle;
using namespace brindle::dvd;
using namespace dvdtest;

namespace {

// The tail of a label tied to an engine stream: the padding spaces, then the stream's index as the
// last characters.
std::string pad(int index) { return std::string(AudioLabelPadding, ' ') + std::to_string(index); }

// Runs a whole probe on the calling thread, without a cancel token: the request is built from the
// task, the sample is copied with a deadline of 15 seconds, and the analysis fills the request's
// record. A failed copy is reported but does not stop the analysis, so callers check success
// themselves.
TMyDvd probe(const TDVDItem& task, const std::string& sample)
{
    ProbeRequest r = probeRequest(task, {-1, -1, "H264"}, sample);
    EXPECT_TRUE(copySample(r, nullptr, std::chrono::steady_clock::now() + std::chrono::seconds(15)));
    analyseSample(r);
    return r.record;
}

// Finds a title by the end of its VobPath, so it works whatever folder or image stands in front.
// Without a match the test is marked failed and the first title is returned, only to have
// something to refer to; the list must therefore not be empty. The reference lives as long as the
// disc's tasks do.
const TDVDItem& titleOf(const DiscTitles& d, const std::string& firstPart)
{
    for (const TaskPtr& t : d.titles)
        if (t->VobPath.ends_with(firstPart))
            return *t;
    ADD_FAILURE() << firstPart;
    return *d.titles.front();
}

} // namespace

TEST(DvdProbe, TitlesOfAnImageProbeWithTheirTracksTiedToEngineStreams)
{
    testsupport::TempDir dir;
    DiscTitles disc;
    ASSERT_TRUE(loadTitles(palIso(), true, nullptr, 0, disc));
    ASSERT_EQ(disc.titles.size(), 2u);
    EXPECT_EQ(disc.label, "BRINDLE_PAL");
    EXPECT_EQ(disc.titles[0]->OutputBase, "BRINDLE_PAL_Title1");
    EXPECT_EQ(disc.titles[1]->OutputBase, "[Main Movie]BRINDLE_PAL_Title2");
    EXPECT_EQ(disc.titles[1]->OutputName, "BRINDLE_PAL_Title2");

    TaskList list;
    list.setDvdMode(true);
    for (const TaskPtr& t : disc.titles)
        list.append(t);
    const TDVDItem& wide = titleOf(disc, "VTS_01_1.VOB");
    TMyDvd a = probe(wide, dir.file("a.dat"));
    ASSERT_TRUE(a.success);
    EXPECT_EQ(a.thumbnail.width, 130);
    EXPECT_EQ(a.thumbnail.height, 100);
    EXPECT_EQ(a.width, 720);
    EXPECT_NEAR(a.aspect, 16.0 / 9.0, 0.01);
    ASSERT_EQ(a.audioLabels.size(), 2u);
    // AC-3 track 1 is stream id 0x80; the MP2 stream carries an id of its own numbering and
    // takes the label left over.
    EXPECT_TRUE(a.audioLabels[0].starts_with("English,AC3,48KHz,1" + std::string(AudioLabelPadding, ' ')))
        << a.audioLabels[0];
    EXPECT_TRUE(a.audioLabels[1].starts_with("German,Mpeg-1,48KHz,2ch,2" + std::string(AudioLabelPadding, ' ')));
    EXPECT_NE(a.audioLabels[0].back(), a.audioLabels[1].back());

    TDVDItem* t = &const_cast<TDVDItem&>(wide);
    applyProbeResult(*t, a);
    EXPECT_TRUE(t->Ticked && t->Probed && t->ProbeOK);
    // The subpicture streams (ids 0x20, 0x21) stay out of the audio mapping; their labels are
    // the IFO's, under "None".
    EXPECT_EQ(t->SubtitleList, (std::vector<std::string>{"None", "French 1", "Spanish 2"}));
    EXPECT_EQ(t->AspectClass, 1);
    EXPECT_EQ(t->DurationText, "00:00:06");
    EXPECT_EQ(nextUnprobed(list), list.ptr(0).get() == t ? 1 : 0);
    // A list of files is never the prober's, whatever their Probed says.
    TaskList files;
    files.append(TaskList::newTask());
    EXPECT_EQ(nextUnprobed(files), -1);

    // LPCM, 4:3, 31 chains.
    const TDVDItem& main = titleOf(disc, "VTS_02_1.VOB");
    EXPECT_TRUE(main.MainMovie);
    TMyDvd b = probe(main, dir.file("b.dat"));
    ASSERT_TRUE(b.success);
    EXPECT_EQ(b.width, 704);
    EXPECT_LT(b.aspect, 1.6);
    ASSERT_EQ(b.audioLabels.size(), 1u);
    EXPECT_TRUE(b.audioLabels[0].starts_with("Japanese,LPCM,48KHz,1" + std::string(AudioLabelPadding, ' ')));
}

TEST(DvdProbe, TitlesCountEveryPartAndTheirSampleStartsAtTheirFirstSector)
{
    testsupport::TempDir dir;
    auto size = [](const std::string& folder, const std::string& name) {
        return static_cast<int64_t>(std::filesystem::file_size(folder + "/VIDEO_TS/" + name));
    };
    struct Case {
        std::string source, folder, firstPart;
        int parts;
        int64_t duration;
        std::string sizeText;
        bool main;
    } cases[] = {
        // The longer of two chains starts inside part 2; the main movie is still read whole.
        {ntscFolder(), ntscFolder(), "VTS_01_1.VOB", 3, 15'000'000, "15 MB", true},
        // Three chains that restart the clock, the longest last.
        {wholeIso(), wholeFolder(), "VTS_01_1.VOB", 1, 24'000'000, "25 MB", true},
        // Parts of 6, 6 and 3 MB: the last, under 4 MiB, counts too.
        {wholeIso(), wholeFolder(), "VTS_02_1.VOB", 3, 16'000'000, "15 MB", false},
    };
    for (const Case& c : cases) {
        DiscTitles disc;
        ASSERT_TRUE(loadTitles(c.source, true, nullptr, 0, disc));
        const TDVDItem& t = titleOf(disc, c.firstPart);
        const std::string set = c.firstPart.substr(0, 7);
        int64_t bytes = 0;
        for (int k = 1; k <= c.parts; ++k)
            bytes += size(c.folder, set + std::to_string(k) + ".VOB");
        EXPECT_EQ(t.VobCount, c.parts) << c.source;
        EXPECT_EQ(t.TitleSize, bytes) << c.source;
        EXPECT_EQ(t.SourceSizeText, c.sizeText) << c.source;
        EXPECT_EQ(t.Duration, c.duration) << c.source;
        EXPECT_EQ(t.MainMovie, c.main) << c.source;
        EXPECT_EQ(t.StartSector, 0);

        ProbeRequest r = probeRequest(t, {}, dir.file("s.dat"));
        ASSERT_TRUE(copySample(r, nullptr, std::chrono::steady_clock::now() + std::chrono::seconds(15)));
        const auto sample = fileBytes(dir.file("s.dat"));
        const auto first = fileBytes(c.folder + "/VIDEO_TS/" + c.firstPart);
        ASSERT_EQ(sample.size(), static_cast<size_t>(SampleBlocks * SampleBlockSize));
        EXPECT_EQ(std::memcmp(sample.data(), first.data(), sample.size()), 0) << c.source;
    }
}

TEST(DvdProbe, AFailedOpenWritesNoSampleAndCancelDropsTheResult)
{
    testsupport::TempDir dir;
    const std::string sample = dir.file("TempData.Dat");
    {
        // The inner block closes the stream, so the text is on disk before the probe runs.
        std::ofstream old(sample);
        old << "an earlier title's sample";
    }
    TDVDItem t;
    t.VobPath = vobPath(ntscFolder(), "VTS_09_1.VOB");
    t.TitleNumber = 4;
    ProbeRequest r = probeRequest(t, {}, sample);
    EXPECT_FALSE(copySample(r, nullptr, std::chrono::steady_clock::now() + std::chrono::seconds(15)));
    // The old text is 25 bytes long. An unchanged size shows that the failed open did not truncate
    // or replace the file.
    EXPECT_EQ(std::filesystem::file_size(sample), 25u);

    std::mutex m;
    std::condition_variable cv;
    bool called = false;
    TMyDvd got;
    {
        // The callback hands its record over under the mutex, since it can run on another thread
        // than the test. The variables it captures are declared before the thread object and so
        // outlive it.
        TDVDREADThread probe(r, nullptr, [&](TMyDvd rec) {
            std::lock_guard lock(m);
            got = std::move(rec);
            called = true;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        // Testing the flag in the wait covers a callback that came before the wait began, as well
        // as spurious wake-ups.
        cv.wait(lock, [&] { return called; });
    }
    EXPECT_FALSE(got.success);
    // A failed probe still reports its title number; without it the failure could not be matched
    // to a task.
    EXPECT_EQ(got.titleNumber, 4);

    auto token = engine::CancelToken::make();
    token->cancel();
    TDVDItem real;
    real.VobPath = vobPath(ntscIso(), "VTS_01_1.VOB");
    bool late = false;
    {
        // This source is a real title and the token is cancelled before the probe starts. Since a
        // failed open does call back, as shown above, the silence here comes from the cancel. The
        // flag is read only after the probe object has been destroyed.
        TDVDREADThread probe(probeRequest(real, {}, sample), token, [&](TMyDvd) { late = true; });
    }
    EXPECT_FALSE(late);
}

TEST(DvdProbe, AudioLabelsFindTheirStreamsById)
{
    // Builds the info text the mapping reads: a format line, then one line for each stream. The
    // indexes are given explicitly because they may have gaps, as with streams 1 and 3 below.
    auto info = [](std::vector<std::pair<int, std::string>> streams) {
        std::string text = "Format: mpeg\r\n";
        for (auto& [i, rest] : streams)
            text += "  Stream #" + std::to_string(i) + rest + "\r\n";
        return text;
    };
    const std::string video = "[0x1e0], 1/90000: Video: mpeg2video";
    // Labels as read from the disc, the engine's info text and the labels expected. In a label
    // that finds its stream, the space before the track number turns into a comma and the stream
    // index follows after the padding: "English,DTS 2" with stream 3 becomes "English,DTS,2" plus
    // pad(3). A label without a stream keeps its space.
    struct Case {
        std::vector<std::string> labels;
        std::string info;
        std::vector<std::string> out;
    } cases[] = {
        // [0x81] listed before [0x80]: label 1 still gets the stream of id 0x80.
        {{"English,AC3,48KHz 1", "French,AC3,48KHz 2"},
         info({{0, video}, {1, "[0x81], 1/90000: Audio: ac3"}, {2, "[0x80], 1/90000: Audio: ac3"}}),
         {"English,AC3,48KHz,1" + pad(2), "French,AC3,48KHz,2" + pad(1)}},
        // An entry without language was skipped: track 2 is stream 0x81, not the first one.
        {{"German,AC3,48KHz,6ch 2"},
         info({{0, video}, {1, "[0x80], 1/90000: Audio: ac3"}, {2, "[0x81], 1/90000: Audio: ac3"}}),
         {"German,AC3,48KHz,6ch,2" + pad(2)}},
        // Three labels, two streams: the third stays as read; "None" is never touched.
        {{"English,AC3,48KHz 1", "English,DTS 2", "Spanish,LPCM 3"},
         info({{0, video}, {1, "[0x80], 1/90000: Audio: ac3"}, {3, "[0x89], 1/90000: Audio: dts"}}),
         {"English,AC3,48KHz,1" + pad(1), "English,DTS,2" + pad(3), "Spanish,LPCM 3"}},
        {{"None"}, info({{0, video}, {1, "[0x80], 1/90000: Audio: ac3"}}), {"None"}},
        // Subpictures (0x20) are no audio.
        {{"Japanese,LPCM 1"},
         info({{1, "[0x20], 1/90000: Subtitle: dvd_subtitle"}, {2, "[0xa0], 1/90000: Audio: pcm_dvd"}}),
         {"Japanese,LPCM,1" + pad(2)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapAudioLabels(c.labels, c.info), c.out);
}

TEST(DvdProbe, ResultsWrittenIntoTheTask)
{
    TaskPtr t = TaskList::newTask();
    t->TitleNumber = 3;
    t->TitleSize = 100LL * 1048576;
    t->AudioList = {"English,AC3 1"};
    t->SubtitleList = {"None"};

    TMyDvd failed;
    failed.titleNumber = 3;
    applyProbeResult(*t, failed);
    EXPECT_TRUE(t->Probed);
    EXPECT_FALSE(t->ProbeOK || t->Ticked);
    EXPECT_EQ(t->AudioList[0], "Error.");
    EXPECT_EQ(t->SubtitleList[0], "Error.");
    EXPECT_EQ(t->DurationText, "00:00:00");

    // No rates at all: the duration stays 0 instead of dividing by zero.
    TMyDvd zero;
    zero.titleNumber = 3;
    zero.success = true;
    zero.aspect = 1.78;
    applyProbeResult(*t, zero);
    EXPECT_EQ(t->Duration, 0);
    EXPECT_EQ(t->DurationText, "00:00:00");
    EXPECT_EQ(t->AspectClass, 1);
    EXPECT_EQ(t->SrcAspect, "1.78");

    // 100 MiB at 5 Mbit/s: 100 / 0.5 = 200 s.
    TMyDvd rated = zero;
    rated.overallBitrate = 4'500'000;
    rated.totalAudioBitrate = 500'000;
    applyProbeResult(*t, rated);
    EXPECT_EQ(t->DurationText, "00:03:20");
    EXPECT_EQ(estimatedDuration(100LL * 1048576, 0), 0);
    // The size in MiB is a real number: 5.61 MiB / 0.5 is 11 s, not 5 / 0.5.
    EXPECT_EQ(estimatedDuration(5'881'856, 5'000'000), 11'000'000);
}
