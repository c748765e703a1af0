/*
 * Pulls filtered pictures from a queue, compresses them and pushes the packets to the mux queue.
 * The video encoder is opened on the first picture, which brings its size, colours and HDR levels;
 * a stream that yields no picture is opened from the input's own parameters instead. Opening
 * pushes a Start item, draining pushes packets and a normal end pushes End, in that order. When a
 * hardware encoder cannot be opened a software one takes over, and from then on codec_ differs
 * from the stream's codec. Two-pass measurements travel through stats_ and a file in passFolder.
 */
#include "Hardware.h"
#include "Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// The video encode stage, and what every encode stage does: open the encoder, tell the mux
// stage its facts, and hand its packets on.
namespace brindle::engine {

// Must run before the encoder is opened, since avcodec_open2 reads these fields. A caller may
// still override one in between, as fill does with thread_count.
void applyCommonEncoderOptions(const Pipeline& p, AVCodecContext* enc, std::optional<int> strict)
{
    if (strict)
        enc->strict_std_compliance = *strict;
    enc->thread_count = p.opt().threads; // 0 = auto
    // Such containers keep the codec headers once, in the file's own header, so the encoder must
    // put them in extradata instead of repeating them at keyframes.
    if (p.ofmt->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

namespace {

// Tells the mux stage the facts of an opened encoder.
bool announceEncoder(Pipeline& p, OutStream& s, AVCodecContext* enc, AVRational frameRate, StreamSideData extra)
{
    auto start = std::make_unique<StreamStart>();
    start->params.reset(avcodec_parameters_alloc());
    if (!start->params || avcodec_parameters_from_context(start->params.get(), enc) < 0) {
        p.fail("Out of memory");
        return false;
    }
    start->timeBase = enc->time_base;
    start->frameRate = frameRate;
    start->sampleAspect = enc->sample_aspect_ratio;
    // The context owns these buffers, so their bytes are copied and outlive the encoder. The
    // caller's extra entries are moved in after them.
    for (int i = 0; i < enc->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = enc->coded_side_data[i];
        start->sideData.emplace_back(sd.type, std::vector<uint8_t>(sd.data, sd.data + sd.size));
    }
    for (auto& sd : extra)
        start->sideData.push_back(std::move(sd));
    MuxItem m;
    m.kind = MuxItem::Start;
    m.stream = s.index;
    m.start = std::move(start);
    return p.mux.push(std::move(m));
}

} // namespace

// Uses up *dict: av_dict_free sets the caller's pointer to null whether the open worked or not,
// and options the encoder did not recognise are dropped without a message.
bool openEncoder(Pipeline& p, OutStream& s, AVCodecContext* enc, AVDictionary** dict, AVRational frameRate,
                 StreamSideData extra)
{
    int r = avcodec_open2(enc, s.codec, dict);
    av_dict_free(dict);
    if (r < 0) {
        p.fail("Error while opening encoder for output stream #0:" + std::to_string(s.index) +
               " - maybe incorrect parameters such as bit_rate, rate, width or height: " + errText(r));
        return false;
    }
    return announceEncoder(p, s, enc, frameRate, std::move(extra));
}

// Takes out every packet that is ready and queues it for the mux stage. True means there is no
// more for now, because the encoder wants another picture (EAGAIN) or a flush is complete (EOF).
// False means a failure or a refused push; only the failure is reported through fail here.
bool drainEncoder(Pipeline& p, OutStream& s, AVCodecContext* enc, AVPacket* scratch, std::string* stats)
{
    while (true) {
        int r = avcodec_receive_packet(enc, scratch);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            p.fail(std::string("Error while encoding ") + av_get_media_type_string(s.type) + ": " + errText(r));
            return false;
        }
        // The text belongs to the packet just received, so it is collected before the next receive
        // can replace it.
        if (stats && enc->stats_out)
            *stats += enc->stats_out;
        MuxItem m;
        m.stream = s.index;
        m.pkt = movePacket(scratch);
        if (!m.pkt) {
            p.fail("Out of memory");
            return false;
        }
        m.pkt->time_base = enc->time_base;
        m.pkt->stream_index = s.index;
        // A missing duration becomes one frame: at 25 frames per second that is 1 tick of a 1/25
        // time base, or 40 ticks of 1/1000.
        if (s.type == AVMEDIA_TYPE_VIDEO && m.pkt->duration <= 0)
            m.pkt->duration = av_rescale_q(1, av_inv_q(enc->framerate), enc->time_base);
        if (!p.mux.push(std::move(m)))
            return false;
    }
}

namespace {

// The mastering display and content light levels of an HDR source: from its first picture, where
// the decoder puts what the bitstream says, else from its stream, where the container keeps them.
struct HdrMetadata {
    std::optional<AVMasteringDisplayMetadata> display;
    std::optional<AVContentLightMetadata> light;
};

// The two values are looked up separately, so the display may come from the picture and the light
// levels from the stream. first may be null, ist may not.
HdrMetadata hdrMetadataOf(const AVFrame* first, const AVStream* ist)
{
    HdrMetadata m;
    if (first) {
        if (const AVFrameSideData* sd = av_frame_get_side_data(first, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA))
            m.display = *reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data);
        if (const AVFrameSideData* sd = av_frame_get_side_data(first, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL))
            m.light = *reinterpret_cast<const AVContentLightMetadata*>(sd->data);
    }
    size_t size = 0;
    // The stream's block counts only if the picture gave nothing and the block is at least as
    // large as the structure, so a short one is not read past its end.
    if (const uint8_t* d = av_stream_get_side_data(ist, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
        !m.display && d && size >= sizeof(AVMasteringDisplayMetadata))
        m.display = *reinterpret_cast<const AVMasteringDisplayMetadata*>(d);
    if (const uint8_t* d = av_stream_get_side_data(ist, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
        !m.light && d && size >= sizeof(AVContentLightMetadata))
        m.light = *reinterpret_cast<const AVContentLightMetadata*>(d);
    // The encoder parameters print primaries, white point and luminance together, so a record with
    // only half of them is of no use and is dropped.
    if (m.display && !(m.display->has_primaries && m.display->has_luminance))
        m.display.reset();
    return m;
}

template <typename T>
std::vector<uint8_t> bytesOf(const T& value)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&value);
    return {b, b + sizeof value};
}

// Rounds instead of truncating, because a product of doubles can land just under a whole number:
// 0.68 × 50000 has to give 34000, not 33999.
long scaled(AVRational r, double unit) { return std::lround(av_q2d(r) * unit); }

// The metadata in the words of the encoder's own parameters (HEVC: chromaticities in 1/50000,
// luminance in 1/10000 cd/m²; AV1: plain numbers). Empty for other encoders.
std::string hdrEncoderParams(const std::string& encoder, const HdrMetadata& m)
{
    std::string out;
    char buf[256];
    if (encoder == "libx265") {
        out = "hdr10=1";
        if (const auto& d = m.display) {
            // FFmpeg stores the primaries as red, green, blue, while this string wants green,
            // blue, red, hence the indexes 1, 2, 0. A peak of 1000 cd/m² is written as 10000000
            // and a floor of 0.005 as 50.
            std::snprintf(buf, sizeof buf, ":master-display=G(%ld,%ld)B(%ld,%ld)R(%ld,%ld)WP(%ld,%ld)L(%ld,%ld)",
                          scaled(d->display_primaries[1][0], 50000), scaled(d->display_primaries[1][1], 50000),
                          scaled(d->display_primaries[2][0], 50000), scaled(d->display_primaries[2][1], 50000),
                          scaled(d->display_primaries[0][0], 50000), scaled(d->display_primaries[0][1], 50000),
                          scaled(d->white_point[0], 50000), scaled(d->white_point[1], 50000),
                          scaled(d->max_luminance, 10000), scaled(d->min_luminance, 10000));
            out += buf;
        }
        if (m.light) {
            std::snprintf(buf, sizeof buf, ":max-cll=%u,%u", m.light->MaxCLL, m.light->MaxFALL);
            out += buf;
        }
    } else if (encoder == "libsvtav1") {
        out = "enable-hdr=1";
        if (const auto& d = m.display) {
            std::snprintf(
                buf, sizeof buf, ":mastering-display=G(%.4f,%.4f)B(%.4f,%.4f)R(%.4f,%.4f)WP(%.4f,%.4f)L(%.4f,%.4f)",
                av_q2d(d->display_primaries[1][0]), av_q2d(d->display_primaries[1][1]),
                av_q2d(d->display_primaries[2][0]), av_q2d(d->display_primaries[2][1]),
                av_q2d(d->display_primaries[0][0]), av_q2d(d->display_primaries[0][1]), av_q2d(d->white_point[0]),
                av_q2d(d->white_point[1]), av_q2d(d->max_luminance), av_q2d(d->min_luminance));
            out += buf;
        }
        if (m.light) {
            std::snprintf(buf, sizeof buf, ":content-light=%u,%u", m.light->MaxCLL, m.light->MaxFALL);
            out += buf;
        }
    }
    return out;
}

// One object encodes one stream, once, with run() doing all the work on the calling thread. The
// pipeline and the stream are held by reference and must outlive it. Copying is barred because
// toNv12_ is an owned raw pointer.
class VideoEncodeStage {
public:
    VideoEncodeStage(Pipeline& p, OutStream& s) : p_(p), s_(s), o_(p.opt()) {}
    ~VideoEncodeStage() { sws_freeContext(toNv12_); }
    VideoEncodeStage(const VideoEncodeStage&) = delete;
    VideoEncodeStage& operator=(const VideoEncodeStage&) = delete;

    // Each picture is retimed, uploaded if need be, sent and drained before the next is popped, so
    // finished packets do not pile up until the encoder refuses input. When the queue ends the
    // encoder is flushed, unless the pipeline is stopping or something failed.
    void run()
    {
        PacketPtr pkt = makePacket();
        if (!pkt) {
            p_.fail("Out of memory");
            return;
        }
        VideoItem item;
        int64_t lastPts = INT64_MIN;
        bool ok = true;
        while (ok && s_.filtered->pop(item)) {
            AVFrame* f = item.frame.get();
            if (!enc_ && !open(item.setup, f)) {
                ok = false;
                break;
            }
            // With a time base of 1/25, pictures at 40 and 50 ms both become tick 1 (1.25 rounds
            // down). The second is dropped, because encoders need rising timestamps.
            f->pts = av_rescale_q(f->pts, item.setup.sinkTb, enc_->time_base);
            if (f->pts <= lastPts) // two frames on one tick of a variable-rate output
                continue;
            lastPts = f->pts;
            // A decoded picture still carries the source's I, P or B type, which some encoders
            // obey as a request. Clearing it leaves the choice to the encoder.
            f->pict_type = AV_PICTURE_TYPE_NONE;
            if (o_.qscale)
                f->quality = enc_->global_quality;
            FramePtr onDevice;
            if (enc_->hw_frames_ctx && !(f = (onDevice = upload(f)).get())) {
                p_.fail("Cannot hand a picture to the hardware encoder");
                ok = false;
                break;
            }
            int r = avcodec_send_frame(enc_.get(), f);
            // The encoder holds its own reference if it still needs the data, so the source
            // picture can be let go before draining.
            item.frame.reset();
            if (r < 0) {
                p_.fail("Error while encoding video: " + errText(r));
                ok = false;
                break;
            }
            ok = drainEncoder(p_, s_, enc_.get(), pkt.get(), statsSink());
        }
        // If no picture ever came, the encoder is opened now, so that the mux stage still gets a
        // Start. The null picture then begins the flush, which releases delayed packets.
        if (ok && !p_.stopping() && (enc_ || open(fallbackSetup(), nullptr))) {
            avcodec_send_frame(enc_.get(), nullptr);
            // End goes out only after the last packet is queued and the measurements are written,
            // so a failure in either does not look like a finished stream.
            if (drainEncoder(p_, s_, enc_.get(), pkt.get(), statsSink()) && keepStats()) {
                MuxItem m;
                m.kind = MuxItem::End;
                m.stream = s_.index;
                p_.mux.push(std::move(m));
            }
        }
        // After a failure or a refused push nothing pops this queue again, so its producer has to
        // be told.
        if (!ok)
            s_.filtered->abort();
    }

private:
    // x264 keeps its own measurements file; the others hand theirs over packet by packet.
    bool ownStatsFile() const { return std::string(codec_->name) == "libx264"; }
    std::string statsPath() const { return o_.passFolder + "/video.log"; }
    // Null except in the first pass of an encoder without its own file; drainEncoder then collects
    // nothing and keepStats writes nothing. It depends on codec_, so the answer is final only
    // after open has settled the codec.
    std::string* statsSink() { return o_.pass == 1 && !ownStatsFile() ? &stats_ : nullptr; }

    bool keepStats()
    {
        if (!statsSink())
            return true;
        // libvpx hands its measurements over once, when the stream ends, without a packet.
        if (stats_.empty() && enc_->stats_out)
            stats_ = enc_->stats_out;
        std::FILE* f = std::fopen(statsPath().c_str(), "wb");
        bool ok = f && std::fwrite(stats_.data(), 1, stats_.size(), f) == stats_.size();
        if (f && std::fclose(f) != 0)
            ok = false;
        if (!ok)
            p_.fail("Cannot keep the first pass's measurements");
        return ok;
    }

    // An empty file counts as unreadable, since the second pass would have nothing to work from.
    // The string's terminating null matters too, because stats_in is a C string.
    bool readStats()
    {
        std::FILE* f = std::fopen(statsPath().c_str(), "rb");
        if (!f)
            return false;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            stats_.append(buf, n);
        std::fclose(f);
        return !stats_.empty();
    }

    // No frame came through: the input stream's own facts.
    VideoSetup fallbackSetup()
    {
        VideoSetup v;
        const AVCodecParameters* par = s_.ist->codecpar;
        // A size from the options goes before the input's. If neither is known the 0 remains, and
        // open reports that no frames could be decoded.
        v.width = o_.width > 0 ? o_.width : par->width;
        v.height = o_.height > 0 ? o_.height : par->height;
        v.encFormat = nearestEncoderFormat(o_, s_.codec, AVPixelFormat(par->format));
        v.frameRate = videoRate(o_, s_.codec, p_.job.inputs[size_t(s_.file)].ctx, s_.ist);
        v.sinkTb = av_inv_q(v.frameRate);
        return v;
    }

    // The settings every encoder of the stream gets, hardware or not.
    void fill(AVCodecContext* enc, const VideoSetup& v, const AVFrame* first)
    {
        enc->width = v.width;
        enc->height = v.height;
        enc->pix_fmt = v.encFormat;
        // The option gives the shape of the whole picture, so it is turned into the shape of a
        // pixel: 16:9 at 720x576 gives 1.778 × 576 / 720 = 1.422, or 64:45. Both terms stay within
        // 255.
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
        // global_quality counts in lambda units: FF_QP2LAMBDA is 118, so a scale of 5 becomes 590.
        // run() repeats the value on each picture.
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
        if (p_.job.inputHook || p_.job.outputHook) // frames that went through B,G,R carry a stale range
            enc->color_range = naturalRange(enc->pix_fmt);
        applyCommonEncoderOptions(p_, enc, o_.videoStrict);
        // Comes after the shared options so that the video's own count wins: threads 4 with
        // videoEncoderThreads 8 gives 8.
        if (o_.videoEncoderThreads > 0)
            enc->thread_count = o_.videoEncoderThreads;
        if (o_.pass == 1)
            enc->flags |= AV_CODEC_FLAG_PASS1;
        else if (o_.pass == 2)
            enc->flags |= AV_CODEC_FLAG_PASS2;
    }

    // A hardware encoder on its device, its pictures uploaded into the device's frames; nothing,
    // with `why`, when the device or the encoder does not open.
    CodecContextPtr openHardware(const VideoSetup& v, const AVFrame* first, std::string& why)
    {
        const std::string name = s_.codec->name;
        const AVHWDeviceType type = name.find("_vaapi") != std::string::npos ? AV_HWDEVICE_TYPE_VAAPI
            : name.find("_qsv") != std::string::npos                         ? AV_HWDEVICE_TYPE_QSV
                                                                             : AV_HWDEVICE_TYPE_CUDA;
        // Matters for VAAPI only; the other types are given a null name, which leaves the choice
        // of device to FFmpeg.
        const std::string path = o_.hardwareDevice.empty() ? DefaultVaapiDevice : o_.hardwareDevice;
        AVBufferRef* device = nullptr;
        int r =
            av_hwdevice_ctx_create(&device, type, type == AV_HWDEVICE_TYPE_VAAPI ? path.c_str() : nullptr, nullptr, 0);
        if (r < 0) {
            why = "its device does not open: " + errText(r);
            return nullptr;
        }
        CodecContextPtr c(avcodec_alloc_context3(s_.codec));
        if (!c) {
            av_buffer_unref(&device);
            why = "out of memory";
            return nullptr;
        }
        fill(c.get(), v, first);
        if (type == AV_HWDEVICE_TYPE_CUDA) { // NVENC takes the pictures as they are
            c->hw_device_ctx = device;
        } else {
            // The frames context holds its own reference to the device, so the local one is
            // released at once and no exit below has to free it.
            AVBufferRef* frames = av_hwframe_ctx_alloc(device);
            av_buffer_unref(&device);
            if (!frames) {
                why = "out of memory";
                return nullptr;
            }
            auto* fc = reinterpret_cast<AVHWFramesContext*>(frames->data);
            fc->format = type == AV_HWDEVICE_TYPE_VAAPI ? AV_PIX_FMT_VAAPI : AV_PIX_FMT_QSV;
            fc->sw_format = AV_PIX_FMT_NV12;
            fc->width = v.width;
            fc->height = v.height;
            fc->initial_pool_size = 20;
            if ((r = av_hwframe_ctx_init(frames)) < 0) {
                av_buffer_unref(&frames);
                why = "its picture memory cannot be set up: " + errText(r);
                return nullptr;
            }
            // Has to be set before the open, and the context now owns the reference. A non-null
            // hw_frames_ctx is also what makes run() call upload; with NVENC it stays null.
            c->hw_frames_ctx = frames;
            c->pix_fmt = fc->format;
        }
        if ((r = avcodec_open2(c.get(), s_.codec, nullptr)) < 0) {
            why = "it does not open: " + errText(r);
            return nullptr;
        }
        return c;
    }

    // A picture of the filters as the hardware encoder takes it: in its device's memory.
    FramePtr upload(const AVFrame* f)
    {
        FramePtr nv12 = makeFrame(), hw = makeFrame();
        if (!nv12 || !hw)
            return nullptr;
        nv12->format = AV_PIX_FMT_NV12;
        nv12->width = f->width;
        nv12->height = f->height;
        if (av_frame_get_buffer(nv12.get(), 0) < 0)
            return nullptr;
        // Only the pixel format changes, not the size. The call reuses the context while the
        // parameters match and otherwise frees it and makes another, so its result must replace
        // toNv12_.
        toNv12_ = sws_getCachedContext(toNv12_, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                       AV_PIX_FMT_NV12, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!toNv12_ || sws_scale(toNv12_, f->data, f->linesize, 0, f->height, nv12->data, nv12->linesize) < 0)
            return nullptr;
        if (av_hwframe_get_buffer(enc_->hw_frames_ctx, hw.get(), 0) < 0 ||
            av_hwframe_transfer_data(hw.get(), nv12.get(), 0) < 0)
            return nullptr;
        // A fresh device frame has no timestamp; without this the pts, picture type and quality
        // set in run() would be lost.
        av_frame_copy_props(hw.get(), f);
        return hw;
    }

    // Leaves enc_ ready and its Start item queued, or returns false. A hardware encoder is tried
    // first; if that fails, its software counterpart goes through the rest of the function.
    bool open(const VideoSetup& v, const AVFrame* first)
    {
        if (v.width <= 0 || v.height <= 0) {
            p_.fail("No video frames could be decoded from input stream " + p_.streamName(s_));
            return false;
        }
        if (isHardwareEncoder(s_.codec->name)) {
            std::string why;
            if ((enc_ = openHardware(v, first, why)))
                return announceEncoder(p_, s_, enc_.get(), v.frameRate, {});
            // The same codec in software, and the task says so when it ends.
            codec_ = avcodec_find_encoder_by_name(softwareEncoderFor(s_.codec->name).c_str());
            if (!codec_) {
                p_.fail("The hardware encoder " + std::string(s_.codec->name) + " cannot be used: " + why);
                return false;
            }
            p_.job.notice = "Hardware encoder " + std::string(s_.codec->name) + " failed (" + why +
                "); converted with " + codec_->name;
        }
        enc_.reset(avcodec_alloc_context3(codec_));
        AVCodecContext* enc = enc_.get();
        if (!enc) {
            p_.fail("Out of memory");
            return false;
        }
        fill(enc, v, first);
        AVDictionary* dict = nullptr;
        // x264 reads and writes its file itself, so both passes only name the path. For the others
        // the second pass loads the text and hands it over in stats_in.
        if (o_.pass > 0 && ownStatsFile()) {
            av_dict_set(&dict, "stats", statsPath().c_str(), 0);
        } else if (o_.pass == 2) {
            if (!readStats()) {
                p_.fail("The first pass's measurements cannot be read");
                return false;
            }
            enc->stats_in = stats_.data(); // ours: the context only reads it
        }
        // The fake-object search looks the name up in the encoder's option class without an opened
        // context, so only an encoder that has the option gets it.
        if (o_.scanOffset &&
            av_opt_find(const_cast<AVClass**>(&codec_->priv_class), "scan_offset", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(&dict, "scan_offset", "1", 0);
        // An HDR picture written with more than 8 bits keeps what its display needs to know.
        std::vector<std::pair<std::string, std::string>> own = o_.videoEncoderOptions;
        StreamSideData hdrSide;
        if (first && isHdrTransfer(enc->color_trc) && bitDepth(enc->pix_fmt) > 8) {
            const HdrMetadata m = hdrMetadataOf(first, s_.ist);
            if (m.display)
                hdrSide.emplace_back(AV_PKT_DATA_MASTERING_DISPLAY_METADATA, bytesOf(*m.display));
            if (m.light)
                hdrSide.emplace_back(AV_PKT_DATA_CONTENT_LIGHT_LEVEL, bytesOf(*m.light));
            const std::string name = std::string(codec_->name) == "libx265" ? "x265-params" : "svtav1-params";
            if (const std::string params = hdrEncoderParams(codec_->name, m); !params.empty()) {
                // A dictionary key holds one value, so the HDR part is joined to the user's own:
                // "crf=20" becomes "crf=20:hdr10=1".
                auto it = std::find_if(own.begin(), own.end(), [&](const auto& kv) { return kv.first == name; });
                if (it == own.end())
                    own.emplace_back(name, params);
                else
                    it->second += ":" + params;
            }
        }
        // avcodec_open2 leaves an unknown option in the dictionary instead of failing, so each
        // name is checked beforehand.
        for (const auto& [name, value] : own) {
            if (!av_opt_find(const_cast<AVClass**>(&codec_->priv_class), name.c_str(), nullptr, 0,
                             AV_OPT_SEARCH_FAKE_OBJ)) {
                av_dict_free(&dict);
                p_.fail("Encoder " + std::string(codec_->name) + " has no option -" + name);
                return false;
            }
            av_dict_set(&dict, name.c_str(), value.c_str(), 0);
        }
        const int r = avcodec_open2(enc, codec_, &dict);
        av_dict_free(&dict);
        if (r < 0) {
            p_.fail("Error while opening encoder for output stream #0:" + std::to_string(s_.index) +
                    " - maybe incorrect parameters such as bit_rate, rate, width or height: " + errText(r));
            return false;
        }
        return announceEncoder(p_, s_, enc, v.frameRate, std::move(hdrSide));
    }

    Pipeline& p_;
    OutStream& s_;
    const OutputOptions& o_;
    const AVCodec* codec_ = s_.codec; // the stream's encoder, or its software stand-in
    std::string stats_; // a first pass's measurements, or a second pass's (outlives enc_)
    // Null until open succeeds. Members are destroyed in reverse order, so this one goes before
    // stats_, which its stats_in may point into.
    CodecContextPtr enc_;
    SwsContext* toNv12_ = nullptr;
};

} // namespace

void runVideoEncode(Pipeline& p, OutStream& s) { VideoEncodeStage(p, s).run(); }

} // namespace brindle::engine
