#include "Pipeline.h"
#include "OutputParts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/channel_layout.h>
}

// Setup of a task's pipeline: the output, the streams it gets, their encoders or stream copy,
// and the routes from input streams to output streams.
namespace brindle::engine {

namespace {

void copySideData(AVStream* to, const AVStream* from)
{
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData& sd = from->side_data[i];
        // The new entry belongs to the output stream, so the bytes are copied and the input keeps
        // its own. An entry that cannot be allocated is left out without failing the task.
        if (uint8_t* dst = av_stream_new_side_data(to, sd.type, sd.size))
            std::memcpy(dst, sd.data, sd.size);
    }
}

} // namespace

// Fills chosen with (file, stream) pairs, whose order becomes the order of the output streams.
// Explicit maps decide alone when there are some, except in a join, which ignores them. Otherwise
// one video, one audio and, on request, one subtitle stream are picked. An empty result is not an
// error here; setup() reports it.
bool Pipeline::selectStreams(std::vector<std::pair<int, AVStream*>>& chosen, std::string& err)
{
    const OutputOptions& o = opt();
    auto typeAllowed = [&](int file, AVMediaType t) {
        const InputOptions& in = job.inputs[file].options;
        if (t == AVMEDIA_TYPE_VIDEO)
            return !o.noVideo && !in.noVideo;
        if (t == AVMEDIA_TYPE_AUDIO)
            return !o.noAudio && !in.noAudio;
        if (t == AVMEDIA_TYPE_SUBTITLE)
            return !o.noSubtitle;
        return false;
    };
    if (!o.maps.empty() && !job.join) {
        for (const StreamMap& m : o.maps) {
            std::string text = std::to_string(m.input);
            if (m.kind != MapKind::Any)
                text += std::string(":") + (m.kind == MapKind::Video ? "v" : m.kind == MapKind::Audio ? "a" : "s");
            if (m.index >= 0)
                text += ":" + std::to_string(m.index);
            if (m.input >= int(job.inputs.size())) {
                err = "Invalid input file index: " + std::to_string(m.input);
                return false;
            }
            AVFormatContext* ctx = job.inputs[m.input].ctx;
            int matched = 0, nth = 0;
            for (unsigned i = 0; i < ctx->nb_streams; ++i) {
                AVStream* st = ctx->streams[i];
                AVMediaType t = st->codecpar->codec_type;
                bool kindOk = m.kind == MapKind::Any || (m.kind == MapKind::Video && t == AVMEDIA_TYPE_VIDEO) ||
                    (m.kind == MapKind::Audio && t == AVMEDIA_TYPE_AUDIO) ||
                    (m.kind == MapKind::Subtitle && t == AVMEDIA_TYPE_SUBTITLE);
                if (!kindOk)
                    continue;
                // With a kind in the map, the index counts only streams of that kind; without one
                // it is the stream's own index. In a file of video, audio, audio, the map 0:a:1
                // sees the audio streams at positions 0 and 1 and takes stream 2, while 0:1 takes
                // stream 1. nth has to advance before the index test, or the later positions would
                // be off.
                int pos = m.kind == MapKind::Any ? int(i) : nth++;
                if (m.index >= 0 && pos != m.index)
                    continue;
                // Counted before the on/off switches apply, so a map whose streams are all
                // switched off adds nothing but is not reported as matching nothing.
                ++matched;
                if (t != AVMEDIA_TYPE_VIDEO && t != AVMEDIA_TYPE_AUDIO && t != AVMEDIA_TYPE_SUBTITLE) {
                    err = "Stream #" + std::to_string(m.input) + ":" + std::to_string(i) +
                        " is neither video, audio nor subtitles and cannot be converted";
                    return false;
                }
                if (typeAllowed(m.input, t))
                    chosen.emplace_back(m.input, st);
            }
            if (!matched) {
                err = "Stream map '" + text + "' matches no streams.";
                return false;
            }
        }
        return true;
    }
    const std::string& path = job.outputPath;
    int lastFile = job.join ? 0 : int(job.inputs.size()) - 1;
    auto bestIn = [&](AVMediaType type, int firstFile, int lastInput) -> std::pair<int, AVStream*> {
        std::pair<int, AVStream*> pick{-1, nullptr};
        // Below any real score, so that a stream whose size is unknown (0x0, score 0) can still be
        // picked.
        int64_t bestScore = -1;
        for (int f = firstFile; f <= lastInput; ++f) {
            if (!typeAllowed(f, type))
                continue;
            AVFormatContext* ctx = job.inputs[f].ctx;
            for (unsigned i = 0; i < ctx->nb_streams; ++i) {
                AVStream* st = ctx->streams[i];
                if (st->codecpar->codec_type != type || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                    continue;
                int64_t score = type == AVMEDIA_TYPE_VIDEO ? int64_t(st->codecpar->width) * st->codecpar->height
                                                           : st->codecpar->ch_layout.nb_channels;
                // The default flag is a bonus that a much larger picture can still beat. A default
                // 1920x1080 stream scores 2073600 + 5000000 = 7073600, ahead of a plain 2560x1440
                // one (3686400) but behind 3840x2160 (8294400). Audio scores by channels, so
                // default stereo (5000002) wins over plain 5.1 (6).
                if (st->disposition & AV_DISPOSITION_DEFAULT)
                    score += 5000000;
                // Strictly greater, so between equal scores the earlier file, then the earlier
                // stream, stays picked.
                if (score > bestScore) {
                    bestScore = score;
                    pick = {f, st};
                }
            }
        }
        return pick;
    };
    // A join takes its streams from the first part; a kind that part lacks (an audio-only part
    // first in a video merge) comes from the first later part that has it.
    auto best = [&](AVMediaType type) -> std::pair<int, AVStream*> {
        if (!job.join)
            return bestIn(type, 0, lastFile);
        for (int f = 0; f < int(job.inputs.size()); ++f)
            if (auto pick = bestIn(type, f, f); pick.second)
                return pick;
        return {-1, nullptr};
    };
    // Video is wanted when the container has a default video codec or the user names an encoder. A
    // bare "copy" does not count as naming one, so a container without a default video codec gets
    // no picture from it. Audio below follows the same rule.
    if (av_guess_codec(ofmt, nullptr, path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO) != AV_CODEC_ID_NONE ||
        (!o.videoCodec.empty() && o.videoCodec != "copy")) {
        auto v = best(AVMEDIA_TYPE_VIDEO);
        if (v.second)
            chosen.push_back(v);
    }
    if (av_guess_codec(ofmt, nullptr, path.c_str(), nullptr, AVMEDIA_TYPE_AUDIO) != AV_CODEC_ID_NONE ||
        (!o.audioCodec.empty() && o.audioCodec != "copy")) {
        auto a = best(AVMEDIA_TYPE_AUDIO);
        if (a.second)
            chosen.push_back(a);
    }
    // Subtitles are taken only when copying is asked for, and at most one stream: the first one
    // found, going through the inputs in order. A join looks only in its first part, because
    // lastFile is 0 there.
    if (o.subtitleCodec == "copy" && !o.noSubtitle) {
        for (int f = 0; f <= lastFile && f < int(job.inputs.size()); ++f) {
            AVFormatContext* ctx = job.inputs[f].ctx;
            bool found = false;
            for (unsigned i = 0; i < ctx->nb_streams && !found; ++i)
                if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
                    chosen.emplace_back(f, ctx->streams[i]);
                    found = true;
                }
            if (found)
                break;
        }
    }
    return true;
}

namespace {
// Compares the filter's arguments as text. For a 1280x720 stream, "1280:720" and "iw:ih" count as
// no change; any other spelling, even one giving the same size, counts as a real scale.
bool scaleIsNoOp(const VideoFilter& f, const AVStream* ist)
{
    if (f.name != "scale")
        return false;
    std::string own = std::to_string(ist->codecpar->width) + ":" + std::to_string(ist->codecpar->height);
    return f.args == own || f.args == "iw:ih";
}
} // namespace

bool Pipeline::setupCopy(OutStream& s, std::string& err)
{
    const OutputOptions& o = opt();
    AVCodecParameters* par = s.st->codecpar;
    int r = avcodec_parameters_copy(par, s.ist->codecpar);
    if (r < 0) {
        err = "Cannot copy stream parameters: " + errText(r);
        return false;
    }
    // Keep the source's codec tag only where the muxer accepts it for this codec.
    unsigned tmp;
    // The tag stays when the muxer has no tag table, when its table maps the tag to this same
    // codec, or when the table has no tag for the codec at all. Otherwise 0 leaves the choice to
    // the muxer.
    if (!ofmt->codec_tag || av_codec_get_id(ofmt->codec_tag, s.ist->codecpar->codec_tag) == par->codec_id ||
        !av_codec_get_tag2(ofmt->codec_tag, par->codec_id, &tmp))
        par->codec_tag = s.ist->codecpar->codec_tag;
    else
        par->codec_tag = 0;
    s.st->time_base = s.ist->time_base;
    s.st->avg_frame_rate = s.ist->avg_frame_rate;
    s.st->r_frame_rate = s.ist->r_frame_rate;
    copySideData(s.st, s.ist);
    if (s.type == AVMEDIA_TYPE_VIDEO) {
        // Copied packets are never decoded, so a filter that could change the picture is refused
        // rather than silently ignored.
        for (const VideoFilter& f : o.videoFilters)
            if (!scaleIsNoOp(f, s.ist)) {
                err = "The video filter " + f.name + " cannot be used with -c:v copy";
                return false;
            }
        // The container's aspect where it states one, else the stream's, on both layers: muxers
        // (3GP) refuse a file whose two layers disagree.
        const AVRational sar = s.ist->sample_aspect_ratio.num ? s.ist->sample_aspect_ratio : par->sample_aspect_ratio;
        s.st->sample_aspect_ratio = par->sample_aspect_ratio = sar;
        if (o.aspect && par->width > 0 && par->height > 0) {
            // Turns the wanted display aspect into a pixel aspect. For 16:9 at 720x576 that is
            // 1.7778 * 576 / 720 = 1.4222, which becomes 64:45. The 255 caps both terms of the
            // fraction.
            AVRational sar = av_d2q(o.aspect->value() * par->height / par->width, 255);
            s.st->sample_aspect_ratio = par->sample_aspect_ratio = sar;
        }
        // Length-prefixed H.264/HEVC into containers that want start codes.
        static const char* annexB[] = {"avi", "mpeg", "vob", "dvd", "svcd", "vcd", "h264", "hevc", "mpegts"};
        bool wantsAnnexB = false;
        for (const char* n : annexB)
            wantsAnnexB |= std::strcmp(ofmt->name, n) == 0;
        const char* bsfName = par->codec_id == AV_CODEC_ID_H264 ? "h264_mp4toannexb"
            : par->codec_id == AV_CODEC_ID_HEVC                 ? "hevc_mp4toannexb"
                                                                : nullptr;
        // A first extradata byte of 1 marks the length-prefixed layout (avcC or hvcC); start-code
        // extradata begins with 0 and needs no conversion. mpegts is in the list above but gets no
        // filter here.
        if (wantsAnnexB && bsfName && std::strcmp(ofmt->name, "mpegts") != 0 && par->extradata_size > 0 &&
            par->extradata[0] == 1) {
            const AVBitStreamFilter* bf = av_bsf_get_by_name(bsfName);
            AVBSFContext* made = nullptr;
            if (bf && av_bsf_alloc(bf, &made) >= 0) {
                s.bsf.reset(made);
                // av_bsf_init() works from the input parameters and time base, so both have to be
                // set before it. par_out and time_base_out are valid only after it succeeds.
                avcodec_parameters_copy(s.bsf->par_in, s.ist->codecpar);
                s.bsf->time_base_in = s.ist->time_base;
                // If the filter cannot start, it is dropped and the stream is copied with its
                // packets as they are.
                if (av_bsf_init(s.bsf.get()) < 0) {
                    s.bsf.reset();
                } else {
                    avcodec_parameters_copy(par, s.bsf->par_out);
                    par->codec_tag = 0;
                    s.st->time_base = s.bsf->time_base_out;
                }
            }
        }
    }
    return true;
}

bool Pipeline::setupDecode(OutStream& s, std::string& err)
{
    if (!avcodec_find_decoder(s.ist->codecpar->codec_id)) {
        err = std::string("Decoder (codec ") + avcodec_get_name(s.ist->codecpar->codec_id) +
            ") not found for input stream " + streamName(s);
        return false;
    }
    // -threads is the task's budget; without it, frame and slice threads as the decoder allows.
    // A decoder that threads only by slices wakes every thread for every picture: up to DVD size
    // one thread decodes far faster than any encoder takes the pictures, and the wake-ups cost
    // more processor time than the decoding (MPEG-2 at 720x576: 1.6 s against 2.8 s a minute).
    int threads = opt().threads;
    const AVCodec* codec = avcodec_find_decoder(s.ist->codecpar->codec_id);
    if (s.type == AVMEDIA_TYPE_VIDEO && (codec->capabilities & AV_CODEC_CAP_SLICE_THREADS) &&
        !(codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) &&
        int64_t(s.ist->codecpar->width) * s.ist->codecpar->height <= 720 * 576)
        threads = 1;
    std::string why;
    s.decoder = StreamDecoder::open(s.ist, threads, why);
    if (!s.decoder) {
        err = "Error while opening decoder for input stream " + streamName(s) + " : " + why;
        return false;
    }
    bool video = s.type == AVMEDIA_TYPE_VIDEO;
    s.packets = std::make_unique<PacketQueue>(video ? 24 : 64);
    if (video) {
        // The stages overlap with one picture between them (a producer waits for room before it
        // makes the next, so it holds none meanwhile); small pictures get a few more, as they
        // cost little. Every picture queued is resident memory a one-thread converter lacks.
        const AVCodecParameters* par = s.ist->codecpar;
        const OutputOptions& o = opt();
        auto frames = [](int64_t w, int64_t h) {
            constexpr int64_t kBytes = 2 << 20;
            return size_t(std::clamp<int64_t>(kBytes / std::max<int64_t>(w * h * 3 / 2, 1), 1, 4));
        };
        // A task held to one thread gains nothing from a filter thread of its own, and handing
        // each decoded picture to another core costs processor time (its cache lines move).
        s.filterOnDecoder = o.threads == 1 || filtersTouchNoPixels(s);
        if (!s.filterOnDecoder)
            s.decoded = std::make_unique<FrameQueue>(frames(par->width, par->height));
        bool sized = o.width > 0 && o.height > 0;
        s.filtered = std::make_unique<VideoQueue>(frames(sized ? o.width : par->width, sized ? o.height : par->height));
    }
    return true;
}

// Frames that only pass through the filters (no -vf, no hook, no new size, a format the encoder
// takes) are not worth a thread of their own: the hop to it costs more than the filtering.
bool Pipeline::filtersTouchNoPixels(const OutStream& s) const
{
    const OutputOptions& o = opt();
    const AVCodecParameters* par = s.ist->codecpar;
    if (job.inputHook || job.outputHook || !o.videoFilters.empty())
        return false;
    if ((o.width > 0 && o.width != par->width) || (o.height > 0 && o.height != par->height))
        return false;
    AVPixelFormat source = AVPixelFormat(par->format);
    if (source == AV_PIX_FMT_NONE)
        return false;
    if (!o.pixelFormat.empty())
        return av_get_pix_fmt(o.pixelFormat.c_str()) == source;
    std::vector<AVPixelFormat> formats = outputFormats(o, s.codec, source);
    return formats.empty() || std::find(formats.begin(), formats.end(), source) != formats.end();
}

bool Pipeline::setup(std::string& err)
{
    const OutputOptions& o = opt();
    const std::string& path = job.outputPath;
    ofmt = o.format.empty() ? av_guess_format(nullptr, path.c_str(), nullptr)
                            : av_guess_format(o.format.c_str(), nullptr, nullptr);
    if (!ofmt) {
        err = "Unable to find a suitable output format for '" + path + "'";
        return false;
    }
    int r = avformat_alloc_output_context2(&oc, ofmt, nullptr, path.c_str());
    if (r < 0 || !oc) {
        err = "Cannot create the output: " + errText(r);
        return false;
    }
    oc->interrupt_callback = {[](void* p) { return static_cast<Pipeline*>(p)->aborted() ? 1 : 0; }, this};
    if (job.inputs.empty()) {
        err = "The task has no input";
        return false;
    }

    // Time stamps start at zero; -ss seeks there first.
    offsetUs.assign(job.inputs.size(), 0);
    for (size_t f = 0; f < job.inputs.size(); ++f) {
        AVFormatContext* ctx = job.inputs[f].ctx;
        int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
        int64_t ss = job.inputs[f].options.startUs.value_or(0);
        if (job.inputs[f].options.startUs && !job.join) {
            int64_t ts = ss + start;
            avformat_seek_file(ctx, -1, INT64_MIN, ts, ts, 0); // not seekable: frames before are dropped
        }
        offsetUs[f] = -(start + (job.join ? 0 : ss));
    }

    if (!o.targetKind.empty()) {
        double fps = 25;
        for (unsigned i = 0; i < job.inputs[0].ctx->nb_streams; ++i) {
            AVStream* st = job.inputs[0].ctx->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                fps = av_q2d(av_guess_frame_rate(job.inputs[0].ctx, st, nullptr));
                break;
            }
        }
        if (!resolveTargetNorm(job.options, fps, err))
            return false;
    }

    std::vector<std::pair<int, AVStream*>> chosen;
    if (!selectStreams(chosen, err))
        return false;
    if (chosen.empty()) {
        err = "Output file does not contain any stream";
        return false;
    }
    if (job.join) {
        bool encodes =
            (!o.videoCodec.empty() && o.videoCodec != "copy") || (!o.audioCodec.empty() && o.audioCodec != "copy");
        if (encodes || !o.videoFilters.empty()) {
            err = "Joining inputs works by stream copy only (-c:v copy -c:a copy)";
            return false;
        }
    }

    routes.assign(job.inputs.size(), {});
    for (size_t f = 0; f < job.inputs.size(); ++f)
        routes[f].assign(job.inputs[f].ctx->nb_streams, {});

    for (auto [file, ist] : chosen) {
        auto s = std::make_unique<OutStream>();
        s->index = int(streams.size());
        s->type = ist->codecpar->codec_type;
        s->file = file;
        s->ist = ist;
        const std::string& name = s->type == AVMEDIA_TYPE_VIDEO ? o.videoCodec
            : s->type == AVMEDIA_TYPE_AUDIO                     ? o.audioCodec
                                                                : o.subtitleCodec;
        s->copy = job.join || name == "copy";
        if (s->type == AVMEDIA_TYPE_SUBTITLE && !s->copy) {
            err = "Subtitle encoding is not supported; use -c:s copy";
            return false;
        }
        if (!s->copy) {
            if (!name.empty()) {
                s->codec = avcodec_find_encoder_by_name(name.c_str());
            } else {
                AVCodecID id = av_guess_codec(ofmt, nullptr, path.c_str(), nullptr, s->type);
                s->codec = id != AV_CODEC_ID_NONE ? avcodec_find_encoder(id) : nullptr;
            }
            if (!s->codec) {
                err = std::string("Unable to find a suitable ") + av_get_media_type_string(s->type) +
                    " encoder for the format " + ofmt->name;
                return false;
            }
        }
        s->st = avformat_new_stream(oc, nullptr);
        if (!s->st) {
            err = "Cannot add a stream to the output";
            return false;
        }
        s->st->disposition = ist->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
        if (o.copyMetadata)
            av_dict_copy(&s->st->metadata, ist->metadata, 0);
        if (s->copy ? !setupCopy(*s, err) : !setupDecode(*s, err))
            return false;
        routes[file][ist->index].push_back(s.get());
        streams.push_back(std::move(s));
    }

    if (job.join && !setupJoinRoutes(err))
        return false;
    // The demuxer skips the streams no output takes (an MP4's pictures are not even read for its
    // sound), except where a restarting clock is followed across every stream.
    for (size_t f = 0; f < job.inputs.size(); ++f) {
        AVFormatContext* ctx = job.inputs[f].ctx;
        if (ctx->iformat->flags & AVFMT_TS_DISCONT)
            continue;
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            ctx->streams[i]->discard = routes[f][i].empty() ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    }

    if (o.copyMetadata)
        av_dict_copy(&oc->metadata, job.inputs[0].ctx->metadata, AV_DICT_DONT_OVERWRITE);
    if (o.copyChapters && !job.join && !copyChapters(err))
        return false;
    oc->max_delay = int(0.7 * AV_TIME_BASE);

    // What the task's length is: -t, or the input's duration after -ss (all parts when joining).
    if (job.join) {
        for (auto& in : job.inputs)
            totalUs += std::max<int64_t>(in.ctx->duration, 0);
    } else {
        // A clock that may restart makes the stated duration no measure of what the input holds.
        const AVFormatContext* in = job.inputs[0].ctx;
        int64_t d = in->iformat->flags & AVFMT_TS_DISCONT && o.durationUs ? 0 : in->duration;
        d = d > 0 ? std::max<int64_t>(d - job.inputs[0].options.startUs.value_or(0), 0) : 0;
        totalUs = o.durationUs ? (d > 0 ? std::min(d, *o.durationUs) : *o.durationUs) : d;
    }

    if (!(ofmt->flags & AVFMT_NOFILE)) {
        // Written under its temporary name, beside the reserved one, unless that is a device.
        std::error_code ec;
        const bool device = std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec);
        if (!job.writePath.empty() && !device) {
            writePath_ = job.writePath;
            partLock_ = parts::createLocked(writePath_); // a later run's clean-up leaves it alone
        }
        const std::string& target = writePath_.empty() ? path : writePath_;
        r = avio_open2(&oc->pb, target.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, nullptr);
        if (r < 0) {
            err = "Cannot open the output file " + path + ": " + errText(r);
            return false;
        }
    }
    return true;
}

// Later parts of a join feed the first part's streams: the n-th stream of a kind to the n-th.
bool Pipeline::copyChapters(std::string& err)
{
    // The chapters of the first input on the output's time line: after -ss, within -t.
    const AVFormatContext* ic = job.inputs[0].ctx;
    const int64_t end = opt().durationUs.value_or(INT64_MAX);
    for (unsigned i = 0; i < ic->nb_chapters; ++i) {
        const AVChapter* in = ic->chapters[i];
        const int64_t from = av_rescale_q(in->start, in->time_base, AV_TIME_BASE_Q) + offsetUs[0];
        const int64_t to = av_rescale_q(in->end, in->time_base, AV_TIME_BASE_Q) + offsetUs[0];
        // Drops chapters that lie wholly before the start or after the end, and those without
        // length. With -ss 10, a chapter from 0 to 10 s ends at 0 and goes, while one from 5 to 15
        // s becomes -5 to 5 s and is cut to 0 to 5 s below.
        if (to <= 0 || from >= end || to <= from)
            continue;
        auto* grown = static_cast<AVChapter**>(av_realloc_array(oc->chapters, oc->nb_chapters + 1, sizeof(AVChapter*)));
        auto* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!grown || !c) {
            av_free(c);
            // Once the array has been reallocated the old pointer is dead, so the new one must be
            // stored even on this failure path. If the reallocation itself failed, the old array
            // is still valid and stays in place.
            if (grown)
                oc->chapters = grown;
            err = "Out of memory copying chapters";
            return false;
        }
        oc->chapters = grown;
        c->id = in->id;
        c->time_base = AV_TIME_BASE_Q;
        c->start = std::max<int64_t>(from, 0);
        c->end = std::min(to, end);
        if (opt().copyMetadata)
            av_dict_copy(&c->metadata, in->metadata, 0);
        oc->chapters[oc->nb_chapters++] = c;
    }
    return true;
}

// Adds routes from every part other than the one a stream was taken from, pairing streams by their
// position among those of the same kind. If the first part's second audio stream is being written,
// each other part must supply its own second audio stream. Only video may be missing, and only
// from a part that has none at all; any other gap or mismatch stops the join.
bool Pipeline::setupJoinRoutes(std::string& err)
{
    auto nthOfType = [](AVFormatContext* ctx, const AVStream* st) {
        int n = 0;
        for (unsigned i = 0; i < ctx->nb_streams && ctx->streams[i] != st; ++i)
            n += ctx->streams[i]->codecpar->codec_type == st->codecpar->codec_type;
        return n;
    };
    for (size_t f = 0; f < job.inputs.size(); ++f) {
        AVFormatContext* ctx = job.inputs[f].ctx;
        for (auto& s : streams) {
            if (size_t(s->file) == f)
                continue; // routed when the stream was made
            // The position is counted in the part the stream came from, which is not always the
            // first one.
            int want = nthOfType(job.inputs[size_t(s->file)].ctx, s->ist), n = 0, ofType = 0;
            AVStream* match = nullptr;
            for (unsigned i = 0; i < ctx->nb_streams; ++i) {
                if (ctx->streams[i]->codecpar->codec_type != s->type)
                    continue;
                ++ofType;
                if (n++ == want && !match)
                    match = ctx->streams[i];
            }
            // A part without any picture (audio only) leaves a gap in the video.
            if (!match && ofType == 0 && s->type == AVMEDIA_TYPE_VIDEO)
                continue;
            const AVCodecParameters* a = s->ist->codecpar;
            const AVCodecParameters* b = match ? match->codecpar : nullptr;
            // The stream has one set of codec parameters for all parts, so later packets must fit
            // them: the same codec, and the same picture size or the same sample rate and channel
            // count.
            bool same = b && a->codec_id == b->codec_id &&
                (s->type != AVMEDIA_TYPE_VIDEO || (a->width == b->width && a->height == b->height)) &&
                (s->type != AVMEDIA_TYPE_AUDIO ||
                 (a->sample_rate == b->sample_rate && a->ch_layout.nb_channels == b->ch_layout.nb_channels));
            if (!same) {
                err = "Cannot join: the " + std::string(av_get_media_type_string(s->type)) + " of input " +
                    std::to_string(f + 1) + " (" + job.inputs[f].name + ") does not match the first input";
                return false;
            }
            routes[f][match->index].push_back(s.get());
        }
    }
    return true;
}

} // namespace brindle::engine
