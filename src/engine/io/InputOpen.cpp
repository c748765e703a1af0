#include "InputOpen.h"

#include "MemoryInput.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace brindle::engine {

namespace {

// The protocol asks the adapter for blocks of this size; 32 KiB is a whole number of DVD sectors.
constexpr int kIoBufferSize = 32768;

// A token nobody cancels, for inputs opened without one.
const CancelToken& neverCancelled()
{
    static const CancelToken::Ptr t = CancelToken::make();
    return *t;
}

// State of one input, owned by the AVFormatContext through ctx->opaque: its token, the bounds
// of its probe and, for memory and wave inputs, the custom I/O.
struct InputState {
    CancelToken::Ptr token;
    std::unique_ptr<CancelWake> adapterStop; // tells the memory adapter when the token is cancelled
    MemoryAccessAdapter* memory = nullptr; // set for memory inputs, opened
    WaveInputAdapter* wave = nullptr; // set for wave inputs
    // A pipe or device read by us, so that a read waiting for data ends when cancelled.
    int fd = -1;
    int wakeFd = -1; // the token's wake-up descriptor, open as long as `token` is held
    int channels = 0;
    int frameBytes = 0;
    int64_t readCount = 0;
    AVIOContext* pb = nullptr;
    // While probing: bounds, and which one ended it.
    AVFormatContext* ctx = nullptr;
    int64_t byteLimit = 0;
    std::chrono::steady_clock::time_point deadline{};
    bool probing = false;
    const char* boundHit = nullptr;
    // Files the demuxer opens itself (playlist entries, segments, nested scripts), through
    // nestedOpen: those open now, what the closed ones read, how many were opened while probing,
    // and the first name refused.
    std::vector<AVIOContext*> nested;
    int64_t nestedClosedBytes = 0;
    int nestedProbeOpens = 0;
    std::string refusedName;

    ~InputState()
    {
        adapterStop.reset();
        if (fd >= 0)
            ::close(fd);
        if (memory) {
            try {
                memory->close();
            } catch (...) {}
        }
        if (pb) {
            av_freep(&pb->buffer);
            avio_context_free(&pb);
        }
    }

    const CancelToken& cancel() const { return token ? *token : neverCancelled(); }

    void setToken(CancelToken::Ptr t)
    {
        adapterStop.reset();
        token = std::move(t);
        wakeFd = token && fd >= 0 ? token->wakeFd() : -1;
        if (token && memory) {
            MemoryAccessAdapter* m = memory;
            adapterStop = std::make_unique<CancelWake>(token, [m] {
                try {
                    m->stop();
                } catch (...) {}
            });
        }
    }

    int64_t bytesRead() const
    {
        int64_t n = nestedClosedBytes;
        for (const AVIOContext* c : nested)
            n += c->bytes_read;
        if (pb)
            return n + pb->bytes_read;
        return n + (ctx && ctx->pb ? ctx->pb->bytes_read : 0);
    }
};

// libavformat polls this during blocking work, and a non-zero result aborts the operation.
// Cancellation counts at any time, the bounds only while probing. Once a bound is hit, each later
// call during the probe returns 1 as well.
int interrupted(void* opaque)
{
    auto* s = static_cast<InputState*>(opaque);
    if (s->cancel().cancelled())
        return 1;
    if (!s->probing)
        return 0;
    if (s->byteLimit > 0 && s->bytesRead() > s->byteLimit)
        s->boundHit = "bytes";
    else if (s->deadline != std::chrono::steady_clock::time_point{} && std::chrono::steady_clock::now() > s->deadline)
        s->boundHit = "time";
    return s->boundHit ? 1 : 0;
}

// What a local source may open of its own: local files, and what local playlists wrap them in.
constexpr const char* kLocalProtocols = "file,crypto,data";
// Opened while probing (a playlist's variants and first segments take a handful) and open at once
// (nested scripts): beyond these the source names itself, directly or in a ring.
constexpr int kNestedProbeOpens = 256;
constexpr int kNestedOpenAtOnce = 8;

// Every demuxer but the concatenation script: its nested inputs open with the library's own I/O,
// out of reach of nestedOpen, so a script that names itself recurses until descriptors run out.
// Nested demuxers inherit the list.
const char* allowedFormats()
{
    static const std::string list = [] {
        std::string names;
        void* it = nullptr;
        while (const AVInputFormat* f = av_demuxer_iterate(&it)) {
            if (std::string_view(f->name) == "concat")
                continue;
            names += names.empty() ? "" : ",";
            names += f->name;
        }
        return names;
    }();
    return list.c_str();
}

// Whether a local file refused as off the list is one of those left out.
bool isLeftOutFormat(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t head[2048 + AVPROBE_PADDING_SIZE] = {};
    const size_t n = std::fread(head, 1, 2048, f);
    std::fclose(f);
    AVProbeData pd{path.c_str(), head, int(n), nullptr};
    const AVInputFormat* fmt = av_probe_input_format(&pd, 1);
    return fmt && std::string_view(fmt->name) == "concat";
}

InputState* stateOf(AVFormatContext* s)
{
    // Nested demuxers copy the interrupt callback, so it leads every level back to the input's state.
    return s && s->interrupt_callback.callback == interrupted ? static_cast<InputState*>(s->interrupt_callback.opaque)
                                                              : nullptr;
}

bool localProtocol(const char* url)
{
    const char* name = avio_find_protocol_name(url);
    return name && av_match_list(name, kLocalProtocols, ',') > 0;
}

// Every file a demuxer opens goes through here, the input's own file included (avformat opens
// it with io_open too), so nested opens meet the same token, bounds and protocols.
int nestedOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    InputState* st = stateOf(s);
    if (!st)
        return AVERROR(EPERM);
    const bool own = st->ctx == s && pb == &s->pb && !s->pb;
    if (!own) {
        if (st->memory || st->wave || !localProtocol(url) || (flags & AVIO_FLAG_WRITE)) {
            if (st->refusedName.empty())
                st->refusedName = url;
            return AVERROR(EPERM);
        }
        if ((st->probing && ++st->nestedProbeOpens > kNestedProbeOpens) ||
            int(st->nested.size()) >= kNestedOpenAtOnce) {
            st->boundHit = "opens";
            return AVERROR_EXIT;
        }
    }
    if (interrupted(st))
        return AVERROR_EXIT;
    AVDictionary* opts = nullptr;
    if (options)
        av_dict_copy(&opts, *options, 0);
    av_dict_set(&opts, "protocol_whitelist", kLocalProtocols, 0);
    const int r = avio_open2(pb, url, flags, &s->interrupt_callback, &opts);
    av_dict_free(&opts);
    if (r >= 0 && !own)
        st->nested.push_back(*pb);
    return r;
}

int nestedClose(AVFormatContext* s, AVIOContext* pb)
{
    if (InputState* st = stateOf(s)) {
        auto it = std::find(st->nested.begin(), st->nested.end(), pb);
        if (it != st->nested.end()) {
            st->nestedClosedBytes += pb->bytes_read;
            st->nested.erase(it);
        }
    }
    return avio_close(pb);
}

// Adapters are application code: an exception must not cross the C libraries.
// What a read callback hands back for an adapter's count of `n` bytes out of `size`.
int readResult(int n, int size)
{
    if (n == 0)
        return AVERROR_EOF;
    // A count above `size` must not reach the library, which would take bytes past the buffer's
    // end as data.
    if (n < 0 || n > size)
        return AVERROR(EIO);
    return n;
}

int memoryRead(void* opaque, uint8_t* buf, int size)
{
    auto* io = static_cast<InputState*>(opaque);
    try {
        const CancelToken& cancel = io->cancel();
        if (cancel.cancelled())
            return AVERROR_EXIT;
        int n = io->memory->read(buf, size, cancel);
        // The token is checked again after the read, so a read cut short by cancellation is
        // reported as an exit and not as end of file or an I/O error, whatever count the adapter
        // returned.
        return cancel.cancelled() ? AVERROR_EXIT : readResult(n, size);
    } catch (...) {
        return AVERROR(EIO);
    }
}

int64_t memorySeek(void* opaque, int64_t offset, int whence)
{
    auto* io = static_cast<InputState*>(opaque);
    const CancelToken& cancel = io->cancel();
    if (cancel.cancelled())
        return AVERROR_EXIT;
    try {
        // AVSEEK_SIZE asks for the total length without moving, so the position is noted first and
        // sought again afterwards.
        if (whence & AVSEEK_SIZE) {
            // The adapter has no size call: ask for the end and go back.
            int64_t here = io->memory->seek(0, SEEK_CUR, cancel);
            if (here < 0)
                return AVERROR(ENOSYS);
            int64_t end = io->memory->seek(0, SEEK_END, cancel);
            io->memory->seek(here, SEEK_SET, cancel);
            return end < 0 ? AVERROR(ENOSYS) : end;
        }
        // AVSEEK_FORCE is a libavformat flag; without it `whence` is a plain SEEK_ value for the
        // adapter.
        whence &= ~AVSEEK_FORCE;
        int64_t r = io->memory->seek(offset, whence, cancel);
        return r < 0 ? AVERROR(EIO) : r;
    } catch (...) {
        return AVERROR(EIO);
    }
}

// Rounds the request down to whole frames: with 6 channels a frame is 12 bytes, so 32768 becomes
// 32760. A request smaller than one frame rounds to 0 and is refused.
int waveRead(void* opaque, uint8_t* buf, int size)
{
    auto* io = static_cast<InputState*>(opaque);
    // Whole sample frames only, so channels never slip.
    size -= size % io->frameBytes;
    if (size <= 0)
        return AVERROR(EINVAL);
    if (io->cancel().cancelled())
        return AVERROR_EXIT;
    try {
        return readResult(io->wave->readWaveData(io->readCount++, buf, size, io->channels), size);
    } catch (...) {
        return AVERROR(EIO);
    }
}

// The whole text must be a decimal number that fits an int, so "12x", " 12" and "+12" fail. `id`
// may have been changed even on failure: "12x" leaves 12 in it.
bool parseId(std::string_view text, int& id)
{
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size();
}

// The callbacks get the address of `io`, so the state must stay where it is while pb lives. After
// success the buffer belongs to pb and is freed by the state's destructor; if the context cannot
// be allocated, the buffer is freed here.
bool makeIo(InputState& io, bool seekable, int (*read)(void*, uint8_t*, int), std::string& error)
{
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer)
        io.pb = avio_alloc_context(buffer, kIoBufferSize, 0, &io, read, nullptr, seekable ? memorySeek : nullptr);
    if (!io.pb) {
        av_free(buffer);
        error = "Out of memory";
        return false;
    }
    io.pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    return true;
}

// "memory:<id>[:<private data>]": everything after the second ':' is the adapter's, colons and all.
bool prepareMemory(const std::string& name, InputState& io, std::string& error)
{
    std::string_view rest = std::string_view(name).substr(7);
    size_t colon = rest.find(':');
    std::string_view idText = rest.substr(0, colon);
    std::string privateData = colon == std::string_view::npos ? std::string() : std::string(rest.substr(colon + 1));
    int id = 0;
    if (!parseId(idText, id)) {
        error = "Bad memory input name: " + name;
        return false;
    }
    MemoryAccessAdapter* adapter = findMemoryAdapter(id);
    if (!adapter) {
        error = "No memory input adapter " + std::to_string(id) + ": " + name;
        return false;
    }
    bool streamed = false;
    bool opened = false;
    try {
        opened = adapter->open(privateData, streamed);
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        error = "Memory input " + std::to_string(id) + " could not be opened: " + name;
        return false;
    }
    // Set only after a successful open, because the destructor closes whatever adapter is set
    // here. If makeIo then fails, the adapter is still closed.
    io.memory = adapter;
    return makeIo(io, !streamed, memoryRead, error);
}

int fdRead(void* opaque, uint8_t* buf, int size)
{
    auto* io = static_cast<InputState*>(opaque);
    while (true) {
        if (io->cancel().cancelled())
            return AVERROR_EXIT;
        ssize_t n = ::read(io->fd, buf, size_t(size));
        if (n > 0)
            return int(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return AVERROR(errno);
        // Nothing yet: wait for data or for the token (and while probing, for its deadline).
        // Without the token's descriptor (none could be made) the wait looks at it now and then.
        int timeoutMs = io->wakeFd >= 0 || !io->token ? -1 : 100;
        if (io->probing && io->deadline != std::chrono::steady_clock::time_point{}) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(io->deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                io->boundHit = "time";
                return AVERROR_EXIT;
            }
            timeoutMs = int(std::min<int64_t>(left.count() + 1, timeoutMs < 0 ? 1 << 30 : timeoutMs));
        }
        pollfd fds[2] = {{io->fd, POLLIN, 0}, {io->wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR)
            return AVERROR(errno);
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN))
            return AVERROR_EOF;
    }
}

// A pipe, a socket or a device: read without blocking, so that a stalled one can be cancelled.
bool prepareSpecialFile(const std::string& path, InputState& io, std::string& error)
{
    io.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (io.fd < 0) {
        error = path + ": " + avErrorText(AVERROR(errno));
        return false;
    }
    return makeIo(io, false, fdRead, error);
}

// Follows symbolic links. Regular files, and names that stat cannot find such as URLs, give false
// and are left to avformat.
bool isSpecialFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
}

// On failure `opts` may already hold entries; the caller frees it. Rates and channel counts of
// zero or less take the defaults.
bool prepareWave(const InputSpec& spec, InputState& io, AVDictionary*& opts, const AVInputFormat*& fmt,
                 std::string& error)
{
    int id = 0;
    if (!parseId(spec.name, id)) {
        error = "Bad wave input name: " + spec.name;
        return false;
    }
    WaveInputAdapter* adapter = findWaveAdapter(id);
    if (!adapter) {
        error = "No wave input adapter " + spec.name;
        return false;
    }
    if (!spec.sampleFormat.empty() && spec.sampleFormat != "s16") {
        error = "Wave input: sample format " + spec.sampleFormat + " is not supported (s16 only)";
        return false;
    }
    int rate = spec.sampleRate > 0 ? spec.sampleRate : kWaveDefaultSampleRate;
    int channels = spec.channels > 0 ? spec.channels : kWaveDefaultChannels;
    if (channels > 64) {
        error = "Wave input: bad channel count " + std::to_string(channels);
        return false;
    }
    // The adapter writes int16 in the machine's own byte order.
    fmt = av_find_input_format(AV_NE("s16be", "s16le"));
    if (!fmt) {
        error = "Wave input: the raw audio demuxer is missing";
        return false;
    }
    // Raw samples carry no header, so the demuxer must be told the rate and layout. The layout
    // travels as text: 2 channels become "stereo".
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    char layoutText[64];
    av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
    av_channel_layout_uninit(&layout);
    av_dict_set_int(&opts, "sample_rate", rate, 0);
    av_dict_set(&opts, "ch_layout", layoutText, 0);
    io.wave = adapter;
    io.channels = channels;
    io.frameBytes = 2 * channels;
    return makeIo(io, false, waveRead, error);
}

} // namespace

std::string avErrorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

AVFormatContext* openInput(const InputSpec& spec, std::string& error)
{
    initLibraryLogging();
    error.clear();
    const AVInputFormat* fmt = nullptr;
    AVDictionary* opts = nullptr;
    auto io = std::make_unique<InputState>();

    bool ok = true;
    if (spec.format == "waveinput") {
        ok = prepareWave(spec, *io, opts, fmt, error);
    } else {
        if (!spec.format.empty()) {
            fmt = av_find_input_format(spec.format.c_str());
            if (!fmt) {
                error = "Unknown input format: " + spec.format;
                return nullptr;
            }
            // Raw formats take their layout from "-ar" / "-ac"; others ignore these.
            if (spec.sampleRate > 0)
                av_dict_set_int(&opts, "sample_rate", spec.sampleRate, 0);
            if (spec.channels > 0) {
                AVChannelLayout layout;
                av_channel_layout_default(&layout, spec.channels);
                char text[64];
                av_channel_layout_describe(&layout, text, sizeof text);
                av_channel_layout_uninit(&layout);
                av_dict_set(&opts, "ch_layout", text, 0);
            }
        }
        if (spec.name.rfind("memory:", 0) == 0) {
            io->token = spec.token; // the adapter's open already reads
            ok = prepareMemory(spec.name, *io, error);
        } else if (isSpecialFile(spec.name)) {
            ok = prepareSpecialFile(spec.name, *io, error);
        }
    }
    if (!ok) {
        av_dict_free(&opts);
        return nullptr;
    }
    io->setToken(spec.token);

    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        av_dict_free(&opts);
        error = "Out of memory";
        return nullptr;
    }
    ctx->interrupt_callback = {interrupted, io.get()};
    ctx->opaque = io.get();
    ctx->io_open = nestedOpen;
    ctx->io_close2 = nestedClose;
    ctx->protocol_whitelist = av_strdup(kLocalProtocols);
    ctx->format_whitelist = av_strdup(allowedFormats());
    io->ctx = ctx;
    if (io->pb)
        ctx->pb = io->pb;
    io->byteLimit = spec.probeByteLimit;
    if (spec.probeTimeLimitMs > 0)
        io->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(spec.probeTimeLimitMs);
    io->probing = true;
    auto refused = [&](const InputState& st, int r) {
        if (!st.refusedName.empty())
            return spec.name + ": it refers to " + st.refusedName + ", which is not a local file it may open";
        if (st.boundHit && std::string(st.boundHit) == "opens")
            return spec.name + ": it refers to itself or to more than " + std::to_string(kNestedProbeOpens) +
                " other files";
        if (st.boundHit)
            return spec.name + ": " +
                (std::string(st.boundHit) == "bytes" ? "the file could not be read within " +
                         std::to_string(spec.probeByteLimit / (1024 * 1024)) + " MB"
                                                     : "the file could not be read within " +
                         std::to_string(spec.probeTimeLimitMs / 1000) + " seconds");
        if (st.cancel().cancelled())
            return spec.name + ": cancelled";
        if (r == AVERROR(EINVAL) && !st.pb && isLeftOutFormat(spec.name))
            return spec.name + ": it is a concatenation script, which a source may not be";
        return spec.name + ": " + avErrorText(r);
    };
    // On failure avformat frees ctx but not a custom pb nor the opaque; io still owns those.
    int r = avformat_open_input(&ctx, spec.name.c_str(), fmt, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        error = refused(*io, r);
        return nullptr;
    }
    InputState* state = io.release();
    r = avformat_find_stream_info(ctx, nullptr);
    if (r >= 0 && state->boundHit)
        r = AVERROR_EXIT;
    if (r < 0 || state->cancel().cancelled()) {
        error = refused(*state, r);
        closeInput(ctx);
        return nullptr;
    }
    state->probing = false;
    return ctx;
}

// Accepts null, and leaves the caller's pointer null. The state is deleted after
// avformat_close_input because the demuxer may still use the interrupt callback and the custom pb
// while closing; avformat leaves a custom pb to its owner, here the state's destructor.
void closeInput(AVFormatContext*& ctx)
{
    if (!ctx)
        return;
    auto* io = static_cast<InputState*>(ctx->opaque);
    if (!(ctx->flags & AVFMT_FLAG_CUSTOM_IO) && io)
        io->pb = nullptr; // avformat's own
    avformat_close_input(&ctx);
    delete io;
}

// Replaces the token of an open input, for example when another task takes it over. `ctx` must
// come from openInput, as its opaque pointer is cast to the state unchecked; a null context is
// ignored.
void setInputToken(AVFormatContext* ctx, CancelToken::Ptr token)
{
    if (ctx && ctx->opaque)
        static_cast<InputState*>(ctx->opaque)->setToken(std::move(token));
}

} // namespace brindle::engine
