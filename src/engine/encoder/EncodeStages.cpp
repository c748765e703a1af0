/*
 * Encodes filtered video frames and holds the steps shared with the audio stage. An encoder is
 * configured first, then openEncoder opens it and queues a Start item with its parameters, and
 * drainEncoder queues its packets. The video stage waits for the first frame to learn size, format
 * and colours, then sends frames with strictly rising stamps. At the end it flushes the encoder
 * and queues an End item, so the mux stage sees Start, packets, End for a stream that succeeds.
 */
#include "Pipeline.h"

#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

// The video encode stage, and what every encode stage does: open the encoder, tell the mux
// stage its facts, and hand its packets on.
namespace brindle::engine {

// Must run before openEncoder, since the codec reads these fields while it is being opened.
void applyCommonEncoderOptions(const Pipeline& p, AVCodecContext* enc, std::optional<int> strict)
{
    if (strict)
        enc->strict_std_compliance = *strict;
    enc->thread_count = p.opt().threads; // 0 = auto
    // Some containers store the codec headers once, outside the packets. The flag puts them in the
    // encoder's extradata, which openEncoder then copies into the Start item.
    if (p.ofmt->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

// Opens a fully configured encoder and queues its facts for the mux stage. It consumes the
// dictionary on success and failure alike, so callers must not free it. False means the open or a
// copy failed, or the mux queue refused the item.
bool openEncoder(Pipeline& p, OutStream& s, AVCodecContext* enc, AVDictionary** dict, AVRational frameRate)
{
    int r = avcodec_open2(enc, s.codec, dict);
    av_dict_free(dict);
    if (r < 0) {
        p.fail("Error while opening encoder for output stream #0:" + std::to_string(s.index) +
               " - maybe incorrect parameters such as bit_rate, rate, width or height: " + errText(r));
        return false;
    }
    // Everything is copied, so the mux stage needn't touch a context that this thread goes on
    // using.
    auto start = std::make_unique<StreamStart>();
    start->params.reset(avcodec_parameters_alloc());
    if (!start->params || avcodec_parameters_from_context(start->params.get(), enc) < 0) {
        p.fail("Out of memory");
        return false;
    }
    start->timeBase = enc->time_base;
    start->frameRate = frameRate;
    start->sampleAspect = enc->sample_aspect_ratio;
    for (int i = 0; i < enc->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = enc->coded_side_data[i];
        start->sideData.emplace_back(sd.type, std::vector<uint8_t>(sd.data, sd.data + sd.size));
    }
    MuxItem m;
    m.kind = MuxItem::Start;
    m.stream = s.index;
    m.start = std::move(start);
    return p.mux.push(std::move(m));
}

// Queues every packet the encoder has ready. True means it wants more input or is fully flushed;
// false means an error or a mux queue that takes no more, and the caller should stop. The scratch
// packet is reused for each round.
bool drainEncoder(Pipeline& p, OutStream& s, AVCodecContext* enc, AVPacket* scratch)
{
    while (true) {
        int r = avcodec_receive_packet(enc, scratch);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            p.fail(std::string("Error while encoding ") + av_get_media_type_string(s.type) + ": " + errText(r));
            return false;
        }
        MuxItem m;
        m.stream = s.index;
        m.pkt = movePacket(scratch);
        if (!m.pkt) {
            p.fail("Out of memory");
            return false;
        }
        // Stamps stay in the encoder's time base, and the packet carries that base along for later
        // rescaling.
        m.pkt->time_base = enc->time_base;
        m.pkt->stream_index = s.index;
        // A missing duration becomes one frame: at 25 frames per second with time base 1/25 that
        // is 1 tick.
        if (s.type == AVMEDIA_TYPE_VIDEO && m.pkt->duration <= 0)
            m.pkt->duration = av_rescale_q(1, av_inv_q(enc->framerate), enc->time_base);
        if (!p.mux.push(std::move(m)))
            return false;
    }
}

namespace {

// Serves one output stream for a single run(). The encoder stays null until the first frame, and
// run() uses that to decide when to open it.
class VideoEncodeStage {
public:
    VideoEncodeStage(Pipeline& p, OutStream& s) : p_(p), s_(s), o_(p.opt()) {}

    void run()
    {
        PacketPtr pkt = makePacket();
        if (!pkt) {
            p_.fail("Out of memory");
            return;
        }
        VideoItem item;
        // Lower than any real stamp, so the first frame passes the check below.
        int64_t lastPts = INT64_MIN;
        bool ok = true;
        while (ok && s_.filtered->pop(item)) {
            AVFrame* f = item.frame.get();
            if (!enc_ && !open(item.setup, f)) {
                ok = false;
                break;
            }
            f->pts = av_rescale_q(f->pts, item.setup.sinkTb, enc_->time_base);
            // Stamps must rise strictly for the encoder. With a sink base of 1/1000 and an encoder
            // base of 1/25, stamps 40 and 50 both become 1, and the second frame is dropped.
            if (f->pts <= lastPts) // two frames on one tick of a variable-rate output
                continue;
            lastPts = f->pts;
            // Clears the type left over from decoding, so the encoder chooses its own key frames.
            f->pict_type = AV_PICTURE_TYPE_NONE;
            if (o_.qscale)
                f->quality = enc_->global_quality;
            int r = avcodec_send_frame(enc_.get(), f);
            // The encoder keeps its own reference to what it needs, so ours can go before the
            // drain.
            item.frame.reset();
            if (r < 0) {
                p_.fail("Error while encoding video: " + errText(r));
                ok = false;
                break;
            }
            ok = drainEncoder(p_, s_, enc_.get(), pkt.get());
        }
        // Without any frame the encoder is opened from the input's own parameters, so the stream
        // still gets its Start item before End.
        if (ok && !p_.stopping() && (enc_ || open(fallbackSetup(), nullptr))) {
            avcodec_send_frame(enc_.get(), nullptr);
            if (drainEncoder(p_, s_, enc_.get(), pkt.get())) {
                MuxItem m;
                m.kind = MuxItem::End;
                m.stream = s_.index;
                p_.mux.push(std::move(m));
            }
        }
        // Stops the queue from accepting frames that nobody will take out.
        if (!ok)
            s_.filtered->abort();
    }

private:
    // No frame came through: the input stream's own facts.
    VideoSetup fallbackSetup()
    {
        VideoSetup v;
        const AVCodecParameters* par = s_.ist->codecpar;
        v.width = o_.width > 0 ? o_.width : par->width;
        v.height = o_.height > 0 ? o_.height : par->height;
        v.encFormat = nearestEncoderFormat(o_, s_.codec, AVPixelFormat(par->format));
        v.frameRate = videoRate(o_, s_.codec, p_.job.inputs[size_t(s_.file)].ctx, s_.ist);
        // One tick per frame, for example 1/25 at 25 frames per second.
        v.sinkTb = av_inv_q(v.frameRate);
        return v;
    }

    // Sets up the encoder from the filter output's facts. first may be null, when no frame came
    // through, and the colour fields then keep their defaults.
    bool open(const VideoSetup& v, const AVFrame* first)
    {
        if (v.width <= 0 || v.height <= 0) {
            p_.fail("No video frames could be decoded from input stream " + p_.streamName(s_));
            return false;
        }
        enc_.reset(avcodec_alloc_context3(s_.codec));
        AVCodecContext* enc = enc_.get();
        if (!enc) {
            p_.fail("Out of memory");
            return false;
        }
        enc->width = v.width;
        enc->height = v.height;
        enc->pix_fmt = v.encFormat;
        // Turns a requested display aspect into a pixel aspect: 16:9 at 720x576 gives 1.778 * 576
        // / 720 = 1.422, stored as 64/45. Without a request the filter's own value stays.
        enc->sample_aspect_ratio = o_.aspect ? av_d2q(o_.aspect->value() * v.height / v.width, 255) : v.sar;
        enc->framerate = v.frameRate;
        enc->time_base = av_inv_q(v.frameRate);
        if (o_.videoBitrate)
            enc->bit_rate = *o_.videoBitrate;
        if (o_.maxRate)
            enc->rc_max_rate = *o_.maxRate;
        if (o_.minRate)
            enc->rc_min_rate = *o_.minRate;
        if (o_.bufSize)
            enc->rc_buffer_size = int(*o_.bufSize);
        if (o_.gopSize > 0)
            enc->gop_size = o_.gopSize;
        // Fixed quality is given in lambda units, 118 per step, so a qscale of 2 becomes 236.
        // run() copies it into each frame.
        if (o_.qscale) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = int(FF_QP2LAMBDA * *o_.qscale);
        }
        if (!o_.videoTag.empty()) {
            char t[4] = {' ', ' ', ' ', ' '};
            std::memcpy(t, o_.videoTag.data(), o_.videoTag.size());
            enc->codec_tag = MKTAG(t[0], t[1], t[2], t[3]);
        }
        if (first) {
            enc->color_range = first->color_range;
            enc->color_primaries = first->color_primaries;
            enc->color_trc = first->color_trc;
            enc->colorspace = first->colorspace;
            enc->chroma_sample_location = first->chroma_location;
        }
        // Has to follow the block above, because it replaces the range taken from the first frame.
        if (p_.job.inputHook || p_.job.outputHook) // frames that went through B,G,R carry a stale range
            enc->color_range = naturalRange(enc->pix_fmt);
        applyCommonEncoderOptions(p_, enc, o_.videoStrict);
        AVDictionary* dict = nullptr;
        // Looks the option up in the codec's class without needing an instance, so it is set only
        // for encoders that know it.
        if (o_.scanOffset &&
            av_opt_find(const_cast<AVClass**>(&s_.codec->priv_class), "scan_offset", nullptr, 0,
                        AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(&dict, "scan_offset", "1", 0);
        return openEncoder(p_, s_, enc, &dict, v.frameRate);
    }

    Pipeline& p_;
    OutStream& s_;
    const OutputOptions& o_;
    CodecContextPtr enc_;
};

} // namespace

void runVideoEncode(Pipeline& p, OutStream& s) { VideoEncodeStage(p, s).run(); }

} // namespace brindle::engine
