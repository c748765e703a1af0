// The probing decoder's reading, decoding and seeking: frames one at a time from the streams
// asked for, exact seeks that go on from where the video decoder stands, and the step back.
#include "DecoderState.h"

#include "ProgramFolder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace brindle::engine {

namespace {

constexpr int kMaxDecoderThreads = 4;
// Packets read after an exact seek while looking for its first picture's.
constexpr int kMaxPeek = 256;
constexpr int64_t kNone = DecodeRun::kNone;

// How far previousFrame() looks back before giving up, in seconds, doubling each time.
constexpr double kFirstLookBack = 1.0;
constexpr int kLookBackTries = 8;

} // namespace

void TFFDecoder::Impl::closeAll()
{
    decoders.clear();
    av_packet_free(&packet);
    closeInput(fmt);
    picture.reset();
    queued.reset();
    picturePts = AV_NOPTS_VALUE;
    current.reset();
    lastStream = -1;
    seekTarget = AV_NOPTS_VALUE;
    demuxDone = atEnd = false;
    videoIndex = audioIndex = -1;
    aim = kNone;
    run.restart();
    pending.clear();
    frameUs = DecodeRun::kDefaultFrameUs;
    info.clear();
    size = -1;
    start = 0;
}

bool TFFDecoder::Impl::fail(std::string text)
{
    error = std::move(text);
    return false;
}

int64_t TFFDecoder::Impl::toMicro(int64_t ts, int stream) const
{
    return av_rescale_q(ts, fmt->streams[stream]->time_base, AV_TIME_BASE_Q) - start;
}

OpenDecoder* TFFDecoder::Impl::decoderFor(int index, bool create)
{
    for (auto& d : decoders)
        if (d.index() == index)
            return &d;
    if (!create || index < 0)
        return nullptr;
    const AVStream* st = fmt->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        error = std::string("No decoder for ") + avcodec_get_name(st->codecpar->codec_id);
        return nullptr;
    }
    // A few frame threads: enough to play large pictures smoothly, few enough that starting
    // them does not dominate a probe that decodes one or two frames.
    int threads = static_cast<int>(std::clamp(processorCount(), 1, kMaxDecoderThreads));
    if (index == videoIndex && videoThreads >= 0)
        threads = videoThreads;
    std::string why;
    std::unique_ptr<StreamDecoder> decoder = StreamDecoder::open(st, threads, why);
    if (!decoder) {
        error = std::string("Cannot open the ") + codec->name + " decoder: " + why;
        return nullptr;
    }
    decoders.push_back({std::move(decoder), false});
    return &decoders.back();
}

void TFFDecoder::Impl::flushDecoders(bool keepVideo)
{
    for (auto& d : decoders) {
        if (keepVideo && d.index() == videoIndex)
            continue;
        avcodec_flush_buffers(d.context());
        d.drained = false;
    }
    if (!keepVideo)
        run.restart();
    queued.reset();
    demuxDone = atEnd = false;
}

int TFFDecoder::Impl::seekInput(int stream, int64_t ts, int flags)
{
    int r = av_seek_frame(fmt, stream, ts, flags);
    if (r >= 0)
        pending.clear();
    return r;
}

const AVPacket* TFFDecoder::Impl::peekVideo()
{
    for (int i = 0; i < kMaxPeek; ++i) {
        if (av_read_frame(fmt, packet) < 0)
            return nullptr;
        pending.push_back(movePacket(packet));
        if (!pending.back())
            return nullptr;
        if (pending.back()->stream_index == videoIndex)
            return pending.back().get();
    }
    return nullptr;
}

void TFFDecoder::Impl::takePicture(FramePtr f, int stream)
{
    picturePts = f->best_effort_timestamp;
    current = picturePts == AV_NOPTS_VALUE ? std::optional<int64_t>() : toMicro(picturePts, stream);
    if (current) {
        run.passed(*current);
        if (aim != kNone && *current + frameUs > aim)
            aim = kNone;
    }
    lastStream = stream;
    seekTarget = AV_NOPTS_VALUE;
    picture = std::move(f);
}

bool TFFDecoder::Impl::nextFrame(bool withAudio, FramePtr& out, int& stream)
{
    // Video alone must have its decoder; with audio, whichever of the two opens will do.
    bool haveVideo = videoIndex >= 0 && decoderFor(videoIndex, true);
    if (!withAudio && !haveVideo)
        return false;
    bool haveAudio = withAudio && audioIndex >= 0 && decoderFor(audioIndex, true);
    // decoderFor may have grown the vector: take the pointers once both exist.
    OpenDecoder* active[2] = {haveVideo ? decoderFor(videoIndex, false) : nullptr,
                              haveAudio ? decoderFor(audioIndex, false) : nullptr};
    if (!active[0] && !active[1])
        return fail(videoIndex < 0 && audioIndex < 0 ? std::string("No stream to decode") : error);

    for (;;) {
        bool allDrained = true;
        for (OpenDecoder* d : active) {
            if (!d || d->drained)
                continue;
            int r = avcodec_receive_frame(d->context(), frame.get());
            if (r == 0) {
                out = makeFrame();
                av_frame_move_ref(out.get(), frame.get());
                stream = d->index();
                return true;
            }
            if (r == AVERROR_EOF)
                d->drained = true;
            else if (r != AVERROR(EAGAIN))
                d->drained = demuxDone; // a broken frame; keep reading unless we are draining
            if (!d->drained)
                allDrained = false;
        }
        if (allDrained) {
            atEnd = true;
            return false;
        }
        if (demuxDone) {
            // Flushed decoders that neither give frames nor end: give up rather than spin.
            atEnd = true;
            return false;
        }
        int r = 0;
        if (!pending.empty()) {
            av_packet_move_ref(packet, pending.front().get());
            pending.pop_front();
        } else {
            r = av_read_frame(fmt, packet);
        }
        if (r < 0) {
            // The end, or a read error: either way drain what the decoders hold.
            demuxDone = true;
            for (OpenDecoder* d : active)
                if (d) {
                    if (d->index() == videoIndex)
                        run.drained(d->context());
                    avcodec_send_packet(d->context(), nullptr);
                }
            continue;
        }
        for (OpenDecoder* d : active)
            if (d && packet->stream_index == d->index()) {
                if (d->index() == videoIndex) {
                    if (run.fedAlready(packet))
                        break; // fed before the seek that went on from here
                    const int64_t pts = packet->pts == AV_NOPTS_VALUE ? kNone : toMicro(packet->pts, videoIndex);
                    if (!run.feed(d->context(), packet, pts, aim, frameUs))
                        break;
                }
                // Damaged packets are dropped; the decoder resynchronises on the next ones.
                avcodec_send_packet(d->context(), packet);
                break;
            }
        av_packet_unref(packet);
    }
}

bool TFFDecoder::Impl::decode(bool withAudio)
{
    if (!fmt)
        return fail("Nothing is open");
    if (queued) {
        takePicture(std::move(queued), videoIndex);
        return true;
    }
    if (!withAudio && videoIndex < 0)
        return fail("No video stream");
    FramePtr f;
    int stream = -1;
    if (!nextFrame(withAudio, f, stream)) {
        if (atEnd)
            error = "End of file";
        return false;
    }
    if (stream == videoIndex) {
        takePicture(std::move(f), stream);
    } else {
        int64_t pts = f->best_effort_timestamp;
        current = pts == AV_NOPTS_VALUE ? std::optional<int64_t>() : toMicro(pts, stream);
        lastStream = stream;
        seekTarget = AV_NOPTS_VALUE;
    }
    return true;
}

bool TFFDecoder::Impl::seekTo(int64_t us, int flags)
{
    if (!fmt)
        return fail("Nothing is open");
    int stream = seekStream();
    int64_t target = us + start;
    int64_t ts = stream >= 0 ? av_rescale_q(target, AV_TIME_BASE_Q, fmt->streams[stream]->time_base) : target;
    const bool exact = (flags & SeekExact) && videoIndex >= 0;
    if (exact)
        flags = SeekBackward;
    int avFlags = (flags & SeekBackward ? AVSEEK_FLAG_BACKWARD : 0) | (flags & SeekAny ? AVSEEK_FLAG_ANY : 0);
    int r = seekInput(stream, ts, avFlags);
    if (r < 0 && !(flags & SeekBackward)) // nothing after the time: take the last key frame before it
        r = seekInput(stream, ts, avFlags | AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        return fail("Cannot seek: " + avErrorText(r));
    // A picture ahead in the stretch the video decoder is in: it goes on from where it stands.
    const bool goOn = exact && !queued && run.canGoOn(peekVideo(), us, frameUs);
    flushDecoders(goOn);
    if (goOn)
        run.goOn();
    aim = exact ? us : kNone;
    picture.reset();
    picturePts = AV_NOPTS_VALUE;
    current.reset();
    lastStream = -1;
    seekTarget = us;
    return true;
}

bool TFFDecoder::Impl::previous()
{
    if (!fmt)
        return fail("Nothing is open");
    if (videoIndex < 0)
        return fail("No video stream");
    const AVStream* st = fmt->streams[videoIndex];
    int64_t ref = picturePts;
    if (ref == AV_NOPTS_VALUE && seekTarget != AV_NOPTS_VALUE)
        ref = av_rescale_q(seekTarget + start, AV_TIME_BASE_Q, st->time_base);
    if (ref == AV_NOPTS_VALUE)
        return fail("No current frame");
    if (!decoderFor(videoIndex, true))
        return false;
    aim = kNone;

    int64_t lookBack =
        std::max<int64_t>(1, av_rescale_q(int64_t(kFirstLookBack * AV_TIME_BASE), AV_TIME_BASE_Q, st->time_base));
    const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    int64_t from = ref - 1;
    for (int attempt = 0; attempt < kLookBackTries; ++attempt) {
        if (seekInput(videoIndex, from, AVSEEK_FLAG_BACKWARD) < 0)
            break;
        flushDecoders();
        FramePtr best, f;
        int stream = -1;
        while (nextFrame(false, f, stream)) {
            int64_t pts = f->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                continue;
            if (pts >= ref) {
                if (best)
                    queued = std::move(f);
                break;
            }
            best = std::move(f);
        }
        if (best) {
            atEnd = false;
            takePicture(std::move(best), videoIndex);
            // The pictures passed on the way are not told to the run: an exact seek from
            // here starts afresh.
            run.restart();
            return true;
        }
        // The key frame found was not before the reference: look further back, unless the
        // stream starts here.
        if (from < first)
            break;
        from -= lookBack;
        lookBack *= 2;
    }
    // Nothing earlier: put the decoder back on the reference picture.
    restoreAt(ref);
    return fail("No earlier frame");
}

void TFFDecoder::Impl::restoreAt(int64_t ref)
{
    if (seekInput(videoIndex, ref, AVSEEK_FLAG_BACKWARD) < 0)
        return;
    flushDecoders();
    picture.reset();
    current.reset();
    FramePtr f;
    int stream = -1;
    while (nextFrame(false, f, stream)) {
        if (f->best_effort_timestamp != AV_NOPTS_VALUE && f->best_effort_timestamp >= ref) {
            takePicture(std::move(f), videoIndex);
            run.restart();
            return;
        }
    }
    run.restart();
}

bool TFFDecoder::Impl::copy(Bitmap& out)
{
    if (!picture)
        return fail("No current picture");
    const AVFrame* f = picture.get();
    if (f->width <= 0 || f->height <= 0 || f->format < 0)
        return fail("The picture is empty");
    const AVPixelFormat dstFormat = depth == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    out.allocate(f->width, f->height, depth);
    if (!toBitmap.convert(f, dstFormat, out.data.data(), out.stride()))
        return fail("Cannot convert this picture format");
    return true;
}

} // namespace brindle::engine
