/*
 * Decodes the video and audio of a file and turns picture brightness and sound level into the
 * times where flashes and beeps begin. readMarks hands packets to the decoder of their stream,
 * drains the ready frames after each one and flushes both decoders at the end; noteRise decides
 * which bright pictures or loud samples start a mark. beepMinusFlash then works on the collected
 * lists alone. markedInputs builds the matching source, whose flashes and beeps are short and far
 * enough apart for noteRise to count each once.
 */
#include "MediaMarks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace testsupport {

namespace {

// Owns one codec context and frees it on scope exit. The context stays null for a stream the file
// lacks, and freeing null does nothing.
struct Decoder {
    AVCodecContext* ctx = nullptr;
    ~Decoder() { avcodec_free_context(&ctx); }
    bool open(const AVStream* st)
    {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        // The packet time base is set before the codec opens, so the decoder knows the unit of the
        // timestamps it will get.
        return ctx && avcodec_parameters_to_context(ctx, st->codecpar) >= 0 &&
            (ctx->pkt_timebase = st->time_base, avcodec_open2(ctx, codec, nullptr) >= 0);
    }
};

// A mark begins where the level rises after a quiet stretch of at least a third of a second.
void noteRise(std::vector<double>& marks, double& quietSince, bool on, double t)
{
    // White pictures at 1.00 and 1.04 give one mark: at 1.04 only 0.04 s have passed since the
    // last bright one. The next at 2.00 comes 0.96 s later and counts.
    if (on && t - quietSince >= 0.33)
        marks.push_back(t);
    // Moves on with each loud sample, so the zero crossings inside a beep are no quiet stretch.
    if (on)
        quietSince = t;
}

} // namespace

double MediaMarks::beepMinusFlash() const
{
    std::vector<double> d;
    for (double b : beeps) {
        // The sign is kept: a beep at 2.02 with flashes at 1.0 and 2.0 gives 0.02, one at 1.98
        // gives -0.02. With no flashes the start value stays and the beep is left out.
        double best = 1e9;
        for (double f : flashes)
            if (std::abs(b - f) < std::abs(best))
                best = b - f;
        if (best < 1e8)
            d.push_back(best);
    }
    if (d.empty())
        return 1e9;
    std::sort(d.begin(), d.end());
    // For an even count this is the upper of the two middle values. A median keeps one stray beep
    // from shifting the result.
    return d[d.size() / 2];
}

MediaMarks readMarks(const std::string& path)
{
    // A file that cannot be opened or probed returns this as it is: no pictures, no marks, both
    // ends 0.
    MediaMarks m;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return m;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return m;
    }
    const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    Decoder vd, ad;
    if (vi >= 0 && !vd.open(fmt->streams[vi]))
        return m;
    if (ai >= 0 && !ad.open(fmt->streams[ai]))
        return m;
    SwrContext* swr = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    // Far in the past, so a flash or beep at time 0 already counts as a rise.
    double lightSince = -1e9, soundSince = -1e9;
    int64_t nextSample = AV_NOPTS_VALUE;
    std::vector<float> mono;
    auto take = [&](int index, AVCodecContext* c) {
        // Ends when the decoder wants more input or is flushed; both come back as negative values.
        while (avcodec_receive_frame(c, f) >= 0) {
            const AVRational tb = fmt->streams[index]->time_base;
            const int64_t ts = f->best_effort_timestamp;
            if (index == vi) {
                ++m.pictures;
                const double t = ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(tb);
                m.videoEnd = std::max(m.videoEnd, t + f->pkt_duration * av_q2d(tb));
                // Luma (or the first plane) in the middle of the picture.
                const uint8_t* row = f->data[0] + (f->height / 2) * f->linesize[0];
                int sum = 0;
                // The middle half of the row: for a width of 160, x runs from 40 to 119, and the
                // sum is divided by those 80 pixels.
                for (int x = f->width / 4; x < f->width * 3 / 4; ++x)
                    sum += row[x];
                noteRise(m.flashes, lightSince, sum / std::max(f->width / 2, 1) > 128, t);
            } else {
                // Made at the first sound frame, whose format and layout are then known. Input and
                // output rates are equal, so samples are only mixed to mono floats and sample k
                // keeps its time.
                if (!swr) {
                    AVChannelLayout monoLayout = AV_CHANNEL_LAYOUT_MONO;
                    swr_alloc_set_opts2(&swr, &monoLayout, AV_SAMPLE_FMT_FLT, f->sample_rate, &f->ch_layout,
                                        AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
                    swr_init(swr);
                }
                // Counted in samples. A frame without a timestamp follows on from the one before,
                // or starts at 0.
                int64_t first = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, tb, AVRational{1, f->sample_rate})
                                                     : (nextSample == AV_NOPTS_VALUE ? 0 : nextSample);
                nextSample = first + f->nb_samples;
                mono.resize(size_t(f->nb_samples) + 256);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(mono.data())};
                const int n = swr_convert(swr, out, int(mono.size()), const_cast<const uint8_t**>(f->extended_data),
                                          f->nb_samples);
                for (int k = 0; k < n; ++k)
                    noteRise(m.beeps, soundSince, std::abs(mono[size_t(k)]) > 0.3f, double(first + k) / f->sample_rate);
                m.audioEnd = std::max(m.audioEnd, double(nextSample) / f->sample_rate);
            }
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vi && avcodec_send_packet(vd.ctx, pkt) >= 0)
            take(vi, vd.ctx);
        else if (pkt->stream_index == ai && avcodec_send_packet(ad.ctx, pkt) >= 0)
            take(ai, ad.ctx);
        av_packet_unref(pkt);
    }
    // A null packet makes the decoder give up the frames it still holds; without it the last
    // pictures and videoEnd could be missing.
    if (vd.ctx && avcodec_send_packet(vd.ctx, nullptr) >= 0)
        take(vi, vd.ctx);
    if (ad.ctx && avcodec_send_packet(ad.ctx, nullptr) >= 0)
        take(ai, ad.ctx);
    swr_free(&swr);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return m;
}

std::string markedInputs(double audioLateSeconds, double pictureLateSeconds)
{
    // The same rounded text goes into the offset and the expression, so the two cancel exactly.
    auto text = [](double seconds) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", seconds);
        return std::string(buf);
    };
    auto offset = [&](double seconds) { return seconds > 0 ? " -itsoffset " + text(seconds) : std::string(); };
    // With sound 0.3 s late, the beep condition holds at source time 0.7, which the offset moves
    // to 1.0. At 25 fps the flash limit of 0.08 covers the pictures at 0 and 0.04.
    return offset(pictureLateSeconds) + " -f lavfi -i \"color=c=black:s=160x120:r=25,drawbox=enable='lt(mod(t+" +
        text(pictureLateSeconds) + "\\,1)\\,0.08)':color=white:t=fill\"" + offset(audioLateSeconds) +
        " -f lavfi -i \"aevalsrc='if(lt(mod(t+" + text(audioLateSeconds) +
        "\\,1)\\,0.05)\\,sin(2*PI*1000*t)\\,0)':s=48000\"";
}

} // namespace testsupport
