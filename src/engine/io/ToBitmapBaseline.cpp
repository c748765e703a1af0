// The conversion's vector loops for the x86-64 baseline (SSE2); elsewhere no loop, the plain rule.
#include "ToBitmapKernels.h"

#include "VectorChoice.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brindle::engine::tobitmap {

#ifdef __SSE2__
namespace {

struct V {
    using R = __m128i;
    static constexpr size_t Lanes16 = 8;
    static constexpr int Halves = 1;
    static R zero() { return _mm_setzero_si128(); }
    static R load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    static R widen(const uint8_t* p)
    {
        // SSE2 has no widening load, so zeros are interleaved instead. Exactly eight bytes are
        // read, as many as there are 16-bit lanes.
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const R*>(p)), _mm_setzero_si128());
    }
    static R load16i(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    static void store16i(int16_t* p, R v) { _mm_storeu_si128(reinterpret_cast<R*>(p), v); }
    static R set16(int16_t v) { return _mm_set1_epi16(v); }
    static R set32(int32_t v) { return _mm_set1_epi32(v); }
    static R lo8(R x) { return _mm_unpacklo_epi8(x, _mm_setzero_si128()); }
    static R hi8(R x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }
    static R unpacklo16(R a, R b) { return _mm_unpacklo_epi16(a, b); }
    static R unpackhi16(R a, R b) { return _mm_unpackhi_epi16(a, b); }
    static R madd(R a, R b) { return _mm_madd_epi16(a, b); }
    static R add32(R a, R b) { return _mm_add_epi32(a, b); }
    static R srai32_9(R a) { return _mm_srai_epi32(a, 9); }
    static R packs32(R a, R b) { return _mm_packs_epi32(a, b); }
    static R add16(R a, R b) { return _mm_add_epi16(a, b); }
    static R slli16_3(R a) { return _mm_slli_epi16(a, 3); }
    static R mulhi(R a, R b) { return _mm_mulhi_epi16(a, b); }
    static R packus(R a, R b) { return _mm_packus_epi16(a, b); }
    // There is one 128-bit half here, so the index is ignored.
    static __m128i half(R a, int) { return a; }
    // Four B,G,R,0 pixels into twelve bytes without a byte shuffle: two pixels per 64-bit lane
    // first, then the upper lane's six bytes after the lower's.
    static __m128i pack3(__m128i q)
    {
        const __m128i first = _mm_set1_epi64x(0xFFFFFF), second = _mm_set1_epi64x(0xFFFFFF000000);
        // In a 64-bit lane, pixel 0 keeps bytes 0-2, and the shift by eight bits moves pixel 1
        // from bytes 4-6 to 3-5, closing the gap left by the fourth byte.
        const __m128i t = _mm_or_si128(_mm_and_si128(q, first), _mm_and_si128(_mm_srli_epi64(q, 8), second));
        // The upper lane's pixels land on bytes 6-11, and bytes 12-15 come out zero, as with the
        // AVX2 pack3.
        return _mm_or_si128(_mm_move_epi64(t), _mm_slli_si128(_mm_unpackhi_epi64(t, _mm_setzero_si128()), 6));
    }
};

#include "ToBitmapKernels.inl"

// Without a byte shuffle, splitting B,G,R rows costs what the plain rule does.
size_t noLuma(const uint8_t*, size_t, uint8_t*, const PlaneWeights&) { return 0; }
// Returning 0 means no block was done and nothing was written, so the caller's plain rule starts
// at the first one.
size_t noChroma420(const uint8_t*, const uint8_t*, size_t, uint8_t*, uint8_t*, const PlaneWeights&, const PlaneWeights&)
{
    return 0;
}

} // namespace

const Kernels& baseline()
{
    static const Kernels k{chromaKernel, pixelKernel, noLuma, noChroma420};
    return k;
}
#else
namespace {
// Without SSE2 all four entries report no progress, but the table stays full, so callers need no
// check for a missing loop.
size_t noChroma(const ChromaTaps&, const Colour&, size_t, const ChromaTerms&) { return 0; }
size_t noPixels(const uint8_t*, const ChromaTerms&, const Colour&, size_t, uint8_t*, int) { return 0; }
size_t noLuma(const uint8_t*, size_t, uint8_t*, const PlaneWeights&) { return 0; }
size_t noChroma420(const uint8_t*, const uint8_t*, size_t, uint8_t*, uint8_t*, const PlaneWeights&, const PlaneWeights&)
{
    return 0;
}
} // namespace

const Kernels& baseline()
{
    static const Kernels k{noChroma, noPixels, noLuma, noChroma420};
    return k;
}
#endif

#ifdef BRINDLE_NO_AVX2
// Stands in when the AVX2 loops are not built, so that choice() below links and gets nullptr, the
// same answer as on a processor without AVX2.
const Kernels* avx2() { return nullptr; }
#endif

namespace {
VectorChoice<Kernels>& choice()
{
    // Built on first use, so the processor is asked then and the answer is kept for later calls.
    // forceBaseline and active share this one object, which makes forcing the baseline a
    // process-wide setting.
    static VectorChoice<Kernels> c(baseline(), avx2());
    return c;
}
} // namespace

void forceBaseline(bool on) { choice().forceBaseline(on); }

const Kernels& active() { return choice().active(); }

} // namespace brindle::engine::tobitmap
