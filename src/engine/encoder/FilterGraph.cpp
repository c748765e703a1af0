/*
 * Builds libavfilter graphs and answers the questions about formats, rates, ranges and muxers on
 * which the encoder's setup depends. A graph goes through a fixed order: the old one is freed, the
 * source and sink are created, the textual chain is parsed between them, and the whole is
 * configured. The format helpers lean on each other: encoderFormats() gives the candidates,
 * outputFormats() narrows them by the source's depth, and nearestEncoderFormat() picks one. Apart
 * from the graph object nothing here keeps state.
 */
#include "FilterGraph.h"

#include "Hardware.h"
#include "InputOpen.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace brindle::engine {

void FilterGraph::reset()
{
    // Freeing the graph frees the filter contexts in it, so the two pointers must be cleared with
    // it or they would dangle.
    avfilter_graph_free(&graph_);
    src_ = sink_ = nullptr;
}

int FilterGraph::build(bool video, const std::string& srcArgs, const std::string& chain, int threads,
                       std::string& error)
{
    reset();
    graph_ = avfilter_graph_alloc();
    if (!graph_)
        return AVERROR(ENOMEM);
    graph_->nb_threads = threads;
    graph_->scale_sws_opts = av_strdup("flags=bicubic");
    int r = avfilter_graph_create_filter(&src_, avfilter_get_by_name(video ? "buffer" : "abuffer"), "in",
                                         srcArgs.c_str(), nullptr, graph_);
    if (r >= 0)
        r = avfilter_graph_create_filter(&sink_, avfilter_get_by_name(video ? "buffersink" : "abuffersink"), "out",
                                         nullptr, nullptr, graph_);
    if (r < 0) {
        error = "Cannot set up the filters: " + errText(r);
        return r;
    }
    // The names are seen from the chain's side: "outputs" is the open end before the chain, our
    // source's output, and "inputs" is the open end after it, the sink's input.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return AVERROR(ENOMEM);
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    std::string text = chain.empty() ? (video ? "null" : "anull") : chain;
    // The parser rewrites both lists to hold whatever stayed unlinked, so they are freed
    // afterwards whether it succeeded or not.
    r = avfilter_graph_parse_ptr(graph_, text.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (r >= 0)
        r = avfilter_graph_config(graph_, nullptr);
    if (r < 0)
        error = "Cannot set up the filters \"" + text + "\": " + errText(r);
    return r;
}

std::string errText(int err) { return avErrorText(err); }

std::string rationalArg(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

std::string layoutText(const AVChannelLayout& l)
{
    AVChannelLayout native{};
    const AVChannelLayout* use = &l;
    // An order other than native is replaced by the default layout for its channel count: two
    // channels of unspecified order become "stereo".
    if (l.order != AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_default(&native, l.nb_channels);
        use = &native;
    }
    char buf[128] = {0};
    av_channel_layout_describe(use, buf, sizeof buf);
    av_channel_layout_uninit(&native);
    return buf;
}

AVColorRange naturalRange(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    if (!d)
        return AVCOL_RANGE_UNSPECIFIED;
    // The old "yuvj" formats differ from their "yuv" twins only in being full range, and the
    // descriptor has no flag for that, so the name decides.
    if ((d->flags & AV_PIX_FMT_FLAG_RGB) || std::strncmp(d->name, "yuvj", 4) == 0)
        return AVCOL_RANGE_JPEG;
    return AVCOL_RANGE_MPEG;
}

bool isCfrMuxer(const AVOutputFormat* f)
{
    return !(f->flags & (AVFMT_VARIABLE_FPS | AVFMT_NOTIMESTAMPS)) && std::strcmp(f->name, "avi") != 0;
}

bool holdsNoStartTimes(const AVOutputFormat* f)
{
    for (const char* name : {"avi", "rm", "dv"})
        if (std::strcmp(f->name, name) == 0)
            return true;
    return false;
}

AVRational videoRate(const OutputOptions& o, const AVCodec* codec, AVFormatContext* input, AVStream* ist)
{
    AVRational r =
        o.frameRate ? AVRational{o.frameRate->num, o.frameRate->den} : av_guess_frame_rate(input, ist, nullptr);
    // An unknown rate, such as 0/1, becomes 25 so that later divisions have a valid one.
    if (r.num <= 0 || r.den <= 0)
        r = {25, 1};
    // With a list of 24 and 25, a rate of 24.9 becomes 25.
    if (codec->supported_framerates)
        r = codec->supported_framerates[av_find_nearest_q_idx(r, codec->supported_framerates)];
    // MPEG-4 stores its time resolution in 16 bits. 90000/3003 reduces exactly to 30000/1001; a
    // fraction that cannot fit is approximated.
    if (codec->id == AV_CODEC_ID_MPEG4)
        av_reduce(&r.num, &r.den, r.num, r.den, 65535);
    return r;
}

std::vector<AVPixelFormat> encoderFormats(const OutputOptions& o, const AVCodec* codec)
{
    std::vector<AVPixelFormat> list;
    // An unset strictness counts as 0, above FF_COMPLIANCE_UNOFFICIAL (-1), so full range is the
    // default and -1 or lower opens the encoder's own list.
    if (codec->id == AV_CODEC_ID_MJPEG && o.videoStrict.value_or(0) > FF_COMPLIANCE_UNOFFICIAL)
        return {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P};
    // A hardware encoder is handed 8-bit 4:2:0 pictures, which its software stand-in takes too;
    // the encode stage uploads them.
    if (isHardwareEncoder(codec->name))
        return {AV_PIX_FMT_YUV420P};
    for (const AVPixelFormat* p = codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
        list.push_back(*p);
    return list;
}

int bitDepth(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d && d->nb_components > 0 ? d->comp[0].depth : 8;
}

bool isHdrTransfer(AVColorTransferCharacteristic trc)
{
    return trc == AVCOL_TRC_SMPTE2084 || trc == AVCOL_TRC_ARIB_STD_B67;
}

std::string toneMapChain()
{
    // Tone mapping works on linear light, and the float format keeps values above 1.0 that
    // integers would clip before the curve sees them.
    return "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:desat=0,"
           "zscale=t=bt709:m=bt709:r=tv:dither=error_diffusion";
}

std::vector<AVPixelFormat> outputFormats(const OutputOptions& o, const AVCodec* codec, AVPixelFormat source)
{
    std::vector<AVPixelFormat> list = encoderFormats(o, codec);
    if (source == AV_PIX_FMT_NONE || bitDepth(source) <= 8)
        return list;
    std::vector<AVPixelFormat> eight;
    for (AVPixelFormat f : list)
        if (bitDepth(f) <= 8)
            eight.push_back(f);
    // For a 10-bit source, {yuv420p, yuv420p10le} shrinks to {yuv420p}; an encoder with deep
    // formats only keeps its whole list, since an empty one would mean "no restriction".
    return eight.empty() ? list : eight;
}

AVPixelFormat nearestEncoderFormat(const OutputOptions& o, const AVCodec* codec, AVPixelFormat source)
{
    // An explicit format is not checked against the encoder's list; an unknown name gives
    // AV_PIX_FMT_NONE.
    if (!o.pixelFormat.empty())
        return av_get_pix_fmt(o.pixelFormat.c_str());
    AVPixelFormat src = source != AV_PIX_FMT_NONE ? source : AV_PIX_FMT_YUV420P;
    std::vector<AVPixelFormat> list = outputFormats(o, codec, source);
    if (list.empty() || std::find(list.begin(), list.end(), src) != list.end())
        return src;
    // libavcodec finds the end of the list by this terminator.
    list.push_back(AV_PIX_FMT_NONE);
    return avcodec_find_best_pix_fmt_of_list(list.data(), src, 0, nullptr);
}

} // namespace brindle::engine
