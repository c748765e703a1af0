#pragma once
// One playback's state, shared by its stages: opening (PlayerOpen.cpp), the reading and seeking
// loop (PlayerRead.cpp), sound (PlayerAudio.cpp), pictures (PlayerVideo.cpp) and the player's
// calls and events (FFPlayer.cpp). Private to the player.
#include "FFPlayer.h"

#include "AudioOutput.h"
#include "MediaStages.h"
#include "PlayerParts.h"
#include "PlayerSubtitles.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brindle::engine {

namespace player {

constexpr int kDefaultStream = -2;
constexpr int64_t kNoTarget = INT64_MIN;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

struct PictureConverter;

// -1 (none) or a stream of `type`.
bool namesStream(const AVFormatContext* ctx, int index, AVMediaType type);
// A DVD title's subpicture track k is the stream of id 0x20 + k - 1 in its program stream.
int subpictureStream(const AVFormatContext* ctx, int track);

// The player whose thread this is (its playbacks' threads mark themselves), so that the
// destructor can refuse to run on one.
extern thread_local const void* tPlayerOfThread;

} // namespace player

using namespace player;

// One playback, from open() to its end. Its main thread opens the input and reads it; a sound
// thread and a picture thread decode; a ticker raises the position events. The UI thread only
// sets requests (pause, seek, stream choice) and reads the clock and the picture. Owned by the
// player (its current playback and those not yet joined); events on their way hold it weakly.
struct Session : std::enable_shared_from_this<Session> {
    uint64_t id = 0;
    TFFPlayer::Impl* impl = nullptr; // outlives the session's threads (the player joins them)
    CancelToken::Ptr token;
    int cancelWake = 0;

    // Copied at open().
    std::string name;
    bool disableVideo = false, disableDisplay = false, audioHook = false;
    int64_t startTime = 0;
    int positionMs = 20;
    std::function<void(int64_t, const int16_t*, int, int)> onAudioHook;
    TFFPlayer::MakeOutput makeOutput;

    std::atomic<int> state{psOpening};
    std::atomic<bool> opened{false};
    std::atomic<int64_t> durationUs{0};
    PlayerFileInfo info; // written by the main thread before opened is set

    // Requests, under m.
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> seekPending{false}; // also read by a push waiting on a packet queue's lock
    int64_t seekTarget = 0;
    int seekFlags = 0;
    std::atomic<int> serial{1};
    int seekDoneSerial = 0;
    int64_t accurateTarget = kNoTarget; // of the current serial
    int64_t prerollTarget = kNoTarget; // of the current serial: a key-frame seek's own time
    bool prerolled = false; // the picture thread decoded ahead of the clock for it
    // A seek back to the clock after pictures were decoded ahead: its first picture is the one
    // already shown, which is not handed over again.
    bool seekQuiet = false, quietFirst = false;
    std::atomic<int> audioStream{-1}, videoStream{-1}, subtitleStream{-1}; // chosen
    bool choiceFixed = false; // the streams are chosen: a later choice seeks
    std::atomic<int> wantAudio{kDefaultStream}, wantSubtitle{-1};
    // A DVD title's subpicture track (1 for the first) instead of an engine index; 0: none.
    std::atomic<int> wantSubpicture{0};
    std::atomic<bool> subtitleChanged{false};
    int audioDoneSerial = 0, videoDoneSerial = 0;
    // The serial whose first picture is out (or that has none): the sound waits for it, so that
    // a slow start of the picture decoder does not leave the pictures behind.
    int pictureReadySerial = 0;

    std::mutex pauseM;
    std::atomic<bool> paused{false};
    std::atomic<int> volume{128};
    std::atomic<bool> mute{false};

    std::unique_ptr<Demuxer> demux;
    int64_t inputStart = 0;
    std::unique_ptr<audio::AudioOutput> output;
    std::atomic<bool> outputReady{false};
    audio::AudioFormat format;
    PlayClock clock;
    PacketFifo audioQ{size_t(8) << 20, 2000}, videoQ{size_t(64) << 20, 1500};
    SubtitleTrack subtitles; // fed by the reading thread
    int canvasW = 0, canvasH = 0; // the video's size, whether its pictures are decoded or not

    // Pictures, under frameM.
    std::mutex frameM;
    Bitmap ready;
    Rect readyRect;
    int64_t readyPts = 0;
    bool fresh = false;
    std::atomic<int> displayW{0}, displayH{0};
    std::atomic<bool> framePosted{false}, positionPosted{false};
    std::atomic<int64_t> shown{0}, dropped{0};

    std::thread main;
    std::atomic<bool> finished{false};

    bool cancelled() const { return token->cancelled(); }
    int64_t toUs(int64_t ts, AVRational tb) const
    {
        return ts == AV_NOPTS_VALUE ? kNoTarget : av_rescale_q(ts, tb, AV_TIME_BASE_Q) - inputStart;
    }
    void wakeAll()
    {
        audioQ.notify();
        videoQ.notify();
        if (outputReady) // the main thread makes the output; other threads look once it is ready
            output->wake();
        std::lock_guard lock(m);
        cv.notify_all();
    }
    // Waits on the session's condition for up to `us` microseconds (ends early on any request).
    void nap(int64_t us)
    {
        std::unique_lock lock(m);
        if (!cancelled())
            cv.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(us, 100)));
    }

    // Asks the reading thread for a seek; the serial it will have.
    int requestSeek(int64_t positionUs, int flags, bool quiet)
    {
        int expect;
        {
            std::lock_guard lock(m);
            const int64_t duration = durationUs;
            seekTarget = std::max<int64_t>(0, duration > 0 ? std::min(positionUs, duration) : positionUs);
            seekFlags = flags;
            seekPending = true;
            seekQuiet = quiet;
            expect = serial + 1;
        }
        wakeAll();
        return expect;
    }

    // The playback's main thread: open(), then the reading loop with the decoders' threads
    // running, then the end's events.
    void run();
    bool open();
    void readLoop();
    // Moves the input to a seek's place and starts its serial; `pkt` is the reader's packet.
    void seekInput(int64_t target, int flags, bool quiet, AVPacket* pkt);
    void postEnd();
    void chooseSubtitle();
    void runAudio();
    void runVideo();
    void runTicker();
    void fail(const std::string& error);
    void postFileOpen(const PlayerFileInfo& opened);
    // Hands a picture of seek generation `frameSerial` to takeFrame(), unless a newer seek has
    // been asked for meanwhile: its own pictures come next, and this one would pass for them.
    void publish(const AVFrame* f, int64_t pts, int frameSerial, PictureConverter& conv, Bitmap& back, Rect& backRect);
    void publishBlack();
    void postFrame();
    void postPosition();
    // Posts `raise` for this playback, one at a time: calls while one is on its way fold into it.
    template <typename F>
    void postOnce(std::atomic<bool> Session::*pending, F raise);
    PlayEnd endReason = PlayEnd::Stopped;
    std::string endError;
};

struct TFFPlayer::Impl : std::enable_shared_from_this<TFFPlayer::Impl> {
    TFFPlayer* self = nullptr;
    MakeOutput makeOutput;
    EventPoster poster;
    CancelToken::Ptr root = CancelToken::make();
    std::shared_ptr<Session> current; // UI thread only
    std::vector<std::shared_ptr<Session>> sessions; // not yet joined; UI thread only
    std::atomic<uint64_t> currentId{0}, lastOpenedId{0};
    uint64_t nextId = 0;
    PlayerFileInfo info;
    std::string lastError;
    int volume = 128;
    bool mute = false;
    int displayW = 0, displayH = 0;

    // Runs `f` on the UI thread through the poster (or here, without one) unless the player is
    // gone by then.
    void post(std::function<void(Impl&)> f)
    {
        if (!poster) {
            f(*this);
            return;
        }
        std::weak_ptr<Impl> weak = weak_from_this();
        poster([weak, f = std::move(f)] {
            if (auto impl = weak.lock())
                f(*impl);
        });
    }

    // A stream choice the current playback can take: -1, or, once the input is open, a stream
    // of that kind (before, the open checks it).
    bool acceptsStream(int index, AVMediaType type) const
    {
        if (!current || index < -1)
            return false;
        return !current->opened || namesStream(current->demux->context(), index, type);
    }

    void reap()
    {
        for (auto it = sessions.begin(); it != sessions.end();) {
            if ((*it)->finished) {
                if ((*it)->main.joinable())
                    (*it)->main.join();
                (*it)->token->removeCallback((*it)->cancelWake);
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Never on a playback's thread: the destructor refuses that first.
    void joinAll()
    {
        for (auto& s : sessions) {
            s->token->cancel();
            if (s->main.joinable())
                s->main.join();
        }
        sessions.clear();
    }
};

} // namespace brindle::engine
