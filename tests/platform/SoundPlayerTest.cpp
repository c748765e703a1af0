/*
 * Plays short WAV files through SoundPlayer and checks both what play returns at once and what the
 * handler is told later. A refused file is answered by play itself; an accepted one gives Started,
 * and how it ended arrives through Outcomes. Tests call waitIdle, or let the player be destroyed,
 * before they read the outcomes. Outcomes is declared ahead of the player in each test, because
 * the handler holds a pointer to it and must not outlive it.
 */
#include "SoundPlayer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

using brindle::SoundPlayer;
using brindle::SoundResult;
using namespace std::chrono_literals;

namespace {

// Lowest byte first, as WAV requires: 44100 is 0xAC44 and is written as 44 AC 00 00.
void put32(std::ofstream& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.put(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put16(std::ofstream& out, uint16_t v)
{
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
}

// A 16-bit PCM tone of the given length.
std::string writeWav(const std::string& path, double seconds, int rate = 22050, int channels = 1)
{
    const auto frames = static_cast<uint32_t>(seconds * rate);
    // Two bytes for each sample of each channel: 20 seconds of mono at 22050 Hz make 441000 frames
    // and 882000 bytes.
    const uint32_t dataBytes = frames * channels * 2;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // Counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk and 8 for the
    // data chunk's header, then the samples.
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<uint16_t>(channels));
    put32(out, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: 44100 Hz in stereo gives 176400 and 4. They must
    // agree with the rate, channels and sample size around them.
    put32(out, static_cast<uint32_t>(rate * channels * 2));
    put16(out, static_cast<uint16_t>(channels * 2));
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        // A peak of 8000 stays well inside the 16-bit range, so the cast cannot overflow.
        auto sample = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c)
            put16(out, static_cast<uint16_t>(sample));
    }
    return path;
}

// Collects the outcomes the worker reports.
struct Outcomes {
    std::mutex mutex;
    std::vector<SoundResult> seen;
    SoundPlayer::DoneHandler handler()
    {
        // Called from the player's worker while the test may be reading, hence the lock here and
        // in get(), which returns a copy.
        return [this](SoundResult r) {
            std::lock_guard lock(mutex);
            seen.push_back(r);
        };
    }
    std::vector<SoundResult> get()
    {
        std::lock_guard lock(mutex);
        return seen;
    }
};

class SoundPlayerTest : public ::testing::Test {
protected:
    // Never the real sound card: the dummy driver consumes samples at the real rate, silently.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    // One test names a driver that does not exist; this puts the silent one back whatever
    // happened.
    void TearDown() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(SoundPlayerTest, PlaysAGeneratedWaveToTheEnd)
{
    Outcomes outcomes;
    SoundPlayer player(outcomes.handler());
    for (auto [rate, channels] : {std::pair{22050, 1}, std::pair{44100, 2}}) {
        std::string wav = writeWav(dir.file("tone" + std::to_string(rate) + ".wav"), 0.3, rate, channels);
        EXPECT_EQ(player.play(wav), SoundResult::Started);
        // Without this wait the second play would cut off the first, which would then report
        // Interrupted and not Finished.
        ASSERT_TRUE(player.waitIdle(30s));
    }
    EXPECT_EQ(outcomes.get(), (std::vector{SoundResult::Finished, SoundResult::Finished}));
    EXPECT_EQ(player.lastResult(), SoundResult::Finished);
}

TEST_F(SoundPlayerTest, TheShippedCompletionSoundPlays)
{
    Outcomes outcomes;
    SoundPlayer player(outcomes.handler());
    ASSERT_EQ(player.play(std::string(BRINDLE_PROGRAM_DIR) + "/Complete.wav"), SoundResult::Started);
    ASSERT_TRUE(player.waitIdle(30s));
    EXPECT_EQ(outcomes.get(), (std::vector{SoundResult::Finished}));
}

TEST_F(SoundPlayerTest, ANewerPlayReplacesTheOneStillSounding)
{
    std::string longWav = writeWav(dir.file("long.wav"), 20.0);
    std::string shortWav = writeWav(dir.file("short.wav"), 0.2);
    Outcomes outcomes;
    SoundPlayer player(outcomes.handler());
    ASSERT_EQ(player.play(longWav), SoundResult::Started);
    ASSERT_EQ(player.play(shortWav), SoundResult::Started);
    ASSERT_TRUE(player.waitIdle(30s));
    // The order carries the proof: a player that let the long sound run out would also be idle
    // within 30 seconds, but would report Finished twice.
    EXPECT_EQ(outcomes.get(), (std::vector{SoundResult::Interrupted, SoundResult::Finished}));

    ASSERT_EQ(player.play(longWav), SoundResult::Started);
    player.stop();
    ASSERT_TRUE(player.waitIdle(30s));
    EXPECT_EQ(outcomes.get().back(), SoundResult::Interrupted);
    EXPECT_EQ(player.lastResult(), SoundResult::Interrupted);
}

TEST_F(SoundPlayerTest, GoingAwayMidSoundClosesTheDevice)
{
    Outcomes outcomes;
    {
        SoundPlayer player(outcomes.handler());
        ASSERT_EQ(player.play(writeWav(dir.file("long.wav"), 20.0)), SoundResult::Started);
    }
    // No waitIdle here: the destructor must have stopped the sound and reported it before it
    // returns.
    EXPECT_EQ(outcomes.get(), (std::vector{SoundResult::Interrupted}));
}

TEST_F(SoundPlayerTest, UnreadableFilesAreRefusedAtOnce)
{
    std::string good = writeWav(dir.file("good.wav"), 0.1);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir.file(name), std::ios::binary) << content;
        return dir.file(name);
    };
    // The cut at 20 bytes falls right after the format chunk's length, before any format field.
    // The one at 40 keeps everything through the "data" tag, and four zero bytes then declare no
    // samples. Their count is given explicitly because a string made from the bare literal would
    // end at its first zero.
    struct Case {
        std::string path;
        SoundResult expected;
    } cases[] = {
        {"", SoundResult::FileMissing},
        {dir.file("absent.wav"), SoundResult::FileMissing},
        {dir.path().string(), SoundResult::FileMissing},
        {write("empty.wav", ""), SoundResult::BadFile},
        {write("text.wav", "this is not a sound\n"), SoundResult::BadFile},
        {write("header.wav", bytes.substr(0, 20)), SoundResult::BadFile},
        {write("silent.wav", bytes.substr(0, 40) + std::string("\0\0\0\0", 4)), SoundResult::BadFile},
    };
    Outcomes outcomes;
    SoundPlayer player(outcomes.handler());
    for (const auto& c : cases)
        EXPECT_EQ(player.play(c.path), c.expected) << c.path;
    // A zero limit: refused files leave no work behind, so the player is idle already.
    EXPECT_TRUE(player.waitIdle(0ms));
    EXPECT_TRUE(outcomes.get().empty());
}

TEST_F(SoundPlayerTest, NoAudioDriverIsReportedNotFatal)
{
    setenv("SDL_AUDIODRIVER", "brindle-no-such-driver", 1);
    Outcomes outcomes;
    SoundPlayer player(outcomes.handler());
    // The file itself is good, so play accepts it; the missing driver shows only later, as the
    // outcome.
    ASSERT_EQ(player.play(writeWav(dir.file("tone.wav"), 0.2)), SoundResult::Started);
    ASSERT_TRUE(player.waitIdle(30s));
    EXPECT_EQ(outcomes.get(), (std::vector{SoundResult::NoDevice}));
    EXPECT_EQ(player.lastResult(), SoundResult::NoDevice);
}
