#include "DecodeRun.h"

namespace brindle::engine {

namespace {

// One unit's header byte: unreferenced, and a kind that cannot change how later ones decode.
// 1 slice, 6 supplemental information, 9 delimiter, 12 filler.
int verdict(uint8_t header)
{
    const int type = header & 0x1f;
    if ((header & 0xe0) != 0 || (type != 1 && type != 6 && type != 9 && type != 12))
        return -1;
    return type == 1 ? 1 : 0;
}

} // namespace

bool DecodeRun::unreferenced(const AVCodecContext* ctx, const AVPacket* pkt)
{
    if (ctx->codec_id != AV_CODEC_ID_H264 || !pkt->data || pkt->size <= 0)
        return false;
    const uint8_t* p = pkt->data;
    const size_t size = size_t(pkt->size);
    bool slice = false;
    if (ctx->extradata && ctx->extradata_size >= 7 && ctx->extradata[0] == 1) {
        const size_t lengthSize = size_t(ctx->extradata[4] & 3) + 1;
        for (size_t at = 0; at < size;) {
            if (size - at < lengthSize)
                return false;
            size_t n = 0;
            for (size_t i = 0; i < lengthSize; ++i)
                n = n << 8 | p[at + i];
            at += lengthSize;
            if (n == 0 || n > size - at)
                return false;
            const int v = verdict(p[at]);
            if (v < 0)
                return false;
            slice |= v == 1;
            at += n;
        }
        return slice;
    }
    // Start codes: the byte after each 00 00 01 heads a unit.
    for (size_t at = 0; at + 3 < size; ++at) {
        if (p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1)
            continue;
        const int v = verdict(p[at + 3]);
        if (v < 0)
            return false;
        slice |= v == 1;
        at += 3;
    }
    return slice;
}

} // namespace brindle::engine
