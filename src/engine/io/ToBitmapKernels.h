#pragma once
// The vector loops of the conversions between 8-bit 4:2:0 and bitmaps, built twice: for the x86-64
// baseline (SSE2) and for AVX2, which is taken when the processor has it. Each loop does the part
// its vectors fill and says how far it got; the caller finishes with the plain rule
// (`chromaRule`, `pixelRule`), so both builds give the same bytes. Internal to the engine's io.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brindle::engine::tobitmap {

// The library's 16-bit fixed-point colour terms: every product keeps its high 16 bits.
struct Colour {
    int16_t y = 0; // luma gain, on 8 * Y + yAdd
    int16_t yAdd = 0; // the rounding 4 less the black level, times 8
    int16_t ub = 0, ug = 0, vg = 0, vr = 0;
};

constexpr int kMaxTaps = 8;

// One output row's colour rows: the source rows a tap reads and each pair of taps' weights,
// packed as (first | second << 16) for a 16-bit multiply-add.
struct ChromaTaps {
    const uint8_t* u[kMaxTaps];
    const uint8_t* v[kMaxTaps];
    int16_t weight[kMaxTaps];
    int taps = 0; // even
};

// The colour terms of one row's n colour samples: blue from U, green from both, red from V.
struct ChromaTerms {
    int16_t* ub;
    int16_t* g;
    int16_t* vr;
};

inline int16_t mulhi(int16_t a, int16_t b) { return int16_t((int32_t(a) * b) >> 16); }
inline int16_t sat16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
inline uint8_t satU8(int16_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// The interpolated U (or V) of column i in eighths of a level, less 128 levels: the sum of the taps
// in 1/512 levels, rounded down, plus the rounding 4.
inline int16_t chromaWord(const uint8_t* const* rows, const int16_t* weight, int taps, size_t i)
{
    int32_t s = 0;
    for (int k = 0; k < taps; ++k)
        s += int32_t(rows[k][i]) * weight[k];
    return int16_t(sat16(s >> 9) + 4 - 1024);
}

inline void chromaRule(const ChromaTaps& t, const Colour& c, size_t from, size_t n, const ChromaTerms& out)
{
    for (size_t i = from; i < n; ++i) {
        const int16_t u = chromaWord(t.u, t.weight, t.taps, i), v = chromaWord(t.v, t.weight, t.taps, i);
        out.ub[i] = mulhi(u, c.ub);
        out.g[i] = int16_t(mulhi(u, c.ug) + mulhi(v, c.vg));
        out.vr[i] = mulhi(v, c.vr);
    }
}

// Pixels from..w of a row; pixel x takes colour sample x / 2.
inline void pixelRule(const uint8_t* y, const ChromaTerms& t, const Colour& c, size_t from, size_t w, uint8_t* dst,
                      int bytesPerPixel)
{
    for (size_t x = from; x < w; ++x) {
        const int16_t l = mulhi(int16_t(8 * y[x] + c.yAdd), c.y);
        uint8_t* p = dst + x * size_t(bytesPerPixel);
        p[0] = satU8(int16_t(l + t.ub[x / 2]));
        p[1] = satU8(int16_t(l + t.g[x / 2]));
        p[2] = satU8(int16_t(l + t.vr[x / 2]));
        if (bytesPerPixel == 4)
            p[3] = 255;
    }
}

// The way back, one output plane's weights: value = (r * R + g * G + b * B + offset) >> shift,
// clamped to a byte (shift 16 for luma from one pixel, 18 for colour from a 2 x 2 block's sums).
struct PlaneWeights {
    int32_t r, g, b, offset;
};

struct Kernels {
    // The colour terms of samples 0 .. n-1 for as many as its vectors fill; returns how many.
    size_t (*chroma)(const ChromaTaps& t, const Colour& c, size_t n, const ChromaTerms& out);
    // Pixels 0 .. w-1 of a row into 3- or 4-byte pixels for as many as its vectors fill; returns
    // how many (even).
    size_t (*pixels)(const uint8_t* y, const ChromaTerms& t, const Colour& c, size_t w, uint8_t* dst,
                     int bytesPerPixel);
    // The way back: the luma of a row of w B,G,R pixels, as many as its vectors fill; returns how many.
    size_t (*luma)(const uint8_t* bgr, size_t w, uint8_t* y, const PlaneWeights& wy);
    // U and V of the 2 x 2 blocks of two rows of w pixels, as many whole blocks as its vectors
    // fill; returns how many.
    size_t (*chroma420)(const uint8_t* row0, const uint8_t* row1, size_t w, uint8_t* u, uint8_t* v,
                        const PlaneWeights& wu, const PlaneWeights& wv);
};

const Kernels& baseline();
const Kernels* avx2(); // nullptr when not built or not on this processor
// AVX2 when the processor has it, unless baseline is forced (tests run both).
const Kernels& active();
void forceBaseline(bool on);

} // namespace brindle::engine::tobitmap
