#pragma once
// Owners for the libraries' packets, frames and contexts, so that no path frees by hand.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace brindle::engine {

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct BsfDeleter {
    void operator()(AVBSFContext* b) const { av_bsf_free(&b); }
};
struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }
inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }

// A new packet that takes over what `from` refers to (from is left blank).
inline PacketPtr movePacket(AVPacket* from)
{
    PacketPtr p = makePacket();
    if (p)
        av_packet_move_ref(p.get(), from);
    return p;
}
inline FramePtr moveFrame(AVFrame* from)
{
    FramePtr f = makeFrame();
    if (f)
        av_frame_move_ref(f.get(), from);
    return f;
}

} // namespace brindle::engine
