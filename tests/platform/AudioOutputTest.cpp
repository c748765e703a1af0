#include "AudioOutput.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

using namespace brindle::audio;
using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> constantSamples(int frames, int channels, int16_t value)
{
    std::vector<int16_t> s(size_t(frames) * size_t(channels), value);
    std::vector<uint8_t> bytes(s.size() * 2);
    std::memcpy(bytes.data(), s.data(), bytes.size());
    return bytes;
}

// Waits for a condition on another thread's progress (the output's clock).
template <typename F>
bool eventually(F done, std::chrono::milliseconds timeout = 60s)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace

// The null output is the clock of every playback without a sound card: it must count only what
// was written, hold while paused or starved, and not jump after a gap. Its clock is the test's,
// moved by hand, so every count is exact however the machine schedules this thread.
TEST(AudioOutput, TheNullOutputHearsOnlyWhatWasWrittenAndHoldsWhenPausedOrStarved)
{
    std::mutex clockMutex;
    auto now = std::chrono::steady_clock::now();
    const auto advance = [&](std::chrono::microseconds d) {
        std::lock_guard lock(clockMutex);
        now += d;
    };
    // 4 times real time at 48 kHz: 192 frames a millisecond.
    auto out = makeNullAudioOutput(4.0, [&] {
        std::lock_guard lock(clockMutex);
        return now;
    });
    AudioFormat have;
    std::string error;
    ASSERT_TRUE(out->open({48000, 2}, have, error));
    EXPECT_EQ(have.sampleRate, 48000);
    const auto block = constantSamples(4800, 2, 1000);
    ASSERT_EQ(out->write(block.data(), block.size()), block.size());
    EXPECT_EQ(out->playedFrames(), 0); // opened paused
    advance(20ms);
    EXPECT_EQ(out->playedFrames(), 0);

    out->pause(false);
    advance(10ms);
    EXPECT_NEAR(double(out->playedFrames()), 1920, 1);
    out->pause(true);
    const int64_t held = out->playedFrames();
    advance(30ms);
    EXPECT_EQ(out->playedFrames(), held);

    out->pause(false);
    advance(20ms);
    EXPECT_EQ(out->playedFrames(), 4800); // all of it, and no more
    EXPECT_EQ(out->bufferedBytes(), 0u);
    advance(30ms); // starved: nothing more is heard, and the gap is not owed
    ASSERT_EQ(out->write(block.data(), block.size()), block.size());
    EXPECT_EQ(out->playedFrames(), 4800);
    advance(12500us);
    EXPECT_NEAR(double(out->playedFrames()), 4800 + 2400, 1);
    advance(12500us);
    EXPECT_EQ(out->playedFrames(), 9600);

    // Full: write takes only what fits; once the clock has made room, waitForRoom returns at once
    // and the block fits.
    size_t taken = 0;
    while (out->write(block.data(), block.size()) == block.size())
        taken += block.size();
    EXPECT_LE(taken, out->capacity());
    advance(25ms);
    out->waitForRoom(block.size(), 60000);
    EXPECT_EQ(out->write(block.data(), block.size()), block.size());

    out->flush();
    EXPECT_EQ(out->playedFrames(), 0);
    EXPECT_EQ(out->bufferedBytes(), 0u);
}

// On the real clock a writer waiting for room is let go as the output plays.
TEST(AudioOutput, TheNullOutputMakesRoomAsRealTimeGoes)
{
    auto out = makeNullAudioOutput(4.0);
    AudioFormat have;
    std::string error;
    ASSERT_TRUE(out->open({48000, 2}, have, error));
    const auto block = constantSamples(4800, 2, 1000);
    while (out->write(block.data(), block.size()) == block.size()) {}
    out->pause(false);
    // The time-out is only a limit for a hang: room comes within 25 ms of play.
    out->waitForRoom(block.size(), 60000);
    EXPECT_EQ(out->write(block.data(), block.size()), block.size());
}

// SDL's disk driver writes what the device plays into a file: the volume and mute are applied
// to the samples the device gets, and the output counts them all as heard at the end.
TEST(AudioOutput, TheSdlOutputPlaysAtItsVolumeAndCountsWhatTheDeviceTook)
{
    testsupport::TempDir dir;
    struct Case {
        int volume;
        bool mute;
        int peak;
    } cases[] = {{128, false, 10000}, {64, false, 5000}, {128, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.volume) + (c.mute ? " muted" : ""));
        const std::string file = dir.file("out" + std::to_string(c.volume) + (c.mute ? "m" : "") + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        auto out = makeSdlAudioOutput();
        AudioFormat have;
        std::string error;
        ASSERT_TRUE(out->open({22050, 1}, have, error)) << error;
        EXPECT_EQ(have.sampleRate, 22050);
        EXPECT_EQ(have.channels, 1);
        out->setVolume(c.volume);
        out->setMute(c.mute);
        const auto block = constantSamples(4410, 1, 10000);
        size_t written = 0;
        while (written < block.size()) {
            written += out->write(block.data() + written, block.size() - written);
            out->pause(false);
            out->waitForRoom(block.size() - written, 50);
        }
        ASSERT_TRUE(eventually([&] { return out->bufferedBytes() == 0; }));
        EXPECT_EQ(out->playedFrames(), 4410);
        out->close();

        std::ifstream in(file, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int peak = 0;
        for (size_t i = 0; i + 1 < raw.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, raw.data() + i, 2);
            peak = std::max<int>(peak, std::abs(int(v)));
        }
        EXPECT_NEAR(peak, c.peak, 100);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
}
