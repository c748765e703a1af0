// The effects' vector loops for the x86-64 baseline (SSE2); elsewhere no loop, the plain rule.
#include "VectorKernels.h"

#include "VectorChoice.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brindle::editing::kernels {

#ifdef __SSE2__
namespace {

struct V {
    using R = __m128i;
    static constexpr size_t Bytes = 16;
    static constexpr bool HasSign = false;
    static R abs16(R a) { return a; }
    static R sign16(R a, R) { return a; }
    static R load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    static void store(uint8_t* p, R v) { _mm_storeu_si128(reinterpret_cast<R*>(p), v); }
    static R set16(short v) { return _mm_set1_epi16(v); }
    static R lo(R x) { return _mm_unpacklo_epi8(x, _mm_setzero_si128()); }
    static R hi(R x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }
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
    if (range > 256 || half > 128 || range <= 0 || half < 0)
        return 0;
    __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // The high half of each lane times the range, kept in the high half.
    const __m128i scale = _mm_set1_epi32(range << 16);
    const __m128i h = _mm_set1_epi8(static_cast<char>(half));
    auto draw = [&](__m128i& s) { return _mm_srli_epi32(_mm_mulhi_epu16(xorshift(s), scale), 16); };
    size_t i = 0;
    alignas(16) uint8_t r[16];
    alignas(16) uint8_t spread[52];
    for (; i + 16 <= pixels; i += 16) {
        const __m128i a = _mm_packs_epi32(draw(s0), draw(s1));
        const __m128i b = _mm_packs_epi32(draw(s0), draw(s1));
        _mm_store_si128(reinterpret_cast<__m128i*>(r), _mm_packus_epi16(a, b));
        for (int k = 0; k < 16; ++k) {
            const uint32_t v = r[k] * 0x010101u;
            __builtin_memcpy(spread + 3 * k, &v, 4);
        }
        uint8_t* q = p + 3 * i;
        for (int j = 0; j < 3; ++j) {
            const __m128i n = _mm_load_si128(reinterpret_cast<const __m128i*>(spread + 16 * j));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * j));
            // clamp(c + n - half) without leaving bytes: add the part above half, take the part below
            const __m128i up = _mm_adds_epu8(c, _mm_subs_epu8(n, h));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16 * j), _mm_subs_epu8(up, _mm_subs_epu8(h, n)));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), s1);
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
#endif

namespace {
VectorChoice<Kernels>& choice()
{
    static VectorChoice<Kernels> c(baseline(), avx2());
    return c;
}
} // namespace

void forceBaseline(bool on) { choice().forceBaseline(on); }

const Kernels& active() { return choice().active(); }

} // namespace brindle::editing::kernels
