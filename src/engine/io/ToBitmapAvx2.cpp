// The conversion's vector loops for AVX2, compiled for it alone and only called when the
// processor has it.
#include "ToBitmapKernels.h"

#ifdef __AVX2__
#include <immintrin.h>

namespace brindle::engine::tobitmap {

namespace {

struct V {
    using R = __m256i;
    static constexpr size_t Lanes16 = 16;
    static constexpr int Halves = 2;
    static R zero() { return _mm256_setzero_si256(); }
    static R load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const R*>(p)); }
    static R widen(const uint8_t* p)
    {
        // Unlike lo8 and hi8, this keeps the sixteen values in memory order across both 128-bit
        // halves.
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static R load16i(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const R*>(p)); }
    static void store16i(int16_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<R*>(p), v); }
    static R set16(int16_t v) { return _mm256_set1_epi16(v); }
    static R set32(int32_t v) { return _mm256_set1_epi32(v); }
    // Unpacking stays inside 128-bit halves: lo8 gives bytes 0-7 and 16-23, hi8 gives 8-15 and
    // 24-31. Packing the two with packus, which also works by halves, restores the order.
    static R lo8(R x) { return _mm256_unpacklo_epi8(x, _mm256_setzero_si256()); }
    static R hi8(R x) { return _mm256_unpackhi_epi8(x, _mm256_setzero_si256()); }
    static R unpacklo16(R a, R b) { return _mm256_unpacklo_epi16(a, b); }
    static R unpackhi16(R a, R b) { return _mm256_unpackhi_epi16(a, b); }
    static R madd(R a, R b) { return _mm256_madd_epi16(a, b); }
    static R add32(R a, R b) { return _mm256_add_epi32(a, b); }
    static R srai32_9(R a) { return _mm256_srai_epi32(a, 9); }
    static R packs32(R a, R b) { return _mm256_packs_epi32(a, b); }
    static R add16(R a, R b) { return _mm256_add_epi16(a, b); }
    static R slli16_3(R a) { return _mm256_slli_epi16(a, 3); }
    static R mulhi(R a, R b) { return _mm256_mulhi_epi16(a, b); }
    static R packus(R a, R b) { return _mm256_packus_epi16(a, b); }
    static __m128i half(R a, int h) { return h == 0 ? _mm256_castsi256_si128(a) : _mm256_extracti128_si256(a, 1); }
    static __m128i pack3(__m128i q)
    {
        // Drops the fourth byte of four pixels. An index of -1 writes zero, so the top four bytes
        // of the result are padding behind twelve bytes of pixels.
        return _mm_shuffle_epi8(q, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    }
};

#include "ToBitmapKernels.inl"

// Eight B,G,R pixels from p (reading four bytes past them) as three rows of 32-bit lanes.
struct Channels {
    __m256i b, g, r;
};

// The byte shuffle cannot cross 128-bit halves, so the upper half is loaded from p + 12, where
// pixel 4 starts. Both halves then hold four whole pixels in their first twelve bytes and share
// one pattern. The last byte read is p[27], while pixel 7 ends at p[23].
inline Channels split8(const uint8_t* p)
{
    const __m256i x =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    const __m256i mb = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1, -1, -1, 3,
                                        -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m256i mg = _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1, 1, -1, -1, -1, 4,
                                        -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    const __m256i mr = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2, -1, -1, -1, 5,
                                        -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    return {_mm256_shuffle_epi8(x, mb), _mm256_shuffle_epi8(x, mg), _mm256_shuffle_epi8(x, mr)};
}

// Leaves the sum unshifted, because luma shifts by 16 and colour by 18. The channels may be single
// samples or the sums of four, up to 1020.
inline __m256i weigh(const Channels& c, const PlaneWeights& w)
{
    const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(c.r, _mm256_set1_epi32(w.r)),
                                       _mm256_mullo_epi32(c.g, _mm256_set1_epi32(w.g)));
    return _mm256_add_epi32(_mm256_add_epi32(s, _mm256_mullo_epi32(c.b, _mm256_set1_epi32(w.b))),
                            _mm256_set1_epi32(w.offset));
}

// Returns a multiple of 16, from which the caller goes on. With w = 40 it runs at x = 0 and 16 (34
// <= 40), stops at 32 (50 > 40) and leaves eight pixels; with w = 16 it does none.
size_t lumaKernel(const uint8_t* bgr, size_t w, uint8_t* y, const PlaneWeights& wy)
{
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t x = 0;
    // Two pixels to spare: the last load reads four bytes past its pixels.
    for (; x + 16 + 2 <= w; x += 16) {
        const __m256i a = _mm256_srai_epi32(weigh(split8(bgr + 3 * x), wy), 16);
        const __m256i b = _mm256_srai_epi32(weigh(split8(bgr + 3 * x + 24), wy), 16);
        // Saturating packs clamp as the rule does; the dword order puts the pixels back in a row.
        const __m256i words = _mm256_packs_epi32(a, b);
        // By dwords, the packed bytes are a0-3, b0-3 in the lower half and a4-7, b4-7 in the
        // upper. Taking dwords 0, 4, 1, 5 gives a0-7, b0-7.
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm256_castsi256_si128(bytes));
    }
    return x;
}

// Counts in blocks, not pixels: with w = 40 it returns 16, which covers 32 pixels of both rows.
// The bound is the luma loop's, with the same two spare pixels for split8's last load.
size_t chroma420Kernel(const uint8_t* row0, const uint8_t* row1, size_t w, uint8_t* u, uint8_t* v,
                       const PlaneWeights& wu, const PlaneWeights& wv)
{
    const __m256i natural = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t c = 0;
    for (; 2 * c + 16 + 2 <= w; c += 8) {
        // A block is two pixels wide, so it takes six bytes of a row.
        const size_t at = 6 * c;
        const Channels a0 = split8(row0 + at), a1 = split8(row0 + at + 24);
        const Channels b0 = split8(row1 + at), b1 = split8(row1 + at + 24);
        // Column pairs add within 128-bit halves: the blocks come out as 0 1 4 5 | 2 3 6 7.
        auto blocks = [](__m256i p0, __m256i p1, __m256i q0, __m256i q1) {
            // Adds the rows first, then neighbouring columns, giving the plain sum of four
            // samples. It is not divided here: the shift of 18 below, two more than luma's 16,
            // does that.
            return _mm256_hadd_epi32(_mm256_add_epi32(p0, q0), _mm256_add_epi32(p1, q1));
        };
        const Channels sums{blocks(a0.b, a1.b, b0.b, b1.b), blocks(a0.g, a1.g, b0.g, b1.g),
                            blocks(a0.r, a1.r, b0.r, b1.r)};
        const __m256i cu = _mm256_permutevar8x32_epi32(_mm256_srai_epi32(weigh(sums, wu), 18), natural);
        const __m256i cv = _mm256_permutevar8x32_epi32(_mm256_srai_epi32(weigh(sums, wv), 18), natural);
        // U and V share one register from here: after the reorder, bytes 0-7 are U and 8-15 are V.
        // The 64-bit stores then write just the eight values of these blocks to each plane.
        const __m256i words = _mm256_packs_epi32(cu, cv);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        const __m128i low = _mm256_castsi256_si128(bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + c), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + c), _mm_srli_si128(low, 8));
    }
    return c;
}

} // namespace

const Kernels* avx2()
{
    static const Kernels k{chromaKernel, pixelKernel, lumaKernel, chroma420Kernel};
    // The build having AVX2 does not mean the processor does, so that is asked at run time;
    // nullptr says the table must not be used.
    return __builtin_cpu_supports("avx2") ? &k : nullptr;
}

} // namespace brindle::engine::tobitmap
#endif
