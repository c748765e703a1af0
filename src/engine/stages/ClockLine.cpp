/*
 * Rewrites packet times in place so that an input whose clock jumps reads as one continuous line.
 * The constructor fills the stream table only for discontinuous formats. apply() then measures a
 * packet against its stream's due time, folds a jump into the shift all streams share, moves the
 * packet and records the next due time.
 */
#include "ClockLine.h"

#include <algorithm>

namespace brindle::engine {

namespace {
constexpr AVRational kMicro{1, AV_TIME_BASE};
bool far(int64_t delta, int64_t limit) { return delta > limit || delta < -limit; }
} // namespace

ClockLine::ClockLine(const AVFormatContext* ctx)
{
    if (!ctx->iformat || !(ctx->iformat->flags & AVFMT_TS_DISCONT))
        return;
    streams_.resize(ctx->nb_streams);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVMediaType t = ctx->streams[i]->codecpar->codec_type;
        streams_[i].timeBase = ctx->streams[i]->time_base;
        streams_[i].kept = t == AVMEDIA_TYPE_VIDEO || t == AVMEDIA_TYPE_AUDIO;
    }
}

void ClockLine::apply(AVPacket* pkt)
{
    if (pkt->stream_index < 0 || size_t(pkt->stream_index) >= streams_.size())
        return;
    Stream& s = streams_[size_t(pkt->stream_index)];
    const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (s.kept && ts != AV_NOPTS_VALUE) {
        const int64_t us = av_rescale_q(ts, s.timeBase, kMicro) + shiftUs_;
        int64_t jump = 0;
        if (s.nextUs == AV_NOPTS_VALUE) {
            if (lastUs_ != AV_NOPTS_VALUE && far(us - lastUs_, kJumpUs))
                jump = us - lastUs_;
        } else if (far(us - s.nextUs, kJumpUs) || us + kBackUs < s.lastUs) {
            jump = us - s.nextUs;
        }
        // A stream due at 60 s whose packet reads 1 s gives a jump of -59 s: the shift grows by 59
        // s and the packet lands on 60 s.
        shiftUs_ -= jump;
    }
    if (shiftUs_ != 0) {
        const int64_t shift = av_rescale_q(shiftUs_, kMicro, s.timeBase);
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts += shift;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts += shift;
    }
    if (s.kept && ts != AV_NOPTS_VALUE) {
        // Read back after the shift, so these marks lie on the corrected line the next packet is
        // compared with.
        const int64_t us = av_rescale_q(pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts, s.timeBase, kMicro);
        s.lastUs = lastUs_ = us;
        s.nextUs = us + av_rescale_q(std::max<int64_t>(pkt->duration, 0), s.timeBase, kMicro);
    }
}

} // namespace brindle::engine
