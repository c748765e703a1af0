// The player's figures, driven as the player window drives it (events run on this thread, the
// pictures taken at position events, the way files with video are shown):
//   seek FILE T...          exact seeks in an open, paused player: ms from the seek to its picture
//   drag FILE HOLD_MS T...  the seek bar's drag (a key-frame seek), HOLD_MS still, the release's
//                           exact seek: ms from the release to its picture
//   painter FILE T...       the window's own decoder for files: seek, decode on to the picture at T
//   startat FILE T...       a fresh player started at T: ms from open() to the picture at T
//   play FILE SECONDS       plays, taking and "painting" each picture (copied into a window-sized
//                           black canvas); prints shown and dropped pictures, processor time and
//                           the ms the events took on this (the window's) thread; `nopaint` takes
//                           no pictures, `painter` plays the sound only and decodes the pictures
//                           here as the window's frame painter does (full size, before any fitting)
//   sync FILE               plays a flash-and-beep clip on the default output (SDL; choose its
//                           driver with SDL_AUDIODRIVER) and prints the offsets of each flash
#include "AudioOutput.h"
#include "FFDecoder.h"
#include "FFPlayer.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using brindle::Bitmap;
using brindle::engine::TFFPlayer;
using Clock = std::chrono::steady_clock;

namespace {

class EventLoop {
public:
    TFFPlayer::EventPoster poster()
    {
        return [this](std::function<void()> f) {
            std::lock_guard lock(m_);
            q_.push_back(std::move(f));
            cv_.notify_all();
        };
    }
    bool runUntil(const std::function<bool()>& done, double seconds = 30)
    {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            std::function<void()> f;
            {
                std::unique_lock lock(m_);
                if (!cv_.wait_until(lock, until, [&] { return !q_.empty(); }))
                    return done();
                f = std::move(q_.front());
                q_.pop_front();
            }
            f();
        }
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
};

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The picture a seek to `us` must show: the frame whose time span holds it (30 fps).
int64_t frameAt(int64_t us, double fps) { return int64_t(std::floor(us * fps / 1e6 + 1e-6) * 1e6 / fps); }

// Exact seeks in an open, paused player; with dragHoldMs >= 0 each is the release of a drag (a
// key-frame seek, waited for, then the mouse held still that long), as the window's seek bar
// does. Prints the ms from the exact seek to its picture.
int seekBench(const std::string& file, int dragHoldMs, const std::vector<int64_t>& targets)
{
    EventLoop loop;
    TFFPlayer p([] { return brindle::audio::makeNullAudioOutput(); });
    p.setEventPoster(loop.poster());
    p.DisableDisplay = true;
    p.setDisplaySize(689, 401);
    if (!p.open(file) || !loop.runUntil([&] { return p.position() > 100000; }))
        return 1;
    p.pause();
    const double fps = p.fileInfo().frameRate;
    Bitmap b;
    for (int64_t t : targets) {
        if (dragHoldMs >= 0) {
            p.seek(t, 0, true);
            const auto held = Clock::now() + std::chrono::milliseconds(dragHoldMs);
            loop.runUntil([&] { return Clock::now() >= held; }, dragHoldMs / 1000.0 + 1);
        }
        p.takeFrame(b);
        const auto t0 = Clock::now();
        p.seek(t, brindle::engine::PlaySeekAnyFrame, false);
        int64_t pts = -1;
        const int64_t want = frameAt(t, fps);
        bool ok = loop.runUntil([&] { return p.takeFrame(b, &pts) && pts == want; }, 10);
        std::printf("%s %.3f %.1f %s\n", dragHoldMs >= 0 ? "drag" : "seek", t / 1e6, ms(t0, Clock::now()),
                    ok ? "ok" : "MISSED");
    }
    return 0;
}

// The window's frame painter for a file with video: its decoder's exact seek, decoding on to
// the picture of the time (as it does after a release, without the slicing).
int painterBench(const std::string& file, const std::vector<int64_t>& targets)
{
    brindle::engine::TFFDecoder d;
    d.setBitmapDepth(24);
    d.setVideoThreads(0);
    if (!d.open(file))
        return 1;
    const auto v = d.videoInfo();
    const int64_t frameUs = v.frameRateNum > 0 ? int64_t(1e6 * v.frameRateDen / v.frameRateNum) : 40000;
    Bitmap b;
    // The window has painted the first picture before the user can seek: its threads are up.
    if (!d.decodeNextVideoFrame() || !d.copyPicture(b))
        return 1;
    for (int64_t t : targets) {
        const auto t0 = Clock::now();
        d.seek(t, brindle::engine::SeekExact);
        bool ok = false;
        while (d.decodeNextVideoFrame()) {
            const auto at = d.currentTime();
            if (!at || *at + frameUs > t) {
                ok = at && *at == frameAt(t, double(v.frameRateNum) / v.frameRateDen) && d.copyPicture(b);
                break;
            }
        }
        std::printf("painter %.3f %.1f %s\n", t / 1e6, ms(t0, Clock::now()), ok ? "ok" : "MISSED");
    }
    return 0;
}

int startAtBench(const std::string& file, const std::vector<int64_t>& targets)
{
    for (int64_t t : targets) {
        EventLoop loop;
        TFFPlayer p([] { return brindle::audio::makeNullAudioOutput(); });
        p.setEventPoster(loop.poster());
        p.DisableDisplay = true;
        p.setDisplaySize(689, 401);
        p.StartTime = t;
        Bitmap b;
        int64_t pts = -1;
        const auto t0 = Clock::now();
        p.open(file);
        bool ok = loop.runUntil([&] { return p.takeFrame(b, &pts); }, 10);
        const double took = ms(t0, Clock::now());
        const int64_t want = frameAt(t, p.fileInfo().frameRate);
        std::printf("startat %.3f %.1f %s\n", t / 1e6, took, ok && pts == want ? "ok" : "MISSED");
    }
    return 0;
}

int playBench(const std::string& file, double seconds, bool paint, bool painter)
{
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    EventLoop loop;
    TFFPlayer p([] { return brindle::audio::makeNullAudioOutput(); });
    p.setEventPoster(loop.poster());
    p.DisableDisplay = true;
    p.DisableVideo = painter;
    const int W = 689, H = 473 - 72;
    p.setDisplaySize(W, H);
    Bitmap frame;
    std::vector<uint8_t> canvas(size_t(W) * 473 * 3);
    int64_t painted = 0;
    double uiMs = 0;
    brindle::engine::TFFDecoder d;
    d.setBitmapDepth(24);
    d.setVideoThreads(0);
    if (painter && !d.open(file))
        return 1;
    p.OnPosition = [&](int64_t us) {
        const auto e0 = Clock::now();
        if (painter) {
            // As the frame painter paints at a position event (never far behind here).
            const auto t = d.currentTime();
            if ((!t || *t < us) && d.decodeNextVideoFrame() && d.copyPicture(frame))
                ++painted;
        } else if (paint && p.takeFrame(frame)) {
            // The window's painter: the fitted picture into its black window-sized picture.
            for (int y = 0; y < frame.height && y < H; ++y)
                std::memcpy(canvas.data() + size_t(y) * W * 3, frame.row(y), size_t(std::min(frame.width, W)) * 3);
            ++painted;
        }
        uiMs += ms(e0, Clock::now());
    };
    if (!p.open(file))
        return 1;
    loop.runUntil([&] { return p.position() >= int64_t(seconds * 1e6); }, seconds + 30);
    const int64_t shown = p.shownFrames(), dropped = p.droppedFrames();
    p.close();
    loop.runUntil([&] { return !p.busy(); }, 5);
    std::printf("play wall %.2f cpu %.2f shown %lld dropped %lld painted %lld ui_ms %.0f\n",
                ms(t0, Clock::now()) / 1000, cpuSeconds() - cpu0, (long long)shown, (long long)dropped,
                (long long)painted, uiMs);
    return 0;
}

int syncBench(const std::string& file)
{
    EventLoop loop;
    TFFPlayer p; // the default output: the sound card through SDL
    p.setEventPoster(loop.poster());
    p.AudioHook = true;
    std::mutex m;
    std::vector<int64_t> beeps, flashes;
    int64_t lastLoud = -1000000;
    int rate = 48000;
    p.OnFileOpen = [&](const brindle::engine::PlayerFileInfo& i) { rate = i.sampleRate; };
    p.OnAudioHook = [&](int64_t pts, const int16_t* s, int frames, int channels) {
        std::lock_guard lock(m);
        for (int i = 0; i < frames; ++i) {
            if (std::abs(int(s[i * channels])) < 4000)
                continue;
            const int64_t t = pts + int64_t(i) * 1000000 / rate;
            if (t - lastLoud > 300000)
                beeps.push_back(t);
            lastLoud = t;
        }
    };
    bool white = false, ended = false;
    p.OnVideoFrame = [&] {
        Bitmap b;
        if (!p.takeFrame(b))
            return;
        const bool now = b.row(b.height / 2)[b.width / 2 * 3] > 200;
        if (now && !white)
            flashes.push_back(p.position());
        white = now;
    };
    p.OnStop = [&](const brindle::engine::PlayerStopInfo&) { ended = true; };
    if (!p.open(file))
        return 1;
    loop.runUntil([&] { return ended; }, 600);
    std::vector<int64_t> offsets;
    std::lock_guard lock(m);
    for (int64_t f : flashes) {
        auto near = std::min_element(beeps.begin(), beeps.end(),
                                     [&](int64_t a, int64_t b) { return std::llabs(a - f) < std::llabs(b - f); });
        if (near != beeps.end() && std::llabs(*near - f) < 500000)
            offsets.push_back(f - *near);
    }
    std::vector<int64_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end(), [](int64_t a, int64_t b) { return std::llabs(a) < std::llabs(b); });
    std::printf("sync flashes %zu beeps %zu matched %zu median_abs_ms %.1f worst_abs_ms %.1f\n", flashes.size(),
                beeps.size(), offsets.size(), sorted.empty() ? 0 : std::llabs(sorted[sorted.size() / 2]) / 1000.0,
                sorted.empty() ? 0 : std::llabs(sorted.back()) / 1000.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s seek|startat FILE T... | drag FILE HOLD_MS T... | painter FILE T... | play FILE "
                     "SECONDS [nopaint|painter] | sync FILE\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1], file = argv[2];
    std::vector<int64_t> targets;
    for (int i = 3; i < argc; ++i)
        targets.push_back(int64_t(std::atof(argv[i]) * 1e6));
    if (mode == "seek")
        return seekBench(file, -1, targets);
    if (mode == "drag" && argc > 4)
        return seekBench(file, std::atoi(argv[3]), std::vector<int64_t>(targets.begin() + 1, targets.end()));
    if (mode == "painter")
        return painterBench(file, targets);
    if (mode == "startat")
        return startAtBench(file, targets);
    if (mode == "play") {
        const std::string how = argc > 4 ? argv[4] : "";
        return playBench(file, argc > 3 ? std::atof(argv[3]) : 30, how != "nopaint", how == "painter");
    }
    if (mode == "sync")
        return syncBench(file);
    return 2;
}
