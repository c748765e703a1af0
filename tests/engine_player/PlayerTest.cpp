#include "FileAdapter.h"
#include "MemoryInput.h"
#include "PlayerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <sstream>
#include <thread>

using namespace playertest;
using namespace std::chrono_literals;
using brindle::Bitmap;
using brindle::engine::PlayEnd;
using brindle::engine::PlaySeekAnyFrame;
using brindle::engine::TPlayState;

namespace {

class PlayerTest : public ::testing::Test {
protected:
    std::unique_ptr<TFFPlayer> make(double rate = kFast, TFFPlayer::MakeOutput output = {})
    {
        auto p = std::make_unique<TFFPlayer>(output ? std::move(output) : fastNullOutput(rate));
        p->setEventPoster(loop.poster());
        // As often in the fast clock's time as the window's 20 ms in real time.
        p->PositionIntervalMs = 5;
        rec.attach(*p);
        return p;
    }

    EventLoop loop;
    Recorder rec;
};

bool isBlack(const Bitmap& b, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                if (b.row(y)[x * 3 + c] > 16)
                    return false;
    return true;
}

// Half the sign changes per second of one channel.
double toneFrequency(const std::vector<int16_t>& mono, int rate)
{
    int crossings = 0;
    for (size_t i = 1; i < mono.size(); ++i)
        crossings += (mono[i - 1] < 0) != (mono[i] < 0);
    return mono.empty() ? 0 : crossings / 2.0 / (double(mono.size()) / rate);
}

int threadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Bytes the allocator has handed out and not had back: what a leak grows. (The resident size
// also holds what the allocator keeps for later, which depends on how threads met its arenas.)
long inUseKb()
{
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

// Serves nothing: every read waits until the playback is cancelled, as a disc that spins up.
class StalledAdapter : public brindle::engine::MemoryAccessAdapter {
public:
    StalledAdapter() { id = brindle::engine::registerMemoryAdapter(this); }
    ~StalledAdapter() override { brindle::engine::unregisterMemoryAdapter(id); }
    bool open(const std::string&, bool& streamed) override
    {
        streamed = true;
        return true;
    }
    int read(uint8_t*, int, const brindle::engine::CancelToken& cancel) override
    {
        brindle::engine::CancelWake wake(cancel, [this] {
            std::lock_guard l(m);
            cv.notify_all();
        });
        std::unique_lock lock(m);
        reading = true;
        cv.notify_all();
        cv.wait(lock, [&] { return cancel.cancelled(); });
        return -1;
    }
    int64_t seek(int64_t, int, const brindle::engine::CancelToken&) override { return -1; }
    void close() override {}
    bool waitReading()
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 10s, [&] { return reading; });
    }

    int id = 0;
    std::mutex m;
    std::condition_variable cv;
    bool reading = false;
};

} // namespace

// A file by its path, and the same bytes through a memory adapter (as a DVD title plays).
TEST_F(PlayerTest, PlaysAFileToItsEndWithEveryEventOnTheUiThread)
{
    const std::string clip = clips::mp4();
    ASSERT_FALSE(clip.empty());
    testsupport::FileAdapter adapter(clip);
    for (const std::string& input : {clip, adapter.inputName("title")}) {
        SCOPED_TRACE(input);
        rec = Recorder();
        // The clock moves only once the picture due by it has come, so no picture is ever late.
        auto clock = std::make_shared<testsupport::HeldClock>();
        clock->hold();
        auto p = make(kFast, heldNullOutput(clock));
        std::vector<int64_t> framePts;
        p->OnVideoFrame = [&] {
            Bitmap b;
            int64_t pts = 0;
            if (p->takeFrame(b, &pts))
                framePts.push_back(pts);
        };
        ASSERT_TRUE(p->open(input));
        EXPECT_EQ(p->state(), brindle::engine::psOpening);
        const int64_t lastPicture = 3960000, pictureUs = 40000;
        // The clock may reach the next picture's time, not pass it before that picture came.
        const std::function<bool()> caughtUp = [&] {
            const int64_t next = framePts.empty() ? 0 : framePts.back() + pictureUs;
            return p->position() <= next;
        };
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (rec.stops.empty() && std::chrono::steady_clock::now() < limit) {
            if (!framePts.empty() && framePts.back() >= lastPicture) {
                clock->run(); // every picture came: the end may take its time
                ASSERT_TRUE(loop.runUntil([&] { return !rec.stops.empty(); }));
                break;
            }
            if (caughtUp())
                clock->step(5ms); // 20 ms of the clip
            // A poll, not a pace: it ends as soon as the picture due or the end is reported.
            loop.runUntil([&] { return caughtUp() || !rec.stops.empty(); }, 20ms);
        }
        ASSERT_FALSE(rec.stops.empty()) << "no end; last picture at " << (framePts.empty() ? -1 : framePts.back());

        ASSERT_EQ(rec.opens.size(), 1u);
        const auto& info = rec.opens[0];
        EXPECT_TRUE(info.ok) << info.error;
        EXPECT_NEAR(info.durationUs, 4000000, 100000);
        EXPECT_EQ(info.videoStream, 0);
        EXPECT_EQ(info.audioStream, 1);
        EXPECT_EQ(info.width, 320);
        EXPECT_EQ(info.sampleRate, 44100);

        EXPECT_EQ(rec.stops[0].reason, PlayEnd::Ended);
        EXPECT_EQ(p->state(), brindle::engine::psEnd);
        ASSERT_FALSE(rec.positions.empty());
        EXPECT_TRUE(std::is_sorted(rec.positions.begin(), rec.positions.end()));
        EXPECT_GE(rec.positions.back(), 3900000);
        // Every picture comes, in order, to the end.
        ASSERT_EQ(framePts.size(), 100u);
        EXPECT_TRUE(std::is_sorted(framePts.begin(), framePts.end()));
        EXPECT_EQ(framePts.front(), 0);
        EXPECT_EQ(framePts.back(), lastPicture);
        EXPECT_FALSE(rec.offThread);
        EXPECT_TRUE(loop.runUntil([&] { return !p->busy(); }, 5s));
    }
}

TEST_F(PlayerTest, PauseHoldsTheClockAndResumeGoesOnFromThere)
{
    auto p = make();
    ASSERT_TRUE(p->open(clips::mp4()));
    ASSERT_TRUE(loop.runUntil([&] { return p->position() > 1000000; }));
    p->pause();
    EXPECT_EQ(p->state(), brindle::engine::psPause);
    EXPECT_TRUE(p->pausedOrClosed());
    const int64_t held = p->position();
    loop.runFor(300ms);
    EXPECT_LT(p->position() - held, 20000);
    const int framesWhilePaused = rec.frameEvents;
    loop.runFor(100ms);
    EXPECT_EQ(rec.frameEvents, framesWhilePaused);

    p->resume();
    EXPECT_EQ(p->state(), brindle::engine::psPlay);
    EXPECT_TRUE(loop.runUntil([&] { return p->position() > held + 500000; }, 5s));
    EXPECT_TRUE(rec.stops.empty());
}

TEST_F(PlayerTest, SeeksLandOnTheFrameOrOnTheKeyFrameBeforeIt)
{
    // Key frames every 12 pictures of 40 ms: 1.92 s is one, 2.2 s is 7 pictures after it. A
    // paused player shows the one picture a seek lands on and holds there; a playing one goes on.
    struct Case {
        int64_t target;
        int flags;
        bool paused;
        int64_t firstPicture;
    } cases[] = {
        {2200000, PlaySeekAnyFrame, true, 2200000},
        {2200000, 0, true, 1920000},
        {400000, PlaySeekAnyFrame, true, 400000}, // backwards
        {2200000, PlaySeekAnyFrame, false, 2200000},
    };
    const std::string clip = clips::mp4();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + (c.flags ? " any" : " key") + (c.paused ? " paused" : ""));
        auto p = make();
        ASSERT_TRUE(p->open(clip));
        ASSERT_TRUE(loop.runUntil([&] { return p->position() > 800000; }));
        if (c.paused)
            p->pause();
        Bitmap b;
        p->takeFrame(b);
        p->seek(c.target, c.flags, true);
        int64_t pts = -1;
        ASSERT_TRUE(loop.runUntil([&] { return p->takeFrame(b, &pts) && (pts < 800000) == (c.target < 800000); }, 5s));
        if (c.paused) {
            EXPECT_EQ(pts, c.firstPicture);
            EXPECT_EQ(p->state(), brindle::engine::psPause);
            EXPECT_NEAR(p->position(), c.firstPicture, 30000);
            EXPECT_FALSE(loop.runUntil([&] { return p->takeFrame(b); }, 200ms));
            p->resume();
        } else {
            EXPECT_GE(pts, c.firstPicture);
            EXPECT_LT(pts, c.firstPicture + 200000);
        }
        int64_t next = -1;
        ASSERT_TRUE(loop.runUntil([&] { return p->takeFrame(b, &next); }, 5s));
        EXPECT_GT(next, pts);
        EXPECT_GE(p->position(), c.firstPicture - 50000);
        EXPECT_TRUE(rec.stops.empty());
    }
}

TEST_F(PlayerTest, StopReturnsAtOnceAndReportsTheEndLater)
{
    StalledAdapter stalled;
    struct Case {
        std::string name;
        std::string input;
        bool waitPlaying;
    } cases[] = {
        {"playing a file", clips::mp4(), true},
        {"opening an input whose reads hang", brindle::engine::memoryInputName(stalled.id, "x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = Recorder();
        auto p = make();
        ASSERT_TRUE(p->open(c.input));
        if (c.waitPlaying) {
            ASSERT_TRUE(loop.runUntil([&] { return p->position() > 200000; }));
        } else {
            ASSERT_TRUE(stalled.waitReading());
        }
        const size_t opens = rec.opens.size();
        p->stop();
        EXPECT_EQ(p->state(), brindle::engine::psClosed);
        EXPECT_TRUE(rec.stops.empty()); // reported through the event loop, not from inside stop()
        ASSERT_TRUE(loop.runUntil([&] { return !rec.stops.empty(); }, 5s));
        EXPECT_EQ(rec.stops[0].reason, PlayEnd::Stopped);
        EXPECT_EQ(rec.opens.size(), opens);
        EXPECT_TRUE(loop.runUntil([&] { return !p->busy(); }, 5s));
        const size_t positions = rec.positions.size();
        loop.runFor(50ms);
        EXPECT_EQ(rec.positions.size(), positions);
    }
}

TEST_F(PlayerTest, BadInputsAreRefusedOrReported)
{
    testsupport::TempDir dir;
    const std::string garbage = dir.file("garbage.mp4");
    std::ofstream(garbage) << std::string(4096, 'x');
    struct Case {
        std::string name;
        bool opens;
    } cases[] = {{"", false}, {dir.file("missing.mp4"), false}, {garbage, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = Recorder();
        auto p = make();
        ASSERT_EQ(p->open(c.name), c.opens);
        if (!c.opens) {
            EXPECT_FALSE(p->lastError().empty());
            loop.runFor(50ms);
            EXPECT_TRUE(rec.opens.empty() && rec.stops.empty());
            continue;
        }
        ASSERT_TRUE(loop.runUntil([&] { return !rec.stops.empty(); }, 10s));
        ASSERT_EQ(rec.opens.size(), 1u);
        EXPECT_FALSE(rec.opens[0].ok);
        EXPECT_FALSE(rec.opens[0].error.empty());
        EXPECT_EQ(rec.stops[0].reason, PlayEnd::Failed);
        EXPECT_EQ(p->state(), brindle::engine::psClosed);
    }
}

TEST_F(PlayerTest, InputsWithoutPicturesOrSoundPlayToTheirEnd)
{
    struct Case {
        std::string input;
        bool pictures;
        bool sound;
    } cases[] = {{clips::mp3(), false, true}, {clips::silentVideo(), true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        rec = Recorder();
        auto p = make();
        p->setDisplaySize(320, 200);
        std::vector<Bitmap> frames;
        p->OnVideoFrame = [&] {
            Bitmap b;
            if (p->takeFrame(b))
                frames.push_back(b);
        };
        ASSERT_TRUE(p->open(c.input));
        ASSERT_TRUE(loop.runUntil([&] { return !rec.stops.empty(); }));
        ASSERT_EQ(rec.opens.size(), 1u);
        EXPECT_EQ(rec.opens[0].videoStream >= 0, c.pictures);
        EXPECT_EQ(rec.opens[0].audioStream >= 0, c.sound);
        EXPECT_EQ(rec.stops[0].reason, PlayEnd::Ended);
        EXPECT_GE(rec.positions.back(), 1900000);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0].width, 320);
        EXPECT_EQ(frames[0].height, 200);
        if (!c.pictures) {
            EXPECT_EQ(frames.size(), 1u);
            EXPECT_TRUE(isBlack(frames[0], 0, 0, 320, 200)); // the black panel
        } else {
            EXPECT_GE(frames.size(), 25u);
        }
    }
}

TEST_F(PlayerTest, PicturesAreFittedIntoTheDisplayOnBlack)
{
    auto p = make();
    p->setDisplaySize(200, 200);
    ASSERT_TRUE(p->open(clips::mp4()));
    Bitmap b;
    ASSERT_TRUE(loop.runUntil([&] { return p->takeFrame(b); }));
    ASSERT_EQ(b.width, 200);
    ASSERT_EQ(b.height, 200);
    // 320 x 240 into 200 x 200: 200 x 150, 25 rows of black above and below.
    EXPECT_TRUE(isBlack(b, 0, 0, 200, 24));
    EXPECT_TRUE(isBlack(b, 0, 176, 200, 200));
    EXPECT_FALSE(isBlack(b, 0, 26, 200, 174));
}

TEST_F(PlayerTest, TheChosenSoundTrackIsTheOneHeard)
{
    const std::string clip = clips::twoTones();
    struct Case {
        int before; // chosen while opening (-2: not at all)
        int during; // chosen while playing (-2: not at all)
        double heard; // Hz, at the end
    } cases[] = {{-2, -2, 440}, {2, -2, 1760}, {-2, 2, 1760}, {2, 1, 440}, {0, -2, 440}, {2, 0, 1760}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.during));
        rec = Recorder();
        auto p = make();
        p->AudioHook = true;
        // Blocks by time; a stream change plays the same times again, which replace the old ones.
        std::mutex m;
        std::map<int64_t, std::vector<int16_t>> blocks;
        p->OnAudioHook = [&](int64_t pts, const int16_t* s, int frames, int channels) {
            std::lock_guard lock(m);
            blocks.erase(blocks.lower_bound(pts), blocks.end());
            auto& block = blocks[pts];
            for (int i = 0; i < frames; ++i)
                block.push_back(s[i * channels]);
        };
        ASSERT_TRUE(p->open(clip));
        // Stream 0 is the picture: refused once the input is open, and the sound stays as it was.
        if (c.before != -2) {
            const bool taken = p->selectAudioStream(c.before);
            if (c.before != 0) {
                EXPECT_TRUE(taken);
            }
        }
        if (c.during != -2) {
            ASSERT_TRUE(loop.runUntil([&] { return p->position() > 500000; }));
            EXPECT_EQ(p->selectAudioStream(c.during), c.during != 0);
        }
        ASSERT_TRUE(loop.runUntil([&] { return !rec.stops.empty(); }));
        std::lock_guard lock(m);
        std::vector<int16_t> heard; // the last second
        for (auto it = blocks.lower_bound(2000000); it != blocks.end(); ++it)
            heard.insert(heard.end(), it->second.begin(), it->second.end());
        ASSERT_GT(heard.size(), 20000u);
        EXPECT_NEAR(toneFrequency(heard, 48000), c.heard, c.heard * 0.05);
    }
    rec = Recorder();
    auto p = make();
    ASSERT_TRUE(p->open(clip));
    ASSERT_TRUE(loop.runUntil([&] { return !rec.opens.empty(); }));
    EXPECT_FALSE(p->selectAudioStream(0)); // the video
    EXPECT_FALSE(p->selectAudioStream(7));
    EXPECT_TRUE(p->selectSubtitleStream(-1));
    EXPECT_FALSE(p->selectSubtitleStream(1));
}

// Text subtitles of a file, in the containers' own forms, chosen by engine index: each shows
// from its start to its end at the clock, styling codes removed, and one that falls due while
// paused after a seek is there without the clock moving.
TEST_F(PlayerTest, TextSubtitlesShowAtTheirTimesAndGoAfter)
{
    const std::string srt = (testsupport::sourceDir() / "tests" / "engine_player" / "subs.srt").string();
    const std::pair<const char*, const char*> containers[] = {{"player_subs.mkv", "srt"},
                                                              {"player_subs.mp4", "mov_text"}};
    for (const auto& [name, codec] : containers) {
        SCOPED_TRACE(codec);
        const std::string clip = testsupport::makeMedia(
            name,
            "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000:duration=4 -i " +
                testsupport::quote(srt) + " -map 0 -map 1 -map 2 -c:v mpeg4 -c:a aac -c:s " + codec);
        ASSERT_FALSE(clip.empty());
        auto textAt = [](const std::shared_ptr<const brindle::engine::PlayerSubtitle>& sub) {
            std::string text;
            for (const std::string& l : sub ? sub->lines : std::vector<std::string>())
                text += (text.empty() ? "" : "|") + l;
            return text;
        };
        // Where the muxer put each subtitle (it may shift all streams a little): the packets
        // that carry text, in the player's time (the file's start subtracted).
        std::string listing;
        ASSERT_EQ(
            testsupport::run("ffprobe -v error -select_streams s -show_entries packet=pts_time,duration_time,size "
                             "-of csv=p=0 " +
                                 testsupport::quote(clip),
                             &listing),
            0);
        const double start = std::atof(testsupport::probe(clip, "format=start_time").c_str());
        struct Span {
            int64_t from, to;
            std::string text;
        };
        std::vector<Span> spans;
        const char* texts[] = {"Hello there|Second line", "Bye"};
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            double pts = 0, duration = 0;
            int size = 0;
            if (std::sscanf(line.c_str(), "%lf,%lf,%d", &pts, &duration, &size) == 3 && size > 2 && spans.size() < 2)
                spans.push_back({std::llround((pts - start) * 1e6), std::llround((pts - start + duration) * 1e6),
                                 texts[spans.size()]});
        }
        ASSERT_EQ(spans.size(), 2u) << listing;
        EXPECT_NEAR(spans[0].from, 1000000, 50000);

        rec = Recorder();
        auto p = make();
        std::vector<std::pair<int64_t, std::string>> seen; // the clock and what showed then
        p->OnPosition = [&](int64_t at) { seen.push_back({at, textAt(p->subtitleAt(at))}); };
        ASSERT_TRUE(p->open(clip));
        EXPECT_TRUE(p->selectSubtitleStream(2));
        ASSERT_TRUE(loop.runUntil([&] { return !rec.stops.empty(); }));
        std::map<std::string, int> counts;
        for (const auto& [at, text] : seen) {
            std::string want;
            for (const Span& sp : spans)
                if (at >= sp.from && at < sp.to)
                    want = sp.text;
            EXPECT_EQ(text, want) << "at " << at;
            ++counts[text];
        }
        EXPECT_GT(counts["Hello there|Second line"], 5);
        EXPECT_GT(counts["Bye"], 2);
        EXPECT_GT(counts[""], 5);

        rec = Recorder();
        p = make();
        ASSERT_TRUE(p->open(clip));
        EXPECT_TRUE(p->selectSubtitleStream(2));
        ASSERT_TRUE(loop.runUntil([&] { return p->position() > 200000; }));
        p->pause();
        p->seek((spans[1].from + spans[1].to) / 2, PlaySeekAnyFrame, true);
        EXPECT_TRUE(loop.runUntil([&] { return textAt(p->subtitleAt(p->position())) == "Bye"; }, 5s));
        EXPECT_FALSE(p->selectSubtitleStream(1)) << "the sound is no subtitle stream";
        EXPECT_EQ(textAt(p->subtitleAt(p->position())), "Bye");
    }
}

// Where a picture shown after an exact seek came from must not matter: after a jump from far,
// after going on from where the decoder stood, and after the seek bar's drag (the key frame
// shown, the pictures up to the time decoded ahead while paused) it is the picture that decoding
// the whole clip from its start gives.
TEST_F(PlayerTest, ExactSeeksShowThePictureThatDecodingFromTheStartGives)
{
    // 25 fps, a key frame every 100 pictures, B pictures (some of them references), and noise
    // that makes every picture unlike its neighbours.
    const std::string clip =
        testsupport::makeMedia("player_exact.mp4",
                               "-f lavfi -i testsrc2=size=192x108:rate=25:duration=8,noise=alls=30:allf=t "
                               "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=8 -c:v libx264 -g 100 "
                               "-keyint_min 100 -sc_threshold 0 -bf 3 -b_strategy 0 -pix_fmt yuv420p -c:a aac");
    ASSERT_FALSE(clip.empty());
    // Every picture of the clip decoded from its start (ffmpeg), in the player's B,G,R bytes.
    testsupport::TempDir dir;
    const std::string raw = dir.file("all.bgr");
    ASSERT_EQ(testsupport::run("ffmpeg -nostdin -v error -i " + testsupport::quote(clip) +
                               " -an -sws_flags neighbor -pix_fmt bgr24 -f rawvideo " + testsupport::quote(raw)),
              0);
    const size_t frameBytes = size_t(192) * 108 * 3;
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(all.size(), frameBytes * 200);
    auto difference = [&](const Bitmap& b, int frame) {
        double sum = 0;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width * 3; ++x)
                sum += std::abs(int(b.row(y)[x]) - int(all[size_t(frame) * frameBytes + size_t(y) * 192 * 3 + x]));
        return sum / (double(b.width) * b.height * 3);
    };

    auto p = make();
    ASSERT_TRUE(p->open(clip));
    ASSERT_TRUE(loop.runUntil([&] { return p->position() > 200000; }));
    p->pause();
    struct Step {
        int frame;
        std::vector<int> drag; // the pictures a drag passed (key-frame seeks, a moment held at each)
    } steps[] = {{199, {}},         {150, {}}, {163, {}},
                 {97, {97}},        {42, {}},  {43, {}},
                 {120, {120}},      {133, {}}, {180, {140, 160, 180}},
                 {110, {150, 110}}, {5, {}}};
    for (const Step& st : steps) {
        SCOPED_TRACE("frame " + std::to_string(st.frame) + (st.drag.empty() ? "" : " after a drag"));
        const int64_t at = int64_t(st.frame) * 40000 + 10000;
        Bitmap b;
        p->takeFrame(b);
        for (int passed : st.drag) {
            p->seek(int64_t(passed) * 40000 + 10000, 0, true);
            loop.runFor(50ms);
            p->takeFrame(b);
        }
        p->seek(at, PlaySeekAnyFrame, false);
        int64_t pts = -1;
        ASSERT_TRUE(loop.runUntil([&] { return p->takeFrame(b, &pts); }, 10s));
        EXPECT_EQ(pts, int64_t(st.frame) * 40000);
        ASSERT_EQ(b.width, 192);
        ASSERT_EQ(b.height, 108);
        const double same = difference(b, st.frame);
        EXPECT_EQ(same, 0.0);
        for (int other : {st.frame - 1, st.frame + 1})
            if (other >= 0 && other < 200) {
                EXPECT_GT(difference(b, other), 5.0) << "neighbour " << other;
            }
    }
}

// Every second of the clip a white picture and a beep start on the same frame. For each flash,
// the clock when the picture reaches the window and the time of the first loud sample must
// agree within 40 ms, over a whole minute, whether the window is told of each picture or takes
// one at each position event.
TEST_F(PlayerTest, PicturesAndSoundStayTogetherOverAMinute)
{
    const std::string clip = clips::flashes(60);
    ASSERT_FALSE(clip.empty());
    for (const bool onPosition : {false, true}) {
        SCOPED_TRACE(onPosition ? "picture taken at each position" : "picture on its own event");
        rec = Recorder();
        // Twice real time, not four times: the delays of a busy machine count in clock time
        // multiplied by the rate, and a shared test machine has them.
        auto p = make(2.0);
        p->PositionIntervalMs = 10;
        p->AudioHook = true;
        p->DisableDisplay = onPosition;
        std::mutex m;
        std::vector<int64_t> beeps;
        int64_t lastLoud = -1000000;
        p->OnAudioHook = [&](int64_t pts, const int16_t* s, int frames, int channels) {
            std::lock_guard lock(m);
            for (int i = 0; i < frames; ++i) {
                if (std::abs(int(s[i * channels])) < 4000)
                    continue;
                const int64_t t = pts + int64_t(i) * 1000000 / 48000;
                if (t - lastLoud > 300000)
                    beeps.push_back(t);
                lastLoud = t;
            }
        };
        std::vector<int64_t> flashes; // the clock when a white picture was painted
        bool white = false;
        auto paint = [&] {
            Bitmap b;
            if (!p->takeFrame(b))
                return;
            const bool now = b.row(b.height / 2)[b.width / 2 * 3] > 200;
            if (now && !white)
                flashes.push_back(p->position());
            white = now;
        };
        if (onPosition)
            p->OnPosition = [&](int64_t) { paint(); };
        else
            p->OnVideoFrame = paint;
        ASSERT_TRUE(p->open(clip));
        ASSERT_TRUE(loop.runUntil([&] { return !rec.stops.empty(); }, 60s));
        EXPECT_EQ(rec.stops[0].reason, PlayEnd::Ended);

        std::lock_guard lock(m);
        // A picture decoded too late is dropped, and a flash is one picture: a loaded machine may
        // lose one or two. Those painted must be in step.
        ASSERT_GE(beeps.size(), 59u);
        ASSERT_GE(flashes.size(), 55u);
        std::vector<int64_t> offsets;
        for (int64_t f : flashes) {
            const auto near = std::min_element(beeps.begin(), beeps.end(), [&](int64_t a, int64_t b) {
                return std::llabs(a - f) < std::llabs(b - f);
            });
            if (std::llabs(*near - f) <= 500000)
                offsets.push_back(std::llabs(*near - f));
        }
        ASSERT_EQ(offsets.size(), flashes.size());
        std::sort(offsets.begin(), offsets.end());
        // The test's own thread stands in for the window's, and a shared machine may stall it now
        // and then: a stall at a few flashes is the machine's, more would be the player's.
        const size_t within = size_t(std::upper_bound(offsets.begin(), offsets.end(), 40000) - offsets.begin());
        EXPECT_GE(within + 3, offsets.size());
        EXPECT_LE(offsets[offsets.size() / 2], 10000);
        std::printf("flashes %zu, beeps %zu, %zu within 40 ms, median %lld us, worst %lld us\n", flashes.size(),
                    beeps.size(), within, (long long)offsets[offsets.size() / 2], (long long)offsets.back());
    }
}

// Opened, played and closed 200 times: every thread ends and memory stays put.
TEST_F(PlayerTest, TwoHundredPlaybacksLeaveNoThreadsAndNoGrowth)
{
    const std::string clip = clips::mp4();
    // A thread started and ended first: a sanitizer's own helper thread, started on the first
    // one, is then in the count before as well as after.
    std::thread([] {}).join();
    const int threadsBefore = threadCount();
    auto p = make();
    long base = 0;
    for (int i = 0; i < 200; ++i) {
        if (i == 20)
            base = inUseKb();
        ASSERT_TRUE(p->open(clip));
        Bitmap b;
        ASSERT_TRUE(loop.runUntil([&] { return p->takeFrame(b) && p->position() > 0; }, 10s)) << i;
        p->close();
    }
    ASSERT_TRUE(loop.runUntil([&] { return !p->busy(); }, 10s));
    loop.runFor(50ms);
    EXPECT_EQ(threadCount(), threadsBefore);
    const long grown = inUseKb() - base;
    std::printf("memory in use grew by %ld kB over 180 playbacks\n", grown);
    EXPECT_LT(grown, 5 * 1024);
}
