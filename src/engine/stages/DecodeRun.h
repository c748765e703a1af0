#pragma once
// Where a video decoder stands in its input since its last flush, for exact seeks (the
// player's picture thread and the probing decoder share it): the key frame the run started
// from, the last packet fed, the latest picture given out or skipped. A seek to a picture ahead
// whose key frame this run has fed already goes on from here instead of decoding the same
// pictures again, and the pictures before the one sought are decoded only as far as later ones
// need them. Times are microseconds on the owner's clock; one owner, one thread.
#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace brindle::engine {

class DecodeRun {
public:
    static constexpr int64_t kNone = INT64_MIN;

    // The decoder was flushed (or its pictures can no longer be told apart): nothing fed.
    void restart()
    {
        keyDts_ = fedDts_ = passedPts_ = skipDts_ = discardedPts_ = kNone;
        drained_ = false;
    }

    // No picture at or after `us` has been given out or skipped yet.
    bool before(int64_t us, int64_t frameUs) const { return std::max(passedPts_, discardedPts_) + frameUs <= us; }
    // A seek whose first packet is `first` lands on a key frame this run has fed, and the run
    // has not passed the picture at `targetUs`.
    bool canGoOn(const AVPacket* first, int64_t targetUs, int64_t frameUs) const
    {
        return first && (first->flags & AV_PKT_FLAG_KEY) && first->dts != AV_NOPTS_VALUE && keyDts_ != kNone &&
            !drained_ && first->dts >= keyDts_ && first->dts <= fedDts_ && before(targetUs, frameUs);
    }
    // The seek's first packet is the very key frame this run started from.
    bool startedAt(const AVPacket* first) const
    {
        return first && first->dts != AV_NOPTS_VALUE && first->dts == keyDts_ && !drained_;
    }
    // Going on: the demuxer reads again from the key frame, and what was fed is not fed twice.
    void goOn() { skipDts_ = fedDts_; }
    bool fedAlready(const AVPacket* pkt) const
    {
        return skipDts_ != kNone && pkt->dts != AV_NOPTS_VALUE && pkt->dts <= skipDts_;
    }

    // Before `pkt` (shown at ptsUs, kNone when unknown) goes into `ctx`: while pictures before
    // `aimUs` are not wanted, those no later picture refers to are not decoded at all. False when
    // the packet is such a picture that the decoder need not even see: it would only take up one
    // of its frame threads, which the pictures that count then wait for.
    bool feed(AVCodecContext* ctx, const AVPacket* pkt, int64_t ptsUs, int64_t aimUs, int64_t frameUs)
    {
        const bool discard = aimUs != kNone && ptsUs != kNone && ptsUs + frameUs <= aimUs;
        ctx->skip_frame = discard ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (discard)
            discardedPts_ = std::max(discardedPts_, ptsUs);
        if (pkt->dts != AV_NOPTS_VALUE) {
            fedDts_ = pkt->dts;
            if (keyDts_ == kNone && (pkt->flags & AV_PKT_FLAG_KEY))
                keyDts_ = pkt->dts;
        }
        return !discard || !unreferenced(ctx, pkt);
    }
    // An H.264 picture that no other refers to (every unit of it unreferenced, and nothing but
    // slices, supplemental information, delimiters and filler), whether the packet is in length
    // prefixed units (as in MP4) or with start codes. False whenever that cannot be told.
    static bool unreferenced(const AVCodecContext* ctx, const AVPacket* pkt);
    // How long one picture of `st` shows, from its frame rate; 25 a second when it has none.
    static int64_t frameUs(const AVStream* st)
    {
        const AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        return fr.num > 0 && fr.den > 0 ? av_rescale(AV_TIME_BASE, fr.den, fr.num) : kDefaultFrameUs;
    }
    static constexpr int64_t kDefaultFrameUs = 40000;
    // A picture was given out (shown or passed over).
    void passed(int64_t ptsUs) { passedPts_ = ptsUs; }
    // The decoder was drained at the input's end: a later seek starts afresh.
    void drained(AVCodecContext* ctx)
    {
        drained_ = true;
        ctx->skip_frame = AVDISCARD_DEFAULT;
    }
    int64_t keyDts() const { return keyDts_; }

private:
    int64_t keyDts_ = kNone, fedDts_ = kNone, passedPts_ = kNone, skipDts_ = kNone, discardedPts_ = kNone;
    bool drained_ = false;
};

} // namespace brindle::engine
