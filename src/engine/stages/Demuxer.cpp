/*
 * Opens an input, reads its packets and deals them out to one queue per stream index.
 * demuxToQueues() pulls packets through Demuxer::read() and moves each into its stream's queue
 * until a read fails, the token is cancelled or no queue wants more. It then closes the queues so
 * that their consumers can finish.
 */
#include "InputOpen.h"
#include "MediaStages.h"

namespace brindle::engine {

std::unique_ptr<Demuxer> Demuxer::open(const InputSpec& spec, CancelToken::Ptr token, std::string& error)
{
    // Copied because the token must be in the spec before the input is opened.
    InputSpec s = spec;
    s.token = token;
    AVFormatContext* ctx = openInput(s, error);
    if (!ctx)
        return nullptr;
    return std::make_unique<Demuxer>(ctx, std::move(token));
}

Demuxer::Demuxer(AVFormatContext* ctx, CancelToken::Ptr token) : ctx_(ctx), token_(std::move(token))
{
    if (token_)
        setInputToken(ctx_, token_);
}

Demuxer::~Demuxer() { closeInput(ctx_); }

AVStream* Demuxer::stream(int index) const
{
    return index >= 0 && index < streamCount() ? ctx_->streams[index] : nullptr;
}

int Demuxer::streamCount() const { return ctx_ ? int(ctx_->nb_streams) : 0; }

int Demuxer::read(AVPacket* pkt)
{
    while (true) {
        if (token_ && token_->cancelled())
            return AVERROR_EXIT;
        int r = av_read_frame(ctx_, pkt);
        // Only inputs opened non-blocking say "again", and ours are not: go on reading.
        if (r != AVERROR(EAGAIN))
            return token_ && token_->cancelled() && r < 0 ? AVERROR_EXIT : r;
    }
}

bool Demuxer::seek(int64_t microseconds, bool backward)
{
    // Stream -1 makes the time count in AV_TIME_BASE units, which are microseconds. Backward caps
    // the range at the target, so the landing point is not after it.
    return avformat_seek_file(ctx_, -1, INT64_MIN, microseconds, backward ? microseconds : INT64_MAX, 0) >= 0;
}

int demuxToQueues(Demuxer& demuxer, const std::vector<PacketQueue*>& byStream, const CancelToken& token)
{
    std::vector<PacketQueue*> live = byStream;
    // One slot per stream: with 3 streams and 1 queue, slots 1 and 2 become nullptr and their
    // packets are dropped.
    live.resize(size_t(demuxer.streamCount()), nullptr);
    PacketPtr pkt = makePacket();
    int r = pkt ? 0 : AVERROR(ENOMEM);
    while (r >= 0) {
        if (token.cancelled()) {
            r = AVERROR_EXIT;
            break;
        }
        bool wanted = false;
        for (PacketQueue* q : live)
            wanted |= q != nullptr;
        if (!wanted)
            break;
        r = demuxer.read(pkt.get());
        if (r < 0)
            break;
        const int i = pkt->stream_index;
        if (i >= 0 && i < int(live.size()) && live[size_t(i)]) {
            if (!live[size_t(i)]->push(movePacket(pkt.get())))
                live[size_t(i)] = nullptr; // its consumer left
        }
        av_packet_unref(pkt.get());
    }
    // Walks byStream, not live, so queues struck out above are closed too.
    for (PacketQueue* q : byStream)
        if (q)
            q->close();
    return r;
}

} // namespace brindle::engine
