#include "FFPlayer.h"

#include "AudioOutput.h"
#include "BitmapConvert.h"
#include "DecodeRun.h"
#include "InputOpen.h"
#include "MediaStages.h"
#include "PlayerParts.h"
#include "PlayerSubtitles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace brindle::engine {

using namespace player;
using std::chrono::milliseconds;

namespace {

constexpr int kDefaultStream = -2;
constexpr int64_t kNoTarget = INT64_MIN;
// Pictures this late are decoded but not shown, unless none was shown for a while.
constexpr int64_t kLateUs = 100000;
constexpr int64_t kShowAtLeastEveryUs = 250000;

struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

// The picture thread's way from decoded pictures to bitmaps: the size is changed while the
// picture is still YUV (a third of the bytes), then the unscaled conversion, which has the
// libraries' fast paths, makes the B,G,R bytes.
struct PictureConverter {
    SwsContext* scale = nullptr;
    SwsContext* toBitmap = nullptr;
    FramePtr sized;
    int matrix = -1;
    ~PictureConverter()
    {
        sws_freeContext(scale);
        sws_freeContext(toBitmap);
    }
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Where a picture of w x h (pixel aspect `sar`) goes in a display of dw x dh; 0 x 0: its own size.
Rect fitPicture(int w, int h, AVRational sar, int dw, int dh, int& outW, int& outH)
{
    double aspectW = w;
    if (sar.num > 0 && sar.den > 0)
        aspectW = w * double(sar.num) / sar.den;
    if (dw <= 0 || dh <= 0) {
        outW = std::max(2, int(std::lround(aspectW / 2)) * 2);
        outH = h;
        return {0, 0, outW, outH};
    }
    outW = dw;
    outH = dh;
    const double scale = std::min(dw / aspectW, dh / double(h));
    Rect r;
    r.w = std::clamp(int(std::lround(aspectW * scale)), 1, dw);
    r.h = std::clamp(int(std::lround(h * scale)), 1, dh);
    r.x = (dw - r.w) / 2;
    r.y = (dh - r.h) / 2;
    return r;
}

// -1 (none) or a stream of `type`.
bool namesStream(const AVFormatContext* ctx, int index, AVMediaType type)
{
    return index == -1 ||
        (index >= 0 && index < int(ctx->nb_streams) && ctx->streams[index]->codecpar->codec_type == type);
}

// A DVD title's subpicture track k is the stream of id 0x20 + k - 1 in its program stream.
int subpictureStream(const AVFormatContext* ctx, int track)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && ctx->streams[i]->id == 0x20 + track - 1)
            return int(i);
    return -1;
}

// The player whose thread this is (its playbacks' threads mark themselves), so that the
// destructor can refuse to run on one.
thread_local const void* tPlayerOfThread = nullptr;

} // namespace

// One playback, from open() to its end. Its main thread opens the input and reads it; a sound
// thread and a picture thread decode; a ticker raises the position events. The UI thread only
// sets requests (pause, seek, stream choice) and reads the clock and the picture.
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

    void run();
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

// ---- the session's threads ------------------------------------------------------------------

template <typename F>
void Session::postOnce(std::atomic<bool> Session::*pending, F raise)
{
    if ((this->*pending).exchange(true))
        return;
    const uint64_t sid = id;
    std::weak_ptr<Session> weak = weak_from_this();
    impl->post([sid, weak, pending, raise](TFFPlayer::Impl& p) {
        auto s = weak.lock();
        if (!s || p.currentId != sid)
            return;
        (s.get()->*pending) = false;
        raise(*p.self, *s);
    });
}

void Session::postFrame()
{
    // A window that takes its pictures at position events gets one as each picture is due.
    if (disableDisplay)
        postPosition();
    else
        postOnce(&Session::framePosted, [](TFFPlayer& player, Session&) {
            if (player.OnVideoFrame)
                player.OnVideoFrame();
        });
}

void Session::postPosition()
{
    postOnce(&Session::positionPosted, [](TFFPlayer& player, Session& s) {
        if (player.OnPosition)
            player.OnPosition(s.clock.now());
    });
}

void Session::publishBlack()
{
    int w = displayW, h = displayH;
    if (w <= 0 || h <= 0) {
        w = 640;
        h = 360;
    }
    {
        std::lock_guard lock(frameM);
        ready.allocate(w, h, 24);
        readyRect = {0, 0, w, h};
        readyPts = clock.now();
        fresh = true;
    }
    postFrame();
}

void Session::publish(const AVFrame* f, int64_t pts, int frameSerial, PictureConverter& conv, Bitmap& back,
                      Rect& backRect)
{
    int outW = 0, outH = 0;
    const Rect r = fitPicture(f->width, f->height, f->sample_aspect_ratio, displayW, displayH, outW, outH);
    if (back.width != outW || back.height != outH || back.depth != 24 || !(backRect == r)) {
        back.allocate(outW, outH, 24);
        backRect = r;
    }
    const AVPixelFormat format = AVPixelFormat(f->format);
    const AVFrame* src = f;
    if (r.w != f->width || r.h != f->height) {
        // Shrinking for a preview window does not need the finer filter, and costs half as much.
        const int filter = r.w < f->width && r.h < f->height ? SWS_FAST_BILINEAR : SWS_BILINEAR;
        conv.scale = sws_getCachedContext(conv.scale, f->width, f->height, format, r.w, r.h, format, filter, nullptr,
                                          nullptr, nullptr);
        if (!conv.sized || conv.sized->width != r.w || conv.sized->height != r.h || conv.sized->format != f->format) {
            conv.sized = makeFrame();
            if (!conv.sized)
                return;
            conv.sized->width = r.w;
            conv.sized->height = r.h;
            conv.sized->format = f->format;
            if (av_frame_get_buffer(conv.sized.get(), 0) < 0) {
                conv.sized.reset();
                return;
            }
        }
        if (!conv.scale)
            return;
        sws_scale(conv.scale, f->data, f->linesize, 0, f->height, conv.sized->data, conv.sized->linesize);
        src = conv.sized.get();
    }
    SwsContext* before = conv.toBitmap;
    conv.toBitmap = sws_getCachedContext(conv.toBitmap, r.w, r.h, format, r.w, r.h, AV_PIX_FMT_BGR24, SWS_POINT,
                                         nullptr, nullptr, nullptr);
    if (!conv.toBitmap)
        return;
    // Setting the matrix rebuilds the conversion tables: only for a new context or a new matrix.
    const int matrix = swsColorspace(f->colorspace) * 2 + (fullRange(f) ? 1 : 0);
    if (conv.toBitmap != before || matrix != conv.matrix) {
        sws_setColorspaceDetails(conv.toBitmap, sws_getCoefficients(swsColorspace(f->colorspace)), fullRange(f),
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        conv.matrix = matrix;
    }
    uint8_t* dst[4] = {back.row(r.y) + size_t(r.x) * 3, nullptr, nullptr, nullptr};
    int dstStride[4] = {back.stride(), 0, 0, 0};
    sws_scale(conv.toBitmap, src->data, src->linesize, 0, r.h, dst, dstStride);
    {
        std::lock_guard lock(frameM);
        if (seekPending || serial != frameSerial)
            return;
        std::swap(ready, back);
        std::swap(readyRect, backRect);
        readyPts = pts;
        fresh = true;
    }
    ++shown;
    postFrame();
}

void Session::fail(const std::string& error)
{
    endReason = PlayEnd::Failed;
    endError = error;
    PlayerFileInfo failed;
    failed.error = error;
    postFileOpen(failed);
}

void Session::postFileOpen(const PlayerFileInfo& opened)
{
    const uint64_t sid = id;
    impl->post([sid, opened](TFFPlayer::Impl& p) {
        if (p.currentId != sid)
            return;
        p.info = opened;
        if (p.self->OnFileOpen)
            p.self->OnFileOpen(opened);
    });
}

void Session::run()
{
    // Opening: the input, its streams, the decoders' streams, the sound output.
    InputSpec spec;
    spec.name = name;
    spec.probeTimeLimitMs = kProbeTimeLimitMs;
    spec.probeByteLimit = kProbeByteLimit;
    std::string error;
    demux = Demuxer::open(spec, token, error);
    if (!demux) {
        if (!cancelled())
            fail(error);
    } else {
        AVFormatContext* ctx = demux->context();
        inputStart = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
        durationUs = ctx->duration != AV_NOPTS_VALUE ? std::max<int64_t>(ctx->duration, 0) : 0;
        int video = -1;
        if (!disableVideo) {
            video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            // A cover picture is no video to play.
            if (video >= 0 && (ctx->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                video = -1;
        }
        const int canvas = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (canvas >= 0) {
            canvasW = ctx->streams[canvas]->codecpar->width;
            canvasH = ctx->streams[canvas]->codecpar->height;
        }
        // A choice made before the streams were known that names no sound keeps the default.
        int audioIndex = wantAudio;
        if (audioIndex == kDefaultStream || !namesStream(ctx, audioIndex, AVMEDIA_TYPE_AUDIO)) {
            audioIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
            wantAudio = kDefaultStream;
        }
        videoStream = std::max(video, -1);
        audioStream = std::max(audioIndex, -1);
        subtitleChanged = false;
        chooseSubtitle();
        const AVStream* as = audioStream >= 0 ? ctx->streams[audioStream] : nullptr;
        if (as) {
            format.sampleRate = as->codecpar->sample_rate > 0 ? as->codecpar->sample_rate : 44100;
            format.channels = std::clamp(as->codecpar->ch_layout.nb_channels, 1, 2);
            output = makeOutput ? makeOutput() : nullptr;
            std::string outError;
            audio::AudioFormat have;
            if (!output || !output->open(format, have, outError)) {
                output = audio::makeNullAudioOutput();
                output->open(format, have, outError);
            }
            format = have;
            // After it is ready, so that a change the UI thread makes meanwhile is not lost.
            outputReady = true;
            output->setVolume(volume);
            output->setMute(mute);
        }
        clock.reset(startTime, output.get(), format.sampleRate, output ? output->clockRate() : 1.0);
        if (startTime > 0) {
            demux->seek(startTime + inputStart, true);
            accurateTarget = startTime;
        }

        info.ok = true;
        info.durationUs = durationUs;
        info.videoStream = videoStream;
        info.audioStream = audioStream;
        info.subtitleStream = subtitleStream;
        if (videoStream >= 0) {
            const AVStream* vs = ctx->streams[videoStream];
            info.width = vs->codecpar->width;
            info.height = vs->codecpar->height;
            const AVRational fr = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
            info.frameRate = fr.den > 0 ? av_q2d(fr) : 0;
        }
        if (as) {
            info.sampleRate = format.sampleRate;
            info.channels = format.channels;
        }
        {
            // A choice made while opening, after the streams were picked, is a seek to the start.
            std::lock_guard lock(m);
            choiceFixed = true;
            int want = wantAudio;
            if (want != kDefaultStream && !namesStream(ctx, want, AVMEDIA_TYPE_AUDIO))
                wantAudio = want = kDefaultStream;
            if (want != kDefaultStream && want != audioStream && output && !seekPending) {
                seekPending = true;
                seekTarget = startTime;
                seekFlags = PlaySeekAnyFrame;
            }
        }
        opened = true;
        {
            std::lock_guard lock(pauseM);
            state = paused ? psPause : psPlay;
        }
        postFileOpen(info);
        if (videoStream < 0)
            publishBlack();

        std::thread audioThread, videoThread;
        if (audioStream >= 0)
            audioThread = std::thread([this] {
                tPlayerOfThread = impl;
                runAudio();
            });
        if (videoStream >= 0)
            videoThread = std::thread([this] {
                tPlayerOfThread = impl;
                runVideo();
            });
        std::thread ticker([this] {
            tPlayerOfThread = impl;
            runTicker();
        });

        // Reading, until the end has been played, the playback is stopped, or reading fails.
        PacketPtr pkt = makePacket();
        bool atEnd = false;
        auto seekWaiting = [this] { return seekPending || cancelled(); };
        while (!cancelled()) {
            bool doSeek = false, quiet = false;
            int64_t target = 0;
            int flags = 0;
            {
                std::unique_lock lock(m);
                if (atEnd && !seekPending) {
                    const int sn = serial;
                    const bool done =
                        (audioStream < 0 || audioDoneSerial == sn) && (videoStream < 0 || videoDoneSerial == sn);
                    if (done) {
                        endReason = PlayEnd::Ended;
                        break;
                    }
                    cv.wait_for(lock, milliseconds(50));
                    continue;
                }
                if (seekPending) {
                    seekPending = false;
                    quiet = seekQuiet;
                    seekQuiet = false;
                    doSeek = true;
                    target = seekTarget;
                    flags = seekFlags;
                    const int want = wantAudio;
                    if (want != kDefaultStream && want != audioStream && (want == -1 || output) &&
                        namesStream(demux->context(), want, AVMEDIA_TYPE_AUDIO))
                        audioStream = want;
                }
            }
            if (subtitleChanged.exchange(false))
                chooseSubtitle();
            if (doSeek) {
                demux->seek(target + inputStart, true);
                audioQ.flush();
                videoQ.flush();
                subtitles.flush();
                // A seek to the key frame starts the sound at that picture too: read on to it
                // and make its time the target of both.
                std::vector<PacketPtr> ahead;
                int64_t landing = (flags & PlaySeekAnyFrame) ? target : kNoTarget;
                if (!(flags & PlaySeekAnyFrame) && videoStream >= 0) {
                    while (ahead.size() < 2000 && !cancelled() && demux->read(pkt.get()) >= 0) {
                        const bool key = pkt->stream_index == videoStream && (pkt->flags & AV_PKT_FLAG_KEY);
                        const int64_t at = toUs(pkt->pts, demux->stream(pkt->stream_index)->time_base);
                        ahead.push_back(movePacket(pkt.get()));
                        if (key && at != kNoTarget) {
                            landing = at;
                            break;
                        }
                    }
                }
                clock.reset(landing != kNoTarget ? landing : target, audioStream >= 0 ? output.get() : nullptr,
                            format.sampleRate, output ? output->clockRate() : 1.0);
                {
                    std::lock_guard lock(m);
                    accurateTarget = landing;
                    prerollTarget = (flags & PlaySeekAnyFrame) || !paused ? kNoTarget : target;
                    prerolled = false;
                    quietFirst = quiet;
                    ++serial;
                }
                // A picture waiting for the paused clock naps on it: it learns of the seek now,
                // not when its nap ends.
                cv.notify_all();
                atEnd = false;
                for (PacketPtr& a : ahead) {
                    if (a->stream_index == videoStream)
                        videoQ.push({std::move(a), serial}, seekWaiting);
                    else if (a->stream_index == audioStream)
                        audioQ.push({std::move(a), serial}, seekWaiting);
                    else if (a->stream_index == subtitleStream && subtitles.decode(a.get(), landing))
                        postPosition();
                }
                continue;
            }
            const int r = demux->read(pkt.get());
            if (r == AVERROR_EXIT)
                break;
            if (r < 0) {
                // The end (or a read error, which ends it the same way): what was read plays out.
                const int sn = serial;
                if (audioStream >= 0)
                    audioQ.push({nullptr, sn}, seekWaiting);
                if (videoStream >= 0)
                    videoQ.push({nullptr, sn}, seekWaiting);
                atEnd = true;
                continue;
            }
            const int index = pkt->stream_index;
            int audioNow;
            {
                std::lock_guard lock(m);
                audioNow = audioStream;
            }
            if (index == videoStream)
                videoQ.push({movePacket(pkt.get()), serial}, seekWaiting);
            else if (index == audioNow)
                audioQ.push({movePacket(pkt.get()), serial}, seekWaiting);
            else if (index == subtitleStream && subtitles.decode(pkt.get(), clock.now()))
                postPosition(); // shown now: a paused window learns of it too
            av_packet_unref(pkt.get());
        }
        // Ending: nothing waits any more, the decoders leave, the device closes.
        audioQ.abort();
        videoQ.abort();
        if (output)
            output->wake();
        {
            std::lock_guard lock(m);
            cv.notify_all();
        }
        if (audioThread.joinable())
            audioThread.join();
        if (videoThread.joinable())
            videoThread.join();
        token->cancel(); // the ticker's end
        ticker.join();
        if (output)
            output->close();
        if (endReason == PlayEnd::Ended)
            state = psEnd;
    }
    if (endReason != PlayEnd::Ended)
        state = psClosed;

    // Over: the clock stops where the playback did. Left running on the wall, a position event
    // still on its way (it reads the clock when it arrives) would come after the end's own and
    // tell a later time.
    clock.reset(clock.now(), nullptr, 1, clock.rate());
    PlayerStopInfo stopInfo;
    stopInfo.reason = endReason;
    stopInfo.error = endError;
    stopInfo.positionUs = clock.now();
    const uint64_t sid = id;
    if (endReason == PlayEnd::Ended) {
        const int64_t at = stopInfo.positionUs;
        impl->post([sid, at](TFFPlayer::Impl& p) {
            if (p.currentId == sid && p.self->OnPosition)
                p.self->OnPosition(at);
        });
    }
    // Finished before the post: the UI thread may join this thread as soon as the stop arrives.
    finished = true;
    impl->post([sid, stopInfo](TFFPlayer::Impl& p) {
        if (p.poster)
            p.reap();
        if (p.lastOpenedId != sid)
            return;
        if (p.self->OnStop)
            p.self->OnStop(stopInfo);
    });
}

void Session::chooseSubtitle()
{
    AVFormatContext* ctx = demux->context();
    const int track = wantSubpicture;
    int index = track > 0 ? subpictureStream(ctx, track) : wantSubtitle.load();
    if (!namesStream(ctx, index, AVMEDIA_TYPE_SUBTITLE))
        index = -1;
    if (!subtitles.open(index >= 0 ? ctx->streams[index] : nullptr, canvasW, canvasH, inputStart))
        index = -1;
    subtitleStream = index;
}

void Session::runAudio()
{
    std::unique_ptr<StreamDecoder> decoder;
    SwrPtr swr;
    int decoderStream = -1;
    int mySerial = 0;
    int64_t target = kNoTarget, nextPts = kNoTarget;
    bool clockStarted = false;
    std::vector<uint8_t> buf;
    const size_t bpf = size_t(format.bytesPerFrame());
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, format.channels);

    auto holdStart = SteadyClock::now();
    auto startOutput = [&] {
        {
            std::lock_guard lock(m);
            if (videoStream >= 0 && pictureReadySerial < mySerial &&
                SteadyClock::now() - holdStart < std::chrono::seconds(1))
                return;
        }
        std::lock_guard lock(pauseM);
        if (!paused)
            output->pause(false);
    };
    // Writes the samples, waiting for room; false once the playback or this serial is over.
    auto write = [&](const uint8_t* p, size_t bytes) {
        size_t off = 0;
        while (off < bytes) {
            if (cancelled() || serial != mySerial)
                return false;
            off += output->write(p + off, bytes - off);
            if (off < bytes) {
                startOutput();
                output->waitForRoom(std::min(bytes - off, output->capacity() / 2), 20);
            }
        }
        startOutput();
        return true;
    };
    auto take = [&](FramePtr& f) {
        if (!swr)
            return true;
        const int64_t framePts = f->best_effort_timestamp != AV_NOPTS_VALUE
            ? toUs(f->best_effort_timestamp, decoder->stream()->time_base)
            : nextPts;
        const int maxOut = swr_get_out_samples(swr.get(), f->nb_samples) + 32;
        buf.resize(size_t(maxOut) * bpf);
        uint8_t* out[1] = {buf.data()};
        const int n = swr_convert(swr.get(), out, maxOut, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (n <= 0)
            return true;
        int64_t pts = framePts != kNoTarget ? framePts : 0;
        int skip = 0;
        if (target != kNoTarget) {
            if (pts + int64_t(n) * 1000000 / format.sampleRate <= target) {
                nextPts = pts + int64_t(n) * 1000000 / format.sampleRate;
                return true;
            }
            if (pts < target)
                skip = int((target - pts) * format.sampleRate / 1000000);
            target = kNoTarget;
        }
        pts += int64_t(skip) * 1000000 / format.sampleRate;
        nextPts = pts + int64_t(n - skip) * 1000000 / format.sampleRate;
        if (!clockStarted) {
            clock.startAudio(pts);
            clockStarted = true;
            std::lock_guard lock(m);
            if (videoStream < 0 && seekDoneSerial < mySerial) {
                seekDoneSerial = mySerial;
                cv.notify_all();
            }
        }
        const uint8_t* p = buf.data() + size_t(skip) * bpf;
        if (audioHook && onAudioHook)
            onAudioHook(pts, reinterpret_cast<const int16_t*>(p), n - skip, format.channels);
        return write(p, size_t(n - skip) * bpf);
    };

    QueuedPacket item;
    while (audioQ.pop(item)) {
        if (item.serial != mySerial) {
            mySerial = item.serial;
            holdStart = SteadyClock::now();
            output->pause(true);
            output->flush();
            clockStarted = false;
            nextPts = kNoTarget;
            int want;
            {
                std::lock_guard lock(m);
                target = accurateTarget;
                want = audioStream;
            }
            if (want != decoderStream) {
                decoder.reset();
                swr.reset();
                decoderStream = want;
                std::string error;
                if (want >= 0)
                    decoder = StreamDecoder::open(demux->stream(want), 1, error);
            } else if (decoder) {
                avcodec_flush_buffers(decoder->context());
            }
            if (decoder && !swr) {
                AVCodecContext* c = decoder->context();
                SwrContext* s = nullptr;
                if (swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_S16, format.sampleRate, &c->ch_layout,
                                        c->sample_fmt, c->sample_rate, 0, nullptr) >= 0 &&
                    swr_init(s) >= 0)
                    swr.reset(s);
                else
                    swr_free(&s);
            } else if (swr) {
                swr_init(swr.get()); // drops what it held of the old place
            }
        }
        if (!decoder)
            continue;
        if (item.packet) {
            if (!decoder->decode(item.packet.get(), take) && cancelled())
                break;
            continue;
        }
        // The end: drain, let the output play out, then the clock runs on without sound.
        decoder->decode(nullptr, take);
        while (!cancelled() && serial == mySerial && output->bufferedBytes() > 0) {
            startOutput();
            nap(10000);
        }
        if (serial == mySerial && !cancelled()) {
            clock.continueOnWall();
            std::lock_guard lock(m);
            audioDoneSerial = mySerial;
            cv.notify_all();
        }
    }
}

void Session::runVideo()
{
    std::string error;
    const AVStream* st = demux->stream(videoStream);
    std::unique_ptr<StreamDecoder> decoder = StreamDecoder::open(st, 0, error);
    if (!decoder) {
        std::lock_guard lock(m);
        videoStream = -1;
        return;
    }
    AVCodecContext* ctx = decoder->context();
    PictureConverter conv;
    Bitmap back;
    Rect backRect;
    int mySerial = 0;
    int64_t target = kNoTarget;
    bool firstShown = false;
    int64_t lastShownAt = 0, lastPts = kNoTarget;
    const int64_t frameUs = DecodeRun::frameUs(st);

    // Waits until the clock reaches `pts`; false when the playback or this serial ended first.
    auto waitFor = [&](int64_t pts) {
        while (true) {
            if (cancelled() || serial != mySerial)
                return false;
            const int64_t now = clock.now();
            if (now >= pts)
                return true;
            if (paused || !clock.started())
                nap(20000);
            else
                nap(std::min<int64_t>(int64_t(double(pts - now) / clock.rate()), 10000));
        }
    };
    // Where the decoder is in the input, so that an exact seek can go on from there.
    DecodeRun run;
    // A key-frame seek's own time: while paused after its key frame shows (a drag of the seek
    // bar), the pictures up to it are decoded ahead, so that the exact seek of the release has
    // only the rest to do.
    int64_t preroll = kNoTarget;
    // Pictures given out after a newer seek came; a seek that goes on from here shows them.
    std::deque<FramePtr> held;
    bool replaying = false; // taking the held pictures, oldest first
    auto hold = [&](FramePtr& f) {
        if (cancelled())
            return false;
        // One taken from the held ones goes back before those still held.
        if (replaying)
            held.push_front(std::move(f));
        else
            held.push_back(std::move(f));
        return true;
    };
    int64_t quietPts = kNoTarget;

    auto take = [&](FramePtr& f) {
        if (serial != mySerial)
            return hold(f);
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? toUs(f->best_effort_timestamp, st->time_base)
                                                                       : (lastPts != kNoTarget ? lastPts + frameUs : 0);
        if (target != kNoTarget) {
            if (pts + frameUs <= target) {
                run.passed(pts);
                return true; // before the frame sought: decoded, never shown
            }
            target = kNoTarget;
        }
        lastPts = pts;
        if (!firstShown) {
            // The first picture after an open or a seek shows at once, paused or not.
            if (pts != quietPts)
                publish(f.get(), pts, mySerial, conv, back, backRect);
            run.passed(pts);
            firstShown = true;
            lastShownAt = pts;
            if (audioStream < 0 && !clock.started())
                clock.startWall(pts);
            std::lock_guard lock(m);
            pictureReadySerial = std::max(pictureReadySerial, mySerial);
            if (seekDoneSerial < mySerial) {
                seekDoneSerial = mySerial;
                cv.notify_all();
            }
            return true;
        }
        if (preroll != kNoTarget && !paused)
            preroll = kNoTarget; // played on from the key frame: nothing to decode ahead for
        if (preroll != kNoTarget && pts + frameUs <= preroll) {
            run.passed(pts);
            std::lock_guard lock(m);
            if (serial == mySerial)
                prerolled = true;
            return true;
        }
        if (!waitFor(pts))
            return hold(f);
        run.passed(pts);
        const int64_t late = clock.now() - pts;
        if (late > kLateUs && pts - lastShownAt < kShowAtLeastEveryUs) {
            ++dropped;
            return true;
        }
        publish(f.get(), pts, mySerial, conv, back, backRect);
        lastShownAt = pts;
        return true;
    };

    QueuedPacket item;
    while (videoQ.pop(item)) {
        if (item.serial != mySerial) {
            mySerial = item.serial;
            bool quiet;
            {
                std::lock_guard lock(m);
                target = accurateTarget;
                preroll = prerollTarget;
                quiet = quietFirst;
            }
            const AVPacket* first = item.packet.get();
            const bool goOn = target != kNoTarget && run.canGoOn(first, target, frameUs);
            // A drag that moves on past the same key frame: that picture is on screen already,
            // and what was decoded ahead for the last move serves this one.
            bool dragOn = false;
            if (!goOn && preroll != kNoTarget && run.startedAt(first) && run.before(preroll, frameUs)) {
                std::lock_guard lock(frameM);
                dragOn = readyPts == target;
            }
            if (goOn || dragOn) {
                run.goOn();
            } else {
                avcodec_flush_buffers(ctx);
                held.clear();
                run.restart();
                lastPts = kNoTarget;
            }
            firstShown = dragOn;
            if (dragOn) {
                target = kNoTarget;
                std::lock_guard lock(m);
                pictureReadySerial = std::max(pictureReadySerial, mySerial);
                seekDoneSerial = std::max(seekDoneSerial, mySerial);
                cv.notify_all();
            }
            quietPts = kNoTarget;
            if (quiet) {
                std::lock_guard lock(frameM);
                quietPts = readyPts;
            }
            if (audioStream < 0)
                clock.reset(target != kNoTarget ? target : clock.now(), nullptr, 1, clock.rate());
            replaying = true;
            while (!held.empty() && serial == mySerial) {
                FramePtr f = std::move(held.front());
                held.pop_front();
                take(f);
            }
            replaying = false;
        }
        if (item.packet) {
            AVPacket* pkt = item.packet.get();
            if (run.fedAlready(pkt))
                continue; // fed before the seek
            const int64_t aim = target != kNoTarget ? target : (firstShown && paused ? preroll : kNoTarget);
            if (!run.feed(ctx, pkt, toUs(pkt->pts, st->time_base), aim, frameUs))
                continue;
            if (!decoder->decode(pkt, take) && cancelled())
                break;
            continue;
        }
        run.drained(ctx);
        decoder->decode(nullptr, take);
        if (lastPts != kNoTarget)
            waitFor(lastPts + frameUs);
        if (serial == mySerial && !cancelled()) {
            std::lock_guard lock(m);
            videoDoneSerial = mySerial;
            pictureReadySerial = std::max(pictureReadySerial, mySerial);
            cv.notify_all();
        }
    }
}

void Session::runTicker()
{
    int64_t last = kNoTarget;
    while (!cancelled()) {
        {
            std::unique_lock lock(m);
            cv.wait_for(lock, milliseconds(positionMs));
        }
        if (cancelled())
            break;
        const int64_t now = clock.now();
        if (now == last)
            continue;
        last = now;
        postPosition();
    }
}

// ---- the player -----------------------------------------------------------------------------

TFFPlayer::TFFPlayer() : TFFPlayer(MakeOutput(&audio::makeDefaultAudioOutput)) {}

TFFPlayer::TFFPlayer(MakeOutput makeOutput) : d(std::make_shared<Impl>())
{
    d->self = this;
    d->makeOutput = std::move(makeOutput);
}

TFFPlayer::~TFFPlayer()
{
    // From an event raised on a playback's thread (no poster) that thread would have to join
    // itself, and would then go on in freed state: refused outright, in every build.
    if (tPlayerOfThread == d.get()) {
        std::fputs("TFFPlayer destroyed on one of its own threads (inside one of its events)\n", stderr);
        std::abort();
    }
    d->root->cancel();
    d->current.reset();
    d->currentId = 0;
    d->lastOpenedId = 0;
    d->joinAll();
}

void TFFPlayer::setEventPoster(EventPoster poster) { d->poster = std::move(poster); }

bool TFFPlayer::open(const std::string& name)
{
    d->reap();
    stop(false);
    std::error_code ec;
    if (name.empty()) {
        d->lastError = "No input";
        return false;
    }
    if (name.rfind("memory:", 0) != 0 && !std::filesystem::exists(name, ec)) {
        d->lastError = "File not found: " + name;
        return false;
    }
    auto s = std::make_shared<Session>();
    s->id = ++d->nextId;
    s->impl = d.get();
    s->token = CancelToken::child(d->root);
    s->name = name;
    s->disableVideo = DisableVideo;
    s->disableDisplay = DisableDisplay;
    s->audioHook = AudioHook;
    s->onAudioHook = OnAudioHook;
    s->startTime = std::max<int64_t>(StartTime, 0);
    s->positionMs = std::max(PositionIntervalMs, 1);
    s->makeOutput = d->makeOutput;
    s->volume = d->volume;
    s->mute = d->mute;
    s->displayW = d->displayW;
    s->displayH = d->displayH;
    Session* raw = s.get();
    s->cancelWake = s->token->onCancel([raw] { raw->wakeAll(); });
    d->info = PlayerFileInfo();
    d->lastError.clear();
    d->current = s;
    d->sessions.push_back(s);
    d->currentId = s->id;
    d->lastOpenedId = s->id;
    s->main = std::thread([raw] {
        tPlayerOfThread = raw->impl;
        raw->run();
    });
    return true;
}

void TFFPlayer::pause()
{
    auto& s = d->current;
    if (!s)
        return;
    std::lock_guard lock(s->pauseM);
    s->paused = true;
    if (s->state == psPlay)
        s->state = psPause;
    if (s->outputReady)
        s->output->pause(true);
    s->clock.setPaused(true);
}

void TFFPlayer::resume()
{
    auto& s = d->current;
    if (!s)
        return;
    bool behind = false;
    {
        // Pictures decoded ahead for a seek that no exact seek followed: back to the clock.
        std::lock_guard lock(s->m);
        behind = s->prerolled && !s->seekPending;
    }
    if (behind)
        s->requestSeek(s->clock.now(), PlaySeekAnyFrame, true);
    {
        std::lock_guard lock(s->pauseM);
        s->paused = false;
        if (s->state == psPause)
            s->state = psPlay;
        s->clock.setPaused(false);
    }
    s->wakeAll(); // the sound thread starts the output again
}

void TFFPlayer::seek(int64_t positionUs, int flags, bool wait)
{
    auto s = d->current;
    if (!s || s->state == psEnd || s->state == psClosed)
        return;
    const int expect = s->requestSeek(positionUs, flags, false);
    if (!wait)
        return;
    std::unique_lock lock(s->m);
    s->cv.wait_for(lock, milliseconds(1000),
                   [&] { return s->seekDoneSerial >= expect || s->cancelled() || s->finished; });
}

void TFFPlayer::stop(bool wait)
{
    std::shared_ptr<Session> s = std::move(d->current);
    d->currentId = 0;
    if (!s)
        return;
    s->token->cancel();
    if (wait && s->main.joinable() && s->main.get_id() != std::this_thread::get_id()) {
        s->main.join();
        d->reap();
    }
}

void TFFPlayer::close()
{
    stop(false);
    d->info = PlayerFileInfo();
}

bool TFFPlayer::selectAudioStream(int index)
{
    auto s = d->current;
    if (!s || !d->acceptsStream(index, AVMEDIA_TYPE_AUDIO))
        return false;
    if (s->opened && index >= 0 && !s->output)
        return false; // opened without sound: there is no output to play it on
    bool reseek = false;
    {
        std::lock_guard lock(s->m);
        s->wantAudio = index;
        reseek = s->choiceFixed && index != s->audioStream && s->output;
    }
    if (reseek)
        seek(position(), PlaySeekAnyFrame);
    return true;
}

bool TFFPlayer::selectSubtitleStream(int index)
{
    auto s = d->current;
    if (!s || !d->acceptsStream(index, AVMEDIA_TYPE_SUBTITLE))
        return false;
    s->wantSubpicture = 0;
    s->wantSubtitle = index;
    s->subtitleChanged = true;
    s->wakeAll();
    return true;
}

bool TFFPlayer::selectSubpictureTrack(int track)
{
    auto s = d->current;
    if (!s || track < 1 || (s->opened && subpictureStream(s->demux->context(), track) < 0))
        return false;
    s->wantSubpicture = track;
    s->subtitleChanged = true;
    s->wakeAll();
    return true;
}

std::shared_ptr<const PlayerSubtitle> TFFPlayer::subtitleAt(int64_t us) const
{
    return d->current ? d->current->subtitles.at(us) : nullptr;
}

void TFFPlayer::setAudioVolume(int volume)
{
    d->volume = std::clamp(volume, 0, 128);
    if (auto& s = d->current) {
        s->volume = d->volume;
        if (s->outputReady)
            s->output->setVolume(d->volume);
    }
}

int TFFPlayer::audioVolume() const { return d->volume; }

void TFFPlayer::setMute(bool mute)
{
    d->mute = mute;
    if (auto& s = d->current) {
        s->mute = mute;
        if (s->outputReady)
            s->output->setMute(mute);
    }
}

bool TFFPlayer::mute() const { return d->mute; }

void TFFPlayer::setDisplaySize(int width, int height)
{
    d->displayW = std::max(width, 0);
    d->displayH = std::max(height, 0);
    if (auto& s = d->current) {
        s->displayW = d->displayW;
        s->displayH = d->displayH;
        if (s->opened && s->videoStream < 0)
            s->publishBlack();
    }
}

bool TFFPlayer::takeFrame(Bitmap& out, int64_t* ptsUs, PictureRect* picture)
{
    auto& s = d->current;
    if (!s)
        return false;
    std::lock_guard lock(s->frameM);
    if (!s->fresh)
        return false;
    out.width = s->ready.width;
    out.height = s->ready.height;
    out.depth = s->ready.depth;
    out.data.assign(s->ready.data.begin(), s->ready.data.end());
    if (ptsUs)
        *ptsUs = s->readyPts;
    if (picture)
        *picture = {s->readyRect.x, s->readyRect.y, s->readyRect.w, s->readyRect.h};
    s->fresh = false;
    return true;
}

TPlayState TFFPlayer::state() const { return d->current ? TPlayState(d->current->state.load()) : psClosed; }

bool TFFPlayer::pausedOrClosed() const
{
    const TPlayState st = state();
    return st == psClosed || st == psPause;
}

int64_t TFFPlayer::position() const { return d->current ? d->current->clock.now() : 0; }
int64_t TFFPlayer::duration() const { return d->current ? d->current->durationUs.load() : 0; }
const PlayerFileInfo& TFFPlayer::fileInfo() const { return d->info; }

bool TFFPlayer::busy() const
{
    d->reap();
    for (const auto& s : d->sessions)
        if (s != d->current)
            return true;
    return false;
}

int64_t TFFPlayer::shownFrames() const { return d->current ? d->current->shown.load() : 0; }
int64_t TFFPlayer::droppedFrames() const { return d->current ? d->current->dropped.load() : 0; }

const std::string& TFFPlayer::lastError() const { return d->lastError; }

} // namespace brindle::engine
