#include "Engine.h"
#include "InputOpen.h"

#include <cstdlib>
#include <mutex>
#include <string_view>
#ifdef __GLIBC__
#include <malloc.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace brindle::engine {

namespace {

// What the catalogue's containers and codecs, the DVD and memory inputs and the filter chains of
// the command builder need. A library built without one of these cannot serve every profile.
constexpr std::string_view kMuxers[] = {"mp4", "matroska", "avi",  "mpeg", "dvd",  "vcd", "svcd", "webm", "ogg",
                                        "flv", "3gp",      "3g2",  "mov",  "asf",  "rm",  "dv",   "psp",  "ipod",
                                        "wav", "mp3",      "adts", "ac3",  "flac", "mp2", "swf"};
constexpr std::string_view kDemuxers[] = {"mpeg", "mpegts", "mov", "matroska", "avi",   "asf",   "flv",    "ogg",
                                          "mp3",  "wav",    "aac", "ac3",      "s16le", "s16be", "concat", "image2"};
constexpr std::string_view kEncoders[] = {"libx264",    "mpeg4",      "aac",  "ac3",   "mp2",       "libmp3lame",
                                          "mpeg2video", "mpeg1video", "wmv2", "wmav2", "libvorbis", "libtheora",
                                          "libvpx",     "flv",        "h263", "rv10",  "rv20",      "dvvideo",
                                          "pcm_s16le",  "msmpeg4",    "flac"};
constexpr std::string_view kDecoders[] = {"h264", "hevc", "mpeg4", "mpeg2video", "mpeg1video", "mjpeg", "aac",
                                          "ac3",  "mp3",  "mp2",   "pcm_s16le",  "pcm_dvd",    "dvdsub"};
constexpr std::string_view kFilters[] = {"buffer", "buffersink", "abuffer", "abuffersink", "scale",     "pad",
                                         "crop",   "eq",         "hue",     "fps",         "aresample", "aformat",
                                         "format", "setdar",     "setsar",  "transpose",   "hflip",     "vflip",
                                         "yadif",  "volume",     "null",    "anull",       "concat",    "pan"};

struct LoadResult {
    bool ok = false;
    std::string error;
};

template <size_t N>
void check(const std::string_view (&names)[N], const char* kind, bool (*exists)(const char*), std::string& missing)
{
    for (std::string_view n : names) {
        std::string name(n);
        if (!exists(name.c_str()))
            missing += std::string(missing.empty() ? "" : ", ") + kind + " " + name;
    }
}

// The allocator raises its thresholds as large blocks come and go, after which a conversion's
// picture buffers stay in the heaps of the threads that used them (some 200 MB after two 1080p
// tasks). Fixed thresholds keep large blocks mapped on their own and a heap's free top short, so
// memory goes back to the system when a batch ends. A task's stage and codec threads would each
// get a heap of their own, every one keeping its scattered free blocks resident (some 3 MB more
// than a one-thread converter on a 1080p task); a few shared heaps keep that down without
// threads waiting on each other's allocations (one heap for all of them does make them wait).
void keepLargeBuffersReturnable()
{
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    ::mallopt(M_ARENA_MAX, 4);
#endif
}

// A header may state a table of any length, and the demuxers allocate it before reading it: a
// 1.6 KB file asked for 1.8 GB in one piece. No picture, sound or index buffer comes near this.
constexpr size_t kLargestAllocation = size_t(512) << 20;

LoadResult runLoad()
{
    initLibraryLogging();
    keepLargeBuffersReturnable();
    av_max_alloc(kLargestAllocation);
    LoadResult r;
    // Linked at build time, but a different shared library may be found at run time.
    struct {
        const char* name;
        unsigned built;
        unsigned running;
    } libs[] = {{"libavformat", LIBAVFORMAT_VERSION_INT, avformat_version()},
                {"libavcodec", LIBAVCODEC_VERSION_INT, avcodec_version()},
                {"libavfilter", LIBAVFILTER_VERSION_INT, avfilter_version()},
                {"libavutil", LIBAVUTIL_VERSION_INT, avutil_version()},
                {"libswscale", LIBSWSCALE_VERSION_INT, swscale_version()},
                {"libswresample", LIBSWRESAMPLE_VERSION_INT, swresample_version()}};
    std::string missing;
    for (const auto& lib : libs) {
        if (AV_VERSION_MAJOR(lib.built) != AV_VERSION_MAJOR(lib.running))
            missing += std::string(missing.empty() ? "" : ", ") + lib.name + " " +
                std::to_string(AV_VERSION_MAJOR(lib.running)) + " (built for " +
                std::to_string(AV_VERSION_MAJOR(lib.built)) + ")";
    }
    if (missing.empty()) {
        check(
            kMuxers, "muxer", [](const char* n) { return av_guess_format(n, nullptr, nullptr) != nullptr; }, missing);
        check(
            kDemuxers, "demuxer", [](const char* n) { return av_find_input_format(n) != nullptr; }, missing);
        check(
            kEncoders, "encoder", [](const char* n) { return avcodec_find_encoder_by_name(n) != nullptr; }, missing);
        check(
            kDecoders, "decoder", [](const char* n) { return avcodec_find_decoder_by_name(n) != nullptr; }, missing);
        check(
            kFilters, "filter", [](const char* n) { return avfilter_get_by_name(n) != nullptr; }, missing);
    }
    if (missing.empty()) {
        r.ok = true;
    } else {
        r.error = "The media libraries lack: " + missing;
    }
    return r;
}

int logLevelFromText(const char* text)
{
    static const struct {
        const char* name;
        int level;
    } names[] = {{"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
                 {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                 {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},     {"trace", AV_LOG_TRACE}};
    for (const auto& n : names)
        if (std::string_view(text) == n.name)
            return n.level;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    return end != text && *end == 0 ? static_cast<int>(v) : AV_LOG_INFO;
}

} // namespace

void initLibraryLogging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* env = std::getenv("BRINDLE_ENGINE_LOG");
        av_log_set_level(env && *env ? logLevelFromText(env) : AV_LOG_QUIET);
    });
}

std::string libraryVersions()
{
    const struct {
        const char* name;
        unsigned version;
    } libs[] = {{"libavformat", avformat_version()}, {"libavcodec", avcodec_version()},
                {"libavfilter", avfilter_version()}, {"libavutil", avutil_version()},
                {"libswscale", swscale_version()},   {"libswresample", swresample_version()}};
    std::string out = std::string("FFmpeg libraries (") + av_version_info() + "):\n";
    for (const auto& lib : libs)
        out += std::string("  ") + lib.name + " " + std::to_string(AV_VERSION_MAJOR(lib.version)) + "." +
            std::to_string(AV_VERSION_MINOR(lib.version)) + "." + std::to_string(AV_VERSION_MICRO(lib.version)) + "\n";
    return out;
}

bool engineLoad(std::string* error)
{
    static const LoadResult result = runLoad();
    if (error)
        *error = result.error;
    return result.ok;
}

} // namespace brindle::engine
