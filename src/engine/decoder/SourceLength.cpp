/*
 * Works out how long a media source is when its container's stated duration is missing or in
 * doubt. statedRiffLength reads the file directly and walks its chunks through RiffFile and
 * forChunks, while the other public functions work on an AVFormatContext the caller has already
 * opened. measurePackets, clockJumps and durationIsAnEnd read packets and so move that context's
 * position; startFarFromZero only compares two of its fields. Times of streams with different time
 * bases are brought to microseconds before they are compared.
 */
#include "SourceLength.h"

#include "ClockLine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace brindle::engine {

namespace {

constexpr AVRational kMicro{1, AV_TIME_BASE};
// How far into a RIFF file its header is looked for, and how many tail packets are read.
constexpr int64_t kRiffHeaderBytes = int64_t(1) << 20;
constexpr int kTailPackets = 4096;
// Where a clock that may jump is looked at, and how many packets each look reads at most.
constexpr int kClockLooks = 8;
constexpr int kLookPackets = 256;

// The top byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int. Bytes 44 AC 00 00 give 0xAC44 = 44100.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

struct RiffFile {
    std::ifstream in;
    bool read(int64_t at, unsigned char* to, size_t n)
    {
        // A read that ran past the end leaves the stream in a failed state in which seekg does
        // nothing, so the state is cleared before each read.
        in.clear();
        in.seekg(at);
        return bool(in.read(reinterpret_cast<char*>(to), std::streamsize(n)));
    }
};

// The chunks of [from, to): calls `each(id, dataOffset, size)` until it returns false.
template <typename Each>
void forChunks(RiffFile& f, int64_t from, int64_t to, Each each)
{
    unsigned char head[8];
    // Each step moves on by at least the 8 header bytes, so a chunk of size 0 cannot hold the loop
    // in place.
    while (from + 8 <= to && from < kRiffHeaderBytes && f.read(from, head, 8)) {
        const uint32_t size = le32(head + 4);
        if (!each(std::string(reinterpret_cast<char*>(head), 4), from + 8, int64_t(size)))
            return;
        // Chunk data is padded to an even length and the size leaves the pad byte out: size 5
        // moves on by 8 + 5 + 1 = 14.
        from += 8 + int64_t(size) + (size & 1);
    }
}

// Needs "fmt " ahead of "data", since the walk stops at the data chunk. With 176400 bytes per
// second and 1764000 bytes of data the result is 10000000 µs.
std::optional<int64_t> wavLength(RiffFile& f, int64_t end)
{
    std::optional<uint32_t> byteRate;
    std::optional<int64_t> length;
    forChunks(f, 12, end, [&](const std::string& id, int64_t at, int64_t size) {
        unsigned char b[12];
        // The byte rate sits 8 bytes into the format chunk, so its first 12 bytes are enough,
        // whatever extension follows.
        if (id == "fmt " && size >= 12 && f.read(at, b, 12)) {
            byteRate = le32(b + 8);
        } else if (id == "data") {
            // 0 and sizes from 2 GiB up are what writers that cannot go back leave for "unknown"
            // (all ones, or the largest signed value); a file that big has the demuxer's length.
            if (byteRate && *byteRate > 0 && size > 0 && size < 0x7FFFFFFF)
                length = av_rescale(size, AV_TIME_BASE, *byteRate);
            return false;
        }
        return true;
    });
    return length;
}

std::optional<int64_t> aviLength(RiffFile& f, int64_t end)
{
    // These stay 0 when their header is absent, which the check after the walk takes as "not
    // stated".
    uint32_t usPerFrame = 0, frames = 0, odmlFrames = 0;
    forChunks(f, 12, end, [&](const std::string& id, int64_t at, int64_t size) {
        unsigned char kind[4];
        if (id != "LIST" || size < 4 || !f.read(at, kind, 4) || std::memcmp(kind, "hdrl", 4) != 0)
            return true;
        // A LIST chunk's data opens with a four-letter kind, so its sub-chunks begin 4 bytes in.
        forChunks(f, at + 4, at + size, [&](const std::string& sub, int64_t subAt, int64_t subSize) {
            unsigned char b[20];
            if (sub == "avih" && subSize >= 20 && f.read(subAt, b, 20)) {
                usPerFrame = le32(b);
                frames = le32(b + 16);
            } else if (sub == "LIST" && subSize >= 12 && f.read(subAt, b, 12) && std::memcmp(b, "odml", 4) == 0 &&
                       std::memcmp(b + 4, "dmlh", 4) == 0) {
                // Files past the first RIFF piece count all their frames here.
                unsigned char n[4];
                // The count follows the kind "odml" (4 bytes), the id "dmlh" (4) and that chunk's
                // size (4), hence offset 12.
                if (f.read(subAt + 12, n, 4))
                    odmlFrames = le32(n);
            }
            return true;
        });
        return false;
    });
    // The larger count wins: the main header may count the first piece only, and a file without
    // the extended header leaves odmlFrames at 0.
    const uint32_t count = std::max(frames, odmlFrames);
    if (!usPerFrame || !count)
        return std::nullopt;
    // Multiplied in 64 bits: 200000 frames of 40000 µs make 8000000000 µs, more than 32 bits hold.
    return int64_t(count) * usPerFrame;
}

} // namespace

std::optional<PacketMeasure> measurePackets(AVFormatContext* fmt, int64_t fileBytes, int64_t byteBudget,
                                            bool continuous)
{
    ClockLine line(fmt);
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return std::nullopt;
    const size_t n = fmt->nb_streams;
    // The extreme start values make last > first false for a stream that never gets a time, so it
    // drops out of the span below.
    std::vector<int64_t> bytes(n, 0), first(n, INT64_MAX), last(n, INT64_MIN);
    bool ended = false;
    while (true) {
        // Checked between packets, so the last one may run past the budget. The position is
        // counted from the start of the input, not from where this call began reading.
        if (fmt->pb && avio_tell(fmt->pb) > byteBudget)
            break;
        // A read error counts as the end too, and the span is then not scaled up.
        if (av_read_frame(fmt, pkt) < 0) {
            ended = true;
            break;
        }
        // Has to come before the time stamps are read below, as it works on the packet itself.
        if (continuous && line.active())
            line.apply(pkt);
        const size_t i = size_t(pkt->stream_index);
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (i < n) {
            bytes[i] += pkt->size;
            if (ts != AV_NOPTS_VALUE) {
                const AVRational tb = fmt->streams[i]->time_base;
                first[i] = std::min(first[i], av_rescale_q(ts, tb, kMicro));
                // The end of a packet is its time plus its duration, so the last packet's own
                // length counts. A negative duration is taken as 0.
                last[i] = std::max(last[i], av_rescale_q(ts + std::max<int64_t>(pkt->duration, 0), tb, kMicro));
            }
        }
        av_packet_unref(pkt);
    }
    const int64_t readBytes = fmt->pb ? avio_tell(fmt->pb) : 0;
    av_packet_free(&pkt);
    int64_t from = INT64_MAX, to = INT64_MIN;
    for (size_t i = 0; i < n; ++i)
        if (last[i] > first[i]) {
            from = std::min(from, first[i]);
            to = std::max(to, last[i]);
        }
    // Also keeps a zero span out of the divisions below.
    if (to <= from)
        return std::nullopt;
    PacketMeasure m;
    m.durationUs = to - from;
    // If 64 MB of a 640 MB file span 60 s, the scale is 10 and the length becomes 600 s.
    double scale = 1;
    if (!ended && readBytes > 0 && fileBytes > readBytes) // the rest is taken to go on alike
        scale = double(fileBytes) / double(readBytes);
    m.durationUs = int64_t(double(m.durationUs) * scale);
    if (fileBytes > 0)
        m.bitRate = av_rescale(fileBytes, 8 * AV_TIME_BASE, m.durationUs);
    m.streamBitRates.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        // Bytes and span both come from the part that was read, so no scaling is needed here. A
        // stream with packets but no usable span of its own is measured over the common one.
        const int64_t span = last[i] > first[i] ? last[i] - first[i] : to - from;
        if (bytes[i] > 0)
            m.streamBitRates[i] = av_rescale(bytes[i], 8 * AV_TIME_BASE, span);
    }
    return m;
}

std::optional<int64_t> statedRiffLength(const std::string& path)
{
    RiffFile f;
    f.in.open(path, std::ios::binary);
    std::array<unsigned char, 12> head{};
    if (!f.in || !f.read(0, head.data(), head.size()) || std::memcmp(head.data(), "RIFF", 4) != 0)
        return std::nullopt;
    // The stated size leaves out the 8 bytes of id and size before it. A size of 0 puts the end at
    // 8, before the first chunk at 12, so no chunk is visited and no length results.
    const int64_t end = 8 + int64_t(le32(head.data() + 4));
    if (std::memcmp(head.data() + 8, "WAVE", 4) == 0)
        return wavLength(f, end);
    if (std::memcmp(head.data() + 8, "AVI ", 4) == 0)
        return aviLength(f, end);
    return std::nullopt;
}

bool clockJumps(AVFormatContext* fmt)
{
    // An input without byte access gets -1 and is turned away below, as the looks seek by byte
    // position.
    const int64_t size = fmt->pb ? avio_size(fmt->pb) : -1;
    if (!(fmt->iformat->flags & AVFMT_TS_DISCONT) || size <= 0 || fmt->start_time == AV_NOPTS_VALUE ||
        fmt->duration == AV_NOPTS_VALUE || fmt->duration <= 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return false;
    // From one look to the next the time of one stream goes on by about a share of the length
    // (streams are muxed apart by up to a second); the same jumps as a conversion's (ClockLine)
    // count.
    int watched = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (watched < 0)
        watched = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (watched < 0) {
        av_packet_free(&pkt);
        return false;
    }
    const AVRational tb = fmt->streams[watched]->time_base;
    // For a duration of 80 minutes the looks are expected 10 minutes apart.
    const int64_t step = fmt->duration / kClockLooks;
    int64_t before = fmt->start_time;
    bool jumps = false;
    for (int k = 1; k <= kClockLooks && !jumps; ++k) {
        // The last look reads nothing: it takes the container's own end, start plus duration, and
        // compares that with the look before it.
        int64_t at = fmt->start_time + fmt->duration;
        if (k < kClockLooks) {
            if (av_seek_frame(fmt, -1, size * k / kClockLooks, AVSEEK_FLAG_BYTE) < 0)
                break;
            at = AV_NOPTS_VALUE;
            // Stops at the first decode time of the watched stream. Decode times are used because
            // they rise in file order, where presentation times may go back a little.
            for (int n = 0; n < kLookPackets && at == AV_NOPTS_VALUE && av_read_frame(fmt, pkt) >= 0; ++n) {
                if (pkt->stream_index == watched && pkt->dts != AV_NOPTS_VALUE)
                    at = av_rescale_q(pkt->dts, tb, kMicro);
                av_packet_unref(pkt);
            }
            if (at == AV_NOPTS_VALUE)
                continue;
        }
        // With looks 600 s apart, going from 1200 s to 1800 s is no jump. A step back counts
        // beyond kBackUs, and a step ahead once it exceeds 600 s by more than kJumpUs.
        jumps = at + ClockLine::kBackUs < before || at - before > step + ClockLine::kJumpUs;
        before = at;
    }
    av_packet_free(&pkt);
    // Every path that has tried a seek comes through here; the earlier returns have not moved the
    // input.
    av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE);
    return jumps;
}

bool startFarFromZero(const AVFormatContext* fmt)
{
    const int64_t start = fmt->start_time, length = fmt->duration;
    // A duration at or below the start cannot be an end on the same time line, so there is nothing
    // to tell apart.
    if (start == AV_NOPTS_VALUE || length == AV_NOPTS_VALUE || start <= 0 || length <= start)
        return false;
    // For a length of 600 s the bound is 6 s, so a start of 7 s counts as far; below 50 s of
    // length the half second decides.
    return start > std::max<int64_t>(AV_TIME_BASE / 2, length / 100);
}

bool durationIsAnEnd(AVFormatContext* fmt)
{
    // Both values must be known when this is called, since the seek target and the comparison are
    // built from them.
    const int64_t start = fmt->start_time, duration = fmt->duration;
    if (av_seek_frame(fmt, -1, start + duration, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return false;
    int64_t end = INT64_MIN;
    for (int k = 0; k < kTailPackets && av_read_frame(fmt, pkt) >= 0; ++k) {
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE && pkt->stream_index < int(fmt->nb_streams)) {
            const AVRational tb = fmt->streams[pkt->stream_index]->time_base;
            // The maximum over all streams is kept, as the packet read last need not be the one
            // that ends last.
            end = std::max(end, av_rescale_q(ts + std::max<int64_t>(pkt->duration, 0), tb, kMicro));
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (end == INT64_MIN)
        return false;
    const auto distance = [](int64_t a, int64_t b) { return a > b ? a - b : b - a; };
    // With start 10 s and duration 100 s, packets ending at 100.2 s are 0.2 s from one reading and
    // 9.8 s from the other, so the result is true. An end at 109.9 s gives false, and so does a
    // tie.
    return distance(end, duration) < distance(end, start + duration);
}

} // namespace brindle::engine
