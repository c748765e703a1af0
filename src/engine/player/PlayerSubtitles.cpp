/*
 * Turns the packets of a subtitle stream into timed subtitles and keeps them sorted by start. Each
 * packet goes through decode(), which works out start and end in microseconds from the input's
 * start, gathers picture pieces and text lines, and hands the result to store(). There, and on an
 * empty event, endOpen() shortens earlier subtitles whose end was only assumed. The list is shared
 * between threads under m_, while the decoder context is used without a lock and so belongs to the
 * thread that calls open(), decode() and flush().
 */
#include "PlayerSubtitles.h"

#include <algorithm>
#include <cstring>

#include "AsciiText.h"

namespace brindle::engine::player {

namespace {

// A subtitle whose stream says nothing of its end, and nothing follows, goes after this long.
constexpr int64_t kOpenEndUs = 10000000;
// What was shown this long before the clock is not kept.
constexpr int64_t kKeepBehindUs = 2000000;
constexpr size_t kMaxKept = 512;

struct SubtitleHolder {
    AVSubtitle s{};
    // The zeroed struct makes this harmless when the decoder filled in nothing, and it covers
    // every early return in decode().
    ~SubtitleHolder() { avsubtitle_free(&s); }
};

// Expands a palette picture to tightly packed R,G,B,A. Palette entries are 32-bit values with
// alpha on top, so 0x80FF0000 becomes the bytes FF 00 00 80. The caller must have checked that the
// size is positive and both data planes are set.
PlayerSubtitle::Piece pieceOf(const AVSubtitleRect& r)
{
    PlayerSubtitle::Piece p;
    p.x = r.x;
    p.y = r.y;
    p.width = r.w;
    p.height = r.h;
    p.rgba.resize(size_t(r.w) * r.h * 4);
    const auto* palette = reinterpret_cast<const uint32_t*>(r.data[1]);
    const int colours = std::clamp(r.nb_colors, 0, 256);
    for (int y = 0; y < r.h; ++y) {
        // Source rows may be padded, so they step by linesize; the output steps by the width
        // alone.
        const uint8_t* in = r.data[0] + size_t(y) * r.linesize[0];
        uint8_t* out = p.rgba.data() + size_t(y) * r.w * 4;
        for (int x = 0; x < r.w; ++x, out += 4) {
            // An index beyond the palette gives a fully transparent pixel instead of a read past
            // its end.
            const uint32_t c = in[x] < colours ? palette[in[x]] : 0;
            out[0] = uint8_t(c >> 16);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c);
            out[3] = uint8_t(c >> 24);
        }
    }
    return p;
}

} // namespace

// Only the leading commas are counted, so those in the text survive: "0,0,Default,,0,0,0,,{\i1}Hi,
// you\NBye" gives "Hi, you" and "Bye". An event with too few fields gives no lines.
std::vector<std::string> assTextLines(const std::string& event)
{
    // The text is the last field: after 8 commas, or 9 in a file's own "Dialogue:" line.
    size_t at = 0;
    const int fields = event.rfind("Dialogue:", 0) == 0 ? 9 : 8;
    for (int i = 0; i < fields; ++i) {
        at = event.find(',', at);
        if (at == std::string::npos)
            return {};
        ++at;
    }
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = at; i < event.size(); ++i) {
        const char c = event[i];
        if (c == '{') {
            const size_t close = event.find('}', i);
            // A brace that is never closed is kept as ordinary text.
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        if (c == '\\' && i + 1 < event.size()) {
            const char n = event[i + 1];
            if (n == 'N' || n == 'n') {
                lines.push_back(ascii::trim(line, " \t\r"));
                line.clear();
                ++i;
                continue;
            }
            if (n == 'h') {
                line += ' ';
                ++i;
                continue;
            }
        }
        if (c == '\n') {
            lines.push_back(ascii::trim(line, " \t\r"));
            line.clear();
            continue;
        }
        line += c;
    }
    lines.push_back(ascii::trim(line, " \t\r"));
    // Blank lines go only at the two ends; one between two texts stays as spacing.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    while (!lines.empty() && lines.front().empty())
        lines.erase(lines.begin());
    return lines;
}

bool SubtitleTrack::open(const AVStream* stream, int canvasWidth, int canvasHeight, int64_t inputStart)
{
    ctx_.reset();
    index_ = -1;
    {
        std::lock_guard lock(m_);
        list_.clear();
    }
    if (!stream)
        return true;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecContextPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0)
        return false;
    // Must be set before decoding: decode() converts packet times and durations with it.
    ctx->pkt_timebase = stream->time_base;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return false;
    // Members are set only once the decoder is open, so a failed open leaves no context and index
    // -1.
    ctx_ = std::move(ctx);
    index_ = stream->index;
    canvasW_ = stream->codecpar->width > 0 ? stream->codecpar->width : canvasWidth;
    canvasH_ = stream->codecpar->height > 0 ? stream->codecpar->height : canvasHeight;
    inputStart_ = inputStart;
    return true;
}

void SubtitleTrack::flush()
{
    if (ctx_)
        avcodec_flush_buffers(ctx_.get());
    std::lock_guard lock(m_);
    list_.clear();
}

bool SubtitleTrack::decode(const AVPacket* pkt, int64_t clockUs)
{
    if (!ctx_ || !pkt)
        return false;
    SubtitleHolder h;
    int got = 0;
    // The decoder takes a packet it does not change, but its signature does not say so.
    if (avcodec_decode_subtitle2(ctx_.get(), &h.s, &got, const_cast<AVPacket*>(pkt)) < 0 || !got)
        return false;
    // The decoder's pts is already in microseconds; the packet's own is in stream units and needs
    // rescaling.
    int64_t base = h.s.pts;
    if (base == AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE)
        base = av_rescale_q(pkt->pts, ctx_->pkt_timebase, AV_TIME_BASE_Q);
    if (base == AV_NOPTS_VALUE)
        return false;
    auto sub = std::make_shared<PlayerSubtitle>();
    // Display times are milliseconds after the base: base 5000000, input start 1000000 and a
    // display start of 500 give 4500000.
    sub->startUs = base - inputStart_ + int64_t(h.s.start_display_time) * 1000;
    bool ended = h.s.end_display_time > h.s.start_display_time && h.s.end_display_time != UINT32_MAX;
    if (ended)
        sub->endUs = base - inputStart_ + int64_t(h.s.end_display_time) * 1000;
    else if (pkt->duration > 0) // text subtitles in a container carry their length on the packet
        sub->endUs = base - inputStart_ + av_rescale_q(pkt->duration, ctx_->pkt_timebase, AV_TIME_BASE_Q);
    else
        sub->endUs = sub->startUs + kOpenEndUs;
    // Only the assumed kOpenEndUs end counts as open; an end from the decoder or the packet's
    // duration is not moved by endOpen().
    ended = ended || pkt->duration > 0;
    int right = 0, bottom = 0;
    for (unsigned i = 0; i < h.s.num_rects; ++i) {
        const AVSubtitleRect& r = *h.s.rects[i];
        if (r.type == SUBTITLE_BITMAP && r.w > 0 && r.h > 0 && r.data[0] && r.data[1]) {
            sub->pieces.push_back(pieceOf(r));
            right = std::max(right, r.x + r.w);
            bottom = std::max(bottom, r.y + r.h);
        } else if (r.type == SUBTITLE_ASS && r.ass) {
            for (std::string& l : assTextLines(r.ass))
                sub->lines.push_back(std::move(l));
        } else if (r.type == SUBTITLE_TEXT && r.text) {
            // The eight commas stand in for the fields assTextLines() skips, so plain text takes
            // the same path.
            for (std::string& l : assTextLines(std::string(",,,,,,,,") + r.text))
                sub->lines.push_back(std::move(l));
        }
    }
    // Without a video to give the canvas, a DVD's picture size holds the pieces.
    sub->canvasWidth = canvasW_ > 0 ? canvasW_ : std::max(right, 720);
    sub->canvasHeight = canvasH_ > 0 ? canvasH_ : std::max(bottom, 576);
    if (sub->pieces.empty() && sub->lines.empty()) {
        // A clearing event: what shows without an end of its own ends here.
        std::lock_guard lock(m_);
        endOpen(sub->startUs);
        return false;
    }
    // Asked before store(), because the move leaves `sub` empty.
    const bool now = sub->covers(clockUs);
    store(std::move(sub), !ended, clockUs);
    return now;
}

// The caller holds m_, which is not recursive. With us at 5 s, an open subtitle running from 2 s
// to an assumed 12 s now ends at 5 s; one starting after 5 s is left alone.
void SubtitleTrack::endOpen(int64_t us)
{
    for (Entry& e : list_) {
        if (e.openEnded && e.sub->endUs > us && e.sub->startUs <= us) {
            // at() may have handed this object to another thread, which reads it without the lock,
            // so a changed copy takes its place.
            auto cut = std::make_shared<PlayerSubtitle>(*e.sub);
            cut->endUs = us;
            e.sub = std::move(cut);
            e.openEnded = false;
        }
    }
}

void SubtitleTrack::store(std::shared_ptr<PlayerSubtitle> sub, bool openEnded, int64_t clockUs)
{
    std::lock_guard lock(m_);
    endOpen(sub->startUs);
    const bool picture = !sub->pieces.empty();
    if (picture) {
        // A picture subtitle replaces the one before it.
        for (Entry& e : list_) {
            // Unlike endOpen(), this also cuts pictures that had a definite end. Text subtitles
            // are left to overlap.
            if (!e.sub->pieces.empty() && e.sub->covers(sub->startUs)) {
                auto cut = std::make_shared<PlayerSubtitle>(*e.sub);
                cut->endUs = sub->startUs;
                e.sub = std::move(cut);
            }
        }
    }
    // Pruning comes before the insert, so the new subtitle is never the one dropped and the list
    // holds at most kMaxKept. It stops at the first entry still worth keeping, even if later ones
    // have expired.
    while (!list_.empty() && (list_.front().sub->endUs < clockUs - kKeepBehindUs || list_.size() >= kMaxKept))
        list_.pop_front();
    Entry e{std::move(sub), openEnded};
    // Among equal starts the new one goes last, so the backward search in at() meets it first.
    auto pos = std::upper_bound(list_.begin(), list_.end(), e.sub->startUs,
                                [](int64_t t, const Entry& x) { return t < x.sub->startUs; });
    list_.insert(pos, std::move(e));
}

// The returned pointer keeps the subtitle alive after the list has dropped or replaced it.
std::shared_ptr<const PlayerSubtitle> SubtitleTrack::at(int64_t us) const
{
    std::lock_guard lock(m_);
    // The latest to start among those that cover `us`.
    for (auto it = list_.rbegin(); it != list_.rend(); ++it)
        if (it->sub->covers(us))
            return it->sub;
    return nullptr;
}

} // namespace brindle::engine::player
