#include "BitmapConvert.h"
#include "Pipeline.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// The video decode and filter stages: frames from the decoder, time stamps made to start at
// zero, the -vf chain with scale, rate and format for the encoder, and the hooks around it.
namespace brindle::engine {

void runVideoDecode(Pipeline& p, OutStream& s)
{
    std::unique_ptr<StreamDecoder> decoder = std::move(s.decoder);
    decodeToQueue(*decoder, *s.packets, *s.decoded, [&] { return p.stopping(); });
    // Before the end is passed on, so that the output is not finished first.
    if (!p.stopping() && decoder->tooManyErrors())
        p.fail("Too many errors while decoding input stream " + p.streamName(s));
    s.decoded->close();
}

namespace {

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// Runs a hook on 24-bit B,G,R copies of frames and makes frames of a format from the result.
class HookRunner {
public:
    // nullptr after a failure, which is reported.
    FramePtr run(Pipeline& p, const AVFrame* f, const std::function<void(Bitmap&)>& hook, AVPixelFormat format)
    {
        if (bmp_.width != f->width || bmp_.height != f->height)
            bmp_.allocate(f->width, f->height, 24);
        // The decoder's own conversion: a hooked picture is the same bytes the editor showed.
        if (f->format == AV_PIX_FMT_BGR24) {
            av_image_copy_plane(bmp_.data.data(), bmp_.stride(), f->data[0], f->linesize[0], bmp_.stride(), f->height);
        } else if (!toBgr_.convert(f, AV_PIX_FMT_BGR24, bmp_.data.data(), bmp_.stride())) {
            p.fail("Cannot convert frames for the video hook");
            return nullptr;
        }
        hook(bmp_);
        if (bmp_.width != f->width || bmp_.height != f->height || bmp_.depth != 24 ||
            bmp_.data.size() != size_t(f->width) * f->height * 3) {
            p.fail("The video hook changed the frame's size");
            return nullptr;
        }
        FramePtr out = makeFrame();
        if (!out) {
            p.fail("Out of memory");
            return nullptr;
        }
        out->format = format;
        out->width = f->width;
        out->height = f->height;
        if (av_frame_get_buffer(out.get(), 0) < 0) {
            p.fail("Out of memory");
            return nullptr;
        }
        av_frame_copy_props(out.get(), f);
        out->color_range = naturalRange(format);
        const uint8_t* srcData[4] = {bmp_.data.data(), nullptr, nullptr, nullptr};
        if (format == AV_PIX_FMT_BGR24) {
            av_image_copy_plane(out->data[0], out->linesize[0], bmp_.data.data(), bmp_.stride(), bmp_.stride(),
                                f->height);
        } else if (!bgr24ToYuv420(bmp_.data.data(), bmp_.stride(), out.get(), f->colorspace,
                                  out->color_range == AVCOL_RANGE_JPEG)) {
            fromBgr_.reset(fromBitmapContext(fromBgr_.release(), f, format, out->color_range == AVCOL_RANGE_JPEG));
            if (!fromBgr_) {
                p.fail("Cannot convert frames for the video hook");
                return nullptr;
            }
            const int srcStride[4] = {bmp_.stride(), 0, 0, 0};
            sws_scale(fromBgr_.get(), srcData, srcStride, 0, f->height, out->data, out->linesize);
        }
        return out;
    }

private:
    Bitmap bmp_;
    BitmapConverter toBgr_;
    std::unique_ptr<SwsContext, SwsDeleter> fromBgr_;
};

class VideoFilterStage {
public:
    VideoFilterStage(Pipeline& p, OutStream& s)
        : p_(p), s_(s), o_(p.opt()),
          trimStart_(p.job.inputs[size_t(s.file)].options.startUs.has_value() && !p.job.join),
          off_(av_rescale_q(p.offsetUs[size_t(s.file)], kMicro, s.ist->time_base))
    {}

    // The next decoded frame; false once the stream has all it needs (or failed).
    bool take(FramePtr f)
    {
        if (sourceFormat_ == AV_PIX_FMT_NONE)
            sourceFormat_ = AVPixelFormat(f->format);
        int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (pts == AV_NOPTS_VALUE)
            pts = nextPts_;
        nextPts_ = pts + std::max<int64_t>(f->pkt_duration, 1);
        pts += off_;
        endPts_ = pts + std::max<int64_t>(f->pkt_duration, 1);
        if (trimStart_ && pts < 0) // decoded from the key frame before the start point
            return true;
        f->pts = pts;
        const TranscodeJob& job = p_.job;
        if (job.inputHook) {
            // Back in the encoder's format by the same conversion, before the crop and the scale.
            f = inHook_.run(p_, f.get(), job.inputHook, nearestEncoderFormat(o_, s_.codec, sourceFormat_));
            if (!f)
                return false;
        }
        if ((!graph_.built() || f->width != w_ || f->height != h_ || f->format != fmt_) && !configure(f.get()))
            return false;
        int r = av_buffersrc_add_frame_flags(graph_.src(), f.get(), 0);
        f.reset();
        if (r < 0) {
            p_.fail("Error while filtering video: " + errText(r));
            return false;
        }
        return pull();
    }

    // After the last frame (going: the stream still wanted more): flushes and ends the output.
    void finish(bool going)
    {
        if (going && !p_.stopping() && graph_.built()) {
            // Closing at the end of the last frame lets a rate change keep it.
            if (av_buffersrc_close(graph_.src(), endPts_, 0) >= 0)
                pull();
        }
        s_.filtered->close();
    }

private:
    bool configure(const AVFrame* f)
    {
        const TranscodeJob& job = p_.job;
        const bool first = !setupReady_;
        const bool hooks = bool(job.inputHook) || bool(job.outputHook);
        VideoSetup setup = setup_;
        bool padStart = false;
        if (first) {
            setup.frameRate = videoRate(o_, s_.codec, job.inputs[size_t(s_.file)].ctx, s_.ist);
            // Held from the first moment where the container cannot say the picture starts late.
            padStart = holdsNoStartTimes(p_.ofmt) && f->pts > 0;
            setup.cfr = o_.frameRate || isCfrMuxer(p_.ofmt) || padStart;
            // Around hooks the frames are B,G,R: pick the encoder's format for the source's instead.
            setup.encFormat = hooks ? nearestEncoderFormat(o_, s_.codec, sourceFormat_) : AV_PIX_FMT_NONE;
        }
        AVRational sar = f->sample_aspect_ratio.num ? f->sample_aspect_ratio : s_.ist->codecpar->sample_aspect_ratio;
        if (sar.num <= 0 || sar.den <= 0)
            sar = {0, 1};
        std::string src = "video_size=" + std::to_string(f->width) + "x" + std::to_string(f->height) +
            ":pix_fmt=" + av_get_pix_fmt_name(AVPixelFormat(f->format)) +
            ":time_base=" + rationalArg(s_.ist->time_base) + ":pixel_aspect=" + rationalArg(sar);
        std::string chain;
        auto add = [&](const std::string& filter) { chain += (chain.empty() ? "" : ",") + filter; };
        for (const VideoFilter& vf : o_.videoFilters)
            add(vf.args.empty() ? vf.name : vf.name + "=" + vf.args);
        if (!first)
            add("scale=" + std::to_string(setup.width) + ":" + std::to_string(setup.height)); // encoder is open
        else if (o_.width > 0 && o_.height > 0)
            add("scale=" + std::to_string(o_.width) + ":" + std::to_string(o_.height));
        // An HDR picture written with 8 bits is mapped onto BT.709 at the size written, where it
        // costs least; one written with more keeps its transfer, primaries and matrix.
        if (first)
            toneMap_ = isHdrTransfer(f->color_trc) &&
                bitDepth(setup.encFormat != AV_PIX_FMT_NONE ? setup.encFormat
                                                            : nearestEncoderFormat(o_, s_.codec, sourceFormat_)) <= 8;
        if (toneMap_) // the source's chroma layout again, not the tone map's full-resolution one
            add(toneMapChain() + ",format=pix_fmts=" +
                av_get_pix_fmt_name(setup.encFormat != AV_PIX_FMT_NONE
                                        ? setup.encFormat
                                        : nearestEncoderFormat(o_, s_.codec, sourceFormat_)));
        if (setup.cfr)
            add("fps=fps=" + rationalArg(setup.frameRate) + (padStart ? ":start_time=0" : ""));
        if (o_.durationUs && first)
            add("trim=duration=" + std::to_string(*o_.durationUs) + "us");
        // The output hook's frames reach it in the encoder's format and become B,G,R in the hook
        // runner, by the decoder's own conversion, not by the graph's.
        if (!first || hooks) {
            add(std::string("format=pix_fmts=") + av_get_pix_fmt_name(setup.encFormat));
        } else if (!o_.pixelFormat.empty()) {
            add("format=pix_fmts=" + o_.pixelFormat);
        } else if (std::vector<AVPixelFormat> formats = outputFormats(o_, s_.codec, sourceFormat_); !formats.empty()) {
            std::string list;
            for (AVPixelFormat pf : formats)
                list += (list.empty() ? "" : "|") + std::string(av_get_pix_fmt_name(pf));
            add("format=pix_fmts=" + list);
        }
        std::string err;
        if (graph_.build(true, src, chain, o_.filterThreads, err) < 0) {
            p_.fail(err);
            return false;
        }
        w_ = f->width;
        h_ = f->height;
        fmt_ = f->format;
        if (first) {
            setup.width = av_buffersink_get_w(graph_.sink());
            setup.height = av_buffersink_get_h(graph_.sink());
            if (!job.outputHook)
                setup.encFormat = AVPixelFormat(av_buffersink_get_format(graph_.sink()));
            setup.sar = av_buffersink_get_sample_aspect_ratio(graph_.sink());
            setup_ = setup;
            setupReady_ = true;
        }
        setup_.sinkTb = av_buffersink_get_time_base(graph_.sink());
        return true;
    }

    // false when the stream has all it needs (or failed).
    bool pull()
    {
        while (true) {
            FramePtr out = makeFrame();
            if (!out) {
                p_.fail("Out of memory");
                return false;
            }
            int r = av_buffersink_get_frame(graph_.sink(), out.get());
            if (r == AVERROR(EAGAIN))
                return true;
            if (r < 0) {
                if (r != AVERROR_EOF)
                    p_.fail("Error while filtering video: " + errText(r));
                return false;
            }
            if (p_.job.outputHook) {
                out = outHook_.run(p_, out.get(), p_.job.outputHook, setup_.encFormat);
                if (!out)
                    return false;
            }
            if (!s_.filtered->push(VideoItem{std::move(out), setup_}))
                return false;
        }
    }

    Pipeline& p_;
    OutStream& s_;
    const OutputOptions& o_;
    FilterGraph graph_;
    int w_ = 0, h_ = 0, fmt_ = -1;
    AVPixelFormat sourceFormat_ = AV_PIX_FMT_NONE; // as decoded, before any hook
    VideoSetup setup_;
    bool setupReady_ = false;
    bool toneMap_ = false;
    HookRunner inHook_, outHook_;
    const bool trimStart_;
    const int64_t off_; // the input's offset, in its stream's time base
    int64_t nextPts_ = 0, endPts_ = 0;
};

} // namespace

void runVideoFilter(Pipeline& p, OutStream& s)
{
    VideoFilterStage filter(p, s);
    FramePtr f;
    bool going = true;
    // A source frame stays in the queue until its filtered frame has room to go.
    while ((going = s.filtered->waitForRoom()) && s.decoded->pop(f)) {
        if (!filter.take(std::move(f))) {
            going = false;
            break;
        }
    }
    if (!going)
        s.decoded->abort(); // all it needs: the decoder stops
    filter.finish(going);
}

void runVideoDecodeAndFilter(Pipeline& p, OutStream& s)
{
    std::unique_ptr<StreamDecoder> decoder = std::move(s.decoder);
    VideoFilterStage filter(p, s);
    const StreamDecoder::Take take = [&](FramePtr& f) { return filter.take(std::move(f)); };
    const StreamDecoder::Room room = [&] { return s.filtered->waitForRoom(); };
    PacketPtr pkt;
    bool more = true;
    while (more && s.packets->pop(pkt)) {
        more = decoder->decode(pkt.get(), take, room);
        pkt.reset();
    }
    if (more && !p.stopping())
        more = decoder->decode(nullptr, take, room);
    if (!more)
        s.packets->abort(); // the demuxer stops feeding this stream
    if (!p.stopping() && decoder->tooManyErrors())
        p.fail("Too many errors while decoding input stream " + p.streamName(s));
    filter.finish(more);
}

} // namespace brindle::engine
