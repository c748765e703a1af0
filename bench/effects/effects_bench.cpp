// The editor's frame effects on one 1920 x 1080 frame against the libavfilter filter doing the
// same kind of work on the same frame, in the same process; and a conversion of an edited task
// against the same conversion unedited. Prints Markdown rows for bench/RESULTS.md.
//
//   brindle-effects-bench [rounds]                 per-effect times and ratios
//   brindle-effects-bench --conversion SOURCE [rounds]
//   brindle-effects-bench --to-bitmap [rounds]    a 1080p 4:2:0 frame into B,G,R, each way
#include "BitmapConvert.h"
#include "FFEncoder.h"
#include "FrameEffects.h"
#include "TaskEffects.h"
#include "ToBitmapKernels.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace brindle;
using namespace brindle::editing;
using Clock = std::chrono::steady_clock;

// The processor time of this thread, in milliseconds: both sides run on the calling thread, and
// on a shared, loaded machine the wall clock mostly measures the other processes.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds times 1e3 plus nanoseconds over 1e6: 2 s and 500000 ns give 2000.5 ms.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
// Counts the processor time of all the process's threads, which threadMs would miss when work runs
// on encoder or slice threads. The result is in seconds, so toBitmap multiplies it by 1e3.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

namespace {

// The test picture, the peer's buffer source and toBitmap's contexts and buffers all take their
// size from here and must agree on it. The table heading in toBitmap spells the size out as text.
constexpr int W = 1920, H = 1080;

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper of
// the two middle values (1, 2, 3, 4 gives 3), and no samples give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A picture with smooth areas, edges and fine texture, like a video frame.
Bitmap testFrame()
{
    Bitmap b;
    b.allocate(W, H, 24);
    // A fixed seed makes the same picture on every run, so times from different runs compare.
    uint32_t seed = 12345;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The unsigned product wraps modulo 2^32, which is well defined. The top four bits
            // give 0 to 15, so the grain runs from -8 to 7.
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            uint8_t* p = b.row(y) + 3 * x;
            const double r = std::hypot(x - W / 2.0, y - H / 2.0);
            p[0] = uint8_t(std::clamp(int(128 + 100 * std::sin(x / 90.0)) + grain, 0, 255));
            // The ramp needs the clamp at both ends: row 0 with grain -8 would be -8 and row 1079
            // with grain 7 would be 254 + 7 = 261, and both would wrap in a byte.
            p[1] = uint8_t(std::clamp(int(y * 255 / H) + grain, 0, 255));
            // Rings around the centre that switch every 128 pixels of radius: at r = 100 the base
            // is 220, at r = 200 it is 40. These are the picture's hard edges.
            p[2] = uint8_t(std::clamp(int(r) % 256 < 128 ? 220 + grain : 40 + grain, 0, 255));
        }
    return b;
}

// Converts the bitmap into a new frame of the given format. The caller owns the frame and releases
// it with av_frame_free.
AVFrame* frameIn(const Bitmap& b, AVPixelFormat fmt)
{
    AVFrame* f = av_frame_alloc();
    f->format = fmt;
    f->width = b.width;
    f->height = b.height;
    // Format, width and height must be set before this call, which sizes the planes from them.
    // Rows may be padded, so the scaler below is given the frame's own linesize.
    av_frame_get_buffer(f, 0);
    SwsContext* sws = sws_getContext(b.width, b.height, AV_PIX_FMT_BGR24, b.width, b.height, fmt, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    const uint8_t* src[4] = {b.data.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {b.stride(), 0, 0, 0};
    sws_scale(sws, src, stride, 0, b.height, f->data, f->linesize);
    sws_freeContext(sws);
    f->pts = 0;
    return f;
}

// One filter between a buffer source and a sink, single-threaded like the effects.
struct Peer {
    // Owns both filter contexts below, so freeing the graph is all the destructor has to do, also
    // after an init that stopped half-way.
    AVFilterGraph* graph = nullptr;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    // Goes up by one per run, so the graph sees a steady 25 frames a second although the same
    // frame is sent again and again.
    int64_t pts = 0;

    // Builds source, filter, format and sink, and must succeed before run is called.
    bool init(const std::string& filter, AVPixelFormat fmt)
    {
        graph = avfilter_graph_alloc();
        // Keeps the filtering on the calling thread, the only one whose time threadMs counts.
        graph->nb_threads = 1;
        char args[256];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", W, H, fmt);
        if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) < 0)
            return false;
        if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) < 0)
            return false;
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        // The names are seen from outside the chain: "in" is the source's output, which feeds the
        // chain's open input, and "out" is the sink's input. They are duplicated because
        // avfilter_inout_free frees them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        // The trailing format filter makes the chain end in the format it started with, for
        // example "hue=s=0,format=pix_fmts=yuv444p", whatever the filter would otherwise
        // negotiate.
        const std::string chain = filter + "," + "format=pix_fmts=" + av_get_pix_fmt_name(fmt);
        // Parsing updates both lists through their pointers, so whatever is left in them is freed
        // afterwards, on success and failure alike.
        const int r = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return r >= 0 && avfilter_graph_config(graph, nullptr) >= 0;
    }
    // Returns the milliseconds for one frame, or -1 on failure, which effects leaves out of its
    // samples.
    double run(AVFrame* in)
    {
        in->pts = pts++;
        AVFrame* out = av_frame_alloc();
        const double t0 = threadMs();
        // KEEP_REF leaves the caller's reference in place; without it the source would take the
        // frame over and the next round would have nothing to send. A filter may work during the
        // push or the pull, so both are timed.
        int r = av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (r >= 0)
            r = av_buffersink_get_frame(sink, out);
        const double ms = threadMs() - t0;
        av_frame_free(&out);
        return r >= 0 ? ms : -1;
    }
    ~Peer() { avfilter_graph_free(&graph); }
};

// One table row: ours edits the bitmap in place. With a null filter only our time is printed and
// format is not used.
struct Case {
    const char* name;
    std::function<void(Bitmap&)> ours;
    const char* filter; // nullptr: no peer
    AVPixelFormat format;
};

// Ignores the requested size and answers with the same picture each time, so the old film row does
// not include making an overlay.
struct FixedOverlay : OverlaySource {
    Bitmap picture;
    bool next(int, int, Bitmap& out) override
    {
        out = picture;
        return true;
    }
};

// The first figure in /proc/loadavg is the one-minute load; it stays 0 if the file cannot be
// opened or parsed.
void loadLine()
{
    double l1 = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &l1) != 1)
            l1 = 0;
        std::fclose(f);
    }
    std::printf("processors %u, load %.1f\n\n", std::thread::hardware_concurrency(), l1);
}

int effects(int rounds)
{
    const Bitmap frame = testFrame();
    NoiseRandom random(7);
    Bitmap scratch;
    FixedOverlay overlay;
    overlay.picture = frame;
    // The saturation labels are offsets from 255, while the calls take the sum: -255 becomes 0 and
    // 125 becomes 380, about 1.5 times 255, hence the peer's s=1.5. Several entries hold
    // references to the locals above, so the table must not outlive them.
    const Case cases[] = {
        {"lightness 60 / eq", [](Bitmap& b) { lightness(b, 60); }, "eq=brightness=0.1:contrast=1.3",
         AV_PIX_FMT_YUV444P},
        {"saturation -255 / hue s=0", [](Bitmap& b) { saturation(b, 0); }, "hue=s=0", AV_PIX_FMT_YUV444P},
        {"saturation 125 / hue s=1.5", [](Bitmap& b) { saturation(b, 380); }, "hue=s=1.5", AV_PIX_FMT_YUV444P},
        {"blur 2 / boxblur 2", [](Bitmap& b) { blur(b, 2); }, "boxblur=2:1:2:1:2:1", AV_PIX_FMT_YUV444P},
        {"sharpen 3 / unsharp 5x5", [](Bitmap& b) { sharpen(b, 3); }, "unsharp=5:5:1.0:5:5:1.0", AV_PIX_FMT_YUV444P},
        {"noise 30 / noise", [&](Bitmap& b) { noise(b, 30, random); }, "noise=alls=30:allf=u", AV_PIX_FMT_YUV444P},
        {"rotation 90 / transpose", [&](Bitmap& b) { rotate(b, 90, &scratch); }, "transpose=clock", AV_PIX_FMT_BGR24},
        {"rotation 180 / hflip,vflip", [&](Bitmap& b) { rotate(b, 180, &scratch); }, "hflip,vflip", AV_PIX_FMT_BGR24},
        {"flip horizontal / hflip", [](Bitmap& b) { flipHorizontal(b); }, "hflip", AV_PIX_FMT_BGR24},
        {"flip vertical / vflip", [](Bitmap& b) { flipVertical(b); }, "vflip", AV_PIX_FMT_BGR24},
        {"sketch", [](Bitmap& b) { sketch(b); }, nullptr, AV_PIX_FMT_NONE},
        {"mosaic 20", [](Bitmap& b) { mosaic(b, 20); }, nullptr, AV_PIX_FMT_NONE},
        {"emboss", [](Bitmap& b) { emboss(b); }, nullptr, AV_PIX_FMT_NONE},
        {"old film (multiply + fade, overlay ready)",
         [&](Bitmap& b) {
             EffectValues v;
             v.OldFilm = 10;
             EffectContext c;
             c.overlay = &overlay;
             ApplyFrameEffects(b, v, c);
         },
         nullptr, AV_PIX_FMT_NONE},
    };
    loadLine();
    std::printf("| effect / filter | ours (ms) | filter (ms) | ours / filter |\n|---|---|---|---|\n");
    for (const Case& c : cases) {
        // A new graph for each case, freed at the end of the iteration, also on the continue
        // below.
        Peer peer;
        AVFrame* in = nullptr;
        if (c.filter) {
            if (!peer.init(c.filter, c.format)) {
                std::printf("| %s | | cannot build %s | |\n", c.name, c.filter);
                continue;
            }
            in = frameIn(frame, c.format);
            peer.run(in); // warm-up
        }
        std::vector<double> ours, theirs;
        Bitmap work;
        // Runs one round more than asked and drops round 0 on both sides: 31 rounds mean 32 passes
        // and 31 samples.
        for (int r = 0; r < rounds + 1; ++r) {
            // Effects work in place, so each round starts from the untouched frame; otherwise a
            // blur would act on its own result. The copy is made before the clock is read.
            work = frame;
            const double t0 = threadMs();
            c.ours(work);
            const double ms = threadMs() - t0;
            if (r > 0)
                ours.push_back(ms);
            if (in) {
                // Taking turns with our effect within a round exposes both sides to much the same
                // machine load.
                const double p = peer.run(in);
                if (r > 0 && p >= 0)
                    theirs.push_back(p);
            }
        }
        if (in) {
            const double a = median(ours), b = median(theirs);
            // If every peer run failed, the median is 0 and the ratio prints as 0.00 instead of
            // dividing by zero.
            std::printf("| %s | %.2f | %.2f | %.2f |\n", c.name, a, b, b > 0 ? a / b : 0.0);
            av_frame_free(&in);
        } else {
            std::printf("| %s | %.2f | | |\n", c.name, median(ours));
        }
        std::fflush(stdout);
    }
    return 0;
}

// The -1 values mark a conversion that could not be set up.
struct Run {
    double wall = -1, cpu = -1;
};

// Converts the source once with a fresh encoder. The effect values are set either way, but only
// the hook applies them, so edited alone decides whether frames change.
Run convertOnce(const std::string& source, const std::string& out, bool edited)
{
    engine::TFFEncoder encoder;
    auto task = std::make_unique<TDVDItem>();
    task->Effects.Lightness = 60;
    ConversionEffects effects(*task);
    if (edited)
        encoder.OnVideoOutputHook = [&](int, Bitmap& frame) { effects.frame(frame, false); };
    const int index = encoder.addTask(source, "");
    engine::OutputSpec spec;
    spec.fileName = out;
    spec.options = "-c:v libx264 -b:v 8000k -an -threads 1";
    spec.videoOutputHook = edited;
    // A negative index is caught first, so setOutput is called only for a task that was added.
    if (index < 0 || !encoder.setOutput(index, spec)) {
        std::fprintf(stderr, "%s\n", encoder.lastError().c_str());
        return {};
    }
    const auto t0 = Clock::now();
    const double c0 = processSeconds();
    encoder.start(1);
    // Both clocks are read after this wait, and the effects object that the hook refers to stays
    // in scope until then.
    encoder.waitForEnd();
    return {std::chrono::duration<double>(Clock::now() - t0).count(), processSeconds() - c0};
}

int conversion(const std::string& source, int rounds)
{
    loadLine();
    std::vector<double> wall, cpu, plainCpu, editedCpu;
    const std::string out = "/tmp/brindle-effects-bench.mp4";
    convertOnce(source, out, true); // warm-up
    for (int r = 0; r < rounds; ++r) {
        const Run plain = convertOnce(source, out, false);
        const Run edited = convertOnce(source, out, true);
        std::fprintf(stderr, "round %d: wall %.2f / %.2f s, processor %.2f / %.2f s\n", r + 1, plain.wall, edited.wall,
                     plain.cpu, edited.cpu);
        // Each ratio pairs two neighbouring runs: 10 s plain and 11 s edited give 1.1. The table
        // shows the median of these ratios, which need not equal the quotient of its two median
        // times.
        wall.push_back(edited.wall / plain.wall);
        cpu.push_back(edited.cpu / plain.cpu);
        plainCpu.push_back(plain.cpu);
        editedCpu.push_back(edited.cpu);
    }
    std::printf("| conversion (1080p, x264 one thread) | unedited, processor s | edited (lightness 60), processor s | "
                "edited / unedited, processor | edited / unedited, wall |\n|---|---|---|---|---|\n");
    std::printf("| %s | %.2f | %.2f | %.3f | %.3f |\n", source.c_str(), median(plainCpu), median(editedCpu),
                median(cpu), median(wall));
    std::remove(out.c_str());
    return 0;
}

// The way into B,G,R of one 1080p 4:2:0 frame: the library's accurate converter on the calling
// thread and on slice threads, and our loops; processor milliseconds of the calling thread (of
// the process for the threaded library), wall milliseconds beside.
int toBitmap(int rounds)
{
    loadLine();
    const Bitmap b = testFrame();
    AVFrame* in = frameIn(b, AV_PIX_FMT_YUV420P);
    // Only labels the samples for the converters; the values written by frameIn stay as they are.
    in->colorspace = AVCOL_SPC_BT709;
    in->color_range = AVCOL_RANGE_MPEG;
    // Rows are packed without padding, 1920 * 3 = 5760 bytes each, matching the stride passed to
    // convert.
    std::vector<uint8_t> out(size_t(W) * H * 3);
    engine::BitmapConverter library, ours;
    // Keeps this converter on the library's path, so the two objects measure different code.
    library.setLibraryOnly(true);
    // The context is built through options because the thread count is set that way; all of them
    // must be in place before sws_init_context.
    SwsContext* threaded = sws_alloc_context();
    av_opt_set_int(threaded, "srcw", W, 0);
    av_opt_set_int(threaded, "srch", H, 0);
    av_opt_set_int(threaded, "src_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(threaded, "dstw", W, 0);
    av_opt_set_int(threaded, "dsth", H, 0);
    av_opt_set_int(threaded, "dst_format", AV_PIX_FMT_BGR24, 0);
    av_opt_set_int(threaded, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND, 0);
    av_opt_set_int(threaded, "threads", 4, 0);
    if (sws_init_context(threaded, nullptr, nullptr) < 0) {
        std::fprintf(stderr, "no threaded context\n");
        return 1;
    }
    // Matches the labels on the input: BT.709 with limited range in, full range out. Brightness 0
    // and 1 << 16 for contrast and saturation are neutral, as 65536 stands for 1.0.
    sws_setColorspaceDetails(threaded, sws_getCoefficients(SWS_CS_ITU709), 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    AVFrame* back = av_frame_alloc();
    back->format = AV_PIX_FMT_YUV420P;
    back->width = W;
    back->height = H;
    av_frame_get_buffer(back, 0);
    AVFrame* dst = av_frame_alloc();
    dst->format = AV_PIX_FMT_BGR24;
    dst->width = W;
    dst->height = H;
    av_frame_get_buffer(dst, 0);
    // The process flag picks the clock: true for the slice-threaded way, whose work is spread over
    // threads that threadMs does not see.
    struct Way {
        const char* name;
        std::function<void()> run;
        bool process;
    };
    const Way ways[] = {
        {"library, accurate bicubic, calling thread", [&] { library.convert(in, AV_PIX_FMT_BGR24, out.data(), W * 3); },
         false},
        {"library, accurate bicubic, 4 slice threads", [&] { sws_scale_frame(threaded, dst, in); }, true},
        {"ours, AVX2 where the processor has it",
         [&] {
             // The switch keeps its value between calls, so each way that depends on it sets it
             // first rather than rely on the order of the table.
             engine::tobitmap::forceBaseline(false);
             ours.convert(in, AV_PIX_FMT_BGR24, out.data(), W * 3);
         },
         false},
        {"ours, x86-64 baseline",
         [&] {
             engine::tobitmap::forceBaseline(true);
             ours.convert(in, AV_PIX_FMT_BGR24, out.data(), W * 3);
         },
         false},
        {"the way back to 4:2:0, ours, AVX2 where the processor has it",
         [&] {
             engine::tobitmap::forceBaseline(false);
             engine::bgr24ToYuv420(b.data.data(), b.stride(), back, AVCOL_SPC_BT709, false);
         },
         false},
        {"the way back to 4:2:0, ours, x86-64 baseline",
         [&] {
             engine::tobitmap::forceBaseline(true);
             engine::bgr24ToYuv420(b.data.data(), b.stride(), back, AVCOL_SPC_BT709, false);
         },
         false},
    };
    std::printf("| conversion of one 1920 x 1080 frame | processor ms | wall ms |\n|---|---|---|\n");
    std::vector<std::vector<double>> cpu(std::size(ways)), wall(std::size(ways));
    // Each round goes through all the ways once, so a change in machine load is spread over them
    // instead of falling on one. No warm-up round is dropped here; the median absorbs a slow first
    // pass.
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < std::size(ways); ++i) {
            const auto t0 = Clock::now();
            const double c0 = ways[i].process ? processSeconds() * 1e3 : threadMs();
            ways[i].run();
            cpu[i].push_back((ways[i].process ? processSeconds() * 1e3 : threadMs()) - c0);
            wall[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    engine::tobitmap::forceBaseline(false);
    for (size_t i = 0; i < std::size(ways); ++i)
        std::printf("| %s | %.2f | %.2f |\n", ways[i].name, median(cpu[i]), median(wall[i]));
    av_frame_free(&dst);
    av_frame_free(&back);
    av_frame_free(&in);
    sws_freeContext(threaded);
    return 0;
}

} // namespace

// The first argument picks the mode, and without a mode word it is the round count for effects.
// The default counts, 31 and 5, are odd, so the median is a true middle sample.
int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--to-bitmap")
        return toBitmap(argc >= 3 ? std::atoi(argv[2]) : 31);
    if (argc >= 3 && std::string(argv[1]) == "--conversion")
        return conversion(argv[2], argc >= 4 ? std::atoi(argv[3]) : 5);
    return effects(argc >= 2 ? std::atoi(argv[1]) : 31);
}
