#include "DecoderState.h"

#include "InfoText.h"
#include "SourceLength.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace brindle::engine {

namespace {

// How much of a source that states no length is read to measure it; the rest is reckoned at the
// rate of what was read.
constexpr int64_t kMeasureByteBudget = int64_t(256) << 20;

} // namespace

TFFDecoder::TFFDecoder() : d(std::make_unique<Impl>()) {}
TFFDecoder::~TFFDecoder() = default;

void TFFDecoder::setProbeLimits(int64_t milliseconds, int64_t bytes)
{
    // Negative limits count as 0. Both values are read by the next open() and do not change an
    // input that is already open.
    d->probeTimeMs = std::max<int64_t>(milliseconds, 0);
    d->probeBytes = std::max<int64_t>(bytes, 0);
}

// open() passes the token on, so one set later does not reach the input already open.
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
    const std::string_view name = fmt->iformat->name;
    if (file && (name == "wav" || name == "avi"))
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
// With nothing open, `fmt` is null and the loop does not run, so the count is 0.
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
// The stream that decoding uses, as rated by libavformat; it need not be the first video stream in
// the file.
int TFFDecoder::defaultVideoStream() const { return d->videoIndex; }
int TFFDecoder::defaultAudioStream() const { return d->audioIndex; }

StreamKind TFFDecoder::streamType(int index) const
{
    // This check covers a closed decoder and any index out of range, and videoInfo() and
    // audioInfo() rely on it before they touch a stream.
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
    // Microseconds, with 0 for unknown.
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
    v.attachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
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
// Turns true when a decode finds nothing left, not already with the last picture.
bool TFFDecoder::eof() const { return d->atEnd; }

bool TFFDecoder::setBitmapDepth(int depth)
{
    // A refused depth leaves the former one in force. A new one counts from the next
    // copyPicture(), with no need to decode again.
    if (depth != 24 && depth != 32)
        return d->fail("Bitmap depth must be 24 or 32");
    d->depth = depth;
    return true;
}

int TFFDecoder::bitmapDepth() const { return d->depth; }
bool TFFDecoder::copyPicture(Bitmap& out) { return d->copy(out); }

} // namespace brindle::engine
