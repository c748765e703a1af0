#include "AudioOutput.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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
bool eventually(F done, std::chrono::milliseconds timeout = 3s)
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
// was written, hold while paused or starved, and not jump after a gap.
TEST(AudioOutput, TheNullOutputHearsOnlyWhatWasWrittenAndHoldsWhenPausedOrStarved)
{
    auto out = makeNullAudioOutput(4.0);
    AudioFormat have;
    std::string error;
    ASSERT_TRUE(out->open({48000, 2}, have, error));
    EXPECT_EQ(have.sampleRate, 48000);
    const auto block = constantSamples(4800, 2, 1000);
    ASSERT_EQ(out->write(block.data(), block.size()), block.size());
    EXPECT_EQ(out->playedFrames(), 0); // opened paused
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(out->playedFrames(), 0);

    out->pause(false);
    ASSERT_TRUE(eventually([&] { return out->playedFrames() > 0; }));
    out->pause(true);
    const int64_t held = out->playedFrames();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(out->playedFrames(), held);
    EXPECT_LE(held, 4800);

    out->pause(false);
    ASSERT_TRUE(eventually([&] { return out->playedFrames() == 4800; }));
    EXPECT_EQ(out->bufferedBytes(), 0u);
    std::this_thread::sleep_for(30ms); // starved: nothing more is heard, and the gap is not owed
    ASSERT_EQ(out->write(block.data(), block.size()), block.size());
    EXPECT_LT(out->playedFrames(), 4800 + 2400);
    ASSERT_TRUE(eventually([&] { return out->playedFrames() == 9600; }));

    // Full: write takes only what fits; waitForRoom returns once it fits again.
    size_t taken = 0;
    while (out->write(block.data(), block.size()) == block.size())
        taken += block.size();
    EXPECT_LE(taken, out->capacity());
    out->waitForRoom(block.size(), 2000);
    EXPECT_EQ(out->write(block.data(), block.size()), block.size());

    out->flush();
    EXPECT_EQ(out->playedFrames(), 0);
    EXPECT_EQ(out->bufferedBytes(), 0u);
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
