#pragma once
// The first two stages of every media pipeline, usable on their own (a converter and a player
// both read an input into packets and decode packets into frames):
//
//   Demuxer       one opened input; read() gives its packets, stream by stream, until the end
//                 or the token is cancelled. demuxToQueues() runs it into one queue per stream.
//   StreamDecoder one stream's decoder; decode() turns packets into frames handed to a callback.
//                 decodeToQueue() runs it from a packet queue into a frame queue.
//
// Threading: a Demuxer and a StreamDecoder are each used by one thread at a time (the stage's
// thread); they share nothing. The loop helpers block on their queues and return once the
// input ends, the consumer leaves, or the queues are aborted. Cancelling the Demuxer's token
// ends a blocking read at once; aborting the queues ends the loops.
// Ownership: the Demuxer owns its input (closed with it); the decoder owns its codec context.
#include "AvHolders.h"
#include "CancelToken.h"
#include "Queue.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brindle::engine {

struct InputSpec;
using PacketQueue = BoundedQueue<PacketPtr>;
using FrameQueue = BoundedQueue<FramePtr>;

class Demuxer {
public:
    // Opens and probes the input; every blocking call of it checks `token`.
    static std::unique_ptr<Demuxer> open(const InputSpec& spec, CancelToken::Ptr token, std::string& error);
    // Takes over an input opened by openInput (closed with the Demuxer).
    explicit Demuxer(AVFormatContext* ctx, CancelToken::Ptr token = nullptr);
    ~Demuxer();
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    AVFormatContext* context() const { return ctx_; }
    // Gives the input back without closing it (for an input another owner keeps).
    AVFormatContext* release()
    {
        AVFormatContext* c = ctx_;
        ctx_ = nullptr;
        return c;
    }
    AVStream* stream(int index) const;
    int streamCount() const;

    // The next packet into `pkt` (blank on entry): 0, AVERROR_EOF at the end, AVERROR_EXIT once
    // cancelled, or another read error.
    int read(AVPacket* pkt);
    // Seeks to a time in microseconds of the input's own clock (start time included).
    bool seek(int64_t microseconds, bool backward = true);

private:
    AVFormatContext* ctx_ = nullptr;
    CancelToken::Ptr token_;
};

// Reads the demuxer until its end into queues by stream index (nullptr: stream not wanted),
// closing them at the end. Returns early when every wanted queue's consumer left or `token`
// is cancelled. Returns the read result that ended it (AVERROR_EOF at a normal end).
int demuxToQueues(Demuxer& demuxer, const std::vector<PacketQueue*>& byStream, const CancelToken& token);

class StreamDecoder {
public:
    // Opens the decoder of an input stream. threads: 0 = as the decoder likes.
    static std::unique_ptr<StreamDecoder> open(const AVStream* stream, int threads, std::string& error);

    AVCodecContext* context() const { return ctx_.get(); }
    const AVStream* stream() const { return stream_; }

    // One packet in (nullptr: the end, which drains the decoder); each frame it gives out goes
    // to `take`, which may keep it. false once `take` returned false (it wants no more).
    // `room`, when given, is asked before each frame is taken out of the decoder (false: no more
    // wanted), so that a frame waits inside the decoder rather than in a stage's hands.
    using Take = std::function<bool(FramePtr&)>;
    using Room = std::function<bool()>;
    bool decode(const AVPacket* pkt, const Take& take, const Room& room = {});

    int64_t errors() const { return errors_; }
    int64_t frames() const { return frames_; }
    // More than two thirds of the frames failed (or none decoded at all after errors).
    bool tooManyErrors() const { return errors_ > 0 && (frames_ == 0 || errors_ * 3 > (errors_ + frames_) * 2); }

private:
    StreamDecoder() = default;
    bool receive(const Take& take, const Room& room);

    CodecContextPtr ctx_;
    const AVStream* stream_ = nullptr;
    FramePtr frame_;
    int64_t errors_ = 0, frames_ = 0;
};

// Decodes every packet of `in` into `out`, then drains the decoder; the caller closes `out`
// (after looking at the error counts, say). When `out` refuses a frame (its consumer left), `in`
// is aborted so that its producer stops too. Once `stopping` says so the decoder is not drained.
void decodeToQueue(StreamDecoder& decoder, PacketQueue& in, FrameQueue& out,
                   const std::function<bool()>& stopping = {});

} // namespace brindle::engine
