// The picture's geometry: flips, rotation, the bilinear resize, the crop and the 24-bit copy.
#include "EffectPixels.h"
#include "FrameEffects.h"
#include "VectorKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace brindle::editing {

using pixels::usable;

namespace {

// Round to nearest, halves to even.
inline long roundEven(double x) { return std::lrint(x); }

} // namespace

void to24(const Bitmap& src, Bitmap& out)
{
    if (src.depth == 24) {
        out = src;
        return;
    }
    out.allocate(src.width, src.height, 24);
    const size_t n = static_cast<size_t>(src.width) * src.height;
    const uint8_t* s = src.data.data();
    uint8_t* d = out.data.data();
    for (size_t i = 0; i < n; ++i, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

void flipVertical(Bitmap& b)
{
    if (!usable(b))
        return;
    const size_t stride = static_cast<size_t>(b.stride());
    for (int k = 0, j = b.height - 1; k < j; ++k, --j)
        std::swap_ranges(b.row(k), b.row(k) + stride, b.row(j));
}

void flipHorizontal(Bitmap& b)
{
    if (!usable(b))
        return;
    const kernels::Kernels& vector = kernels::active();
    std::vector<uint8_t> mirrored;
    for (int y = 0; y < b.height; ++y) {
        uint8_t* r = b.row(y);
        if (b.width >= 16) {
            mirrored.resize(static_cast<size_t>(b.stride()) + 1);
            const size_t done = vector.mirror(r, mirrored.data(), static_cast<size_t>(b.width));
            if (done > 0) {
                for (size_t k = done; k < static_cast<size_t>(b.width); ++k)
                    std::memcpy(mirrored.data() + 3 * k, r + 3 * (b.width - 1 - k), 3);
                std::memcpy(r, mirrored.data(), static_cast<size_t>(b.stride()));
                continue;
            }
        }
        for (int k = 0, j = b.width - 1; k < j; ++k, --j) {
            uint8_t* a = r + 3 * k;
            uint8_t* c = r + 3 * j;
            std::swap(a[0], c[0]);
            std::swap(a[1], c[1]);
            std::swap(a[2], c[2]);
        }
    }
}

namespace {

// Source position of each destination column or row of a bilinear resize, with an 8-bit fraction.
struct Tap {
    int i0, i1, f;
};

std::vector<Tap> taps(int dn, int sn)
{
    std::vector<Tap> t(static_cast<size_t>(dn));
    const double scale = double(sn) / double(dn);
    for (int i = 0; i < dn; ++i) {
        double s = (i + 0.5) * scale - 0.5;
        s = std::clamp(s, 0.0, double(sn - 1));
        const int i0 = static_cast<int>(s);
        const int f = static_cast<int>(std::lrint((s - i0) * 256));
        const int i1 = std::min(i0 + 1, sn - 1);
        t[static_cast<size_t>(i)] = f >= 256 ? Tap{i1, i1, 0} : Tap{i0, i1, f};
    }
    return t;
}

} // namespace

void resizeBilinear(const Bitmap& src, int width, int height, Bitmap& out)
{
    out.allocate(std::max(width, 0), std::max(height, 0), 24);
    if (!usable(src) || width <= 0 || height <= 0)
        return;
    const int sw = src.width, sh = src.height;
    const std::vector<Tap> tx = taps(width, sw), ty = taps(height, sh);
    // Horizontal pass into rows of 16-bit values (value * 256), then vertical.
    std::vector<uint16_t> rows(static_cast<size_t>(width) * 3 * 2);
    std::vector<int> rowOf = {-1, -1};
    auto horizontal = [&](int sy, uint16_t* dst) {
        const uint8_t* s = src.row(sy);
        for (int x = 0; x < width; ++x) {
            const Tap& t = tx[static_cast<size_t>(x)];
            const uint8_t* a = s + 3 * t.i0;
            const uint8_t* c = s + 3 * t.i1;
            for (int k = 0; k < 3; ++k)
                dst[3 * x + k] = static_cast<uint16_t>(a[k] * (256 - t.f) + c[k] * t.f);
        }
    };
    uint16_t* r0 = rows.data();
    uint16_t* r1 = rows.data() + static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const Tap& t = ty[static_cast<size_t>(y)];
        if (rowOf[0] != t.i0) {
            if (rowOf[1] == t.i0) {
                std::swap(r0, r1);
                std::swap(rowOf[0], rowOf[1]);
            } else {
                horizontal(t.i0, r0);
                rowOf[0] = t.i0;
            }
        }
        if (rowOf[1] != t.i1) {
            horizontal(t.i1, r1);
            rowOf[1] = t.i1;
        }
        uint8_t* d = out.row(y);
        const int n = width * 3;
        const unsigned f = static_cast<unsigned>(t.f), g = 256u - f;
        for (int i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>((r0[i] * g + r1[i] * f + 32768u) >> 16);
    }
}

Bitmap cropped(const Bitmap& src, const CropRect& rect)
{
    Bitmap out;
    if (!usable(src))
        return out;
    const int l = std::clamp(rect.left, 0, src.width - 1);
    const int t = std::clamp(rect.top, 0, src.height - 1);
    const int r = std::clamp(rect.right, l + 1, src.width);
    const int b = std::clamp(rect.bottom, t + 1, src.height);
    out.allocate(r - l, b - t, 24);
    for (int y = t; y < b; ++y)
        std::memcpy(out.row(y - t), src.row(y) + 3 * l, static_cast<size_t>(out.stride()));
    return out;
}

void rotateInto(const Bitmap& src, Bitmap& dst, int cx, int cy, double degrees)
{
    const double phi = -degrees * M_PI / 180.0;
    const double cs = std::cos(phi), sn = std::sin(phi);
    const int ox = (dst.width - src.width) / 2, oy = (dst.height - src.height) / 2;
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.row(y);
        const int v = 2 * y - 2 * cy + 1;
        for (int x = 0; x < dst.width; ++x) {
            const int u = 2 * x - 2 * cx + 1;
            const long sx = (roundEven(cs * u - sn * v) - 1) / 2;
            const long sy = (roundEven(sn * u + cs * v) - 1) / 2;
            const long px = cx + sx - ox, py = cy + sy - oy;
            if (px >= 0 && px < src.width && py >= 0 && py < src.height)
                std::memcpy(d + 3 * x, src.row(static_cast<int>(py)) + 3 * px, 3);
        }
    }
}

namespace {

// rotateInto for a multiple of 90 degrees: cos and sin are 0 or +-1 and u, v are odd, so the
// rule is exact integer steps along each row; only the covered span of each row is visited.
void rotateQuarter(const Bitmap& src, Bitmap& dst, int cx, int cy, int quarter)
{
    static constexpr int C[4] = {1, 0, -1, 0}, S[4] = {0, -1, 0, 1}; // cos, sin of -quarter * 90
    const int c = C[quarter], s = S[quarter];
    const int ox = (dst.width - src.width) / 2, oy = (dst.height - src.height) / 2;
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.row(y);
        const int v = 2 * y - 2 * cy + 1;
        // px(x) = cx - ox + (c * u - s * v - 1) / 2 with u = 2x - 2cx + 1; the numerator is even.
        auto px = [&](int x) { return cx - ox + (c * (2 * x - 2 * cx + 1) - s * v - 1) / 2; };
        auto py = [&](int x) { return cy - oy + (s * (2 * x - 2 * cx + 1) + c * v - 1) / 2; };
        const int dx = c, dy = s; // change of px, py per step of x
        // Columns x where both stay inside the source.
        int lo = 0, hi = dst.width - 1;
        auto limit = [&](int p0, int step, int n) { // p0 + step * x in [0, n - 1], step in {-1, 0, 1}
            if (step == 0) {
                if (p0 < 0 || p0 >= n)
                    hi = -1;
            } else if (step > 0) {
                lo = std::max(lo, -p0);
                hi = std::min(hi, n - 1 - p0);
            } else {
                lo = std::max(lo, p0 - n + 1);
                hi = std::min(hi, p0);
            }
        };
        limit(px(0), dx, src.width);
        limit(py(0), dy, src.height);
        if (lo > hi)
            continue;
        int sx = px(lo), sy = py(lo);
        if (dy == 0) {
            const uint8_t* r = src.row(sy);
            if (dx == 1) {
                std::memcpy(d + 3 * lo, r + 3 * sx, static_cast<size_t>(hi - lo + 1) * 3);
            } else {
                // The mirror's stray byte lands on a pixel it leaves, which the loop then writes.
                const size_t count = static_cast<size_t>(hi - lo + 1);
                const int done = static_cast<int>(kernels::active().mirror(r + 3 * (sx - hi + lo), d + 3 * lo, count));
                sx -= done;
                for (int x = lo + done; x <= hi; ++x, --sx)
                    std::memcpy(d + 3 * x, r + 3 * sx, 3);
            }
        } else {
            const ptrdiff_t step = static_cast<ptrdiff_t>(dy) * src.stride();
            const uint8_t* p = src.row(sy) + 3 * sx;
            for (int x = lo; x <= hi; ++x, p += step) {
                d[3 * x] = p[0];
                d[3 * x + 1] = p[1];
                d[3 * x + 2] = p[2];
            }
        }
    }
}

// The two loops of the quarter turn's shrink, also built for AVX2 and chosen when the program
// starts; whole-number arithmetic, so both builds give the same bytes.

BRINDLE_WIDE_CLONES void mixRows(const uint8_t* __restrict a, const uint8_t* __restrict b, uint16_t g0, uint16_t g1,
                                 uint16_t* __restrict m, size_t n)
{
    for (size_t i = 0; i < n; ++i) // products and sum stay below 65536
        m[i] = static_cast<uint16_t>(uint16_t(a[i] * g0) + uint16_t(b[i] * g1));
}

BRINDLE_WIDE_CLONES void pickRuns(const uint16_t* __restrict a, const uint16_t* __restrict b, unsigned w0, unsigned w1,
                                  uint8_t* __restrict d, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>((a[i] * w0 + b[i] * w1 + 32768u) >> 16);
}

// A quarter turn into the square of side max(w, h) and its bilinear shrink to min(w, h), in one
// go and without the square: the shrink's sum (a product of whole weights, rounded once) does
// not depend on the order of its two passes, and a quarter turn makes each row of the square
// one column of the source and each column one row. So each output column first mixes its two
// source rows (plain row arithmetic) and each output row then picks from those mixes. Writes
// every byte of `out` (w x h, the shrunk square centred on black).
void rotateQuarterShrunk(const Bitmap& src, Bitmap& out, int quarter)
{
    const int w = src.width, h = src.height;
    const int side = std::max(w, h), small = std::min(w, h);
    const int c = side / 2, ox = (side - w) / 2, oy = (side - h) / 2;
    const int sn = quarter == 1 ? -1 : 1; // sin of -quarter * 90 (the cosine is 0)
    // The square's pixel (x, y) is the source's (colOf(y), rowOf(x)), by the rotation rule.
    auto colOf = [&](int y) { return c - ox + (-sn * (2 * y - 2 * c + 1) - 1) / 2; };
    auto rowOf = [&](int x) { return c - oy + (sn * (2 * x - 2 * c + 1) - 1) / 2; };
    const std::vector<Tap> t = taps(small, side);
    // Per output row: its two source columns and weights; a column outside the source is black.
    struct Pick {
        int c0, c1;
        unsigned w0, w1;
    };
    std::vector<Pick> picks(static_cast<size_t>(small));
    for (int y = 0; y < small; ++y) {
        const Tap& k = t[static_cast<size_t>(y)];
        const int c0 = colOf(k.i0), c1 = colOf(k.i1);
        const bool in0 = c0 >= 0 && c0 < w, in1 = c1 >= 0 && c1 < w;
        picks[static_cast<size_t>(y)] = {in0 ? c0 : 0, in1 ? c1 : 0, in0 ? 256u - unsigned(k.f) : 0u,
                                         in1 ? unsigned(k.f) : 0u};
    }
    // Output columns with a source row; the others are black.
    int first = small, last = -1;
    for (int x = 0; x < small; ++x) {
        const Tap& k = t[static_cast<size_t>(x)];
        const int r0 = rowOf(k.i0), r1 = rowOf(k.i1);
        if ((r0 >= 0 && r0 < h) || (r1 >= 0 && r1 < h)) {
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    const int px = h < w ? (w - h) / 2 : 0, py = h < w ? 0 : (h - w) / 2; // the square's place
    const size_t stride = static_cast<size_t>(out.stride());
    for (int y = 0; y < h; ++y) {
        uint8_t* d = out.row(y);
        if (y < py || y >= py + small || last < first) {
            std::memset(d, 0, stride);
            continue;
        }
        std::memset(d, 0, static_cast<size_t>(px + first) * 3);
        std::memset(d + 3 * (px + last + 1), 0, stride - static_cast<size_t>(px + last + 1) * 3);
    }
    if (last < first)
        return;
    // Blocks of output columns: each column's mix of two source rows is plain row arithmetic;
    // turned column by column, the block's mixes give each output row its two picks as two runs.
    constexpr int Block = 16;
    const size_t n = static_cast<size_t>(w) * 3;
    std::vector<uint16_t> mixed(n * Block), turnedMix(n * Block);
    for (int x0 = first; x0 <= last; x0 += Block) {
        const int count = std::min(Block, last + 1 - x0);
        for (int j = 0; j < count; ++j) {
            const Tap& k = t[static_cast<size_t>(x0 + j)];
            const int r0 = rowOf(k.i0), r1 = rowOf(k.i1);
            const bool in0 = r0 >= 0 && r0 < h, in1 = r1 >= 0 && r1 < h;
            const uint8_t* __restrict a = src.row(in0 ? r0 : 0);
            const uint8_t* __restrict b = src.row(in1 ? r1 : 0);
            const uint16_t g0 = in0 ? uint16_t(256 - k.f) : 0, g1 = in1 ? uint16_t(k.f) : 0;
            mixRows(a, b, g0, g1, mixed.data() + n * static_cast<size_t>(j), n);
        }
        const size_t run = static_cast<size_t>(count) * 3;
        for (int c0 = 0; c0 < w; c0 += 64) {
            const int c1 = std::min(w, c0 + 64);
            for (int j = 0; j < count; ++j) {
                const uint16_t* m = mixed.data() + n * static_cast<size_t>(j);
                uint16_t* d = turnedMix.data() + static_cast<size_t>(c0) * run + 3 * static_cast<size_t>(j);
                for (int c = c0; c < c1; ++c, d += run) {
                    d[0] = m[3 * c];
                    d[1] = m[3 * c + 1];
                    d[2] = m[3 * c + 2];
                }
            }
        }
        for (int y = 0; y < small; ++y) {
            const Pick& k = picks[static_cast<size_t>(y)];
            uint8_t* __restrict d = out.row(py + y) + 3 * static_cast<size_t>(px + x0);
            pickRuns(turnedMix.data() + static_cast<size_t>(k.c0) * run,
                     turnedMix.data() + static_cast<size_t>(k.c1) * run, k.w0, k.w1, d, run);
        }
    }
}

void rotateAny(const Bitmap& src, Bitmap& dst, int cx, int cy, int degrees)
{
    if (degrees % 90 == 0)
        rotateQuarter(src, dst, cx, cy, ((degrees / 90) % 4 + 4) % 4);
    else
        rotateInto(src, dst, cx, cy, degrees);
}

} // namespace

void rotate(Bitmap& b, int degrees, Bitmap* scratch)
{
    if (!usable(b) || degrees == 0)
        return;
    const int w = b.width, h = b.height;
    Bitmap local;
    Bitmap& turned = scratch ? *scratch : local;
    if (degrees % 180 == 0) {
        turned.allocate(w, h, 24);
        rotateAny(b, turned, w / 2, h / 2, degrees);
        std::swap(b.data, turned.data);
        return;
    }
    if (degrees % 90 == 0) {
        if (turned.data.size() != b.data.size())
            turned.data.resize(b.data.size());
        turned.width = w, turned.height = h, turned.depth = 24;
        rotateQuarterShrunk(b, turned, ((degrees / 90) % 4 + 4) % 4);
        std::swap(b.data, turned.data);
        return;
    }
    const int side = std::max(w, h), small = std::min(w, h);
    turned.allocate(side, side, 24);
    // About the square's centre: for a wide picture that is (w div 2, side div 2); for a tall one
    // that point would push the turned picture off the square and cut a part of it away.
    rotateAny(b, turned, side / 2, side / 2, degrees);
    Bitmap shrunk;
    resizeBilinear(turned, small, small, shrunk);
    std::fill(b.data.begin(), b.data.end(), uint8_t(0));
    const int ox = h < w ? (w - h) / 2 : 0, oy = h < w ? 0 : (h - w) / 2;
    for (int y = 0; y < small; ++y)
        std::memcpy(b.row(y + oy) + 3 * ox, shrunk.row(y), static_cast<size_t>(shrunk.stride()));
}

} // namespace brindle::editing
