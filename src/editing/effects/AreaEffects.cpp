// The effects that read a pixel's neighbours: sketch, mosaic, blur, sharpen, emboss.
#include "EffectPixels.h"
#include "FrameEffects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace brindle::editing {

using pixels::clamp255;
using pixels::usable;

// Turns brightness steps into pencil lines: a pixel's grey is compared with the pixel visited
// before it and the one below, and the two differences pick one of five greys. Differences of 40
// and 3 give 60, while 8 and 0 give 180.
void sketch(Bitmap& b)
{
    if (!usable(b))
        return;
    const int w = b.width, h = b.height;
    std::vector<uint8_t> g(static_cast<size_t>(w) * h);
    {
        const uint8_t* p = b.data.data();
        for (size_t i = 0; i < g.size(); ++i, p += 3)
            g[i] = static_cast<uint8_t>(p[2] / 3 + p[1] / 3 + p[0] / 3);
    }
    // Every test reads the unchanged grey values, so the pass needs no particular order.
    int prev = g[0];
    for (int y = 0; y < h; ++y) {
        const uint8_t* cur = g.data() + static_cast<size_t>(y) * w;
        // The last row has nothing below it and is compared with itself, so its vertical
        // difference is 0.
        const uint8_t* below = y + 1 < h ? cur + w : cur;
        uint8_t* out = b.row(y);
        for (int x = 0; x < w; ++x, out += 3) {
            const int c = cur[x];
            const int d1 = std::abs(c - prev);
            const int d2 = std::abs(below[x] - c);
            int v;
            if (d1 > 60 || d2 > 60)
                v = 0;
            else if (d1 > 35 || d2 > 35)
                v = 60;
            else if (d1 > 15 || d2 > 15)
                v = 120;
            else if (d1 <= 5 && d2 < 6)
                v = 255;
            else
                v = 180;
            out[0] = out[1] = out[2] = static_cast<uint8_t>(v);
            prev = c;
        }
    }
}

// Fills each n x n block with the colour of one pixel near its middle. Blocks at the right and
// bottom edges are cut short and their sample is held inside the picture: with n = 20 and a width
// of 50, the last block covers columns 40 to 49 and samples column 49, not 50.
void mosaic(Bitmap& b, int n)
{
    if (!usable(b) || n <= 0)
        return;
    const int w = b.width, h = b.height;
    const int offset = n / 2 + n % 2;
    for (int by = 0; by < h; by += n) {
        const int sy = std::min(by + offset, h - 1);
        const int ey = std::min(by + n, h);
        for (int bx = 0; bx < w; bx += n) {
            const int sx = std::min(bx + offset, w - 1);
            const int ex = std::min(bx + n, w);
            const uint8_t* s = b.row(sy) + 3 * sx;
            const uint8_t c0 = s[0], c1 = s[1], c2 = s[2];
            for (int y = by; y < ey; ++y) {
                uint8_t* d = b.row(y) + 3 * bx;
                for (int x = bx; x < ex; ++x, d += 3) {
                    d[0] = c0;
                    d[1] = c1;
                    d[2] = c2;
                }
            }
        }
    }
}

namespace {

// One split-blur pass of distance k, in place from the top row down and left to right.
void blurPass(Bitmap& b, int k)
{
    const int w = b.width, h = b.height;
    for (int y = 0; y < h; ++y) {
        const int ya = std::max(y - k, 0), yb = std::min(y + k, h - 1);
        uint8_t* d = b.row(y);
        const uint8_t* above = b.row(ya);
        const uint8_t* below = b.row(yb);
        // True for the first and last rows, whose clamped neighbour row is the row itself. There
        // the samples to the left are already blurred, so the pixels must be done one by one from
        // the left.
        const bool aliased = ya == y || yb == y;
        // Columns x0 to x1 - 1 have both samples inside the row and need no clamping. With w = 10
        // and k = 3 that is 3 to 6; in a narrow picture the range is empty and the edge loops do
        // all the work.
        const int x0 = std::min(k, w), x1 = std::max(x0, w - k);
        auto one = [&](int x) {
            const int xl = std::max(x - k, 0) * 3, xr = std::min(x + k, w - 1) * 3;
            for (int c = 0; c < 3; ++c)
                d[3 * x + c] =
                    static_cast<uint8_t>((above[xl + c] + above[xr + c] + below[xl + c] + below[xr + c]) >> 2);
        };
        if (aliased) {
            for (int x = 0; x < w; ++x)
                one(x);
            continue;
        }
        // Rows above and below are other rows: the middle of the row has no order to keep.
        for (int x = 0; x < x0; ++x)
            one(x);
        {
            uint8_t* __restrict dd = d + 3 * x0;
            const uint8_t* __restrict al = above + 3 * (x0 - k);
            const uint8_t* __restrict ar = above + 3 * (x0 + k);
            const uint8_t* __restrict bl = below + 3 * (x0 - k);
            const uint8_t* __restrict br = below + 3 * (x0 + k);
            const int n = 3 * (x1 - x0);
            for (int i = 0; i < n; ++i)
                dd[i] = static_cast<uint8_t>((al[i] + ar[i] + bl[i] + br[i]) >> 2);
        }
        for (int x = x1; x < w; ++x)
            one(x);
    }
}

} // namespace

void blur(Bitmap& b, int strength)
{
    if (!usable(b))
        return;
    // The distance shrinks with each pass, so strength 2 runs distance 2 and then 1 on the result.
    // A strength below 1 changes nothing.
    for (int k = strength; k >= 1; --k)
        blurPass(b, k);
}

// Doubles a pixel and takes away the average of its eight neighbours at distance k, so flat areas
// keep their value: 110 among neighbours of 100 becomes (28160 - 12800) / 128 = 120. It works in
// place, so the samples above and to the left are already sharpened; another loop order would give
// other pixels.
void sharpen(Bitmap& b, int k)
{
    if (!usable(b) || k <= 0)
        return;
    const int w = b.width, h = b.height;
    for (int y = 0; y < h; ++y) {
        const uint8_t* up = b.row(std::max(y - k, 0));
        const uint8_t* down = b.row(std::min(y + k, h - 1));
        uint8_t* mid = b.row(y);
        for (int x = 0; x < w; ++x) {
            const int xl = std::max(x - k, 0) * 3, xm = x * 3, xr = std::min(x + k, w - 1) * 3;
            for (int c = 0; c < 3; ++c) {
                const int s = up[xl + c] + up[xm + c] + up[xr + c] + mid[xl + c] + mid[xr + c] + down[xl + c] +
                    down[xm + c] + down[xr + c];
                mid[xm + c] = clamp255((256 * mid[xm + c] - 16 * s) / 128);
            }
        }
    }
}

namespace {

// Each byte with the one of the row below a pixel to the right; the rows do not overlap.
BRINDLE_WIDE_CLONES void embossRow(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>((d[i] + (255 - s[i])) >> 1);
}

} // namespace

// Averages each pixel with the inverse of its lower right neighbour, so flat areas become 127 and
// edges stand out; 200 beside 100 gives (200 + 155) >> 1 = 177. The last column uses the pixel
// straight below, and the last two rows use one fixed pixel of the bottom row.
void emboss(Bitmap& b)
{
    if (!usable(b))
        return;
    const int w = b.width, h = b.height;
    const int one = std::min(1, w - 1) * 3;
    uint8_t last[3];
    // Kept before the loop, because the bottom row overwrites this pixel while still using it as
    // its reference.
    std::memcpy(last, b.row(h - 1) + one, 3);
    for (int y = 0; y < h; ++y) {
        uint8_t* d = b.row(y);
        if (y <= h - 3) {
            // The row below is not changed yet when this row is.
            embossRow(d, b.row(y + 1) + 3, static_cast<size_t>(3 * (w - 1)));
            const uint8_t* e = b.row(y + 1) + 3 * (w - 1);
            for (int c = 0; c < 3; ++c)
                d[3 * (w - 1) + c] = static_cast<uint8_t>((d[3 * (w - 1) + c] + (255 - e[c])) >> 1);
        } else {
            uint8_t ref[3];
            if (y == h - 2)
                std::memcpy(ref, b.row(h - 1) + one, 3);
            else
                std::memcpy(ref, last, 3);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    d[3 * x + c] = static_cast<uint8_t>((d[3 * x + c] + (255 - ref[c])) >> 1);
        }
    }
}

} // namespace brindle::editing
