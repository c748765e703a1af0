#pragma once
// A player driven as the window drives it: its events posted to a queue that the test's thread
// runs (the test's thread plays the UI thread), its sound on the null output.
#include "AudioOutput.h"
#include "FFPlayer.h"
#include "HeldClock.h"
#include "TestSupport.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace playertest {

using brindle::engine::TFFPlayer;

// Clips are played four times faster than real time on the null output: the player's clock and
// pacing are the same code, only the output's notion of a second is shorter.
inline constexpr double kFast = 4.0;

class EventLoop {
public:
    TFFPlayer::EventPoster poster()
    {
        return [this](std::function<void()> f) {
            {
                std::lock_guard lock(m_);
                queue_.push_back(std::move(f));
            }
            cv_.notify_all();
        };
    }
    // Runs posted events on this thread until `done` holds or the time runs out.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::function<void()> f;
            {
                std::unique_lock lock(m_);
                if (!cv_.wait_until(lock, until, [&] { return !queue_.empty(); }))
                    return done();
                f = std::move(queue_.front());
                queue_.pop_front();
            }
            f();
        }
        return true;
    }
    // Runs what is posted for a while.
    void runFor(std::chrono::milliseconds time)
    {
        const auto until = std::chrono::steady_clock::now() + time;
        runUntil([&] { return std::chrono::steady_clock::now() >= until; }, time + std::chrono::milliseconds(50));
    }
    size_t pending()
    {
        std::lock_guard lock(m_);
        return queue_.size();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};

// Records what the player reports.
struct Recorder {
    std::vector<brindle::engine::PlayerFileInfo> opens;
    std::vector<int64_t> positions;
    std::vector<brindle::engine::PlayerStopInfo> stops;
    int frameEvents = 0;
    std::thread::id uiThread = std::this_thread::get_id();
    bool offThread = false;

    void attach(TFFPlayer& p)
    {
        p.OnFileOpen = [this](const brindle::engine::PlayerFileInfo& i) {
            check();
            opens.push_back(i);
        };
        p.OnPosition = [this](int64_t at) {
            check();
            positions.push_back(at);
        };
        p.OnStop = [this](const brindle::engine::PlayerStopInfo& i) {
            check();
            stops.push_back(i);
        };
        p.OnVideoFrame = [this] {
            check();
            ++frameEvents;
        };
    }
    void check() { offThread |= std::this_thread::get_id() != uiThread; }
};

inline TFFPlayer::MakeOutput fastNullOutput(double rate = kFast)
{
    return [rate] { return brindle::audio::makeNullAudioOutput(rate); };
}
// The same on a clock the test holds and steps.
inline TFFPlayer::MakeOutput heldNullOutput(std::shared_ptr<testsupport::HeldClock> clock, double rate = kFast)
{
    return [clock, rate] { return brindle::audio::makeNullAudioOutput(rate, [clock] { return clock->now(); }); };
}

// The generated clips, each made once per test run.
namespace clips {
// 4 s, 25 fps, a key frame every 12 pictures, a tone.
inline std::string mp4()
{
    return testsupport::makeMedia("player.mp4",
                                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i "
                                  "sine=frequency=440:sample_rate=44100:duration=4 -ac 2 "
                                  "-c:v libx264 -g 12 -sc_threshold 0 -bf 2 -pix_fmt yuv420p -c:a aac -shortest");
}
inline std::string mp3()
{
    return testsupport::makeMedia("player.mp3",
                                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 "
                                  "-c:a libmp3lame -b:a 128k");
}
inline std::string silentVideo()
{
    return testsupport::makeMedia("player_silent.mkv",
                                  "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mpeg4 -q:v 3");
}
// Stream 1 a 440 Hz tone, stream 2 an 1760 Hz tone.
inline std::string twoTones()
{
    return testsupport::makeMedia("player_two.mkv",
                                  "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -f lavfi -i "
                                  "sine=frequency=440:sample_rate=48000:duration=3 -f lavfi -i "
                                  "sine=frequency=1760:sample_rate=48000:duration=3 -map 0 -map 1 -map 2 "
                                  "-c:v mpeg4 -c:a pcm_s16le -ac 1");
}
// Every second a white picture and a beep start on the same frame; black and silence between.
inline std::string flashes(int seconds)
{
    const std::string d = std::to_string(seconds);
    return testsupport::makeMedia(
        "player_flash" + d + ".mp4",
        "-f lavfi -i color=c=black:s=160x120:r=25:d=" + d + " -f lavfi -i color=c=white:s=160x120:r=25:d=" + d +
            " -f lavfi -i \"aevalsrc='if(lt(mod(t,1),0.04),0.8*sin(2*PI*1000*t),0)':s=48000:d=" + d +
            "\" -filter_complex \"[0][1]overlay=enable='lt(mod(t,1),0.04)'[v]\" -map \"[v]\" -map 2 "
            "-c:v libx264 -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k");
}
} // namespace clips

} // namespace playertest
