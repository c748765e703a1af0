#pragma once
#include <cstdint>

#include <QImage>
#include <QPoint>

namespace brindle::rowblend {

// diff x alpha / 255 (truncated toward zero) for alpha 0..255 and diff -255..255, so that
// blending never multiplies or divides per pixel.
class Table {
public:
    static const Table& instance();
    int at(int alpha, int diff) const { return table_[alpha * 511 + diff + 255]; }
    // bg + (fg - bg) x alpha / 255 for one colour channel.
    uint8_t mix(int bg, int fg, int alpha) const { return static_cast<uint8_t>(bg + at(alpha, fg - bg)); }

private:
    Table();
    int16_t table_[256 * 511];
};

// All images are 32-bit RGB (QImage::Format_RGB32, the alpha byte ignored); anything else
// is converted first. Parts falling outside `target` are cut off.

// Through a mask whose colour channels give the opacity of each channel, at blend level
// `level`: alpha = max(0, m + level - 255). Level 255 is the plain mask.
void blendMasked(QImage& target, QPoint at, const QImage& source, const QImage& mask, int level = 255);

// With one opacity for every pixel and channel.
void blendPlain(QImage& target, QPoint at, const QImage& source, int alpha);

// The image as Format_RGB32 (a no-op for one that is already).
QImage opaque32(const QImage& image);

} // namespace brindle::rowblend
