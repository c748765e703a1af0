#include "FFDecoder.h"

#include "InfoText.h"
#include "AvHolders.h"
#include "BitmapConvert.h"
#include "DecodeRun.h"
#include "InputOpen.h"
#include "ProgramFolder.h"
#include "SourceLength.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace brindle::engine {

namespace {

struct StreamDecoder {
    int index = -1;
    AVCodecContext* ctx = nullptr;
    bool drained = false; // gave AVERROR_EOF after the flush
};

constexpr int kMaxDecoderThreads = 4;
// Packets read after an exact seek while looking for its first picture's.
constexpr int kMaxPeek = 256;
constexpr int64_t kNone = DecodeRun::kNone;

// How far previousFrame() looks back before giving up, in seconds, doubling each time.
constexpr double kFirstLookBack = 1.0;
constexpr int kLookBackTries = 8;

// How much of a source that states no length is read to measure it; the rest is reckoned at the
// rate of what was read.
constexpr int64_t kMeasureByteBudget = int64_t(256) << 20;

} // namespace

struct TFFDecoder::Impl {
    AVFormatContext* fmt = nullptr;
    CancelToken::Ptr token;
    int64_t probeTimeMs = kProbeTimeLimitMs;
    int64_t probeBytes = kProbeByteLimit;
    std::string error;
    std::string info;
    int64_t size = -1;
    int64_t start = 0; // container start, microseconds
    int videoIndex = -1;
    int audioIndex = -1;
    std::vector<StreamDecoder> decoders;
    AVPacket* packet = nullptr;
    FramePtr frame = makeFrame();
    FramePtr picture; // current picture
    FramePtr queued; // a picture already decoded, handed out by the next decode
    int64_t picturePts = AV_NOPTS_VALUE; // stream time base
    std::optional<int64_t> current;
    int lastStream = -1;
    int64_t seekTarget = AV_NOPTS_VALUE; // microseconds, until a frame is decoded
    bool demuxDone = false;
    bool atEnd = false;
    int depth = 24;
    int videoThreads = -1; // -1: a few, as suits a probe
    int64_t frameUs = DecodeRun::kDefaultFrameUs;
    // An exact seek's time, until its picture is decoded: the pictures before it that no later
    // one needs are skipped.
    int64_t aim = kNone;
    DecodeRun run;
    std::deque<PacketPtr> pending; // read while looking for a seek's first picture, not fed yet
    BitmapConverter toBitmap;

    ~Impl() { closeAll(); }

    void closeAll()
    {
        for (auto& d : decoders)
            avcodec_free_context(&d.ctx);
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

    bool fail(std::string text)
    {
        error = std::move(text);
        return false;
    }

    int64_t toMicro(int64_t ts, int stream) const
    {
        return av_rescale_q(ts, fmt->streams[stream]->time_base, AV_TIME_BASE_Q) - start;
    }

    StreamDecoder* decoderFor(int index, bool create)
    {
        for (auto& d : decoders)
            if (d.index == index)
                return &d;
        if (!create || index < 0)
            return nullptr;
        const AVStream* st = fmt->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) {
            error = std::string("No decoder for ") + avcodec_get_name(st->codecpar->codec_id);
            return nullptr;
        }
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c || avcodec_parameters_to_context(c, st->codecpar) < 0) {
            avcodec_free_context(&c);
            error = "Out of memory";
            return nullptr;
        }
        c->pkt_timebase = st->time_base;
        // A few frame threads: enough to play large pictures smoothly, few enough that starting
        // them does not dominate a probe that decodes one or two frames.
        c->thread_count = static_cast<int>(std::clamp(processorCount(), 1, kMaxDecoderThreads));
        if (index == videoIndex && videoThreads >= 0)
            c->thread_count = videoThreads;
        c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        int r = avcodec_open2(c, codec, nullptr);
        if (r < 0) {
            avcodec_free_context(&c);
            error = std::string("Cannot open the ") + codec->name + " decoder: " + avErrorText(r);
            return nullptr;
        }
        decoders.push_back({index, c, false});
        return &decoders.back();
    }

    // `keepVideo`: the video decoder goes on from where it stands.
    void flushDecoders(bool keepVideo = false)
    {
        for (auto& d : decoders) {
            if (keepVideo && d.index == videoIndex)
                continue;
            avcodec_flush_buffers(d.ctx);
            d.drained = false;
        }
        if (!keepVideo)
            run.restart();
        queued.reset();
        demuxDone = atEnd = false;
    }

    // The input's seek; what was read ahead of the old place goes.
    int seekInput(int stream, int64_t ts, int flags)
    {
        int r = av_seek_frame(fmt, stream, ts, flags);
        if (r >= 0)
            pending.clear();
        return r;
    }

    // The first video packet after a seek (read ahead and kept for the decoders), or none.
    const AVPacket* peekVideo()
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

    void takePicture(FramePtr f, int stream)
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

    // Next frame from the given streams (video first when both are ready). The frame lands in
    // `out` with the stream it came from; false at the end of all of them.
    bool nextFrame(bool withAudio, FramePtr& out, int& stream)
    {
        // Video alone must have its decoder; with audio, whichever of the two opens will do.
        bool haveVideo = videoIndex >= 0 && decoderFor(videoIndex, true);
        if (!withAudio && !haveVideo)
            return false;
        bool haveAudio = withAudio && audioIndex >= 0 && decoderFor(audioIndex, true);
        // decoderFor may have grown the vector: take the pointers once both exist.
        StreamDecoder* active[2] = {haveVideo ? decoderFor(videoIndex, false) : nullptr,
                                    haveAudio ? decoderFor(audioIndex, false) : nullptr};
        if (!active[0] && !active[1])
            return fail(videoIndex < 0 && audioIndex < 0 ? std::string("No stream to decode") : error);

        for (;;) {
            bool allDrained = true;
            for (StreamDecoder* d : active) {
                if (!d || d->drained)
                    continue;
                int r = avcodec_receive_frame(d->ctx, frame.get());
                if (r == 0) {
                    out = makeFrame();
                    av_frame_move_ref(out.get(), frame.get());
                    stream = d->index;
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
                for (StreamDecoder* d : active)
                    if (d) {
                        if (d->index == videoIndex)
                            run.drained(d->ctx);
                        avcodec_send_packet(d->ctx, nullptr);
                    }
                continue;
            }
            for (StreamDecoder* d : active)
                if (d && packet->stream_index == d->index) {
                    if (d->index == videoIndex) {
                        if (run.fedAlready(packet))
                            break; // fed before the seek that went on from here
                        const int64_t pts = packet->pts == AV_NOPTS_VALUE ? kNone : toMicro(packet->pts, videoIndex);
                        if (!run.feed(d->ctx, packet, pts, aim, frameUs))
                            break;
                    }
                    // Damaged packets are dropped; the decoder resynchronises on the next ones.
                    avcodec_send_packet(d->ctx, packet);
                    break;
                }
            av_packet_unref(packet);
        }
    }

    bool decode(bool withAudio)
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

    int seekStream() const { return videoIndex >= 0 ? videoIndex : audioIndex; }

    bool seekTo(int64_t us, int flags)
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

    bool previous()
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

    void restoreAt(int64_t ref)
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

    bool copy(Bitmap& out)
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
};

TFFDecoder::TFFDecoder() : d(std::make_unique<Impl>()) {}
TFFDecoder::~TFFDecoder() = default;

void TFFDecoder::setProbeLimits(int64_t milliseconds, int64_t bytes)
{
    d->probeTimeMs = std::max<int64_t>(milliseconds, 0);
    d->probeBytes = std::max<int64_t>(bytes, 0);
}

void TFFDecoder::setCancelToken(CancelToken::Ptr token) { d->token = std::move(token); }
void TFFDecoder::setVideoThreads(int count) { d->videoThreads = std::max(count, 0); }

bool TFFDecoder::open(const std::string& name, const std::string& forcedFormat)
{
    close();
    InputSpec spec;
    spec.name = name;
    spec.format = forcedFormat;
    spec.token = d->token;
    spec.probeTimeLimitMs = d->probeTimeMs;
    spec.probeByteLimit = d->probeBytes;
    d->fmt = openInput(spec, d->error);
    if (!d->fmt || !settleLength(spec))
        return false;
    d->packet = av_packet_alloc();
    if (!d->packet) {
        close();
        return d->fail("Out of memory");
    }
    d->start = d->fmt->start_time != AV_NOPTS_VALUE ? d->fmt->start_time : 0;
    d->videoIndex = av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    d->audioIndex = av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d->videoIndex < 0)
        d->videoIndex = -1;
    if (d->videoIndex >= 0)
        d->frameUs = DecodeRun::frameUs(d->fmt->streams[d->videoIndex]);
    if (d->audioIndex < 0)
        d->audioIndex = -1;
    d->size = d->fmt->pb ? avio_size(d->fmt->pb) : -1;
    if (d->size < 0)
        d->size = -1;
    d->info = buildInformationText(d->fmt, d->size);
    d->error.clear();
    return true;
}

// The length shown and converted is what the source holds: one its header does not state is
// measured from its packets (with the bit rates, which it does not state either), and so is one
// whose clock restarts, on the time line a conversion makes of it; a duration that
// is the end of a time line starting far from zero is not taken for a length; and a WAV or AVI
// file cut short keeps the length its header states, so that a conversion of it is seen to end
// early. Looking at the packets leaves the input elsewhere: it is opened again for the caller.
bool TFFDecoder::settleLength(const InputSpec& spec)
{
    AVFormatContext*& fmt = d->fmt;
    std::error_code ec;
    const bool file = spec.format.empty() && std::filesystem::is_regular_file(spec.name, ec);
    const bool known = fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0;
    std::optional<PacketMeasure> measured;
    std::optional<int64_t> length;
    bool looked = false; // packets were read: the caller wants the input at its start
    if (!known && file && fmt->pb) {
        looked = true;
        measured = measurePackets(fmt, avio_size(fmt->pb), kMeasureByteBudget);
        if (measured)
            length = measured->durationUs;
    } else if (known && file && clockJumps(fmt)) {
        // Its clock restarts: the length is that of the time line a conversion makes of it.
        looked = true;
        measured = measurePackets(fmt, avio_size(fmt->pb), kMeasureByteBudget, true);
        if (measured)
            length = measured->durationUs;
    } else if (known && startFarFromZero(fmt) && fmt->duration_estimation_method != AVFMT_DURATION_FROM_PTS) {
        looked = true;
        if (durationIsAnEnd(fmt))
            length = fmt->duration - fmt->start_time;
    }
    if (looked) {
        closeInput(fmt);
        fmt = openInput(spec, d->error);
        if (!fmt)
            return false;
    }
    if (length) {
        fmt->duration = *length;
        // The library's rate came from the duration as it read it.
        const int64_t bytes = fmt->pb ? avio_size(fmt->pb) : 0;
        if (!measured && bytes > 0 && *length > 0)
            fmt->bit_rate = av_rescale(bytes, 8 * AV_TIME_BASE, *length);
    }
    if (measured) {
        if (fmt->bit_rate <= 0 || known) // the library's came from the length it misread
            fmt->bit_rate = measured->bitRate;
        for (unsigned i = 0; i < fmt->nb_streams && i < measured->streamBitRates.size(); ++i)
            if (fmt->streams[i]->codecpar->bit_rate <= 0)
                fmt->streams[i]->codecpar->bit_rate = measured->streamBitRates[i];
    }
    if (file)
        if (std::optional<int64_t> stated = statedRiffLength(spec.name); stated && *stated > fmt->duration)
            fmt->duration = *stated;
    return true;
}

void TFFDecoder::close()
{
    int depth = d->depth;
    d->closeAll();
    d->depth = depth;
}

bool TFFDecoder::isOpen() const { return d->fmt != nullptr; }
const std::string& TFFDecoder::lastError() const { return d->error; }

int TFFDecoder::streamCount() const { return d->fmt ? static_cast<int>(d->fmt->nb_streams) : 0; }

namespace {
int countOf(const AVFormatContext* fmt, AVMediaType type)
{
    int n = 0;
    for (unsigned i = 0; fmt && i < fmt->nb_streams; ++i)
        n += fmt->streams[i]->codecpar->codec_type == type;
    return n;
}
int firstOf(const AVFormatContext* fmt, AVMediaType type)
{
    for (unsigned i = 0; fmt && i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == type)
            return static_cast<int>(i);
    return -1;
}
} // namespace

int TFFDecoder::videoStreamCount() const { return countOf(d->fmt, AVMEDIA_TYPE_VIDEO); }
int TFFDecoder::audioStreamCount() const { return countOf(d->fmt, AVMEDIA_TYPE_AUDIO); }
int TFFDecoder::subtitleStreamCount() const { return countOf(d->fmt, AVMEDIA_TYPE_SUBTITLE); }
int TFFDecoder::firstVideoStream() const { return firstOf(d->fmt, AVMEDIA_TYPE_VIDEO); }
int TFFDecoder::firstAudioStream() const { return firstOf(d->fmt, AVMEDIA_TYPE_AUDIO); }
int TFFDecoder::firstSubtitleStream() const { return firstOf(d->fmt, AVMEDIA_TYPE_SUBTITLE); }
int TFFDecoder::defaultVideoStream() const { return d->videoIndex; }
int TFFDecoder::defaultAudioStream() const { return d->audioIndex; }

StreamKind TFFDecoder::streamType(int index) const
{
    if (!d->fmt || index < 0 || index >= static_cast<int>(d->fmt->nb_streams))
        return StreamKind::None;
    switch (d->fmt->streams[index]->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return StreamKind::Video;
    case AVMEDIA_TYPE_AUDIO:
        return StreamKind::Audio;
    case AVMEDIA_TYPE_SUBTITLE:
        return StreamKind::Subtitle;
    case AVMEDIA_TYPE_DATA:
        return StreamKind::Data;
    case AVMEDIA_TYPE_ATTACHMENT:
        return StreamKind::Attachment;
    default:
        return StreamKind::Unknown;
    }
}

int64_t TFFDecoder::duration() const
{
    return d->fmt && d->fmt->duration != AV_NOPTS_VALUE && d->fmt->duration > 0 ? d->fmt->duration : 0;
}

int64_t TFFDecoder::bitRate() const { return d->fmt && d->fmt->bit_rate > 0 ? d->fmt->bit_rate : 0; }
int64_t TFFDecoder::fileSize() const { return d->size; }

VideoStreamInfo TFFDecoder::videoInfo(int index) const
{
    VideoStreamInfo v;
    if (index < 0)
        index = d->videoIndex;
    if (streamType(index) != StreamKind::Video)
        return v;
    const AVStream* st = d->fmt->streams[index];
    const AVCodecParameters* par = st->codecpar;
    v.index = index;
    v.codecName = avcodec_get_name(par->codec_id);
    v.width = par->width;
    v.height = par->height;
    AVRational fps = st->avg_frame_rate.num && st->avg_frame_rate.den ? st->avg_frame_rate : st->r_frame_rate;
    if (fps.num > 0 && fps.den > 0) {
        v.frameRateNum = fps.num;
        v.frameRateDen = fps.den;
    }
    AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    if (par->height > 0) {
        double s = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
        v.displayAspect = double(par->width) * s / par->height;
    } else {
        v.displayAspect = 0;
    }
    v.bitRate = streamBitRate(st);
    v.hdr = par->color_trc == AVCOL_TRC_SMPTE2084 ? "PQ" : par->color_trc == AVCOL_TRC_ARIB_STD_B67 ? "HLG" : "";
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        v.duration = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    return v;
}

AudioStreamInfo TFFDecoder::audioInfo(int index) const
{
    AudioStreamInfo a;
    if (index < 0)
        index = d->audioIndex;
    if (streamType(index) != StreamKind::Audio)
        return a;
    const AVStream* st = d->fmt->streams[index];
    a.index = index;
    a.codecName = avcodec_get_name(st->codecpar->codec_id);
    a.sampleRate = st->codecpar->sample_rate;
    a.channels = st->codecpar->ch_layout.nb_channels;
    a.bitRate = streamBitRate(st);
    return a;
}

const std::string& TFFDecoder::informationText() const { return d->info; }

bool TFFDecoder::seek(int64_t microseconds, int flags) { return d->seekTo(microseconds, flags); }
bool TFFDecoder::decodeNextVideoFrame() { return d->decode(false); }
bool TFFDecoder::decodeNextFrame() { return d->decode(true); }
int TFFDecoder::lastFrameStream() const { return d->lastStream; }
bool TFFDecoder::previousFrame() { return d->previous(); }
std::optional<int64_t> TFFDecoder::currentTime() const { return d->current; }
bool TFFDecoder::eof() const { return d->atEnd; }

bool TFFDecoder::setBitmapDepth(int depth)
{
    if (depth != 24 && depth != 32)
        return d->fail("Bitmap depth must be 24 or 32");
    d->depth = depth;
    return true;
}

int TFFDecoder::bitmapDepth() const { return d->depth; }
bool TFFDecoder::copyPicture(Bitmap& out) { return d->copy(out); }

} // namespace brindle::engine
