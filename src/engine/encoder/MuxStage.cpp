/*
 * Feeds one output file from all the streams of a pipeline, on a single thread. Items come in
 * through take(), either popped from the mux queue or handed over directly by the reading stage; a
 * start item completes a stream's parameters, a packet is held or written, and an end item is
 * counted. The header is the turning point: it needs every stream's parameters, so packets wait in
 * a queue until the last stream is ready and are then written in arrival order. Each packet also
 * moves the shared mux clock, by which other stages can pace themselves.
 */
#include "Pipeline.h"

#include <chrono>
#include <deque>

extern "C" {
#include <libavutil/opt.h>
}

// The mux stage: writes the header once every stream has started, the packets in the order
// they come (the muxer interleaves), and the trailer once every stream has ended.
namespace brindle::engine {

namespace {

// Packets that arrive before the header can be written are held, within these bounds; a
// stream that never starts must not make the task hold the whole input in memory.
constexpr size_t kHeldPacketsMax = 16384;
// 64 MiB, counted over packet payloads only.
constexpr size_t kHeldBytesMax = size_t(64) << 20;

// Needs begin() first, then take() until it returns false or all streams have ended, then end().
// It has no lock of its own, so all calls must come from one thread.
class MuxStage {
public:
    explicit MuxStage(Pipeline& p) : p_(p), oc_(p.oc), ofmt_(p.ofmt) {}

    // false when the header could not be written (reported).
    bool begin()
    {
        const size_t n = p_.streams.size();
        ready_.assign(n, 0);
        ended_.assign(n, 0);
        lastDts_.assign(n, AV_NOPTS_VALUE);
        // A copied stream has no encoder to wait for, so it counts as ready from the outset. If
        // all are copies, the header is written at once.
        for (auto& s : p_.streams)
            if (s->copy) {
                ready_[size_t(s->index)] = 1;
                ++nReady_;
            }
        return nReady_ < n || writeHeader();
    }

    // false once nothing more is to be written (a failure, reported).
    bool take(MuxItem&& m)
    {
        if (p_.failed())
            return false;
        const size_t i = size_t(m.stream);
        if (m.kind == MuxItem::Start) {
            apply(*p_.streams[i], *m.start);
            // A stream is counted once even if it sends another start; otherwise nReady_ could
            // reach the total while a different stream still had no parameters.
            if (!ready_[i]) {
                ready_[i] = 1;
                ++nReady_;
            }
            return header_ || nReady_ < p_.streams.size() || writeHeader();
        }
        if (m.kind == MuxItem::End) {
            p_.clock.end(m.stream);
            if (!ended_[i]) {
                ended_[i] = 1;
                ++nEnded_;
            }
            return true;
        }
        // The clock counts a packet before it is held or written, so stages waiting on the clock
        // still see progress while the header is outstanding. It must also come before
        // writePacket(), which changes the packet's time base.
        noteMuxed(*m.pkt);
        if (header_)
            return writePacket(std::move(m.pkt));
        heldBytes_ += size_t(std::max(m.pkt->size, 0));
        held_.push_back(std::move(m.pkt));
        if (held_.size() > kHeldPacketsMax || heldBytes_ > kHeldBytesMax) {
            p_.fail("Too many packets arrived before every stream of the output started");
            return false;
        }
        return true;
    }

    bool allEnded() const { return nEnded_ == p_.streams.size(); }

    void end()
    {
        held_.clear();
        // A stopped or broken-off run gets no trailer, and no error from here either.
        if (p_.stopping() || !allEnded())
            return;
        // A measuring run may write nothing: libvpx hands its measurements over only at the end.
        if (!header_ || (!written_ && p_.opt().pass != 1)) {
            p_.fail(EmptyOutputError);
            return;
        }
        finish();
    }

private:
    // An encoded stream's facts, from its encoder.
    static void apply(OutStream& s, const StreamStart& start)
    {
        AVStream* st = s.st;
        avcodec_parameters_copy(st->codecpar, start.params.get());
        st->time_base = start.timeBase;
        // A start without a frame rate leaves both the rate and the sample aspect untouched.
        if (start.frameRate.num > 0) {
            st->avg_frame_rate = start.frameRate;
            st->sample_aspect_ratio = start.sampleAspect;
        }
        for (const auto& [type, data] : start.sideData)
            if (uint8_t* dst = av_stream_new_side_data(st, type, data.size()))
                std::copy(data.begin(), data.end(), dst);
    }

    bool writeHeader()
    {
        const OutputOptions& o = p_.opt();
        AVDictionary* dict = nullptr;
        if (o.packetSize > 0)
            av_dict_set_int(&dict, "packetsize", o.packetSize, 0);
        // The option is looked up in the muxer's private class and passed only to a muxer that has
        // it.
        if (o.muxRate > 0 &&
            av_opt_find(const_cast<AVClass**>(&ofmt_->priv_class), "muxrate", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set_int(&dict, "muxrate", o.muxRate, 0);
        // The preload is given in seconds and the muxer's option in microseconds: 0.5 becomes
        // 500000.
        if (o.muxPreload > 0 &&
            av_opt_find(const_cast<AVClass**>(&ofmt_->priv_class), "preload", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set_int(&dict, "preload", int64_t(o.muxPreload * AV_TIME_BASE), 0);
        int r = avformat_write_header(oc_, &dict);
        av_dict_free(&dict);
        if (r < 0) {
            p_.fail("Could not write header for output file (incorrect codec parameters ?): " + errText(r));
            return false;
        }
        // Set before the held packets go out. They are written oldest first, ahead of the item now
        // being taken, which keeps each stream's order.
        header_ = true;
        while (!held_.empty() && !p_.failed()) {
            PacketPtr pkt = std::move(held_.front());
            held_.pop_front();
            if (!writePacket(std::move(pkt)))
                return false;
        }
        heldBytes_ = 0;
        return true;
    }

    bool writePacket(PacketPtr pkt)
    {
        const int i = pkt->stream_index;
        AVStream* st = oc_->streams[i];
        // Writing the header may change a stream's time base, so the conversion happens here, with
        // the value in force now, and not when the packet was held.
        av_packet_rescale_ts(pkt.get(), pkt->time_base, st->time_base);
        pkt->time_base = st->time_base;
        int64_t& last = lastDts_[size_t(i)];
        // Demuxers leave the decode time of the first reordered pictures unset (Matroska does);
        // past the first part of a join the muxer's own guess would go back in time.
        if (pkt->dts == AV_NOPTS_VALUE && last != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->pts > last)
            pkt->dts = last + 1;
        if (pkt->dts != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE && !(ofmt_->flags & AVFMT_NOTIMESTAMPS)) {
            // Most muxers need each decode time above the last; nonstrict ones accept an equal
            // one. With last at 100 and a strict muxer, the minimum is 101: a packet with both
            // times at 100 gets 101 for both, while one with dts 100 and pts 140 only has its dts
            // raised.
            int64_t min = last + !(ofmt_->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < min) {
                if (pkt->pts != AV_NOPTS_VALUE && pkt->pts >= pkt->dts)
                    pkt->pts = std::max(pkt->pts, min);
                pkt->dts = min;
            }
        }
        if (pkt->dts != AV_NOPTS_VALUE)
            last = pkt->dts;
        const int64_t total = p_.totalUs;
        int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE) {
            // The position never goes back, although streams interleave and reordered pictures
            // have falling pts. A known total caps it, so the last packet's duration cannot report
            // more than the whole.
            int64_t end = av_rescale_q(ts + std::max<int64_t>(pkt->duration, 0), st->time_base, kMicro);
            lastPosUs_ = std::max(lastPosUs_, total > 0 ? std::min(end, total) : end);
        }
        // This call takes over the packet's data even when it fails; only the emptied shell is
        // left for PacketPtr to free.
        int r = av_interleaved_write_frame(oc_, pkt.get());
        if (r < 0) {
            if (!p_.aborted()) // a stop interrupts the write: it is no failure
                p_.fail("Error writing the output file: " + errText(r));
            return false;
        }
        ++written_;
        auto now = std::chrono::steady_clock::now();
        // At most one report each 200 ms; finish() sends the last position regardless of that
        // interval.
        if (p_.job.progress && now - lastReport_ >= std::chrono::milliseconds(200)) {
            lastReport_ = now;
            p_.job.progress(lastPosUs_, total);
        }
        return true;
    }

    // Uses the decode time where there is one, because it rises steadily within a stream, and
    // notes where the packet ends, not where it begins.
    void noteMuxed(const AVPacket& p)
    {
        int64_t ts = p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
        if (ts != AV_NOPTS_VALUE && p.time_base.den > 0)
            p_.clock.note(p.stream_index, av_rescale_q(ts + p.duration, p.time_base, kMicro));
    }

    void finish()
    {
        int r = av_write_trailer(oc_);
        if (r < 0) {
            p_.fail("Error writing the end of the output file: " + errText(r));
            return;
        }
        // Written data may still sit in the I/O buffer, so a full disk can show only now. The
        // flush brings out such an error, and the close is checked as well, before the output may
        // count as finished. Formats without a file of their own have no pb.
        if (oc_->pb) {
            avio_flush(oc_->pb);
            if (oc_->pb->error < 0) {
                p_.fail("Error writing the output file: " + errText(oc_->pb->error));
                return;
            }
            r = avio_closep(&oc_->pb);
            if (r < 0) {
                p_.fail("Error closing the output file: " + errText(r));
                return;
            }
        }
        if (p_.job.progress)
            p_.job.progress(lastPosUs_, p_.totalUs);
    }

    Pipeline& p_;
    AVFormatContext* oc_;
    const AVOutputFormat* ofmt_;
    bool header_ = false;
    std::vector<char> ready_, ended_; // by output stream
    size_t nReady_ = 0, nEnded_ = 0;
    std::deque<PacketPtr> held_;
    size_t heldBytes_ = 0;
    std::vector<int64_t> lastDts_;
    int64_t lastPosUs_ = 0;
    int64_t written_ = 0; // packets
    std::chrono::steady_clock::time_point lastReport_{};
};

} // namespace

void runMux(Pipeline& p)
{
    MuxStage mux(p);
    if (!mux.begin())
        return;
    MuxItem m;
    // The loop ends when all streams have ended, when the queue gives no more, or when take()
    // refuses; end() tells these cases apart.
    while (!mux.allEnded() && p.mux.pop(m))
        if (!mux.take(std::move(m)))
            break;
    mux.end();
}

// Runs the reader and the muxer on the calling thread: while feed() runs, items go through muxHere
// straight into take(). The hook refers to a local object, so it is cleared before that goes away.
void runMuxWith(Pipeline& p, const std::function<void()>& feed)
{
    MuxStage mux(p);
    if (!mux.begin())
        return;
    p.muxHere = [&mux](MuxItem&& m) { return mux.take(std::move(m)); };
    feed();
    p.muxHere = nullptr;
    mux.end();
}

} // namespace brindle::engine
