// The colour effects: each pixel on its own (lightness, saturation, noise, the overlay multiply).
#include "EffectPixels.h"
#include "FrameEffects.h"
#include "VectorKernels.h"

#include <algorithm>

namespace brindle::editing {

using pixels::clamp255;
using pixels::usable;

// Moves each byte towards 255 or 0 by amount/256 of the way, then pushes it away from 128 by
// 150/256 of its distance. With amount 64, 100 becomes 138 and then 143. The second step also runs
// at amount 0, where 100 becomes 84.
void lightness(Bitmap& b, int amount)
{
    if (!usable(b))
        return;
    uint8_t* p = b.data.data();
    const size_t n = static_cast<size_t>(b.stride()) * b.height;
    const int up = amount > 0 ? amount : 0, down = amount < 0 ? -amount : 0;
    // The edit is in place, so the scalar loop must start where the kernel stopped, or bytes would
    // be changed twice.
    size_t i = kernels::active().lightness(p, n, amount);
    for (; i < n; ++i) {
        int v = p[i];
        v = v + (((255 - v) * up) >> 8) - ((v * down) >> 8);
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        const int d = v < 128 ? 128 - v : v - 128;
        const int step = (d * 150) >> 8;
        v = v <= 126 ? v - step : v + step;
        p[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

namespace {

// Scales each channel's distance from the pixel's mean by amount/256: 0 gives grey, 256 no change.
// At 128, the pixel 200, 100, 60 has mean 120 and g 60, and becomes 160, 110, 90.
void saturatePixels(uint8_t* __restrict p, size_t n, int amount)
{
    for (size_t i = 0; i < n; ++i, p += 3) {
        const int c0 = p[0], c1 = p[1], c2 = p[2];
        const int m = ((c0 + c1 + c2) * 21846) >> 16; // (R + G + B) div 3, exact up to 765
        const int g = m - ((m * amount) >> 8);
        const int v0 = g + ((c0 * amount) >> 8), v1 = g + ((c1 * amount) >> 8), v2 = g + ((c2 * amount) >> 8);
        p[0] = static_cast<uint8_t>(v0 < 0 ? 0 : (v0 > 255 ? 255 : v0));
        p[1] = static_cast<uint8_t>(v1 < 0 ? 0 : (v1 > 255 ? 255 : v1));
        p[2] = static_cast<uint8_t>(v2 < 0 ? 0 : (v2 > 255 ? 255 : v2));
    }
}

} // namespace

void saturation(Bitmap& b, int amount)
{
    if (!usable(b))
        return;
    uint8_t* p = b.data.data();
    const size_t bytes = static_cast<size_t>(b.width) * b.height * 3;
    const size_t done = kernels::active().saturation(p, bytes, amount);
    // Without this return pixel 0 would be saturated twice, as the last call would start at it
    // again.
    if (done == 0) {
        saturatePixels(p, bytes / 3, amount);
        return;
    }
    saturatePixels(p, 1, amount); // the vectors start at pixel 1
    saturatePixels(p + done, (bytes - done) / 3, amount);
}

// Adds one offset to all three bytes of a pixel. It runs from -half to a - 1 - half: -2 to 2 for a
// = 5, -2 to 1 for a = 4.
void noise(Bitmap& b, int a, NoiseRandom& random)
{
    if (!usable(b) || a <= 0)
        return;
    const int half = a / 2;
    // Sixteen independent xorshift streams, seeded from the caller's, so the numbers come 32 at a
    // time: each draw of lane t gives pixels 2t and 2t + 1 one number of 0 .. a - 1 each, from its
    // low and its high half.
    constexpr int Lanes = 16, Step = 2 * Lanes;
    uint32_t state[Lanes];
    // A zero xorshift state would stay zero for good, hence the low bit.
    for (uint32_t& s : state)
        s = static_cast<uint32_t>(random.below(0x7fffffff)) | 1u;
    uint8_t* p = b.data.data();
    const size_t n = static_cast<size_t>(b.width) * b.height;
    // The cap keeps the 16-bit draw times range within 32 unsigned bits.
    const uint32_t range = static_cast<uint32_t>(std::min(a, 65535));
    // The kernel stores the advanced streams back into state, so the loop below carries on from
    // them.
    size_t i = kernels::active().noise(p, n, state, static_cast<int>(range), half);
    int r[Step];
    for (; i + Step <= n; i += Step) {
        for (int t = 0; t < Lanes; ++t) {
            uint32_t x = state[t];
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            state[t] = x;
            r[2 * t] = static_cast<int>(((x & 0xffffu) * range) >> 16) - half;
            r[2 * t + 1] = static_cast<int>(((x >> 16) * range) >> 16) - half;
        }
        for (int k = 0; k < Step; ++k) {
            uint8_t* q = p + 3 * (i + k);
            q[0] = clamp255(q[0] + r[k]);
            q[1] = clamp255(q[1] + r[k]);
            q[2] = clamp255(q[2] + r[k]);
        }
    }
    // The last pixels, fewer than 32, draw straight from the caller's stream.
    for (; i < n; ++i) {
        const int v = random.below(a) - half;
        uint8_t* q = p + 3 * i;
        q[0] = clamp255(q[0] + v);
        q[1] = clamp255(q[1] + v);
        q[2] = clamp255(q[2] + v);
    }
}

// An overlay byte of 255 keeps the picture's byte and 0 blackens it; 200 under 128 gives 100. An
// overlay of another size leaves the picture as it was.
void multiply(Bitmap& b, const Bitmap& overlay)
{
    if (!usable(b) || overlay.width != b.width || overlay.height != b.height || overlay.depth != 24)
        return;
    uint8_t* __restrict p = b.data.data();
    const uint8_t* __restrict o = overlay.data.data();
    const size_t n = static_cast<size_t>(b.stride()) * b.height;
    for (size_t i = 0; i < n; ++i) {
        // Exact (x div 255) for x <= 255 * 255.
        const unsigned x = static_cast<unsigned>(p[i]) * o[i];
        p[i] = static_cast<uint8_t>((x + 1 + (x >> 8)) >> 8);
    }
}

} // namespace brindle::editing
