#include "IfoInfo.h"

#include <optional>
#include <set>

#include "TimeText.h"

namespace brindle::dvd {

namespace {

constexpr size_t PgcTableSectorAt = 0xCC;
constexpr size_t VideoAttributesAt = 0x200;
constexpr size_t AudioCountAt = 0x202;
constexpr size_t SubpictureCountAt = 0x254;
constexpr int MaxAudioStreams = 8;
constexpr int MaxSubpictureStreams = 32;
constexpr int64_t MinPlausibleUs = 4'000'000;
constexpr int64_t MaxPlausibleUs = 36'000'000'000;
constexpr size_t CellEntrySize = 24;

// Bounds-checked big-endian reads: a read past the end fails the whole reading.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> b) : b_(b) {}
    bool has(size_t at, size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    bool u8(size_t at, uint32_t& v) const { return get(at, 1, v); }
    bool u16(size_t at, uint32_t& v) const { return get(at, 2, v); }
    bool u32(size_t at, uint32_t& v) const { return get(at, 4, v); }

private:
    bool get(size_t at, size_t n, uint32_t& v) const
    {
        if (!has(at, n))
            return false;
        v = 0;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | b_[at + i];
        return true;
    }
    std::span<const uint8_t> b_;
};

struct Language {
    const char* code;
    const char* label;
};
constexpr Language Languages[] = {
    {"en", "English"}, {"fr", "French"},    {"es", "Spanish"},  {"de", "German"},     {"da", "Danish"},
    {"fi", "Finnish"}, {"it", "Italian"},   {"ja", "Japanese"}, {"pt", "Portuguese"}, {"ru", "Russian"},
    {"ar", "Arabic"},  {"no", "Norwegian"}, {"tr", "Turkish"},  {"zh", "Chinese"},    {"ko", "Korean"},
    {"th", "Thai"},    {"in", "Hindi"},     {"ms", "Maltese"},
};

constexpr const char* AudioFormats[8] = {"AC3", "Unknow", "Mpeg-1", "Mpeg-2ext", "LPCM", "Unknow", "DTS", "Unknow"};

char lowerChar(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); }

std::optional<int64_t> bcd(uint32_t v)
{
    if ((v >> 4) > 9 || (v & 15) > 9)
        return std::nullopt;
    return (v >> 4) * 10 + (v & 15);
}

// A playback time: BCD hours, minutes, seconds, and frames with the rate in their top two bits
// (1 = 25, 3 = 30000/1001). A time whose digits are not decimal counts as nothing.
int64_t playbackUs(uint32_t h, uint32_t m, uint32_t s, uint32_t f)
{
    const auto hh = bcd(h), mm = bcd(m), ss = bcd(s), ff = bcd(f & 0x3F);
    if (!hh || !mm || !ss || !ff)
        return 0;
    int64_t us = ((*hh * 60 + *mm) * 60 + *ss) * 1'000'000;
    if ((f >> 6) == 1)
        us += *ff * 1'000'000 / 25;
    else if ((f >> 6) == 3)
        us += *ff * 1'001'000 / 30;
    return us;
}

bool listed(uint8_t first) { return first != 0 && first != 255; }

} // namespace

std::string ifoLanguage(uint8_t a, uint8_t b)
{
    std::string code{lowerChar(a), lowerChar(b)};
    for (const Language& l : Languages)
        if (code == l.code)
            return l.label;
    return code;
}

bool readIfoInfo(std::span<const uint8_t> ifo, IfoInfo& info)
{
    info = IfoInfo();
    const Bytes in(ifo);
    uint32_t pgcSector = 0, attr0 = 0, attr1 = 0, count = 0;
    if (!in.u32(PgcTableSectorAt, pgcSector) || !in.u8(VideoAttributesAt, attr0) ||
        !in.u8(VideoAttributesAt + 1, attr1))
        return false;

    const uint32_t standard = (attr0 >> 4) & 3;
    const uint32_t resolution = (attr1 >> 3) & 7;
    static constexpr int Widths[4] = {720, 704, 352, 352};
    static constexpr int Heights[2][4] = {{480, 480, 480, 240}, {576, 576, 576, 288}};
    if (standard <= 1 && resolution <= 3) {
        info.width = Widths[resolution];
        info.height = Heights[standard][resolution];
    }
    info.pal = standard == 1;
    info.wide = ((attr0 >> 2) & 3) == 3;

    if (!in.u16(AudioCountAt, count))
        return false;
    // More entries than a title set can have would read the fields after the table as audio.
    const int audioCount = std::min<int>(static_cast<int>(count), MaxAudioStreams);
    for (int k = 1; k <= audioCount; ++k) {
        const size_t e = AudioCountAt + 2 + static_cast<size_t>(k - 1) * 8;
        uint32_t b0 = 0, b1 = 0, l0 = 0, l1 = 0;
        if (!in.u8(e, b0) || !in.u8(e + 1, b1) || !in.u8(e + 2, l0) || !in.u8(e + 3, l1) || !in.has(e, 8))
            return false;
        std::string format = AudioFormats[(b0 >> 5) & 7];
        if (((b1 >> 4) & 3) == 0)
            format += ",48KHz";
        if ((b1 & 7) != 0)
            format += "," + std::to_string((b1 & 7) + 1) + "ch";
        if (listed(static_cast<uint8_t>(l0)))
            info.audioLabels.push_back(ifoLanguage(static_cast<uint8_t>(l0), static_cast<uint8_t>(l1)) + "," + format +
                                       " " + std::to_string(k));
    }

    if (!in.u16(SubpictureCountAt, count))
        return false;
    const int subCount = std::min<int>(static_cast<int>(count), MaxSubpictureStreams);
    for (int k = 1; k <= subCount; ++k) {
        const size_t e = SubpictureCountAt + 2 + static_cast<size_t>(k - 1) * 6;
        uint32_t l0 = 0, l1 = 0;
        if (!in.u8(e + 2, l0) || !in.u8(e + 3, l1) || !in.has(e, 6))
            return false;
        if (listed(static_cast<uint8_t>(l0)))
            info.subtitleLabels.push_back(ifoLanguage(static_cast<uint8_t>(l0), static_cast<uint8_t>(l1)) + " " +
                                          std::to_string(k));
    }

    const size_t table = static_cast<size_t>(pgcSector) * 2048;
    uint32_t chains = 0;
    if (!in.u16(table, chains))
        return false;
    info.chains = static_cast<int>(chains);

    // The set is read whole, so what it lasts is what its cells last, each cell once however
    // many chains play it (a "play all" chain, chains that share a scene); frames count too.
    std::set<uint32_t> seen;
    int64_t total = 0;
    bool complete = true;
    for (uint32_t i = 0; i < chains && complete; ++i) {
        // Each chain is found through its search pointer; chains need not lie back to back.
        uint32_t offset = 0, cells = 0, cellTable = 0;
        if (!in.u32(table + 8 + 8 * static_cast<size_t>(i) + 4, offset) || !in.u8(table + offset + 3, cells)) {
            complete = false;
            break;
        }
        const size_t p = table + offset;
        if (cells == 0)
            continue;
        if (!in.u16(p + 232, cellTable)) {
            complete = false;
            break;
        }
        for (uint32_t c = 0; c < cells; ++c) {
            const size_t e = p + cellTable + static_cast<size_t>(c) * CellEntrySize;
            uint32_t h = 0, m = 0, sec = 0, f = 0, firstSector = 0;
            if (!in.u8(e + 4, h) || !in.u8(e + 5, m) || !in.u8(e + 6, sec) || !in.u8(e + 7, f) ||
                !in.u32(e + 8, firstSector)) {
                complete = false;
                break;
            }
            if (seen.insert(firstSector).second)
                total += playbackUs(h, m, sec, f);
        }
    }
    if (!complete)
        return false;
    if (total > MinPlausibleUs && total <= MaxPlausibleUs) {
        info.durationText = timeText(total);
        info.duration = total;
    }
    return true;
}

} // namespace brindle::dvd
