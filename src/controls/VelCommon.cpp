/*
 * Cuts frames out of strip pictures, blends two pictures byte by byte and steps the hover fade.
 * velBlend takes its products from the one BlendTable, built on first use, while VelFade only
 * keeps a level and a direction and leaves drawing to its caller.
 */
#include "VelCommon.h"

#include <algorithm>

namespace brindle {

QRect velFrameRect(const QSize& strip, int frame)
{
    // The division drops a remainder: a strip 83 wide gives frames of 20 and leaves its last 3
    // columns unused.
    const int w = strip.width() / kVelFrames;
    return QRect(w * frame, 0, w, strip.height());
}

const BlendTable& BlendTable::instance()
{
    static const BlendTable table;
    return table;
}

BlendTable::BlendTable()
{
    for (int i = 0; i < 256; ++i)
        for (int j = -255; j <= 255; ++j)
            table_[static_cast<size_t>(i) * 511 + static_cast<size_t>(j + 255)] = (i * j) >> 8;
}

QImage velBlend(const QImage& base, const QImage& over, int level)
{
    QImage out = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage top = over.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::min(out.width(), top.width());
    const int h = std::min(out.height(), top.height());
    const int l = std::clamp(level, 0, 255);
    const BlendTable& table = BlendTable::instance();
    for (int y = 0; y < h; ++y) {
        uint8_t* d = out.scanLine(y);
        const uint8_t* s = top.constScanLine(y);
        // The result stays between the two bytes, so the cast never wraps.
        for (int x = 0; x < w * 4; ++x)
            d[x] = static_cast<uint8_t>(d[x] + table.at(l, s[x] - d[x]));
    }
    return out;
}

VelFade::Step VelFade::tick()
{
    Step step;
    if (direction_ == Direction::In) {
        // The level is reported before it moves: from 0 the ticks give 0, 10 up to 250, and that
        // 26th tick also finishes.
        step.blendLevel = level_;
        level_ += 10;
        if (level_ > 255) {
            level_ = 255;
            step.finalFrame = FrameHover;
            step.finished = true;
            direction_ = Direction::None;
        }
    } else if (direction_ == Direction::Out) {
        step.blendLevel = level_;
        level_ -= 10;
        if (level_ < 0) {
            level_ = 0;
            step.finalFrame = FrameNormal;
            step.finished = true;
            direction_ = Direction::None;
        }
    } else {
        step.finished = true;
    }
    return step;
}

int velRoundDiv(long long num, long long den)
{
    long long q = num / den;
    long long r = num % den;
    if (r < 0) {
        r += den;
        --q;
    }
    // q is now the floor; compare the remainder with half of den.
    const long long twice = 2 * r;
    // An exact half goes to the even neighbour: 5/2 gives 2, 7/2 gives 4.
    if (twice > den || (twice == den && (q & 1)))
        ++q;
    return static_cast<int>(q);
}

} // namespace brindle
