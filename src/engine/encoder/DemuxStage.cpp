/*
 * Reads packets from the given inputs one after another and passes each to every output stream
 * routed from it. Packets for encoding go into the stream's queue, while copied ones are shifted
 * in time, cut at the duration limit, run through a bit-stream filter if there is one, and sent to
 * the mux stage. The done_, started_ and endSent_ flags are indexed by output stream and outlast a
 * single file, so a stream fed by several parts of a join starts and ends once. Streams are ended
 * only after the last file has been read.
 */
#include "ClockLine.h"
#include "Pipeline.h"

#include <algorithm>

// The demux stage of a conversion: reads its inputs (one, or every part of a join in turn),
// hands packets to the decoders of encoded streams and does the stream copy itself (time
// stamps, -t, bit-stream filters) straight to the mux stage.
namespace brindle::engine {

namespace {

class DemuxStage {
public:
    DemuxStage(Pipeline& p, std::vector<int> files) : p_(p), files_(std::move(files)) {}

    void run()
    {
        // Each output stream is listed once, although in a join several files may route to it.
        std::vector<OutStream*> fed;
        for (int f : files_)
            for (auto& targets : p_.routes[size_t(f)])
                for (OutStream* s : targets)
                    if (std::find(fed.begin(), fed.end(), s) == fed.end())
                        fed.push_back(s);
        done_.assign(p_.streams.size(), 0);
        started_.assign(p_.streams.size(), 0);
        endSent_.assign(p_.streams.size(), 0);
        PacketPtr pkt = makePacket();
        if (!pkt) {
            p_.fail("Out of memory");
            return;
        }
        // Carries the end of one part to readFile for the next, which places its packets from
        // there on.
        int64_t joinBaseUs = 0;
        for (int f : files_) {
            joinBaseUs = readFile(f, pkt.get(), joinBaseUs);
            if (p_.stopping())
                break;
        }
        for (OutStream* s : fed) {
            if (s->copy) {
                if (!p_.stopping())
                    sendEnd(*s);
            } else {
                // Done even when stopping. An encoded stream gets no End from here: the close ends
                // its packet queue.
                s->packets->close();
            }
        }
    }

private:
    // Reads one input to its end; returns where the next part of a join starts (µs).
    int64_t readFile(int f, AVPacket* pkt, int64_t joinBaseUs)
    {
        const TranscodeJob& job = p_.job;
        AVFormatContext* ctx = job.inputs[size_t(f)].ctx;
        Demuxer in(ctx); // the task keeps the input: handed back below
        // Releases the input on every way out of this method. Being declared after `in`, it is
        // destroyed first, so the context is handed back before the Demuxer itself goes.
        struct GiveBack {
            Demuxer& d;
            ~GiveBack() { d.release(); }
        } giveBack{in};
        int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
        // If the parts so far end at 10 s and this one starts at 1.4 s, the offset is 8.6 s and
        // its first packet lands at 10 s.
        int64_t off = job.join ? joinBaseUs - start : p_.offsetUs[size_t(f)];
        // Starts from the base, so a part without usable times adds nothing and the next one
        // begins at the same place.
        int64_t endUs = joinBaseUs;
        std::vector<OutStream*> mine;
        std::vector<int> mineIdx;
        for (auto& targets : p_.routes[size_t(f)])
            for (OutStream* s : targets) {
                mine.push_back(s);
                mineIdx.push_back(s->index);
            }
        const auto& routes = p_.routes[size_t(f)];
        ClockLine line(ctx);
        while (!p_.stopping()) {
            if (!p_.control.waitWhilePaused())
                break;
            // Stops reading early once no stream wants more. This also holds at once for a file
            // that feeds no stream at all.
            if (std::all_of(mine.begin(), mine.end(), [&](OutStream* s) { return done_[size_t(s->index)] != 0; }))
                break;
            if (p_.demuxThreads > 1 && !p_.clock.waitUntilNotAhead(mineIdx, 3 * AV_TIME_BASE))
                break;
            int r = in.read(pkt);
            if (r < 0)
                break; // end of input, or a read error that ends it the same way
            // Some formats add streams while being read, and those have no entry in the routes.
            if (pkt->stream_index < 0 || pkt->stream_index >= int(routes.size())) {
                av_packet_unref(pkt);
                continue;
            }
            // Comes before any use of the time stamps, so the part's end and the copied packets
            // both see the adjusted clock.
            if (line.active())
                line.apply(pkt);
            auto& targets = routes[size_t(pkt->stream_index)];
            AVRational tb = ctx->streams[pkt->stream_index]->time_base;
            // Only packets that go somewhere count, so an unused longer stream does not push the
            // next part back. The maximum is kept because presentation times need not rise in file
            // order.
            if (job.join && !targets.empty()) {
                int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
                if (ts != AV_NOPTS_VALUE)
                    endUs = std::max(endUs, av_rescale_q(ts + pkt->duration, tb, kMicro) + off);
            }
            for (size_t k = 0; k < targets.size(); ++k) {
                OutStream* s = targets[k];
                if (done_[size_t(s->index)])
                    continue;
                // The last target takes the packet itself; earlier ones a new reference.
                PacketPtr p = k + 1 == targets.size() ? movePacket(pkt) : PacketPtr(av_packet_clone(pkt));
                if (!p)
                    continue;
                if (s->copy)
                    copyPacket(*s, std::move(p), tb, off);
                else if (!s->packets->push(std::move(p)))
                    done_[size_t(s->index)] = 1; // its decoder has all it wants
            }
            // Frees a packet that no target took, as when the last target is already done. After a
            // move the packet is blank and this does nothing.
            av_packet_unref(pkt);
        }
        return endUs;
    }

    void sendEnd(OutStream& s)
    {
        // copyPacket calls this at the duration limit and run calls it again at the end, but the
        // mux stage must get one End per stream.
        if (endSent_[size_t(s.index)])
            return;
        endSent_[size_t(s.index)] = 1;
        done_[size_t(s.index)] = 1;
        // A filter may still hold packets. They are flushed first so that they reach the mux stage
        // ahead of the End item.
        if (s.bsf && !p_.stopping()) {
            av_bsf_send_packet(s.bsf.get(), nullptr);
            drainBsf(s);
        }
        MuxItem m;
        m.kind = MuxItem::End;
        m.stream = s.index;
        p_.toMux(std::move(m));
    }

    // One packet in may give none or several out, so this reads until the filter has nothing ready
    // or has ended.
    void drainBsf(OutStream& s)
    {
        while (true) {
            PacketPtr out = makePacket();
            if (!out || av_bsf_receive_packet(s.bsf.get(), out.get()) < 0)
                return;
            // The filter may put out another time base than it took in, so the packet is labelled
            // with the output one.
            out->time_base = s.bsf->time_base_out;
            out->stream_index = s.index;
            if (!toMux(s, std::move(out)))
                return;
        }
    }

    bool toMux(OutStream& s, PacketPtr pkt)
    {
        MuxItem m;
        m.stream = s.index;
        m.pkt = std::move(pkt);
        return p_.toMux(std::move(m));
    }

    void copyPacket(OutStream& s, PacketPtr p, AVRational tb, int64_t offUs)
    {
        // A copied video stream has to begin with a key frame, as the pictures before it could not
        // be decoded. Packets are dropped until one comes.
        if (!started_[size_t(s.index)] && s.type == AVMEDIA_TYPE_VIDEO && !(p->flags & AV_PKT_FLAG_KEY))
            return;
        // In a 1/90000 time base an offset of 500000 µs is 45000 ticks.
        int64_t off = av_rescale_q(offUs, kMicro, tb);
        if (p->pts != AV_NOPTS_VALUE)
            p->pts += off;
        if (p->dts != AV_NOPTS_VALUE)
            p->dts += off;
        const OutputOptions& o = p_.opt();
        if (o.durationUs && !p_.job.join) {
            // The decode time is preferred because it rises in file order, so the first packet at
            // the limit means that later ones are past it too. Presentation times may still step
            // back.
            int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
            if (t != AV_NOPTS_VALUE && av_rescale_q(t, tb, kMicro) >= *o.durationUs) {
                sendEnd(s);
                return;
            }
        }
        // Set only for a packet that is really sent on; one that met the limit has returned above.
        started_[size_t(s.index)] = 1;
        p->time_base = tb;
        p->stream_index = s.index;
        if (s.bsf) {
            av_packet_rescale_ts(p.get(), tb, s.bsf->time_base_in);
            // When the filter refuses a packet, it still belongs to the caller and is dropped
            // here, and the copy goes on with the next.
            if (av_bsf_send_packet(s.bsf.get(), p.get()) < 0)
                av_packet_unref(p.get());
            drainBsf(s);
            return;
        }
        toMux(s, std::move(p));
    }

    Pipeline& p_;
    std::vector<int> files_;
    // By output stream: it wants no more packets / its first packet went / its end was sent.
    std::vector<char> done_, started_, endSent_;
};

} // namespace

void runDemux(Pipeline& p, std::vector<int> files) { DemuxStage(p, std::move(files)).run(); }

} // namespace brindle::engine
