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
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static R load16i(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const R*>(p)); }
    static void store16i(int16_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<R*>(p), v); }
    static R set16(int16_t v) { return _mm256_set1_epi16(v); }
    static R set32(int32_t v) { return _mm256_set1_epi32(v); }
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
        return _mm_shuffle_epi8(q, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    }
};

#include "ToBitmapKernels.inl"

} // namespace

const Kernels* avx2()
{
    static const Kernels k{chromaKernel, pixelKernel};
    return __builtin_cpu_supports("avx2") ? &k : nullptr;
}

} // namespace brindle::engine::tobitmap
#endif
