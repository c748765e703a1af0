// The effects' vector loops for the x86-64 baseline (SSE2); elsewhere no loop, the plain rule.
#include "VectorKernels.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brindle::editing::kernels {

#ifdef __SSE2__
namespace {

struct V {
    using R = __m128i;
    static constexpr size_t Bytes = 16;
    // SSE2 has no 16-bit absolute-value or sign instruction (both arrived with SSSE3), so abs16
    // and sign16 below merely return their first operand; their results mean nothing while this is
    // false.
    static constexpr bool HasSign = false;
    static R abs16(R a) { return a; }
    static R sign16(R a, R) { return a; }
    static R load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    static void store(uint8_t* p, R v) { _mm_storeu_si128(reinterpret_cast<R*>(p), v); }
    static R set16(short v) { return _mm_set1_epi16(v); }
    static R lo(R x) { return _mm_unpacklo_epi8(x, _mm_setzero_si128()); }
    static R hi(R x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }
    // Saturates signed words to 0 .. 255, so -5 becomes 0 and 300 becomes 255; pack(lo(x), hi(x))
    // gives x back in its original byte order.
    static R pack(R a, R b) { return _mm_packus_epi16(a, b); }
    static R add16(R a, R b) { return _mm_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm_sub_epi16(a, b); }
    static R mullo16(R a, R b) { return _mm_mullo_epi16(a, b); }
    static R mulhi16(R a, R b) { return _mm_mulhi_epu16(a, b); }
    static R eq16(R a, R b) { return _mm_cmpeq_epi16(a, b); }
    static R and_(R a, R b) { return _mm_and_si128(a, b); }
    static R or_(R a, R b) { return _mm_or_si128(a, b); }
    template <int N>
    static R srli16(R a)
    {
        return _mm_srli_epi16(a, N);
    }
    template <int N>
    static R srai16(R a)
    {
        return _mm_srai_epi16(a, N);
    }
    template <int N>
    static R slli16(R a)
    {
        return _mm_slli_epi16(a, N);
    }
};

#include "VectorKernels.inl"

// Advances four independent 32-bit streams by one step. A lane that is zero stays zero for good,
// so each needs a non-zero start.
inline __m128i xorshift(__m128i& s)
{
    __m128i x = s;
    x = _mm_xor_si128(x, _mm_slli_epi32(x, 13));
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 17));
    x = _mm_xor_si128(x, _mm_slli_epi32(x, 5));
    s = x;
    return x;
}

// Without a byte shuffle the plain swap is as good.
size_t noMirror(const uint8_t*, uint8_t*, size_t) { return 0; }

size_t noiseKernel(uint8_t* p, size_t pixels, uint32_t* state, int range, int half)
{
    // Offsets run from -half to range - 1 - half and must fit a signed byte, or the packs below
    // would saturate them. Refusing returns 0 with pixels and state untouched.
    if (range <= 0 || half < 0 || half > 128 || range - 1 - half > 127)
        return 0;
    __m128i s[4];
    for (int j = 0; j < 4; ++j)
        s[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4 * j));
    // Each 16-bit half times the range, minus half: the offsets, which the packs keep as bytes.
    const __m128i scale = _mm_set1_epi16(static_cast<short>(range));
    const __m128i h = _mm_set1_epi16(static_cast<short>(half));
    const __m128i flip = _mm_set1_epi8(-128);
    // With range 21 and half 10, the random word 0 gives -10, 32768 gives 10 - 10 = 0 and 65535
    // gives 20 - 10 = 10.
    auto draw = [&](__m128i& x) { return _mm_sub_epi16(_mm_mulhi_epu16(xorshift(x), scale), h); };
    size_t i = 0;
    alignas(16) int8_t r[32];
    // 32 pixels need 96 bytes, but the last four-byte copy covers bytes 93 .. 96, so the buffer is
    // one vector longer.
    alignas(16) uint8_t spread[112];
    for (; i + 32 <= pixels; i += 32) {
        const __m128i a = _mm_packs_epi16(draw(s[0]), draw(s[1]));
        const __m128i b = _mm_packs_epi16(draw(s[2]), draw(s[3]));
        _mm_store_si128(reinterpret_cast<__m128i*>(r), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(r + 16), b);
        for (int k = 0; k < 32; ++k) {
            // The unsigned cast stops a negative offset from sign-extending into the product: -5
            // is 0xFB and gives 0x00FBFBFB. The copy's zero fourth byte is overwritten by the next
            // pixel's, so k must ascend.
            const uint32_t v = static_cast<uint8_t>(r[k]) * 0x010101u;
            __builtin_memcpy(spread + 3 * k, &v, 4);
        }
        uint8_t* q = p + 3 * i;
        for (int j = 0; j < 6; ++j) {
            const __m128i n = _mm_load_si128(reinterpret_cast<const __m128i*>(spread + 16 * j));
            // For a channel of 250 and an offset of 10: 250 becomes 122, the add stops at 127, and
            // flipping back gives 255.
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * j));
            // The signed saturating add about 128 is the rule's clamp to 0 .. 255.
            const __m128i out = _mm_xor_si128(_mm_adds_epi8(_mm_xor_si128(c, flip), n), flip);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16 * j), out);
        }
    }
    for (int j = 0; j < 4; ++j)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4 * j), s[j]);
    // A multiple of 32: for 100 pixels it is 96, and the last 4 are left unchanged.
    return i;
}

} // namespace

const Kernels& baseline()
{
    static const Kernels k{lightnessKernel, saturationKernel, noiseKernel, noMirror};
    return k;
}
#else
namespace {
// Returning 0 reports that nothing was processed, the same answer the vector loops give when they
// decline.
size_t none(uint8_t*, size_t, int) { return 0; }
size_t noNoise(uint8_t*, size_t, uint32_t*, int, int) { return 0; }
size_t noMirror(const uint8_t*, uint8_t*, size_t) { return 0; }
} // namespace

const Kernels& baseline()
{
    static const Kernels k{none, none, noNoise, noMirror};
    return k;
}
#endif

#ifdef BRINDLE_NO_AVX2
const Kernels* avx2() { return nullptr; }
const Kernels* avx512() { return nullptr; }
#endif

namespace {
// Built on first use, so the processor checks in avx2() and avx512() run then and not during
// static initialisation; limit() and active() share this one object.
VectorChoice<Kernels>& choice()
{
    static VectorChoice<Kernels> c(baseline(), avx2(), avx512());
    return c;
}
} // namespace

void limit(VectorBuild widest) { choice().limit(widest); }

const Kernels& active() { return choice().active(); }

} // namespace brindle::editing::kernels
