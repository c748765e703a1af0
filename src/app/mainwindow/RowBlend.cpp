/*
 * Blends one image into another with a separate opacity for each colour channel, taken from a mask
 * or from one fixed alpha. Both blends bring their images to 32-bit RGB, clip the source to the
 * target, and then mix row by row through a shared table of precomputed products. The target is
 * changed in place.
 */
#include "RowBlend.h"

#include <algorithm>

namespace brindle::rowblend {

Table::Table()
{
    for (int a = 0; a < 256; ++a)
        for (int d = -255; d <= 255; ++d)
            table_[a * 511 + d + 255] = static_cast<int16_t>(d * a / 255);
}

const Table& Table::instance()
{
    static const Table table;
    return table;
}

QImage opaque32(const QImage& image)
{
    // Returning the image shares its pixels, so nothing is copied until one side writes.
    if (image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

namespace {

// The part of a w x h source placed at `at` that lies inside the target.
struct Clip {
    int sx = 0, sy = 0, tx = 0, ty = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

Clip clipTo(const QImage& target, QPoint at, int w, int h)
{
    Clip c;
    // A negative position skips that many source pixels: at x -10, a source 130 wide starts at its
    // column 10, lands on target column 0 and has at most 120 columns left.
    c.sx = std::max(0, -at.x());
    c.sy = std::max(0, -at.y());
    c.tx = at.x() + c.sx;
    c.ty = at.y() + c.sy;
    c.w = std::min(w - c.sx, target.width() - c.tx);
    c.h = std::min(h - c.sy, target.height() - c.ty);
    return c;
}

inline QRgb mixPixel(const Table& t, QRgb bg, QRgb fg, int ar, int ag, int ab)
{
    return qRgb(t.mix(qRed(bg), qRed(fg), ar), t.mix(qGreen(bg), qGreen(fg), ag), t.mix(qBlue(bg), qBlue(fg), ab));
}

} // namespace

void blendMasked(QImage& target, QPoint at, const QImage& sourceIn, const QImage& maskIn, int level)
{
    // Replaces the caller's image, so its alpha is lost even when nothing is blended afterwards.
    if (target.format() != QImage::Format_RGB32)
        target = opaque32(target);
    const QImage source = opaque32(sourceIn);
    const QImage mask = opaque32(maskIn);
    const int w = std::min(source.width(), mask.width());
    const int h = std::min(source.height(), mask.height());
    const Clip c = clipTo(target, at, w, h);
    if (c.empty())
        return;
    level = std::clamp(level, 0, 255);
    // A lower level takes the same amount off each mask channel: at level 155 the shift is 100, so
    // a mask value of 180 blends with alpha 80 and one of 90 with 0.
    const int shift = 255 - level;
    const Table& t = Table::instance();
    for (int y = 0; y < c.h; ++y) {
        // scanLine detaches a target that shares its pixels, so other copies keep theirs.
        auto* dst = reinterpret_cast<QRgb*>(target.scanLine(c.ty + y)) + c.tx;
        const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(c.sy + y)) + c.sx;
        const auto* msk = reinterpret_cast<const QRgb*>(mask.constScanLine(c.sy + y)) + c.sx;
        for (int x = 0; x < c.w; ++x) {
            const QRgb m = msk[x] & 0xFFFFFF;
            if (shift == 0) {
                // Most of a row's mask is fully open or fully shut.
                if (m == 0xFFFFFF) {
                    dst[x] = src[x] | 0xFF000000u;
                    continue;
                }
                if (m == 0)
                    continue;
            }
            const int ar = std::max(0, qRed(m) - shift);
            const int ag = std::max(0, qGreen(m) - shift);
            const int ab = std::max(0, qBlue(m) - shift);
            if ((ar | ag | ab) == 0)
                continue;
            dst[x] = mixPixel(t, dst[x], src[x], ar, ag, ab);
        }
    }
}

void blendPlain(QImage& target, QPoint at, const QImage& sourceIn, int alpha)
{
    if (target.format() != QImage::Format_RGB32)
        target = opaque32(target);
    const QImage source = opaque32(sourceIn);
    const Clip c = clipTo(target, at, source.width(), source.height());
    alpha = std::clamp(alpha, 0, 255);
    // Alpha 0 would add nothing to any channel.
    if (c.empty() || alpha == 0)
        return;
    const Table& t = Table::instance();
    for (int y = 0; y < c.h; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(target.scanLine(c.ty + y)) + c.tx;
        const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(c.sy + y)) + c.sx;
        for (int x = 0; x < c.w; ++x)
            dst[x] = mixPixel(t, dst[x], src[x], alpha, alpha, alpha);
    }
}

} // namespace brindle::rowblend
