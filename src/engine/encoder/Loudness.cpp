/*
 * Measures how loud one audio stream is and turns the result into a filter chain that brings it to
 * a target. The measuring pass opens the input by itself, decodes just the chosen stream, and
 * pushes the frames within the time window through an ebur128 graph, whose per-frame metadata
 * carries the running figures. The graph is built from the first frame that falls in the window,
 * because only then are the real rate, sample format and layout known. The second function is pure
 * text building on the measured numbers and touches no media.
 */
#include "Loudness.h"

#include "FilterGraph.h"
#include "InputOpen.h"
#include "Transcoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace brindle::engine {

namespace {

// Owns the decoding objects so that each early return below releases them; the codec context goes
// before the input it was set up from.
struct Closer {
    AVFormatContext* ctx = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    ~Closer()
    {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        closeInput(ctx);
    }
};

std::string decimal(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

} // namespace

std::optional<LoudnessMeasure> measureLoudness(const TranscodeInput& in, int streamIndex,
                                               std::optional<int64_t> durationUs, const std::function<bool()>& stopping,
                                               std::string& error)
{
    // Such a source cannot be opened a second time by its name, so there is nothing to measure and
    // no error is set.
    if (in.name.rfind("memory:", 0) == 0 || in.options.format == "waveinput")
        return std::nullopt;
    InputSpec spec;
    spec.name = in.name;
    spec.format = in.options.format;
    spec.sampleRate = in.options.sampleRate;
    spec.channels = in.options.channels;
    spec.sampleFormat = in.options.sampleFormat;
    spec.probeTimeLimitMs = kProbeTimeLimitMs;
    spec.probeByteLimit = kProbeByteLimit;
    Closer c;
    c.ctx = openInput(spec, error);
    if (!c.ctx)
        return std::nullopt;
    if (streamIndex < 0 || streamIndex >= int(c.ctx->nb_streams))
        return std::nullopt;
    AVStream* st = c.ctx->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    c.dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    c.pkt = av_packet_alloc();
    c.frame = av_frame_alloc();
    if (!c.dec || !c.pkt || !c.frame || avcodec_parameters_to_context(c.dec, st->codecpar) < 0 ||
        avcodec_open2(c.dec, codec, nullptr) < 0) {
        error = "Cannot decode the sound to measure its loudness";
        return std::nullopt;
    }
    // Discarding the other streams lets the demuxer skip their packets; the stream_index test in
    // the read loop still guards against ones it returns anyway.
    for (unsigned i = 0; i < c.ctx->nb_streams; ++i)
        c.ctx->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const int64_t startUs = in.options.startUs.value_or(0);
    if (startUs > 0) {
        const int64_t ts = startUs + (c.ctx->start_time != AV_NOPTS_VALUE ? c.ctx->start_time : 0);
        // The seek may land at any point up to ts, and its result is not needed: feed() drops
        // frames before the window, so a failed seek only costs decoding time.
        avformat_seek_file(c.ctx, -1, INT64_MIN, ts, ts, 0);
    }
    const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // For a time base of 1/48000 and a start of 2 s, this is the stream's first timestamp plus
    // 96000.
    const int64_t from = first + av_rescale_q(startUs, AVRational{1, AV_TIME_BASE}, st->time_base);
    const int64_t to =
        durationUs ? from + av_rescale_q(*durationUs, AVRational{1, AV_TIME_BASE}, st->time_base) : INT64_MAX;

    FilterGraph graph;
    std::optional<LoudnessMeasure> m;
    double peak = 0;
    bool any = false;
    // Takes out whatever the meter has ready. Integrated loudness covers everything heard so far,
    // so the latest value replaces the earlier one, while the peak is the highest over all
    // channels and frames.
    auto drain = [&] {
        AVFrame* out = av_frame_alloc();
        while (out && av_buffersink_get_frame(graph.sink(), out) >= 0) {
            if (const AVDictionaryEntry* e = av_dict_get(out->metadata, "lavfi.r128.I", nullptr, 0)) {
                m = LoudnessMeasure{std::atof(e->value), 0};
                any = true;
            }
            const AVDictionaryEntry* e = nullptr;
            while ((e = av_dict_get(out->metadata, "lavfi.r128.true_peaks_ch", e, AV_DICT_IGNORE_SUFFIX)))
                peak = std::max(peak, std::atof(e->value));
            av_frame_unref(out);
        }
        av_frame_free(&out);
    };
    // Returns whether reading should go on. A frame before the window is skipped with true, one at
    // or past its end gives false and stops both loops. Frames are taken or dropped whole, by
    // their first timestamp. A null frame signals the end of the sound.
    auto feed = [&](AVFrame* f) -> bool {
        if (f) {
            const int64_t pts = f->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE && (pts < from || pts >= to))
                return pts < to;
            if (!graph.built()) {
                const std::string src = "time_base=1/" + std::to_string(f->sample_rate) +
                    ":sample_rate=" + std::to_string(f->sample_rate) +
                    ":sample_fmt=" + av_get_sample_fmt_name(AVSampleFormat(f->format)) +
                    ":channel_layout=" + layoutText(f->ch_layout);
                if (graph.build(false, src, "aresample,ebur128=peak=true:metadata=1", 1, error) < 0)
                    return false;
            }
            // The timestamp is in the stream's time base, but the graph runs on 1/sample_rate; the
            // meter needs only the sample order, so it is dropped.
            f->pts = AV_NOPTS_VALUE;
        }
        if (!graph.built())
            return false;
        // KEEP_REF leaves the caller's frame intact, and the decode loop unreferences it itself.
        if (av_buffersrc_add_frame_flags(graph.src(), f, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
            return false;
        drain();
        return true;
    };

    bool more = true;
    while (more && !stopping() && av_read_frame(c.ctx, c.pkt) >= 0) {
        if (c.pkt->stream_index == streamIndex && avcodec_send_packet(c.dec, c.pkt) >= 0)
            while (more && avcodec_receive_frame(c.dec, c.frame) >= 0) {
                more = feed(c.frame);
                av_frame_unref(c.frame);
            }
        av_packet_unref(c.pkt);
    }
    if (stopping() || !graph.built())
        return std::nullopt;
    // Ending the source flushes samples still held in the filters, which can change the final
    // loudness.
    feed(nullptr);
    if (!any)
        return std::nullopt;
    // The meter's peaks are linear: 0.5 becomes about -6 dB. Zero has no logarithm, so a floor of
    // -144 stands in.
    m->truePeak = peak > 0 ? 20 * std::log10(peak) : -144;
    return m;
}

std::string loudnessFilters(const LoudnessMeasure& m, const LoudnessTarget& target)
{
    // Silence (or nothing the meter gates in) has no loudness to bring anywhere.
    if (!std::isfinite(m.integrated) || m.integrated < -70)
        return {};
    const double gain = std::clamp(target.integrated - m.integrated, -60.0, 60.0);
    std::string out = "volume=volume=" + decimal(gain) + "dB:precision=double";
    // Measured -23 with a peak of -3 and a target of -16 with a peak of -1: the gain is 7 dB, the
    // peak would reach 4, so the limiter is added with a limit of 10^(-2/20), written as 0.79.
    if (m.truePeak + gain > target.truePeak) {
        // The limiter holds sample peaks; a decibel more keeps the peaks between samples under too.
        const double limit = std::clamp(std::pow(10.0, (target.truePeak - 1) / 20), 0.0625, 1.0);
        out += ",alimiter=limit=" + decimal(limit) + ":level=false:attack=5:release=50";
    }
    return out;
}

} // namespace brindle::engine
