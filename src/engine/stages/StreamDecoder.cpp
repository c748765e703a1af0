/*
 * Opens a stream's decoder and turns its packets into frames. decode() sends one packet, then
 * receive() hands frames to the callback until the decoder needs input, ends or fails, or the
 * consumer wants no more. decodeToQueue() drives this between two queues and carries a refusal by
 * the output back to the input.
 */
#include "InputOpen.h"
#include "MediaStages.h"

namespace brindle::engine {

std::unique_ptr<StreamDecoder> StreamDecoder::open(const AVStream* stream, int threads, std::string& error)
{
    std::unique_ptr<StreamDecoder> d(new StreamDecoder());
    d->stream_ = stream;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        error = std::string("Decoder (codec ") + avcodec_get_name(stream->codecpar->codec_id) + ") not found";
        return nullptr;
    }
    d->ctx_.reset(avcodec_alloc_context3(codec));
    d->frame_ = makeFrame();
    int r = d->ctx_ && d->frame_ ? avcodec_parameters_to_context(d->ctx_.get(), stream->codecpar) : AVERROR(ENOMEM);
    if (r >= 0) {
        d->ctx_->pkt_timebase = stream->time_base;
        d->ctx_->thread_count = threads;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            d->ctx_->framerate = stream->avg_frame_rate;
        r = avcodec_open2(d->ctx_.get(), codec, nullptr);
    }
    if (r < 0) {
        error = avErrorText(r);
        return nullptr;
    }
    return d;
}

bool StreamDecoder::receive(const Take& take, const Room& room)
{
    while (true) {
        if (room && !room())
            return false;
        int r = avcodec_receive_frame(ctx_.get(), frame_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            // A decoding error is counted but still returns true, so one damaged packet does not
            // end the stream.
            ++errors_;
            return true;
        }
        ++frames_;
        // Moving the reference leaves frame_ blank for the next round; a failed allocation ends
        // the run just as a refusal does.
        FramePtr out = moveFrame(frame_.get());
        if (!out || !take(out))
            return false;
    }
}

bool StreamDecoder::decode(const AVPacket* pkt, const Take& take, const Room& room)
{
    int r = avcodec_send_packet(ctx_.get(), pkt);
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF)
        ++errors_;
    return receive(take, room);
}

void decodeToQueue(StreamDecoder& decoder, PacketQueue& in, FrameQueue& out, const std::function<bool()>& stopping)
{
    const StreamDecoder::Take push = [&](FramePtr& f) { return out.push(std::move(f)); };
    const StreamDecoder::Room room = [&] { return out.waitForRoom(); };
    PacketPtr p;
    bool more = true;
    while (more && in.pop(p)) {
        more = decoder.decode(p.get(), push, room);
        p.reset();
    }
    // pop() also returns false when the input queue was aborted, so stopping is what tells a
    // cancelled run from a normal end and spares it the drain.
    if (more && !(stopping && stopping()))
        more = decoder.decode(nullptr, push, room);
    if (!more)
        in.abort(); // the producer stops feeding this stream
}

} // namespace brindle::engine
