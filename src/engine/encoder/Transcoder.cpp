/*
 * Converts or joins media files with the FFmpeg libraries, running each stage on its own thread
 * with bounded queues between them. A demuxer hands packets to the muxer directly for copied
 * streams; encoded video goes through separate decode, filter and encode threads, encoded audio
 * through one thread that does all three steps, and muxLoop() writes the result on the thread that
 * called run(). setup() fixes the stream list and the routes before a worker starts, and the
 * workers rely on that list not changing. Each output stream ends with an End item, and the file
 * is completed only when every stream has sent one. A failure or an abort sets shared flags and
 * aborts the queues, which makes the stages return so that run() can join them.
 */
#include "Transcoder.h"

#include "InputOpen.h"
#include "Queue.h"

#include <chrono>
#include <cinttypes>
#include <clocale>
#include <cstring>
#include <deque>
#include <filesystem>
#include <locale.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace brindle::engine {

// ---------------------------------------------------------------------------------------------
// Threads, locale, control

void ThreadRegistry::enter()
{
    // On Linux setpriority(PRIO_PROCESS) accepts a kernel thread id and then changes that one
    // thread, so the registry keeps gettid() values rather than pthread handles.
    int tid = static_cast<int>(::gettid());
    {
        std::lock_guard lock(m_);
        tids_.insert(tid);
    }
    if (nice_.load() != 0)
        ::setpriority(PRIO_PROCESS, tid, nice_.load()); // raising may be refused: keep the level
}

// Must run on the thread that called enter(), since it erases the caller's own id. An id left
// behind could later be given to an unrelated thread, and setNice() would change that one.
void ThreadRegistry::leave()
{
    std::lock_guard lock(m_);
    tids_.erase(static_cast<int>(::gettid()));
}

void ThreadRegistry::setNice(int n)
{
    // Stored before the lock is taken, while enter() inserts its id before it reads nice_. A
    // thread that starts at the same moment is therefore either in the set for the loop below or
    // reads the new level itself.
    nice_ = n;
    std::lock_guard lock(m_);
    for (int tid : tids_)
        ::setpriority(PRIO_PROCESS, tid, n);
}

namespace {
locale_t cLocale()
{
    // Built once, on first use, and kept for the life of the process. newlocale returns null on
    // failure, and the scope then leaves the thread's locale as it was.
    static locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}
} // namespace

// uselocale changes the calling thread alone, so numbers in option and filter text are read and
// written with a dot here while the rest of the process keeps the user's locale. The previous
// locale is kept for the destructor.
EngineThreadScope::EngineThreadScope(ThreadRegistry& r) : r_(r)
{
    if (locale_t c = cLocale())
        oldLocale_ = ::uselocale(c);
    r_.enter();
}

// Has to run on the thread that built the scope, because both the thread id and the locale it
// restores belong to the calling thread.
EngineThreadScope::~EngineThreadScope()
{
    r_.leave();
    if (oldLocale_)
        ::uselocale(static_cast<locale_t>(oldLocale_));
}

// Does not wake waiters, so call it while no thread sits in waitWhilePaused().
void RunControl::reset()
{
    std::lock_guard lock(m_);
    paused_ = false;
    stop_ = false;
}

void RunControl::setPaused(bool p)
{
    std::lock_guard lock(m_);
    paused_ = p;
    cv_.notify_all();
}

bool RunControl::paused() const
{
    std::lock_guard lock(m_);
    return paused_;
}

void RunControl::requestStop()
{
    std::lock_guard lock(m_);
    stop_ = true;
    cv_.notify_all();
}

// Returns true to go on and false once a stop was asked for; a stop also ends a pause. Demuxers
// call it before each read, so a pause acts at the source and the later stages simply run out of
// work.
bool RunControl::waitWhilePaused()
{
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !paused_ || stop_.load(); });
    return !stop_.load();
}

// ---------------------------------------------------------------------------------------------
// Pipeline state

namespace {

constexpr AVRational kMicro{1, AV_TIME_BASE};

using PacketQueue = BoundedQueue<AVPacket*>;
using FrameQueue = BoundedQueue<AVFrame*>;

// Message to the muxer. Packet carries a packet the muxer takes over, Init says that a stream's
// encoder is open and its parameters are filled in, and End says that nothing more follows. The
// last two leave pkt null.
struct MuxItem {
    enum Kind { Packet, Init, End };
    int stream = -1;
    AVPacket* pkt = nullptr;
    Kind kind = Packet;
};

void freePacket(AVPacket*& p) { av_packet_free(&p); }
void freeFrame(AVFrame*& f) { av_frame_free(&f); }
// Init and End items have a null packet, which av_packet_free accepts.
void freeMux(MuxItem& m) { av_packet_free(&m.pkt); }

std::string errText(int err) { return avErrorText(err); }

// What the encoder is opened with. The first filter graph decides it, and graphs built later after
// a change in the source are fitted to the same size, format and rate.
struct VideoSetup {
    int width = 0, height = 0;
    AVPixelFormat encFormat = AV_PIX_FMT_NONE;
    AVRational sar{0, 1};
    AVRational frameRate{25, 1};
    AVRational sinkTb{1, 25};
    bool cfr = false;
};

// One output stream with the state of its stages. It owns the codec contexts, the bitstream filter
// and the queues; ist belongs to the input's context and st to the output's. Copied streams have
// no codec contexts and no queues.
struct OutStream {
    int index = 0;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool copy = false;
    int file = 0;
    AVStream* ist = nullptr;
    AVStream* st = nullptr;
    const AVCodec* codec = nullptr;
    AVCodecContext* dec = nullptr;
    AVCodecContext* enc = nullptr;
    std::unique_ptr<PacketQueue> packets;
    std::unique_ptr<FrameQueue> decoded, filtered;
    // Set once a stream wants no more input. The demuxer then skips it, and stops reading a file
    // when all the streams that file feeds are finished.
    std::atomic<bool> finished{false};
    // stream copy
    bool endSent = false;
    // Turns true with the first copied packet that is let through. Until then video packets
    // without the key flag are dropped.
    bool started = false;
    AVBSFContext* bsf = nullptr;
    // video encoding: written by the filter thread before its first frame is queued
    VideoSetup vsetup;
    bool vsetupReady = false;
    // Tallies for tooManyErrors(), which judges them once, after the stream's last packet has been
    // encoded.
    std::atomic<int64_t> decodeErrors{0}, decodedFrames{0};
    // End time of the last packet that reached the muxer (µs); INT64_MAX once ended.
    std::atomic<int64_t> muxedUs{INT64_MIN};

    ~OutStream()
    {
        avcodec_free_context(&dec);
        avcodec_free_context(&enc);
        av_bsf_free(&bsf);
    }
};

bool isCfrMuxer(const AVOutputFormat* f)
{
    // Muxers that allow a variable frame rate or need no time stamps are not constant-rate. AVI is
    // excluded by name, so its output gets the fps filter only when a frame rate was asked for.
    return !(f->flags & (AVFMT_VARIABLE_FPS | AVFMT_NOTIMESTAMPS)) && std::strcmp(f->name, "avi") != 0;
}

// The range the scaler writes for a format when nothing else is asked.
AVColorRange naturalRange(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    if (!d)
        return AVCOL_RANGE_UNSPECIFIED;
    // The yuvj formats are full-range YUV, and the prefix of the name is what tells them from
    // their limited-range twins: yuvj420p gives JPEG range, yuv420p gives MPEG range.
    if ((d->flags & AV_PIX_FMT_FLAG_RGB) || std::strncmp(d->name, "yuvj", 4) == 0)
        return AVCOL_RANGE_JPEG;
    return AVCOL_RANGE_MPEG;
}

std::string rationalArg(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

// Text for the filters' channel layout options. A layout that isn't in native order, such as one
// that states a channel count and no positions, is replaced by the default for its count: two
// unplaced channels become "stereo".
std::string layoutText(const AVChannelLayout& l)
{
    AVChannelLayout native{};
    const AVChannelLayout* use = &l;
    if (l.order != AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_default(&native, l.nb_channels);
        use = &native;
    }
    char buf[128] = {0};
    av_channel_layout_describe(use, buf, sizeof buf);
    av_channel_layout_uninit(&native);
    return buf;
}

void copySideData(AVStream* to, const AVStream* from)
{
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData& sd = from->side_data[i];
        // The new entry is allocated inside the target stream and freed with it. An entry that
        // cannot be allocated is skipped, and the rest are still copied.
        if (uint8_t* dst = av_stream_new_side_data(to, sd.type, sd.size))
            std::memcpy(dst, sd.data, sd.size);
    }
}

// A graph of "in" (buffer/abuffer) -> chain -> "out" (buffersink/abuffersink).
struct Graph {
    AVFilterGraph* graph = nullptr;
    // src and sink belong to the graph and are freed with it, which is why reset() clears them as
    // well.
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    ~Graph() { reset(); }
    void reset()
    {
        avfilter_graph_free(&graph);
        src = sink = nullptr;
    }
    int build(bool video, const std::string& srcArgs, const std::string& chain, int threads, std::string& error)
    {
        // Every build starts from nothing, so anything the old graph still held is gone. On a
        // negative result graph may still be set; callers treat that as the end of the stream.
        reset();
        graph = avfilter_graph_alloc();
        if (!graph)
            return AVERROR(ENOMEM);
        graph->nb_threads = threads;
        // Used for the scale filters that libavfilter inserts by itself to convert formats. The
        // graph frees the string, so it has to be a heap copy.
        graph->scale_sws_opts = av_strdup("flags=bicubic");
        int r = avfilter_graph_create_filter(&src, avfilter_get_by_name(video ? "buffer" : "abuffer"), "in",
                                             srcArgs.c_str(), nullptr, graph);
        if (r >= 0)
            r = avfilter_graph_create_filter(&sink, avfilter_get_by_name(video ? "buffersink" : "abuffersink"), "out",
                                             nullptr, nullptr, graph);
        if (r < 0) {
            error = "Cannot set up the filters: " + errText(r);
            return r;
        }
        // The naming is seen from outside the chain: the open output "in" is the source's and
        // feeds the chain's first input, while the open input "out" is the sink's and takes the
        // chain's last output. Swapping them would fail to link.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        // The parser needs at least one filter to join the two ends, so an empty chain becomes a
        // pass-through.
        std::string text = chain.empty() ? (video ? "null" : "anull") : chain;
        r = avfilter_graph_parse_ptr(graph, text.c_str(), &inputs, &outputs, nullptr);
        // The parser leaves in these lists whatever it did not link, so they are freed after
        // success and failure alike.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (r >= 0)
            r = avfilter_graph_config(graph, nullptr);
        if (r < 0)
            error = "Cannot set up the filters \"" + text + "\": " + errText(r);
        return r;
    }
};

} // namespace

struct Transcoder::State {
    TranscodeJob& job;
    RunControl& control;
    ThreadRegistry& threads;

    const AVOutputFormat* ofmt = nullptr;
    AVFormatContext* oc = nullptr;
    std::vector<std::unique_ptr<OutStream>> streams;
    // The pointers stay valid while streams grows because each OutStream sits in its own
    // unique_ptr.
    std::vector<std::vector<std::vector<OutStream*>>> routes; // [file][input stream] -> outputs
    std::vector<int64_t> offsetUs; // added to each file's time stamps
    BoundedQueue<MuxItem> mux{96, freeMux};
    std::vector<std::thread> workers;
    // Number of files read at the same time. It stays 0 in a join, where one thread reads them in
    // turn, and that turns off the waiting in aheadOfOthers().
    int demuxThreads = 0;

    std::mutex errorMutex;
    std::string error;
    std::atomic<bool> failed{false}, aborted{false};
    std::atomic<bool> setupDone{false}; // the stream list is fixed from then on
    // Expected length in µs; 0 means unknown, and then the reported position is not capped.
    int64_t totalUs = 0;
    int64_t lastPosUs = 0;
    std::chrono::steady_clock::time_point lastReport{};
    // Last dts written per output stream, in that stream's own time base. Only the muxing thread
    // uses it once the workers run.
    std::vector<int64_t> lastDts;

    State(TranscodeJob& j, RunControl& c, ThreadRegistry& t) : job(j), control(c), threads(t) {}
    ~State()
    {
        // avformat_free_context does not close the I/O context, so pb is closed first. After
        // removeOutput() it is already null.
        streams.clear();
        if (oc) {
            if (oc->pb)
                avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    const OutputOptions& opt() const { return job.options; }

    void abortQueues()
    {
        // The flag goes up before the queues are aborted, so a loop that comes back from a queue
        // call already sees it. Copied streams have no queues, hence the checks.
        aborted = true;
        mux.abort();
        for (auto& s : streams) {
            if (s->packets)
                s->packets->abort();
            if (s->decoded)
                s->decoded->abort();
            if (s->filtered)
                s->filtered->abort();
        }
    }

    void fail(const std::string& msg)
    {
        {
            // The first message wins. Aborting the queues makes other stages fail in turn, and
            // their messages would hide the cause. The lock is released before the queues are
            // touched.
            std::lock_guard lock(errorMutex);
            if (error.empty())
                error = msg;
        }
        failed = true;
        abortQueues();
    }

    std::string streamName(const OutStream& s) const
    {
        return "#" + std::to_string(s.file) + ":" + std::to_string(s.ist->index);
    }

    // ---- setup -----------------------------------------------------------------------------

    bool selectStreams(std::vector<std::pair<int, AVStream*>>& chosen, std::string& err)
    {
        // Fills chosen in output order, as the position here becomes the output stream's index.
        // Stream maps are followed literally; without them the result is the best video, the best
        // audio and, for subtitle copy, the first subtitle stream found.
        const OutputOptions& o = opt();
        // Video and audio can be switched off for the whole task or for one input, subtitles for
        // the whole task only. Other kinds, such as data streams, are refused.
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
        // A join ignores maps, because its streams are picked from the first input and matched by
        // kind in the others.
        if (!o.maps.empty() && !job.join) {
            for (const StreamMap& m : o.maps) {
                // Rebuilt for the error message: input 0, audio, index 1 reads "0:a:1".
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
                    // An index without a kind counts all streams of the file, one with a kind
                    // counts that kind only. In a file with video, audio, audio, both "0:2" and
                    // "0:a:1" name the last stream.
                    int pos = m.kind == MapKind::Any ? int(i) : nth++;
                    if (m.index >= 0 && pos != m.index)
                        continue;
                    // Counted before the type switches are applied, so a map that hits only a
                    // disabled kind adds nothing but is not reported as matching no streams.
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
        // A join chooses from the first input alone; setupJoinRoutes() attaches the other parts
        // afterwards.
        int lastFile = job.join ? 0 : int(job.inputs.size()) - 1;
        // Scores video by picture area and audio by channel count, passing over cover art. On
        // equal scores the earlier stream stays, since only a higher score replaces it. Without a
        // candidate the stream pointer is null.
        auto best = [&](AVMediaType type) -> std::pair<int, AVStream*> {
            std::pair<int, AVStream*> pick{-1, nullptr};
            int64_t bestScore = -1;
            for (int f = 0; f <= lastFile; ++f) {
                if (!typeAllowed(f, type))
                    continue;
                AVFormatContext* ctx = job.inputs[f].ctx;
                for (unsigned i = 0; i < ctx->nb_streams; ++i) {
                    AVStream* st = ctx->streams[i];
                    if (st->codecpar->codec_type != type || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                        continue;
                    int64_t score = type == AVMEDIA_TYPE_VIDEO ? int64_t(st->codecpar->width) * st->codecpar->height
                                                               : st->codecpar->ch_layout.nb_channels;
                    // The default mark is worth 5,000,000 pixels. A default 1280x720 stream scores
                    // 5,921,600 and beats a plain 1920x1080 one at 2,073,600, but loses to a plain
                    // 3840x2160 one at 8,294,400.
                    if (st->disposition & AV_DISPOSITION_DEFAULT)
                        score += 5000000;
                    if (score > bestScore) {
                        bestScore = score;
                        pick = {f, st};
                    }
                }
            }
            return pick;
        };
        // Video is taken when the format has a video codec of its own or an encoder was named.
        // "copy" alone is not enough for a format without one. Audio follows the same rule below.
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
        // Subtitles join the automatic choice only with "copy". The search ends at the first file
        // that has one, so at most one is added.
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

    bool scaleIsNoOp(const VideoFilter& f, const AVStream* ist) const
    {
        if (f.name != "scale")
            return false;
        // The arguments are compared as text: on a 640x480 source "640:480" and "iw:ih" count as
        // no change, while "w=640:h=480" does not, although it means the same.
        std::string own = std::to_string(ist->codecpar->width) + ":" + std::to_string(ist->codecpar->height);
        return f.args == own || f.args == "iw:ih";
    }

    bool setupCopy(OutStream& s, std::string& err)
    {
        // Fills the output stream's parameters completely before the muxer starts, which is why
        // muxLoop() can count copied streams as ready from the beginning.
        const OutputOptions& o = opt();
        AVCodecParameters* par = s.st->codecpar;
        int r = avcodec_parameters_copy(par, s.ist->codecpar);
        if (r < 0) {
            err = "Cannot copy stream parameters: " + errText(r);
            return false;
        }
        // Keep the source's codec tag only where the muxer accepts it for this codec.
        unsigned tmp;
        // The tag stays if the muxer has no tag table, if its table gives the same codec for it,
        // or if the table has no tag for this codec at all. Otherwise 0 lets the muxer pick its
        // own.
        if (!ofmt->codec_tag || av_codec_get_id(ofmt->codec_tag, s.ist->codecpar->codec_tag) == par->codec_id ||
            !av_codec_get_tag2(ofmt->codec_tag, par->codec_id, &tmp))
            par->codec_tag = s.ist->codecpar->codec_tag;
        else
            par->codec_tag = 0;
        // A proposal only: writing the header may change it, so writePacket() rescales from the
        // packet's own time base.
        s.st->time_base = s.ist->time_base;
        s.st->avg_frame_rate = s.ist->avg_frame_rate;
        s.st->r_frame_rate = s.ist->r_frame_rate;
        copySideData(s.st, s.ist);
        if (s.type == AVMEDIA_TYPE_VIDEO) {
            // Copied pictures are never decoded, so a filter could not take effect. A scale to the
            // source's own size changes nothing and is let through.
            for (const VideoFilter& f : o.videoFilters)
                if (!scaleIsNoOp(f, s.ist)) {
                    err = "The video filter " + f.name + " cannot be used with -c:v copy";
                    return false;
                }
            s.st->sample_aspect_ratio = s.ist->sample_aspect_ratio;
            if (o.aspect && par->width > 0 && par->height > 0) {
                // Pixel shape from picture shape: 16:9 on 720x576 gives 16/9 * 576 / 720 = 64/45.
                // It goes into both the stream and its codec parameters so that the two agree.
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
            // mpegts is in the list but left out here, as FFmpeg's muxer for it does the
            // conversion itself. A first extradata byte of 1 marks the length-prefixed
            // configuration record; start-code extradata begins with zeros.
            if (wantsAnnexB && bsfName && std::strcmp(ofmt->name, "mpegts") != 0 && par->extradata_size > 0 &&
                par->extradata[0] == 1) {
                const AVBitStreamFilter* bf = av_bsf_get_by_name(bsfName);
                if (bf && av_bsf_alloc(bf, &s.bsf) >= 0) {
                    avcodec_parameters_copy(s.bsf->par_in, s.ist->codecpar);
                    s.bsf->time_base_in = s.ist->time_base;
                    // If the filter cannot be set up, s.bsf goes back to null and copyPacket()
                    // passes the packets on unchanged.
                    if (av_bsf_init(s.bsf) < 0) {
                        av_bsf_free(&s.bsf);
                    } else {
                        // The filter rewrites the extradata and may change the time base, so the
                        // output has to describe what comes out of it and not what the input held.
                        avcodec_parameters_copy(par, s.bsf->par_out);
                        par->codec_tag = 0;
                        s.st->time_base = s.bsf->time_base_out;
                    }
                }
            }
        }
        return true;
    }

    bool setupDecode(OutStream& s, std::string& err)
    {
        // Opens the decoder and creates the stream's queues. Audio gets only the packet queue,
        // because its decoding, filtering and encoding share a thread.
        const AVCodec* dc = avcodec_find_decoder(s.ist->codecpar->codec_id);
        if (!dc) {
            err = std::string("Decoder (codec ") + avcodec_get_name(s.ist->codecpar->codec_id) +
                ") not found for input stream " + streamName(s);
            return false;
        }
        s.dec = avcodec_alloc_context3(dc);
        int r = s.dec ? avcodec_parameters_to_context(s.dec, s.ist->codecpar) : AVERROR(ENOMEM);
        if (r >= 0) {
            // Tells the decoder the unit of the packet time stamps. It has to be set before
            // avcodec_open2.
            s.dec->pkt_timebase = s.ist->time_base;
            // -threads is the task's budget; without it, frame and slice threads as the decoder allows.
            s.dec->thread_count = opt().threads;
            if (s.type == AVMEDIA_TYPE_VIDEO)
                s.dec->framerate = s.ist->avg_frame_rate;
            r = avcodec_open2(s.dec, dc, nullptr);
        }
        if (r < 0) {
            err = "Error while opening decoder for input stream " + streamName(s) + " : " + errText(r);
            return false;
        }
        bool video = s.type == AVMEDIA_TYPE_VIDEO;
        s.packets = std::make_unique<PacketQueue>(video ? 24 : 64, freePacket);
        if (video) {
            // Enough to let the stages overlap; more only costs memory (a 1080p frame is 3 MB).
            bool big = int64_t(s.ist->codecpar->width) * s.ist->codecpar->height > 1280 * 720;
            // The test is "more than", so 1280x720 itself still gets the longer queues of 4
            // frames.
            s.decoded = std::make_unique<FrameQueue>(big ? 2 : 4, freeFrame);
            s.filtered = std::make_unique<FrameQueue>(big ? 2 : 4, freeFrame);
        }
        return true;
    }

    bool setup(std::string& err)
    {
        // Runs on the caller's thread before any worker exists, so nothing here needs a lock.
        // Steps depend on earlier ones: the target norm may decide the options, the options decide
        // the streams, and the streams decide the routes.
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
        // FFmpeg polls this during blocking I/O and gives up with an error on a non-zero result,
        // so an abort also gets through a write or an open that hangs.
        oc->interrupt_callback = {[](void* p) { return static_cast<State*>(p)->aborted.load() ? 1 : 0; }, this};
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
            // The upper limit of the seek equals the target, so it lands on or before the wanted
            // time. What lies before it ends up with negative time stamps.
            if (job.inputs[f].options.startUs && !job.join) {
                int64_t ts = ss + start;
                avformat_seek_file(ctx, -1, INT64_MIN, ts, ts, 0); // not seekable: frames before are dropped
            }
            // Added to a packet's time, this makes the start point zero. With a file that starts
            // at 1.4 s and -ss 10, the seek goes to 11.4 s and the offset is -11.4 s. A join works
            // out its offsets later, in demux().
            offsetUs[f] = -(start + (job.join ? 0 : ss));
        }

        // Runs before the streams are chosen, because that choice reads the codec options. o
        // refers to the same options object, so changes made to it are seen below. Without a video
        // stream the rate counts as 25.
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
            // An empty codec name passes, since a join copies every stream whatever the name says.
            bool encodes =
                (!o.videoCodec.empty() && o.videoCodec != "copy") || (!o.audioCodec.empty() && o.audioCodec != "copy");
            if (encodes || !o.videoFilters.empty()) {
                err = "Joining inputs works by stream copy only (-c:v copy -c:a copy)";
                return false;
            }
        }

        // One slot per input stream, so a packet's stream_index leads straight to the outputs it
        // feeds. One input stream may feed several outputs, or none.
        routes.assign(job.inputs.size(), {});
        for (size_t f = 0; f < job.inputs.size(); ++f)
            routes[f].assign(job.inputs[f].ctx->nb_streams, {});

        for (auto [file, ist] : chosen) {
            auto s = std::make_unique<OutStream>();
            // Equals the index of the stream that avformat_new_stream adds below, as each pass
            // adds one to both. The muxer uses this number for oc->streams, streams and lastDts
            // alike.
            s->index = int(streams.size());
            s->type = ist->codecpar->codec_type;
            s->file = file;
            s->ist = ist;
            const std::string& name = s->type == AVMEDIA_TYPE_VIDEO ? o.videoCodec
                : s->type == AVMEDIA_TYPE_AUDIO                     ? o.audioCodec
                                                                    : o.subtitleCodec;
            // In a join everything is copied, even where no codec was named.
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
            // The cover-art mark is dropped, so the output treats the stream as ordinary video.
            s->st->disposition = ist->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
            av_dict_copy(&s->st->metadata, ist->metadata, 0);
            if (s->copy ? !setupCopy(*s, err) : !setupDecode(*s, err))
                return false;
            routes[file][ist->index].push_back(s.get());
            streams.push_back(std::move(s));
        }

        if (job.join && !setupJoinRoutes(err))
            return false;

        av_dict_copy(&oc->metadata, job.inputs[0].ctx->metadata, AV_DICT_DONT_OVERWRITE);
        oc->max_delay = int(0.7 * AV_TIME_BASE);

        // What the task's length is: -t, or the input's duration after -ss (all parts when joining).
        if (job.join) {
            // An unknown duration is a negative number, which must not shorten the sum.
            for (auto& in : job.inputs)
                totalUs += std::max<int64_t>(in.ctx->duration, 0);
        } else {
            // Only the first input counts. For 60 s with -ss 10 and -t 20, d is 50 s and the total
            // is the smaller, 20 s. If the duration is unknown, d is 0 and -t alone gives the
            // total, or 0 without it.
            int64_t d = job.inputs[0].ctx->duration;
            d = d > 0 ? std::max<int64_t>(d - job.inputs[0].options.startUs.value_or(0), 0) : 0;
            totalUs = o.durationUs ? (d > 0 ? std::min(d, *o.durationUs) : *o.durationUs) : d;
        }
        lastDts.assign(streams.size(), AV_NOPTS_VALUE);

        // Formats with this flag do their own output and have no pb, which is why later code
        // checks it before use.
        if (!(ofmt->flags & AVFMT_NOFILE)) {
            r = avio_open2(&oc->pb, path.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, nullptr);
            if (r < 0) {
                err = "Cannot open the output file " + path + ": " + errText(r);
                return false;
            }
        }
        return true;
    }

    // Later parts of a join feed the first part's streams: the n-th stream of a kind to the n-th.
    bool setupJoinRoutes(std::string& err)
    {
        // Position of a stream among those of its own kind. If the first input's second audio
        // stream was chosen, the result is 1 and the later parts supply their second audio stream
        // too.
        auto nthOfType = [](AVFormatContext* ctx, const AVStream* st) {
            int n = 0;
            for (unsigned i = 0; i < ctx->nb_streams && ctx->streams[i] != st; ++i)
                n += ctx->streams[i]->codecpar->codec_type == st->codecpar->codec_type;
            return n;
        };
        for (size_t f = 1; f < job.inputs.size(); ++f) {
            AVFormatContext* ctx = job.inputs[f].ctx;
            for (auto& s : streams) {
                int want = nthOfType(job.inputs[0].ctx, s->ist), n = 0;
                AVStream* match = nullptr;
                for (unsigned i = 0; i < ctx->nb_streams && !match; ++i) {
                    if (ctx->streams[i]->codecpar->codec_type != s->type)
                        continue;
                    if (n++ == want)
                        match = ctx->streams[i];
                }
                const AVCodecParameters* a = s->ist->codecpar;
                const AVCodecParameters* b = match ? match->codecpar : nullptr;
                // The header is written once, from the first input's parameters, so a part with
                // another codec, picture size, sample rate or channel count could not be described
                // by it. A missing stream counts as a mismatch.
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

    // ---- demux -----------------------------------------------------------------------------

    bool pushMux(MuxItem m) { return mux.push(m); }

    void sendEnd(OutStream& s)
    {
        // May be called twice, when -t is reached and again when the demuxer ends, but the muxer
        // must get one End. A plain bool will do, since one demuxer thread feeds the stream.
        if (s.endSent)
            return;
        s.endSent = true;
        s.finished = true;
        // A null packet tells the filter that the input is over. What it still holds must be
        // queued before End, because the muxer stops reading once the last End has arrived.
        if (s.bsf && !aborted) {
            av_bsf_send_packet(s.bsf, nullptr);
            drainBsf(s);
        }
        pushMux({s.index, nullptr, MuxItem::End});
    }

    void drainBsf(OutStream& s)
    {
        while (true) {
            AVPacket* out = av_packet_alloc();
            // "Needs more input", "end of stream" and real errors all end the loop in the same
            // way.
            if (av_bsf_receive_packet(s.bsf, out) < 0) {
                av_packet_free(&out);
                return;
            }
            // The muxer rescales from the packet's own time base and finds the stream by its
            // index, so both are stamped on every packet queued for it.
            out->time_base = s.bsf->time_base_out;
            out->stream_index = s.index;
            if (!pushMux({s.index, out, MuxItem::Packet}))
                return;
        }
    }

    void copyPacket(OutStream& s, AVPacket* p, AVRational tb, int64_t offUs)
    {
        // Frames before the first key frame refer to pictures the output would not contain. Takes
        // over p: it is queued, given to the filter or freed on every path.
        if (!s.started && s.type == AVMEDIA_TYPE_VIDEO && !(p->flags & AV_PKT_FLAG_KEY)) {
            av_packet_free(&p);
            return;
        }
        // The offset is kept in µs and converted to the stream's ticks once per packet, so pts and
        // dts move by the same amount.
        int64_t off = av_rescale_q(offUs, kMicro, tb);
        if (p->pts != AV_NOPTS_VALUE)
            p->pts += off;
        if (p->dts != AV_NOPTS_VALUE)
            p->dts += off;
        const OutputOptions& o = opt();
        if (o.durationUs && !job.join) {
            // dts is preferred because it rises steadily, while pts jumps back and forth with
            // B-frames. Once one packet is past the limit the later ones are too. With -t 5 a
            // packet at exactly 5 s is already out.
            int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
            if (t != AV_NOPTS_VALUE && av_rescale_q(t, tb, kMicro) >= *o.durationUs) {
                av_packet_free(&p);
                sendEnd(s);
                return;
            }
        }
        s.started = true;
        p->time_base = tb;
        p->stream_index = s.index;
        if (s.bsf) {
            av_packet_rescale_ts(p, tb, s.bsf->time_base_in);
            // On success the filter takes the contents and leaves p empty; on failure they are
            // dropped here. The packet structure itself is freed either way.
            if (av_bsf_send_packet(s.bsf, p) < 0)
                av_packet_unref(p);
            av_packet_free(&p);
            drainBsf(s);
            return;
        }
        pushMux({s.index, p, MuxItem::Packet});
    }

    // Inputs read on their own threads (a generated track beside a file) are kept within a few
    // seconds of each other, or the muxer would buffer the faster one without bound.
    bool aheadOfOthers(const std::vector<OutStream*>& mine) const
    {
        // Compares the slowest stream of this reader with the slowest of the others. At 12 s
        // against 8 s the reader waits, as 12 > 8 + 3; at 10 s it goes on. The reader with the
        // overall minimum is never held, so the readers cannot all wait for each other.
        int64_t myMin = INT64_MAX, othersMin = INT64_MAX;
        for (auto& s : streams) {
            bool own = std::find(mine.begin(), mine.end(), s.get()) != mine.end();
            int64_t v = s->muxedUs.load();
            (own ? myMin : othersMin) = std::min(own ? myMin : othersMin, v);
        }
        // Ended streams sit at INT64_MAX and hold nobody back; testing for that first also keeps
        // the addition from overflowing. A reader with a stream that has muxed nothing goes on,
        // and one that has muxed waits for others that have not begun.
        return othersMin != INT64_MAX && myMin != INT64_MIN &&
            (othersMin == INT64_MIN || myMin > othersMin + 3 * AV_TIME_BASE);
    }

    void demux(std::vector<int> files)
    {
        // Body of a reader thread. Normally it gets one file; in a join it gets all of them in
        // order, because each part's offset depends on where the previous one ended.
        EngineThreadScope scope(threads);
        AVPacket* pkt = av_packet_alloc();
        int64_t joinBaseUs = 0;
        // Every output fed by any of the files, each listed once, since in a join all parts feed
        // the same streams and each is to be ended once, after the last part.
        std::vector<OutStream*> fed;
        for (int f : files)
            for (auto& targets : routes[f])
                for (OutStream* s : targets)
                    if (std::find(fed.begin(), fed.end(), s) == fed.end())
                        fed.push_back(s);
        for (int f : files) {
            AVFormatContext* ctx = job.inputs[f].ctx;
            int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
            // Puts the start of this part where the previous one ended. If the first part ended at
            // 60 s and the second begins at 1.4 s, its offset is 58.6 s.
            int64_t off = job.join ? joinBaseUs - start : offsetUs[f];
            if (job.join)
                offsetUs[f] = off; // read by the filter threads only in non-join tasks
            // Begins at the base, so a part that yields no packets moves the next one neither
            // forward nor back.
            int64_t endUs = joinBaseUs;
            std::vector<OutStream*> mine;
            for (auto& targets : routes[f])
                for (OutStream* s : targets)
                    mine.push_back(s);
            while (!aborted) {
                // A stop only ends the reading. The streams are then finished normally below and
                // the output becomes a complete, shorter file, whereas an abort makes run() delete
                // it.
                if (!control.waitWhilePaused())
                    break;
                // Lets a task with -t end as soon as its outputs are full instead of reading the
                // rest of the input.
                bool allDone = std::all_of(mine.begin(), mine.end(), [](OutStream* s) { return s->finished.load(); });
                if (allDone)
                    break;
                if (demuxThreads > 1 && aheadOfOthers(mine)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                int r = av_read_frame(ctx, pkt);
                if (r == AVERROR(EAGAIN)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                if (r < 0)
                    break; // end of input, or a read error that ends it the same way
                // Some formats add streams while they are being read. Those have no route, and
                // their packets are passed over.
                if (pkt->stream_index < 0 || pkt->stream_index >= int(routes[f].size())) {
                    av_packet_unref(pkt);
                    continue;
                }
                auto& targets = routes[f][pkt->stream_index];
                AVRational tb = ctx->streams[pkt->stream_index]->time_base;
                if (job.join && !targets.empty()) {
                    // Tracks the latest end over all routed streams, so the next part starts after
                    // the longest one. The offset is added last because it is in µs, not in stream
                    // ticks.
                    int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
                    if (ts != AV_NOPTS_VALUE)
                        endUs = std::max(endUs, av_rescale_q(ts + pkt->duration, tb, kMicro) + off);
                }
                for (size_t k = 0; k < targets.size(); ++k) {
                    OutStream* s = targets[k];
                    if (s->finished)
                        continue;
                    // The clone shares the data but has its own time stamps, which copyPacket()
                    // shifts. Without it, a second output of the same input stream would be
                    // shifted twice.
                    AVPacket* p = av_packet_clone(pkt);
                    if (!p)
                        continue;
                    if (s->copy)
                        copyPacket(*s, p, tb, off);
                    else if (!s->packets->push(p))
                        s->finished = true; // its decoder has all it wants
                }
                av_packet_unref(pkt);
            }
            joinBaseUs = endUs;
            if (aborted)
                break;
        }
        av_packet_free(&pkt);
        // Copied streams get their End here. For encoded ones closing the queue lets the decoder
        // use up what is left, flush, and pass the end down the stages. After an abort the muxer
        // no longer needs an End.
        for (OutStream* s : fed) {
            if (s->copy) {
                if (!aborted)
                    sendEnd(*s);
            } else {
                s->packets->close();
            }
        }
    }

    // ---- decode ----------------------------------------------------------------------------

    // Sends every frame the decoder has to `take`; false once `take` wants no more.
    template <typename Take>
    bool receiveFrames(OutStream& s, AVFrame* fr, Take&& take)
    {
        while (true) {
            int r = avcodec_receive_frame(s.dec, fr);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            // A damaged frame is counted and decoding goes on with the next packet; it does not
            // fail the task by itself.
            if (r < 0) {
                ++s.decodeErrors;
                return true;
            }
            ++s.decodedFrames;
            if (!take(fr))
                return false;
        }
    }

    template <typename Take>
    void decodeLoop(OutStream& s, Take&& take)
    {
        AVFrame* fr = av_frame_alloc();
        AVPacket* p = nullptr;
        bool more = true;
        while (more && s.packets->pop(p)) {
            int r = avcodec_send_packet(s.dec, p);
            av_packet_free(&p);
            if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF)
                ++s.decodeErrors;
            // Emptying the decoder after every packet makes room for the next send. A false from
            // take ends the whole loop, not just this packet.
            more = receiveFrames(s, fr, take);
        }
        // The null packet makes the decoder hand out the frames it held back for reordering or
        // threading. It is skipped when the next stage wants no more or the task was aborted.
        if (more && !aborted) {
            avcodec_send_packet(s.dec, nullptr);
            more = receiveFrames(s, fr, take);
        }
        if (!more)
            s.packets->abort(); // the demuxer stops feeding this stream
        av_frame_free(&fr);
    }

    bool tooManyErrors(const OutStream& s) const
    {
        // Fails if nothing was decoded, or if more than two thirds of the attempts went wrong. 200
        // errors beside 100 frames still pass, as 600 > 600 is false; 201 errors fail, as 603 >
        // 602. No errors and no frames is not a failure.
        int64_t e = s.decodeErrors, ok = s.decodedFrames;
        return e > 0 && (ok == 0 || e * 3 > (e + ok) * 2);
    }

    void videoDecode(OutStream* s)
    {
        EngineThreadScope scope(threads);
        decodeLoop(*s, [&](AVFrame* fr) {
            // Moving the reference hands the picture on without copying it and leaves fr blank for
            // the decoder's next frame.
            AVFrame* out = av_frame_alloc();
            av_frame_move_ref(out, fr);
            return s->decoded->push(out);
        });
        s->decoded->close();
    }

    // ---- video filters and hooks ---------------------------------------------------------

    struct VideoFilterState {
        Graph g;
        // The size and format the present graph was built for. A frame that differs in any of them
        // makes videoFilter() build a new one.
        int w = 0, h = 0, fmt = -1;
        bool encoderFixed = false;
        Bitmap inBitmap, outBitmap;
        // The hooks can share these two. The input hook gets its result back as bgr24 and so needs
        // only toBgr; the output hook receives bgr24 from the graph and so needs only fromBgr.
        SwsContext* toBgr = nullptr;
        SwsContext* fromBgr = nullptr;
        // nextPts is on the source's clock, before the offset, and fills in for missing time
        // stamps. endPts includes the offset and marks the end of the last frame for the final
        // flush.
        int64_t nextPts = 0;
        int64_t endPts = 0;
        ~VideoFilterState()
        {
            sws_freeContext(toBgr);
            sws_freeContext(fromBgr);
        }
    };

    AVRational videoRate(OutStream& s)
    {
        // The rate asked for comes first, then FFmpeg's guess, then 25. An encoder with a fixed
        // list gets the nearest entry, and for MPEG-4 both terms are reduced to 65535 at most.
        const OutputOptions& o = opt();
        AVRational r = o.frameRate ? AVRational{o.frameRate->num, o.frameRate->den}
                                   : av_guess_frame_rate(job.inputs[s.file].ctx, s.ist, nullptr);
        if (r.num <= 0 || r.den <= 0)
            r = {25, 1};
        if (s.codec->supported_framerates)
            r = s.codec->supported_framerates[av_find_nearest_q_idx(r, s.codec->supported_framerates)];
        if (s.codec->id == AV_CODEC_ID_MPEG4)
            av_reduce(&r.num, &r.den, r.num, r.den, 65535);
        return r;
    }

    // The formats an encoder takes; MJPEG takes limited-range YUV only when told it may.
    std::vector<AVPixelFormat> encoderFormats(const OutStream& s) const
    {
        // An empty result means that the encoder names no formats, and callers then put no limit
        // on the choice. For MJPEG an unset strictness counts as 0, which is above "unofficial"
        // and so selects the full-range formats.
        std::vector<AVPixelFormat> list;
        if (s.codec->id == AV_CODEC_ID_MJPEG && opt().videoStrict.value_or(0) > FF_COMPLIANCE_UNOFFICIAL)
            return {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P};
        for (const AVPixelFormat* p = s.codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
            list.push_back(*p);
        return list;
    }

    AVPixelFormat hookEncoderFormat(OutStream& s)
    {
        const OutputOptions& o = opt();
        if (!o.pixelFormat.empty())
            return av_get_pix_fmt(o.pixelFormat.c_str());
        // The decoder's own format is kept when the encoder takes it, which avoids a conversion.
        // Otherwise FFmpeg picks the format that loses least; it needs the terminator appended
        // below.
        AVPixelFormat src = s.dec->pix_fmt != AV_PIX_FMT_NONE ? s.dec->pix_fmt : AV_PIX_FMT_YUV420P;
        std::vector<AVPixelFormat> list = encoderFormats(s);
        if (list.empty())
            return src;
        if (std::find(list.begin(), list.end(), src) != list.end())
            return src;
        list.push_back(AV_PIX_FMT_NONE);
        return avcodec_find_best_pix_fmt_of_list(list.data(), src, 0, nullptr);
    }

    bool configureVideo(OutStream& s, VideoFilterState& vf, const AVFrame* f)
    {
        // Called for the first frame and again when the source changes size or format. The first
        // call settles what the encoder will be opened with; later calls only make the new frames
        // fit that.
        const OutputOptions& o = opt();
        bool first = !s.vsetupReady;
        const bool hooks = bool(job.inputHook) || bool(job.outputHook);
        VideoSetup setup = s.vsetup;
        if (first) {
            setup.frameRate = videoRate(s);
            setup.cfr = o.frameRate || isCfrMuxer(ofmt);
            // Around hooks the frames are B,G,R: pick the encoder's format for the source's instead.
            setup.encFormat = hooks ? hookEncoderFormat(s) : AV_PIX_FMT_NONE;
        }
        // The frame's own pixel shape goes before the container's. 0/1 means unknown.
        AVRational sar = f->sample_aspect_ratio.num ? f->sample_aspect_ratio : s.ist->codecpar->sample_aspect_ratio;
        if (sar.num <= 0 || sar.den <= 0)
            sar = {0, 1};
        std::string src = "video_size=" + std::to_string(f->width) + "x" + std::to_string(f->height) +
            ":pix_fmt=" + av_get_pix_fmt_name(AVPixelFormat(f->format)) +
            ":time_base=" + rationalArg(s.ist->time_base) + ":pixel_aspect=" + rationalArg(sar);
        // User filters come first, then size, rate, length and pixel format. A 1280x720, 25 fps, 5
        // s task in yuv420p gives
        // "scale=1280:720,fps=fps=25/1,trim=duration=5000000us,format=pix_fmts=yuv420p".
        std::string chain;
        auto add = [&](const std::string& filter) { chain += (chain.empty() ? "" : ",") + filter; };
        for (const VideoFilter& vf2 : o.videoFilters)
            add(vf2.args.empty() ? vf2.name : vf2.name + "=" + vf2.args);
        if (!first)
            add("scale=" + std::to_string(setup.width) + ":" + std::to_string(setup.height)); // encoder is open
        else if (o.width > 0 && o.height > 0)
            add("scale=" + std::to_string(o.width) + ":" + std::to_string(o.height));
        if (setup.cfr)
            add("fps=fps=" + rationalArg(setup.frameRate));
        if (o.durationUs && first)
            add("trim=duration=" + std::to_string(*o.durationUs) + "us");
        // The output hook works on B,G,R, so the graph ends there and runHook() makes the
        // encoder's format afterwards. In the other cases the graph itself ends in a format the
        // encoder takes.
        if (job.outputHook) {
            add("format=pix_fmts=bgr24");
        } else if (!first || hooks) {
            add(std::string("format=pix_fmts=") + av_get_pix_fmt_name(setup.encFormat));
        } else if (!o.pixelFormat.empty()) {
            add("format=pix_fmts=" + o.pixelFormat);
        } else if (std::vector<AVPixelFormat> formats = encoderFormats(s); !formats.empty()) {
            std::string list;
            for (AVPixelFormat p : formats)
                list += (list.empty() ? "" : "|") + std::string(av_get_pix_fmt_name(p));
            add("format=pix_fmts=" + list);
        }
        std::string err;
        if (vf.g.build(true, src, chain, o.filterThreads, err) < 0) {
            fail(err);
            return false;
        }
        vf.w = f->width;
        vf.h = f->height;
        vf.fmt = f->format;
        // Read back from the sink rather than from the options, since user filters may have
        // changed size, pixel shape or time base. With an output hook the sink reports bgr24, so
        // the format chosen earlier is kept.
        if (first) {
            setup.width = av_buffersink_get_w(vf.g.sink);
            setup.height = av_buffersink_get_h(vf.g.sink);
            if (!job.outputHook)
                setup.encFormat = AVPixelFormat(av_buffersink_get_format(vf.g.sink));
            setup.sar = av_buffersink_get_sample_aspect_ratio(vf.g.sink);
            setup.sinkTb = av_buffersink_get_time_base(vf.g.sink);
            s.vsetup = setup;
            s.vsetupReady = true;
        } else {
            s.vsetup.sinkTb = av_buffersink_get_time_base(vf.g.sink);
        }
        return true;
    }

    // Runs a hook on a copy of the frame in 24-bit B,G,R and returns the frame made from the
    // result in `format` (nullptr after a failure, which is reported).
    AVFrame* runHook(const AVFrame* f, Bitmap& bmp, SwsContext*& toBgr, SwsContext*& fromBgr,
                     const std::function<void(Bitmap&)>& hook, AVPixelFormat format)
    {
        // The bitmap is reused from frame to frame and allocated again only when the size changes.
        if (bmp.width != f->width || bmp.height != f->height)
            bmp.allocate(f->width, f->height, 24);
        uint8_t* dstData[4] = {bmp.data.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {bmp.stride(), 0, 0, 0};
        if (f->format == AV_PIX_FMT_BGR24) {
            // Rows are copied one by one because the frame's lines may be padded, while the bitmap
            // holds exactly width * 3 bytes per row.
            av_image_copy_plane(bmp.data.data(), bmp.stride(), f->data[0], f->linesize[0], bmp.stride(), f->height);
        } else {
            toBgr = sws_getCachedContext(toBgr, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                         AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!toBgr) {
                fail("Cannot convert frames for the video hook");
                return nullptr;
            }
            sws_scale(toBgr, f->data, f->linesize, 0, f->height, dstData, dstStride);
        }
        hook(bmp);
        // The hook gets the bitmap by reference and may have replaced it. The conversion below
        // reads width * height * 3 bytes, so anything of another shape is refused.
        if (bmp.width != f->width || bmp.height != f->height || bmp.depth != 24 ||
            bmp.data.size() != size_t(f->width) * f->height * 3) {
            fail("The video hook changed the frame's size");
            return nullptr;
        }
        AVFrame* out = av_frame_alloc();
        out->format = format;
        out->width = f->width;
        out->height = f->height;
        // Format, width and height have to be set first, as the buffer size follows from them.
        if (av_frame_get_buffer(out, 0) < 0) {
            av_frame_free(&out);
            fail("Out of memory");
            return nullptr;
        }
        av_frame_copy_props(out, f);
        // Must come after the properties are copied, as these bring the source's colour range with
        // them and the new pixels no longer have it.
        out->color_range = naturalRange(format);
        const uint8_t* srcData[4] = {bmp.data.data(), nullptr, nullptr, nullptr};
        if (format == AV_PIX_FMT_BGR24) {
            av_image_copy_plane(out->data[0], out->linesize[0], bmp.data.data(), bmp.stride(), bmp.stride(), f->height);
        } else {
            fromBgr = sws_getCachedContext(fromBgr, f->width, f->height, AV_PIX_FMT_BGR24, f->width, f->height, format,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!fromBgr) {
                av_frame_free(&out);
                fail("Cannot convert frames for the video hook");
                return nullptr;
            }
            sws_scale(fromBgr, srcData, dstStride, 0, f->height, out->data, out->linesize);
        }
        return out;
    }

    // false when the stream has all it needs (or failed).
    bool pullVideo(OutStream& s, VideoFilterState& vf)
    {
        while (true) {
            AVFrame* out = av_frame_alloc();
            // "Again" means that the graph needs more input, so the caller goes on. End of file
            // means that the graph is done, for example because trim has reached the task's
            // length.
            int r = av_buffersink_get_frame(vf.g.sink, out);
            if (r == AVERROR(EAGAIN)) {
                av_frame_free(&out);
                return true;
            }
            if (r < 0) {
                av_frame_free(&out);
                if (r != AVERROR_EOF)
                    fail("Error while filtering video: " + errText(r));
                return false;
            }
            if (job.outputHook) {
                AVFrame* h = runHook(out, vf.outBitmap, vf.toBgr, vf.fromBgr, job.outputHook, s.vsetup.encFormat);
                av_frame_free(&out);
                if (!h)
                    return false;
                out = h;
            }
            if (!s.filtered->push(out))
                return false;
        }
    }

    void videoFilter(OutStream* sp)
    {
        EngineThreadScope scope(threads);
        OutStream& s = *sp;
        VideoFilterState vf;
        // A join has no start point to trim to; its parts are used from their beginning.
        const bool trimStart = job.inputs[s.file].options.startUs.has_value() && !job.join;
        const int64_t off = av_rescale_q(offsetUs[s.file], kMicro, s.ist->time_base);
        AVFrame* f = nullptr;
        bool going = true;
        while (going && s.decoded->pop(f)) {
            // A frame without any time stamp is placed where the previous one ended. Durations
            // count as at least one tick, so the estimate moves on even when the source gives
            // none. Skipped frames update it too.
            int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            if (pts == AV_NOPTS_VALUE)
                pts = vf.nextPts;
            vf.nextPts = pts + std::max<int64_t>(f->pkt_duration, 1);
            pts += off;
            vf.endPts = pts + std::max<int64_t>(f->pkt_duration, 1);
            if (trimStart && pts < 0) { // decoded from the key frame before the start point
                av_frame_free(&f);
                continue;
            }
            f->pts = pts;
            if (job.inputHook) {
                AVFrame* h = runHook(f, vf.inBitmap, vf.toBgr, vf.fromBgr, job.inputHook, AV_PIX_FMT_BGR24);
                av_frame_free(&f);
                if (!h)
                    break;
                f = h;
            }
            // The graph was described with one size and pixel format, so the first frame and every
            // change lead to a new description.
            if ((!vf.g.graph || f->width != vf.w || f->height != vf.h || f->format != vf.fmt) &&
                !configureVideo(s, vf, f)) {
                av_frame_free(&f);
                break;
            }
            // Without the keep flag the graph takes over the frame's contents. Freeing f
            // afterwards releases an empty shell, or the whole frame if the call failed.
            int r = av_buffersrc_add_frame_flags(vf.g.src, f, 0);
            av_frame_free(&f);
            if (r < 0) {
                fail("Error while filtering video: " + errText(r));
                break;
            }
            going = pullVideo(s, vf);
        }
        // Flushes when the input ran out. The break exits above come after fail(), which also sets
        // aborted, so they do not get here.
        if (going && !aborted && vf.g.graph) {
            // Closing at the end of the last frame lets a rate change keep it.
            if (av_buffersrc_close(vf.g.src, vf.endPts, 0) >= 0)
                pullVideo(s, vf);
        }
        // Carries "enough" upstream: the demuxer sees finished, and the aborted queue makes the
        // decoder's push fail, which ends its loop and aborts the packet queue too.
        if (!going) {
            s.finished = true;
            s.decoded->abort();
        }
        s.filtered->close();
    }

    // ---- encode ----------------------------------------------------------------------------

    void applyCommon(OutStream& s, AVCodecContext* enc, std::optional<int> strict)
    {
        if (strict)
            enc->strict_std_compliance = *strict;
        enc->thread_count = opt().threads; // 0 = auto
        // Such containers keep the codec headers once in the file header, so the encoder has to
        // put them into its extradata. The flag works only if set before the encoder is opened.
        if (ofmt->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        (void)s;
    }

    bool finishEncoderOpen(OutStream& s, AVDictionary** dict)
    {
        // Options the encoder did not use stay in the dictionary and are dropped without an error.
        int r = avcodec_open2(s.enc, s.codec, dict);
        av_dict_free(dict);
        if (r < 0) {
            fail("Error while opening encoder for output stream #0:" + std::to_string(s.index) +
                 " - maybe incorrect parameters such as bit_rate, rate, width or height: " + errText(r));
            return false;
        }
        avcodec_parameters_from_context(s.st->codecpar, s.enc);
        s.st->time_base = s.enc->time_base;
        for (int i = 0; i < s.enc->nb_coded_side_data; ++i) {
            const AVPacketSideData& sd = s.enc->coded_side_data[i];
            if (uint8_t* dst = av_stream_new_side_data(s.st, sd.type, sd.size))
                std::memcpy(dst, sd.data, sd.size);
        }
        // Queued only after the codec parameters and side data are in place, since the muxer may
        // write the header as soon as it has this item from the last stream.
        return pushMux({s.index, nullptr, MuxItem::Init});
    }

    bool openVideoEncoder(OutStream& s, const AVFrame* first)
    {
        const OutputOptions& o = opt();
        // Reached at the end of a stream that gave no frames. The header waits for every stream,
        // so the encoder is still opened, with the size the decoder knows; without a size the task
        // fails.
        if (!s.vsetupReady) { // no frame came through: take the decoder's facts
            if (s.dec->width <= 0 || s.dec->height <= 0) {
                fail("No video frames could be decoded from input stream " + streamName(s));
                return false;
            }
            s.vsetup.width = o.width > 0 ? o.width : s.dec->width;
            s.vsetup.height = o.height > 0 ? o.height : s.dec->height;
            s.vsetup.encFormat = hookEncoderFormat(s);
            s.vsetup.frameRate = videoRate(s);
            s.vsetup.sinkTb = av_inv_q(s.vsetup.frameRate);
            s.vsetupReady = true;
        }
        const VideoSetup& v = s.vsetup;
        AVCodecContext* enc = s.enc = avcodec_alloc_context3(s.codec);
        if (!enc) {
            fail("Out of memory");
            return false;
        }
        enc->width = v.width;
        enc->height = v.height;
        enc->pix_fmt = v.encFormat;
        // 16:9 asked for on a 1440x1080 picture gives 16/9 * 1080 / 1440 = 4/3. Without a wish the
        // pixel shape from the filter graph is used.
        enc->sample_aspect_ratio = o.aspect ? av_d2q(o.aspect->value() * v.height / v.width, 255) : v.sar;
        enc->framerate = v.frameRate;
        // One tick is one frame. Frames of a variable-rate output that lie closer together than
        // that fall on the same tick, and videoEncode() drops the second.
        enc->time_base = av_inv_q(v.frameRate);
        if (o.videoBitrate)
            enc->bit_rate = *o.videoBitrate;
        if (o.maxRate)
            enc->rc_max_rate = *o.maxRate;
        if (o.minRate)
            enc->rc_min_rate = *o.minRate;
        if (o.bufSize)
            enc->rc_buffer_size = int(*o.bufSize);
        if (o.gopSize > 0)
            enc->gop_size = o.gopSize;
        if (o.qscale) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            // libavcodec counts quality in lambda units, 118 for each step of the scale: a qscale
            // of 5 becomes 590.
            enc->global_quality = int(FF_QP2LAMBDA * *o.qscale);
        }
        if (!o.videoTag.empty()) {
            // Tags shorter than four characters are filled up with spaces.
            char t[4] = {' ', ' ', ' ', ' '};
            std::memcpy(t, o.videoTag.data(), o.videoTag.size());
            enc->codec_tag = MKTAG(t[0], t[1], t[2], t[3]);
        }
        if (first) {
            enc->color_range = first->color_range;
            enc->color_primaries = first->color_primaries;
            enc->color_trc = first->color_trc;
            enc->colorspace = first->colorspace;
            enc->chroma_sample_location = first->chroma_location;
        }
        if (job.inputHook || job.outputHook) // frames that went through B,G,R carry a stale range
            enc->color_range = naturalRange(enc->pix_fmt);
        applyCommon(s, enc, o.videoStrict);
        AVDictionary* dict = nullptr;
        // The option is looked up in the encoder's class without an instance, so it is given only
        // to encoders that know it.
        if (o.scanOffset &&
            av_opt_find(const_cast<AVClass**>(&s.codec->priv_class), "scan_offset", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(&dict, "scan_offset", "1", 0);
        if (!finishEncoderOpen(s, &dict))
            return false;
        s.st->avg_frame_rate = v.frameRate;
        s.st->sample_aspect_ratio = enc->sample_aspect_ratio;
        if (enc->codec_tag)
            s.st->codecpar->codec_tag = enc->codec_tag;
        return true;
    }

    bool drainEncoder(OutStream& s, AVPacket* pkt)
    {
        // Used for video and audio. Returns true when the encoder wants more input or is fully
        // flushed, and false after an error or when the muxer takes no more.
        while (true) {
            int r = avcodec_receive_packet(s.enc, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0) {
                fail(std::string("Error while encoding ") + av_get_media_type_string(s.type) + ": " + errText(r));
                return false;
            }
            // The queued packet needs a structure of its own, as the muxer takes it over while pkt
            // goes on being reused.
            AVPacket* out = av_packet_alloc();
            av_packet_move_ref(out, pkt);
            out->time_base = s.enc->time_base;
            out->stream_index = s.index;
            // A missing duration becomes one frame, so that the position and the last frame's
            // length come out right.
            if (s.type == AVMEDIA_TYPE_VIDEO && out->duration <= 0)
                out->duration = av_rescale_q(1, av_inv_q(s.enc->framerate), s.enc->time_base);
            if (!pushMux({s.index, out, MuxItem::Packet}))
                return false;
        }
    }

    void videoEncode(OutStream* sp)
    {
        EngineThreadScope scope(threads);
        OutStream& s = *sp;
        AVPacket* pkt = av_packet_alloc();
        AVFrame* f = nullptr;
        int64_t lastPts = INT64_MIN;
        bool ok = true;
        while (ok && s.filtered->pop(f)) {
            // Opened with the first filtered frame, because size, format and pixel shape are known
            // only once the filter graph has been built.
            if (!s.enc && !openVideoEncoder(s, f)) {
                av_frame_free(&f);
                ok = false;
                break;
            }
            f->pts = av_rescale_q(f->pts, s.vsetup.sinkTb, s.enc->time_base);
            // With 25 fps and a sink clock of 1/1000, frames at 40 and 50 become ticks 1 and 1.25,
            // rounded to 1. Encoders need rising time stamps, so the second is dropped.
            if (f->pts <= lastPts) { // two frames on one tick of a variable-rate output
                av_frame_free(&f);
                continue;
            }
            lastPts = f->pts;
            // The decoded frame still carries its type from the source, which the encoder would
            // take as a request. Cleared, the encoder decides by itself.
            f->pict_type = AV_PICTURE_TYPE_NONE;
            if (opt().qscale)
                f->quality = s.enc->global_quality;
            int r = avcodec_send_frame(s.enc, f);
            av_frame_free(&f);
            if (r < 0) {
                fail("Error while encoding video: " + errText(r));
                ok = false;
                break;
            }
            ok = drainEncoder(s, pkt);
        }
        // The null frame makes the encoder give out its delayed packets. A stream without frames
        // still opens its encoder here, so that Init reaches the muxer.
        if (ok && !aborted && (s.enc || openVideoEncoder(s, nullptr))) {
            avcodec_send_frame(s.enc, nullptr);
            if (drainEncoder(s, pkt)) {
                // End is what lets the muxer complete the file, so the error check has to come
                // before it.
                if (tooManyErrors(s))
                    fail("Too many errors while decoding input stream " + streamName(s));
                else
                    pushMux({s.index, nullptr, MuxItem::End});
            }
        }
        av_packet_free(&pkt);
    }

    // ---- audio: decode, filter, encode on one thread ---------------------------------------

    struct AudioState {
        Graph g;
        int fmt = -1, rate = 0;
        AVChannelLayout layout{};
        // lastDelta is the running state of av_rescale_delta. nextPts is where the next frame
        // should begin, counted in samples, and serves frames without a time stamp.
        int64_t lastDelta = AV_NOPTS_VALUE;
        int64_t nextPts = AV_NOPTS_VALUE;
        ~AudioState() { av_channel_layout_uninit(&layout); }
    };

    bool configureAudio(OutStream& s, AudioState& as, const AVFrame* f)
    {
        const OutputOptions& o = opt();
        // The 1/rate time base matches the sample-count time stamps that audioPipeline() gives the
        // frames.
        std::string src = "time_base=1/" + std::to_string(f->sample_rate) +
            ":sample_rate=" + std::to_string(f->sample_rate) +
            ":sample_fmt=" + av_get_sample_fmt_name(AVSampleFormat(f->format)) +
            ":channel_layout=" + layoutText(f->ch_layout);
        std::string chain;
        auto add = [&](const std::string& filter) { chain += (chain.empty() ? "" : ",") + filter; };
        // Removes what lies before the start point to the exact sample, cutting a frame that
        // straddles zero. Video drops whole frames instead.
        if (job.inputs[s.file].options.startUs && !job.join)
            add("atrim=start=0");
        // 256 is unchanged loudness, so the filter is left out there; 128 gives 128/256, half the
        // amplitude.
        if (o.volume != 256)
            add("volume=volume=" + std::to_string(o.volume) + "/256");
        std::string fmts, rates, layouts;
        if (s.enc) { // reconfigured mid-stream: keep what the encoder was opened with
            fmts = av_get_sample_fmt_name(s.enc->sample_fmt);
            rates = std::to_string(s.enc->sample_rate);
            layouts = layoutText(s.enc->ch_layout);
        } else {
            // Alternatives are joined with "|" and the graph picks among them. A list that stays
            // empty leaves that property to the source.
            if (s.codec->sample_fmts)
                for (const AVSampleFormat* p = s.codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
                    fmts += (fmts.empty() ? "" : "|") + std::string(av_get_sample_fmt_name(*p));
            if (o.sampleRate > 0)
                rates = std::to_string(o.sampleRate);
            else if (s.codec->supported_samplerates)
                for (const int* p = s.codec->supported_samplerates; *p; ++p)
                    rates += (rates.empty() ? "" : "|") + std::to_string(*p);
            if (o.channels > 0) {
                AVChannelLayout l{};
                av_channel_layout_default(&l, o.channels);
                layouts = layoutText(l);
                av_channel_layout_uninit(&l);
            } else if (s.codec->ch_layouts) {
                for (const AVChannelLayout* p = s.codec->ch_layouts; p->nb_channels; ++p)
                    layouts += (layouts.empty() ? "" : "|") + layoutText(*p);
            }
        }
        std::string aformat;
        if (!fmts.empty())
            aformat += "sample_fmts=" + fmts;
        if (!rates.empty())
            aformat += (aformat.empty() ? "" : ":") + std::string("sample_rates=") + rates;
        if (!layouts.empty())
            aformat += (aformat.empty() ? "" : ":") + std::string("channel_layouts=") + layouts;
        if (!aformat.empty())
            add("aformat=" + aformat);
        if (o.durationUs && !s.enc)
            add("atrim=duration=" + std::to_string(*o.durationUs) + "us");
        std::string err;
        if (as.g.build(false, src, chain, o.filterThreads, err) < 0) {
            fail(err);
            return false;
        }
        as.fmt = f->format;
        as.rate = f->sample_rate;
        av_channel_layout_uninit(&as.layout);
        av_channel_layout_copy(&as.layout, &f->ch_layout);
        // The encoder is opened only after the graph is built, because it takes the format, rate
        // and layout the sink settled on.
        if (!s.enc && !openAudioEncoder(s, as))
            return false;
        // Codecs with a fixed frame size need exactly that many samples per frame, so the sink
        // regroups them. The setting belongs to the sink and has to be made again for every new
        // graph.
        if (!(s.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && s.enc->frame_size > 0)
            av_buffersink_set_frame_size(as.g.sink, s.enc->frame_size);
        return true;
    }

    bool openAudioEncoder(OutStream& s, AudioState& as)
    {
        const OutputOptions& o = opt();
        AVCodecContext* enc = s.enc = avcodec_alloc_context3(s.codec);
        if (!enc) {
            fail("Out of memory");
            return false;
        }
        if (as.g.sink) {
            enc->sample_fmt = AVSampleFormat(av_buffersink_get_format(as.g.sink));
            enc->sample_rate = av_buffersink_get_sample_rate(as.g.sink);
            av_buffersink_get_ch_layout(as.g.sink, &enc->ch_layout);
        } else { // no frame came through: the decoder's facts
            // The encoder's first format is used, or the decoder's if it lists none. Rate and
            // channels fall back from the options to the decoder and then to 44100 Hz and 2.
            enc->sample_fmt = s.codec->sample_fmts ? s.codec->sample_fmts[0] : s.dec->sample_fmt;
            enc->sample_rate = o.sampleRate > 0 ? o.sampleRate : s.dec->sample_rate > 0 ? s.dec->sample_rate : 44100;
            av_channel_layout_default(&enc->ch_layout,
                                      o.channels > 0                         ? o.channels
                                          : s.dec->ch_layout.nb_channels > 0 ? s.dec->ch_layout.nb_channels
                                                                             : 2);
        }
        enc->time_base = {1, enc->sample_rate};
        if (o.audioBitrate)
            enc->bit_rate = *o.audioBitrate;
        applyCommon(s, enc, o.audioStrict);
        AVDictionary* dict = nullptr;
        return finishEncoderOpen(s, &dict);
    }

    bool encodeAudio(OutStream& s, AVFrame* f, AVPacket* pkt)
    {
        // A null frame starts the flush, and the drain then returns the packets still held.
        int r = avcodec_send_frame(s.enc, f);
        if (r < 0) {
            fail("Error while encoding audio: " + errText(r));
            return false;
        }
        return drainEncoder(s, pkt);
    }

    // false when the stream has all it needs (or failed).
    bool pullAudio(OutStream& s, AudioState& as, AVPacket* pkt)
    {
        AVFrame* out = av_frame_alloc();
        bool going = true;
        while (true) {
            int r = av_buffersink_get_frame(as.g.sink, out);
            if (r == AVERROR(EAGAIN))
                break;
            if (r < 0) {
                if (r != AVERROR_EOF)
                    fail("Error while filtering audio: " + errText(r));
                going = false;
                break;
            }
            // Has to happen before encoding, since the sink's clock may differ from the encoder's
            // 1/rate.
            if (out->pts != AV_NOPTS_VALUE)
                out->pts = av_rescale_q(out->pts, av_buffersink_get_time_base(as.g.sink), s.enc->time_base);
            bool ok = encodeAudio(s, out, pkt);
            av_frame_unref(out);
            if (!ok) {
                going = false;
                break;
            }
        }
        av_frame_free(&out);
        return going;
    }

    void audioPipeline(OutStream* sp)
    {
        EngineThreadScope scope(threads);
        OutStream& s = *sp;
        AudioState as;
        AVPacket* pkt = av_packet_alloc();
        const int64_t offUs = offsetUs[s.file];
        // going turns false when the stream has enough, broken after a failure. Only a stream that
        // is not broken is flushed below.
        bool going = true, broken = false;
        decodeLoop(s, [&](AVFrame* f) {
            // Sample-exact time stamps in 1/rate, continuous across rounding of the stream's clock.
            AVRational tb = s.ist->time_base;
            int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            AVRational srTb{1, f->sample_rate > 0 ? f->sample_rate : 1};
            if (pts != AV_NOPTS_VALUE) {
                pts += av_rescale_q(offUs, kMicro, tb);
                // On a millisecond clock, 1024-sample frames at 44100 Hz are stamped 0, 23, 46.
                // Converted one by one they give 0, 1014, 2029; keeping the running count gives 0,
                // 1024, 2048, without gaps or overlaps.
                pts = av_rescale_delta(tb, pts, srTb, f->nb_samples, &as.lastDelta, srTb);
            } else {
                pts = as.nextPts != AV_NOPTS_VALUE ? as.nextPts : 0;
            }
            as.nextPts = pts + f->nb_samples;
            f->pts = pts;
            if ((!as.g.graph || f->format != as.fmt || f->sample_rate != as.rate ||
                 av_channel_layout_compare(&f->ch_layout, &as.layout) != 0) &&
                !configureAudio(s, as, f)) {
                av_frame_unref(f);
                broken = true;
                return false;
            }
            // The graph takes over the samples; the unref below matters when it refused them, and
            // fr is reused by the decoder either way.
            int r = av_buffersrc_add_frame_flags(as.g.src, f, 0);
            av_frame_unref(f);
            if (r < 0) {
                fail("Error while filtering audio: " + errText(r));
                broken = true;
                return false;
            }
            going = pullAudio(s, as, pkt);
            return going;
        });
        if (!going || broken)
            s.finished = true;
        if (!aborted && !broken) {
            // A null frame ends the graph's input and releases samples the sink was still
            // collecting for a full frame.
            if (going && as.g.graph) {
                if (av_buffersrc_add_frame_flags(as.g.src, nullptr, 0) >= 0)
                    pullAudio(s, as, pkt);
            }
            if (!aborted && (s.enc || openAudioEncoder(s, as))) {
                if (encodeAudio(s, nullptr, pkt)) {
                    if (tooManyErrors(s))
                        fail("Too many errors while decoding input stream " + streamName(s));
                    else
                        pushMux({s.index, nullptr, MuxItem::End});
                }
            }
        }
        av_packet_free(&pkt);
    }

    // ---- mux -------------------------------------------------------------------------------

    bool writeHeader()
    {
        const OutputOptions& o = opt();
        AVDictionary* dict = nullptr;
        if (o.packetSize > 0)
            av_dict_set_int(&dict, "packetsize", o.packetSize, 0);
        // Each option is set only if this muxer's class knows it, so one set of task options can
        // serve different formats.
        if (o.muxRate > 0 &&
            av_opt_find(const_cast<AVClass**>(&ofmt->priv_class), "muxrate", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set_int(&dict, "muxrate", o.muxRate, 0);
        if (o.muxPreload > 0 &&
            av_opt_find(const_cast<AVClass**>(&ofmt->priv_class), "preload", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set_int(&dict, "preload", int64_t(o.muxPreload * AV_TIME_BASE), 0);
        int r = avformat_write_header(oc, &dict);
        av_dict_free(&dict);
        if (r < 0) {
            fail("Could not write header for output file (incorrect codec parameters ?): " + errText(r));
            return false;
        }
        return true;
    }

    bool writePacket(AVPacket* pkt)
    {
        int i = pkt->stream_index;
        AVStream* st = oc->streams[i];
        // The header may have changed the stream's time base, so the target is read from the
        // stream here. Takes over pkt, which is freed whether or not the write works.
        av_packet_rescale_ts(pkt, pkt->time_base, st->time_base);
        pkt->time_base = st->time_base;
        if (pkt->dts != AV_NOPTS_VALUE && lastDts[i] != AV_NOPTS_VALUE && !(ofmt->flags & AVFMT_NOTIMESTAMPS)) {
            // Strict formats need each dts above the last, the others may repeat it. With a last
            // dts of 100, a packet with dts 98 and pts 99 gets 101 for both. pts is only raised,
            // so it does not fall below dts.
            int64_t min = lastDts[i] + !(ofmt->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < min) {
                if (pkt->pts != AV_NOPTS_VALUE && pkt->pts >= pkt->dts)
                    pkt->pts = std::max(pkt->pts, min);
                pkt->dts = min;
            }
        }
        if (pkt->dts != AV_NOPTS_VALUE)
            lastDts[i] = pkt->dts;
        int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        // Worked out before the write, which empties the packet. The position never goes back and
        // is capped at the total where that is known.
        if (ts != AV_NOPTS_VALUE) {
            int64_t end = av_rescale_q(ts + std::max<int64_t>(pkt->duration, 0), st->time_base, kMicro);
            lastPosUs = std::max(lastPosUs, totalUs > 0 ? std::min(end, totalUs) : end);
        }
        int r = av_interleaved_write_frame(oc, pkt);
        av_packet_free(&pkt);
        if (r < 0) {
            fail("Error writing the output file: " + errText(r));
            return false;
        }
        auto now = std::chrono::steady_clock::now();
        // Reports at most five times a second, on the thread that called run(), so a slow callback
        // holds up the muxing.
        if (job.progress && now - lastReport >= std::chrono::milliseconds(200)) {
            lastReport = now;
            job.progress(lastPosUs, totalUs);
        }
        return true;
    }

    void noteMuxed(const AVPacket* p)
    {
        // Has to be called before writePacket(), which gives the packet away. The mark only rises,
        // and the INT64_MAX set by End is never replaced.
        int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        if (ts != AV_NOPTS_VALUE && p->time_base.den > 0) {
            OutStream& s = *streams[p->stream_index];
            int64_t v = av_rescale_q(ts + p->duration, p->time_base, kMicro);
            if (v > s.muxedUs.load() && s.muxedUs.load() != INT64_MAX)
                s.muxedUs = v;
        }
    }

    void muxLoop()
    {
        // The header needs the parameters of every stream. Copied streams have theirs from
        // setup(), encoded ones count as ready with their Init item, and packets that come before
        // the last Init are held in pending.
        size_t n = streams.size(), nReady = 0, nEnded = 0;
        std::vector<char> ready(n, 0), ended(n, 0);
        for (auto& s : streams)
            if (s->copy) {
                ready[s->index] = 1;
                ++nReady;
            }
        bool header = false;
        std::deque<AVPacket*> pending;
        // With nothing to encode no Init will arrive, so the header is written right away.
        if (nReady == n) {
            if (!writeHeader())
                return;
            header = true;
        }
        MuxItem m;
        while (nEnded < n && !failed && mux.pop(m)) {
            if (m.kind == MuxItem::Init) {
                if (!ready[m.stream]) {
                    ready[m.stream] = 1;
                    ++nReady;
                }
                if (!header && nReady == n) {
                    if (!writeHeader())
                        break;
                    header = true;
                    // Held packets go out in the order they came, before any newer one. A failed
                    // write sets failed, and the rest are freed after the loop.
                    while (!pending.empty() && !failed) {
                        AVPacket* p = pending.front();
                        pending.pop_front();
                        writePacket(p);
                    }
                }
            } else if (m.kind == MuxItem::End) {
                streams[m.stream]->muxedUs = INT64_MAX;
                if (!ended[m.stream]) {
                    ended[m.stream] = 1;
                    ++nEnded;
                }
            } else if (!header) {
                // Noted although not yet written, so aheadOfOthers() also limits the readers while
                // packets pile up before the header.
                noteMuxed(m.pkt);
                pending.push_back(m.pkt);
            } else {
                noteMuxed(m.pkt);
                if (!writePacket(m.pkt))
                    break;
            }
        }
        for (AVPacket* p : pending)
            av_packet_free(&p);
        // The queue also ends early after an abort. Without an End from every stream the file is
        // incomplete and gets no trailer.
        if (failed || aborted || nEnded < n || !header)
            return;
        int r = av_write_trailer(oc);
        if (r < 0) {
            fail("Error writing the end of the output file: " + errText(r));
            return;
        }
        if (oc->pb) {
            // Buffered data may meet a full disk only now. Flushing, checking the stored error and
            // checking the close make such a loss a failure instead of a finished task.
            avio_flush(oc->pb);
            if (oc->pb->error < 0) {
                fail("Error writing the output file: " + errText(oc->pb->error));
                return;
            }
            r = avio_closep(&oc->pb);
            if (r < 0) {
                fail("Error closing the output file: " + errText(r));
                return;
            }
        }
        // Not held to the 200 ms interval, so the last position is reported even after a very
        // short task.
        if (job.progress)
            job.progress(lastPosUs, totalUs);
    }

    void launch(std::function<void()> fn)
    {
        // An exception that leaves a thread ends the whole process. Caught here it becomes a
        // normal failure, which also aborts the queues the other stages use.
        workers.emplace_back([this, fn = std::move(fn)] {
            try {
                fn();
            } catch (const std::exception& e) {
                fail(std::string("Internal error: ") + e.what());
            }
        });
    }

    TranscodeResult run(std::string& err)
    {
        // Takes the task from setup to result: start the workers, mux on this thread, then join
        // them all before reading the error or removing the file.
        std::string setupError;
        if (!setup(setupError)) {
            err = setupError;
            removeOutput();
            return TranscodeResult::Failed;
        }
        // Pairs with abort(), which sets aborted first and reads setupDone second. Here the order
        // is reversed, so whichever thread comes first, at least one of them aborts the queues.
        setupDone = true;
        if (aborted)
            abortQueues();
        try {
            if (job.join) {
                std::vector<int> all(job.inputs.size());
                for (size_t i = 0; i < all.size(); ++i)
                    all[i] = int(i);
                launch([this, all] { demux(all); });
            } else {
                std::vector<int> used;
                for (size_t f = 0; f < job.inputs.size(); ++f)
                    if (std::any_of(routes[f].begin(), routes[f].end(), [](auto& t) { return !t.empty(); }))
                        used.push_back(int(f));
                // Set before the readers start, because they consult it in their loops. Files that
                // feed no output are not read at all.
                demuxThreads = int(used.size());
                for (int f : used)
                    launch([this, f] { demux({f}); });
            }
            for (auto& sp : streams) {
                OutStream* s = sp.get();
                if (s->copy)
                    continue;
                if (s->type == AVMEDIA_TYPE_VIDEO) {
                    launch([this, s] { videoDecode(s); });
                    launch([this, s] { videoFilter(s); });
                    launch([this, s] { videoEncode(s); });
                } else {
                    launch([this, s] { audioPipeline(s); });
                }
            }
        } catch (const std::exception& e) {
            // Workers started before the exception are still running; fail() makes them return,
            // and they are joined below.
            fail(std::string("Cannot start the conversion threads: ") + e.what());
        }
        if (!failed) {
            try {
                muxLoop();
            } catch (const std::exception& e) {
                fail(std::string("Internal error: ") + e.what());
            }
        }
        // The muxer may have left early while other stages still wait on a queue. Without aborting
        // the queues again, the joins below could wait for ever.
        if (failed || aborted)
            abortQueues();
        for (std::thread& t : workers)
            t.join();
        workers.clear();
        if (failed) {
            std::lock_guard lock(errorMutex);
            err = error;
        }
        // fail() sets aborted as well, so failed is looked at first; aborted alone means that the
        // caller ended the task.
        if (failed || aborted) {
            removeOutput();
            return failed ? TranscodeResult::Failed : TranscodeResult::Stopped;
        }
        return TranscodeResult::Finished;
    }

    // An unfinished output is not a result: it goes rather than look like one.
    void removeOutput()
    {
        // Closed before the file is removed. The error_code forms keep a missing or locked file
        // from throwing here.
        if (oc && oc->pb)
            avio_closep(&oc->pb);
        std::error_code ec;
        if (std::filesystem::is_regular_file(job.outputPath, ec)) // never a device such as /dev/full
            std::filesystem::remove(job.outputPath, ec);
    }
};

Transcoder::Transcoder(TranscodeJob& job, RunControl& control, ThreadRegistry& threads)
    : s(std::make_unique<State>(job, control, threads))
{}

// Defined here because unique_ptr needs the complete State to delete it.
Transcoder::~Transcoder() = default;

TranscodeResult Transcoder::run(std::string& error) { return s->run(error); }

void Transcoder::abort()
{
    // Meant to be called from another thread while run() is working. Until setup is done the
    // stream list may still grow, so only the flag is set; I/O sees it through the interrupt
    // callback, and run() checks it after setup.
    s->aborted = true;
    if (s->setupDone)
        s->abortQueues();
}

} // namespace brindle::engine
