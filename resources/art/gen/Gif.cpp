/*
 * Turns a list of equally sized images into one looping animated GIF, built whole in memory and
 * then written to disk in a single call. The distinct colours of the frames become the palette
 * directly if they fit in 256 entries, and are otherwise reduced by splitting boxes of colours.
 * Every frame is then mapped pixel by pixel to palette positions, compressed with LZW and cut into
 * the length-prefixed blocks GIF expects. The mapping helper also serves the quantizing function,
 * so a caller can work out the pixels a written frame stands for.
 */
#include "Gif.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include <QFile>

namespace brindle::art {

namespace {

// A group of colours that ends up as one palette entry, their mean.
struct Box {
    std::vector<QRgb> colors;
};

// Splits the colour set along its widest channel until there are at most 256 boxes, then
// takes the mean of each box.
std::vector<QRgb> medianCut(std::vector<QRgb> colors)
{
    std::vector<Box> boxes{{std::move(colors)}};
    // Returns the largest max-minus-min range among red, green and blue and reports that channel
    // (0, 1 or 2). On a tie the earlier channel wins.
    auto spread = [](const Box& b, int* channel) {
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (QRgb c : b.colors) {
            const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], v[i]);
                hi[i] = std::max(hi[i], v[i]);
            }
        }
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (hi[i] - lo[i] > hi[best] - lo[best])
                best = i;
        *channel = best;
        return hi[best] - lo[best];
    };
    while (boxes.size() < 256) {
        int pick = -1, channel = 0, widest = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            int ch = 0;
            // A box with one colour cannot be split, so it counts as spread 0 and is never picked.
            const int s = boxes[i].colors.size() > 1 ? spread(boxes[i], &ch) : 0;
            if (s > widest) {
                widest = s;
                pick = static_cast<int>(i);
                channel = ch;
            }
        }
        // No box has any spread left, so further splitting could not separate colours and fewer
        // than 256 entries are enough.
        if (pick < 0)
            break;
        std::vector<QRgb>& c = boxes[static_cast<size_t>(pick)].colors;
        auto key = [channel](QRgb v) { return channel == 0 ? qRed(v) : channel == 1 ? qGreen(v) : qBlue(v); };
        std::sort(c.begin(), c.end(), [&](QRgb a, QRgb b) { return key(a) < key(b); });
        // Cuts at the median position, not the middle value: 5 sorted colours leave 2 in the lower
        // box and 3 in the upper. The upper half must be copied before the resize drops it, and c
        // must not be used after the push_back, which may move the boxes.
        Box upper{std::vector<QRgb>(c.begin() + static_cast<long>(c.size() / 2), c.end())};
        c.resize(c.size() / 2);
        boxes.push_back(std::move(upper));
    }
    std::vector<QRgb> palette;
    for (const Box& b : boxes) {
        if (b.colors.empty())
            continue;
        // Each distinct colour counts once however many pixels use it. Adding n / 2 rounds to
        // nearest: a sum of 10 over 4 colours gives (10 + 2) / 4 = 3.
        long r = 0, g = 0, bl = 0;
        for (QRgb c : b.colors) {
            r += qRed(c);
            g += qGreen(c);
            bl += qBlue(c);
        }
        const long n = static_cast<long>(b.colors.size());
        palette.push_back(qRgb(static_cast<int>((r + n / 2) / n), static_cast<int>((g + n / 2) / n),
                               static_cast<int>((bl + n / 2) / n)));
    }
    return palette;
}

int nearest(const std::vector<QRgb>& palette, QRgb c)
{
    int best = 0;
    // Above the largest possible squared distance, 3 * 255 * 255 = 195075, so the first entry is
    // always accepted. The strict comparison below keeps the lowest index when two entries are
    // equally near.
    int bestDist = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(c) - qRed(palette[i]);
        const int dg = qGreen(c) - qGreen(palette[i]);
        const int db = qBlue(c) - qBlue(palette[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Gives one palette index per pixel, row by row from the top. The palette may hold at most 256
// entries, because the index is stored in a byte.
std::vector<uint8_t> indexes(const QImage& frame, const std::vector<QRgb>& palette)
{
    const QImage img = frame.convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(img.width()) * img.height());
    // Remembers the answer per colour, so the full palette search runs once for each distinct
    // colour in the frame.
    std::unordered_map<QRgb, uint8_t> cache;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // The top byte of an RGB32 pixel carries no colour; forcing it to 0xff makes equal
            // colours equal as keys.
            const QRgb c = line[x] | 0xff000000u;
            auto it = cache.find(c);
            if (it == cache.end())
                it = cache.emplace(c, static_cast<uint8_t>(nearest(palette, c))).first;
            out.push_back(it->second);
        }
    }
    return out;
}

// Variable-width LZW as GIF wants it: codes packed from the least significant bit, a clear
// code first, a new clear code whenever the table reaches 4096 entries.
class LzwWriter {
public:
    explicit LzwWriter(int minCodeSize) : minCodeSize_(minCodeSize) {}

    // Meant for one call per object: reset() clears the table but not the bytes already collected,
    // so writeGif builds a new writer for each frame.
    std::vector<uint8_t> encode(const std::vector<uint8_t>& data)
    {
        const int clear = 1 << minCodeSize_;
        const int end = clear + 1;
        reset();
        put(clear);
        if (data.empty()) {
            put(end);
            flush();
            return bytes_;
        }
        int prefix = data[0];
        for (size_t i = 1; i < data.size(); ++i) {
            const int k = data[i];
            // A known string is named by its code, so prefix code plus next byte identifies the
            // longer string. The byte takes the low 8 bits and the code the bits above.
            const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | static_cast<uint32_t>(k);
            auto it = table_.find(key);
            if (it != table_.end()) {
                prefix = it->second;
                continue;
            }
            put(prefix);
            if (next_ < 4096) {
                // With minCodeSize 2 the first free code is 6 and codes are 3 bits wide. Adding 6
                // and 7 leaves next_ at 8 and the width alone; adding 8 makes it 9, above 1 << 3,
                // and the width becomes 4.
                table_.emplace(key, next_++);
                // The decoder widens its codes one entry later than the encoder adds them.
                if (next_ > (1 << codeSize_) && codeSize_ < 12)
                    ++codeSize_;
            } else {
                // The clear code has to go out before reset(), while codes still have their full
                // width.
                put(clear);
                reset();
            }
            prefix = k;
        }
        put(prefix);
        put(end);
        flush();
        return bytes_;
    }

private:
    void reset()
    {
        table_.clear();
        codeSize_ = minCodeSize_ + 1;
        // The two codes after the palette indexes are taken by clear and end, so new strings start
        // behind them.
        next_ = (1 << minCodeSize_) + 2;
    }
    void put(int code)
    {
        // Fewer than 8 bits are left over from the previous call and a code has at most 12, so the
        // 32-bit accumulator cannot overflow.
        acc_ |= static_cast<uint32_t>(code) << bits_;
        bits_ += codeSize_;
        while (bits_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(acc_ & 0xff));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    void flush()
    {
        if (bits_ > 0)
            bytes_.push_back(static_cast<uint8_t>(acc_ & 0xff));
        acc_ = 0;
        bits_ = 0;
    }

    int minCodeSize_;
    int codeSize_ = 0;
    int next_ = 0;
    std::unordered_map<uint32_t, int> table_;
    std::vector<uint8_t> bytes_;
    uint32_t acc_ = 0;
    int bits_ = 0;
};

// Appends the low 16 bits, low byte first: 300 goes out as 0x2c 0x01.
void word(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

} // namespace

std::vector<QRgb> gifPalette(const std::vector<QImage>& frames)
{
    std::unordered_map<QRgb, int> seen;
    // Kept beside the set so that the palette follows the order of first appearance, not the order
    // of the hash map.
    std::vector<QRgb> colors;
    for (const QImage& f : frames) {
        const QImage img = f.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (seen.emplace(line[x] | 0xff000000u, 0).second)
                    colors.push_back(line[x] | 0xff000000u);
        }
    }
    if (colors.size() <= 256)
        return colors;
    return medianCut(std::move(colors));
}

// The palette must not be empty, since every pixel is looked up in it.
QImage gifQuantize(const QImage& frame, const std::vector<QRgb>& palette)
{
    const std::vector<uint8_t> idx = indexes(frame, palette);
    QImage out(frame.size(), QImage::Format_RGB32);
    size_t i = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, palette[idx[i++]]);
    return out;
}

bool writeGif(const QString& path, const std::vector<QImage>& frames, int delayCs, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (frames.empty() || frames.front().isNull())
        return fail(QStringLiteral("no frames for %1").arg(path));
    const QSize size = frames.front().size();
    // This also rejects a null image later in the list, as its size differs from the first.
    for (const QImage& f : frames)
        if (f.size() != size)
            return fail(QStringLiteral("frames of different sizes for %1").arg(path));

    std::vector<QRgb> palette = gifPalette(frames);
    // Finds the smallest power of two that holds the palette, at least 2: 5 colours give bits = 3
    // and a table of 8.
    int bits = 1;
    while ((1 << bits) < static_cast<int>(palette.size()))
        ++bits;
    // The header can state only power-of-two table sizes, so the rest is filled with black. The
    // padding is not picked for a pixel, because a palette that needs it contains every colour
    // exactly.
    palette.resize(static_cast<size_t>(1) << bits, qRgb(0, 0, 0));
    // GIF does not allow an LZW code size below 2, even with a two-colour table.
    const int minCodeSize = std::max(bits, 2);

    QByteArray out("GIF89a");
    word(out, size.width());
    word(out, size.height());
    // For 256 colours bits is 8 and the byte is 0x80 | 0x70 | 0x07 = 0xf7.
    out.append(static_cast<char>(0x80 | ((bits - 1) << 4) | (bits - 1))); // global table, its size
    out.append('\0'); // background index
    out.append('\0'); // square pixels
    for (QRgb c : palette) {
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    // Loop for ever.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    // A repeat count of 0 means endless; the zero byte after it closes the extension.
    word(out, 0);
    out.append('\0');

    for (const QImage& f : frames) {
        out.append("\x21\xf9\x04\x04", 4); // graphic control: keep the frame, no transparency
        word(out, delayCs);
        out.append('\0');
        out.append('\0');
        out.append('\x2c');
        word(out, 0);
        word(out, 0);
        word(out, size.width());
        word(out, size.height());
        out.append('\0');
        out.append(static_cast<char>(minCodeSize));
        const std::vector<uint8_t> data = LzwWriter(minCodeSize).encode(indexes(f, palette));
        // A block's length is one byte, so 600 bytes go out as blocks of 255, 255 and 90. The zero
        // length after the loop ends the image data.
        for (size_t i = 0; i < data.size(); i += 255) {
            const size_t n = std::min<size_t>(255, data.size() - i);
            out.append(static_cast<char>(n));
            out.append(reinterpret_cast<const char*>(data.data() + i), static_cast<qsizetype>(n));
        }
        out.append('\0');
    }
    out.append('\x3b');

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

} // namespace brindle::art
