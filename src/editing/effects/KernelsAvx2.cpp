// The effects' vector loops for AVX2, compiled for it alone and only called when the processor
// has it. Everything but the table at the end stays in this file's anonymous namespace.
#include "VectorKernels.h"

#include <immintrin.h>

namespace brindle::editing::kernels {

namespace {

struct V {
    using R = __m256i;
    static constexpr size_t Bytes = 32;
    static constexpr bool HasSign = true;
    static R abs16(R a) { return _mm256_abs_epi16(a); }
    static R sign16(R a, R b) { return _mm256_sign_epi16(a, b); }
    static R load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const R*>(p)); }
    static void store(uint8_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<R*>(p), v); }
    static R set16(short v) { return _mm256_set1_epi16(v); }
    // Unpacking and packing both work within the 128-bit halves, so their order cancels out.
    static R lo(R x) { return _mm256_unpacklo_epi8(x, _mm256_setzero_si256()); }
    static R hi(R x) { return _mm256_unpackhi_epi8(x, _mm256_setzero_si256()); }
    static R pack(R a, R b) { return _mm256_packus_epi16(a, b); }
    static R add16(R a, R b) { return _mm256_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
    static R mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static R mulhi16(R a, R b) { return _mm256_mulhi_epu16(a, b); }
    static R eq16(R a, R b) { return _mm256_cmpeq_epi16(a, b); }
    static R and_(R a, R b) { return _mm256_and_si256(a, b); }
    static R or_(R a, R b) { return _mm256_or_si256(a, b); }
    template <int N>
    static R srli16(R a)
    {
        return _mm256_srli_epi16(a, N);
    }
    template <int N>
    static R srai16(R a)
    {
        return _mm256_srai_epi16(a, N);
    }
    template <int N>
    static R slli16(R a)
    {
        return _mm256_slli_epi16(a, N);
    }
};

#include "VectorKernels.inl"

size_t noiseKernel(uint8_t* p, size_t pixels, uint32_t* state, int range, int half)
{
    if (range <= 0 || half < 0 || half > 128 || range - 1 - half > 127)
        return 0;
    const __m256i l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state));
    const __m256i l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state + 8));
    // Lanes 0-3 with 8-11 and 4-7 with 12-15: the pack, which works within 128-bit halves, then
    // leaves the offsets of pixels 0 .. 31 in order.
    __m256i s0 = _mm256_permute2x128_si256(l0, l1, 0x20), s1 = _mm256_permute2x128_si256(l0, l1, 0x31);
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(range));
    const __m256i h = _mm256_set1_epi16(static_cast<short>(half));
    const __m256i flip = _mm256_set1_epi8(-128);
    auto draw = [&](__m256i& s) {
        __m256i x = s;
        x = _mm256_xor_si256(x, _mm256_slli_epi32(x, 13));
        x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 17));
        x = _mm256_xor_si256(x, _mm256_slli_epi32(x, 5));
        s = x;
        return _mm256_sub_epi16(_mm256_mulhi_epu16(x, scale), h);
    };
    // Each pixel's offset into its three bytes; the shuffles work within 128-bit halves, so each
    // half first gets the sixteen offsets it draws from.
    const __m256i spread0 = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8,
                                             8, 8, 9, 9, 9, 10, 10);
    const __m256i spread1 = _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15, 0, 0, 0, 1,
                                             1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i spread2 = _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12,
                                             12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    auto add = [&](uint8_t* q, __m256i n) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
        // The signed saturating add about 128 is the rule's clamp to 0 .. 255.
        const __m256i out = _mm256_xor_si256(_mm256_adds_epi8(_mm256_xor_si256(c, flip), n), flip);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), out);
    };
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        const __m256i r = _mm256_packs_epi16(draw(s0), draw(s1));
        const __m256i lo = _mm256_permute2x128_si256(r, r, 0x00), hi = _mm256_permute2x128_si256(r, r, 0x11);
        uint8_t* q = p + 3 * i;
        add(q, _mm256_shuffle_epi8(lo, spread0));
        add(q + 32, _mm256_shuffle_epi8(r, spread1));
        add(q + 64, _mm256_shuffle_epi8(hi, spread2));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state), _mm256_permute2x128_si256(s0, s1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state + 8), _mm256_permute2x128_si256(s0, s1, 0x31));
    return i;
}

// Five pixels per shuffle, written left to right: each store's sixteenth byte lands on the next
// store's first, and the loads start one byte early so that none reads past the row.
size_t mirrorKernel(const uint8_t* src, uint8_t* dst, size_t pixels)
{
    const __m128i order = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -1);
    size_t d = 0;
    for (; d + 6 <= pixels; d += 5) {
        const size_t s = pixels - 5 - d;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * s - 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * d), _mm_shuffle_epi8(x, order));
    }
    return d;
}

} // namespace

const Kernels* avx2()
{
    static const Kernels k{lightnessKernel, saturationKernel, noiseKernel, mirrorKernel};
    return __builtin_cpu_supports("avx2") ? &k : nullptr;
}

} // namespace brindle::editing::kernels
