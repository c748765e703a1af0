// A playback's main thread: it reads the input for the decoders, moves it for seeks, and ends
// the playback.
#include "PlayerSession.h"

#include <vector>

namespace brindle::engine {

using std::chrono::milliseconds;

void Session::run()
{
    if (open()) {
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

        readLoop();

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
    postEnd();
}

void Session::readLoop()
{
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
            seekInput(target, flags, quiet, pkt.get());
            atEnd = false;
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
}

void Session::seekInput(int64_t target, int flags, bool quiet, AVPacket* pkt)
{
    auto seekWaiting = [this] { return seekPending || cancelled(); };
    demux->seek(target + inputStart, true);
    audioQ.flush();
    videoQ.flush();
    subtitles.flush();
    // A seek to the key frame starts the sound at that picture too: read on to it
    // and make its time the target of both.
    std::vector<PacketPtr> ahead;
    int64_t landing = (flags & PlaySeekAnyFrame) ? target : kNoTarget;
    if (!(flags & PlaySeekAnyFrame) && videoStream >= 0) {
        while (ahead.size() < 2000 && !cancelled() && demux->read(pkt) >= 0) {
            const bool key = pkt->stream_index == videoStream && (pkt->flags & AV_PKT_FLAG_KEY);
            const int64_t at = toUs(pkt->pts, demux->stream(pkt->stream_index)->time_base);
            ahead.push_back(movePacket(pkt));
            if (key && at != kNoTarget) {
                landing = at;
                break;
            }
        }
    }
    clock.reset(landing != kNoTarget ? landing : target, audioStream >= 0 ? output.get() : nullptr, format.sampleRate,
                output ? output->clockRate() : 1.0);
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
    for (PacketPtr& a : ahead) {
        if (a->stream_index == videoStream)
            videoQ.push({std::move(a), serial}, seekWaiting);
        else if (a->stream_index == audioStream)
            audioQ.push({std::move(a), serial}, seekWaiting);
        else if (a->stream_index == subtitleStream && subtitles.decode(a.get(), landing))
            postPosition();
    }
}

void Session::postEnd()
{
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

} // namespace brindle::engine
