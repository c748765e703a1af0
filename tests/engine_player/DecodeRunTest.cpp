#include "AvHolders.h"
#include "DecodeRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace brindle::engine;

namespace {

// A packet of these bytes for a decoder of `codec` with `extradata` (empty: none).
struct Fixture {
    CodecContextPtr ctx;
    PacketPtr pkt = makePacket();
    Fixture(AVCodecID codec, const std::vector<uint8_t>& extradata, const std::vector<uint8_t>& bytes)
        : ctx(avcodec_alloc_context3(nullptr))
    {
        ctx->codec_id = codec;
        if (!extradata.empty()) {
            ctx->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(ctx->extradata, extradata.data(), extradata.size());
            ctx->extradata_size = int(extradata.size());
        }
        av_new_packet(pkt.get(), int(bytes.size()));
        std::memcpy(pkt->data, bytes.data(), bytes.size());
    }
};

// An MP4 decoder record with four-byte unit lengths.
const std::vector<uint8_t> kAvcc = {1, 0x64, 0, 0x28, 0xff, 0xe1, 0};

} // namespace

// Only a picture that is sure to be unreferenced is left out before the decoder: anything else,
// or anything that does not parse, goes in.
TEST(DecodeRun, LeavesOutOnlyPicturesNothingRefersTo)
{
    struct Case {
        const char* what;
        AVCodecID codec;
        std::vector<uint8_t> extradata, bytes;
        bool unreferenced;
    } cases[] = {
        {"unreferenced slice", AV_CODEC_ID_H264, kAvcc, {0, 0, 0, 2, 0x01, 0x9e}, true},
        {"with information and a delimiter",
         AV_CODEC_ID_H264,
         kAvcc,
         {0, 0, 0, 2, 0x09, 0x10, 0, 0, 0, 2, 0x06, 0x05, 0, 0, 0, 2, 0x01, 0x9e},
         true},
        {"referenced slice", AV_CODEC_ID_H264, kAvcc, {0, 0, 0, 2, 0x21, 0x9a}, false},
        {"key picture", AV_CODEC_ID_H264, kAvcc, {0, 0, 0, 2, 0x65, 0x88}, false},
        {"an unreferenced slice after a parameter set",
         AV_CODEC_ID_H264,
         kAvcc,
         {0, 0, 0, 2, 0x68, 0xee, 0, 0, 0, 2, 0x01, 0x9e},
         false},
        {"information alone", AV_CODEC_ID_H264, kAvcc, {0, 0, 0, 2, 0x06, 0x05}, false},
        {"a length past the end", AV_CODEC_ID_H264, kAvcc, {0, 0, 0, 9, 0x01, 0x9e}, false},
        {"end of the stream", AV_CODEC_ID_H264, kAvcc, {0, 0, 0, 2, 0x01, 0x9e, 0, 0, 0, 1, 0x0b}, false},
        {"start codes, unreferenced", AV_CODEC_ID_H264, {}, {0, 0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x01, 0x9e}, true},
        {"start codes, referenced", AV_CODEC_ID_H264, {}, {0, 0, 0, 1, 0x01, 0x9e, 0, 0, 1, 0x41, 0x9a}, false},
        {"another codec", AV_CODEC_ID_MPEG4, {}, {0, 0, 1, 0xb6, 0x80}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.codec, c.extradata, c.bytes);
        EXPECT_EQ(DecodeRun::unreferenced(f.ctx.get(), f.pkt.get()), c.unreferenced);
        // Fed while the pictures before a later time are not wanted: the decoder skips what no
        // picture needs; wanted, it is always fed.
        DecodeRun run;
        f.pkt->pts = f.pkt->dts = 0;
        EXPECT_EQ(run.feed(f.ctx.get(), f.pkt.get(), 0, 1000000, 40000), !c.unreferenced);
        EXPECT_EQ(f.ctx->skip_frame, AVDISCARD_NONREF);
        EXPECT_TRUE(run.feed(f.ctx.get(), f.pkt.get(), 1000000, 1000000, 40000));
        EXPECT_EQ(f.ctx->skip_frame, AVDISCARD_DEFAULT);
    }
}
