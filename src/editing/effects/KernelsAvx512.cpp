// The effects' vector loops for AVX-512 with its byte (BW) and byte-shuffle (VBMI) instructions,
// compiled for them alone and only called when the processor has them. Everything but the table
// at the end stays in this file's anonymous namespace.
#include "VectorKernels.h"

// GCC 12 warns that the 32-bit shifts' unused pass-through operand, left undefined on purpose
// by the header, may be uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace brindle::editing::kernels {

namespace {

struct V {
    using R = __m512i;
    static constexpr size_t Bytes = 64;
    static constexpr bool HasSign = false; // no 512-bit sign instruction; the multiply path is exact
    static R abs16(R a) { return a; }
    static R sign16(R a, R) { return a; }
    static R load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void store(uint8_t* p, R v) { _mm512_storeu_si512(p, v); }
    static R set16(short v) { return _mm512_set1_epi16(v); }
    // Unpacking and packing both work within the 128-bit quarters, so their order cancels out.
    static R lo(R x) { return _mm512_unpacklo_epi8(x, _mm512_setzero_si512()); }
    static R hi(R x) { return _mm512_unpackhi_epi8(x, _mm512_setzero_si512()); }
    static R pack(R a, R b) { return _mm512_packus_epi16(a, b); }
    static R add16(R a, R b) { return _mm512_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm512_sub_epi16(a, b); }
    static R mullo16(R a, R b) { return _mm512_mullo_epi16(a, b); }
    static R mulhi16(R a, R b) { return _mm512_mulhi_epu16(a, b); }
    static R eq16(R a, R b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static R and_(R a, R b) { return _mm512_and_si512(a, b); }
    static R or_(R a, R b) { return _mm512_or_si512(a, b); }
    template <int N>
    static R srli16(R a)
    {
        return _mm512_srli_epi16(a, N);
    }
    template <int N>
    static R srai16(R a)
    {
        return _mm512_srai_epi16(a, N);
    }
    template <int N>
    static R slli16(R a)
    {
        return _mm512_slli_epi16(a, N);
    }
};

#include "VectorKernels.inl"

// Lightness depends on the byte alone: the arithmetic loop fills a table of all 256 values, and
// each 64 bytes then take two 128-entry byte shuffles, chosen between by their top bit.
size_t lightnessByTable(uint8_t* p, size_t n, int amount)
{
    if (n < 64)
        return 0;
    alignas(64) uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(v);
    if (lightnessKernel(table, 256, amount) != 256)
        return 0;
    const __m512i t0 = _mm512_load_si512(table), t1 = _mm512_load_si512(table + 64);
    const __m512i t2 = _mm512_load_si512(table + 128), t3 = _mm512_load_si512(table + 192);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i x = _mm512_loadu_si512(p + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, x, t1), high = _mm512_permutex2var_epi8(t2, x, t3);
        _mm512_storeu_si512(p + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high));
    }
    return i;
}

size_t noiseKernel(uint8_t* p, size_t pixels, uint32_t* state, int range, int half)
{
    if (range <= 0 || half < 0 || half > 128 || range - 1 - half > 127)
        return 0;
    __m512i s = _mm512_loadu_si512(state);
    const __m512i scale = _mm512_set1_epi16(static_cast<short>(range));
    const __m512i h = _mm512_set1_epi16(static_cast<short>(half));
    const __m512i flip = _mm512_set1_epi8(-128);
    auto draw = [&] {
        __m512i x = s;
        x = _mm512_xor_si512(x, _mm512_slli_epi32(x, 13));
        x = _mm512_xor_si512(x, _mm512_srli_epi32(x, 17));
        x = _mm512_xor_si512(x, _mm512_slli_epi32(x, 5));
        s = x;
        return _mm512_sub_epi16(_mm512_mulhi_epu16(x, scale), h);
    };
    // Word k of a draw is the offset of pixel k of its group of 32, so pixel k of the two groups
    // is byte 2k of the pair; each of the 192 bytes takes its pixel's.
    alignas(64) uint8_t spread[192];
    for (int b = 0; b < 192; ++b)
        spread[b] = static_cast<uint8_t>(2 * (b / 3));
    const __m512i spread0 = _mm512_load_si512(spread), spread1 = _mm512_load_si512(spread + 64),
                  spread2 = _mm512_load_si512(spread + 128);
    auto add = [&](uint8_t* q, __m512i n) {
        // The signed saturating add about 128 is the rule's clamp to 0 .. 255.
        const __m512i c = _mm512_xor_si512(_mm512_loadu_si512(q), flip);
        _mm512_storeu_si512(q, _mm512_xor_si512(_mm512_adds_epi8(c, n), flip));
    };
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64) {
        const __m512i d0 = draw();
        const __m512i d1 = draw();
        uint8_t* q = p + 3 * i;
        add(q, _mm512_permutex2var_epi8(d0, spread0, d1));
        add(q + 64, _mm512_permutex2var_epi8(d0, spread1, d1));
        add(q + 128, _mm512_permutex2var_epi8(d0, spread2, d1));
    }
    _mm512_storeu_si512(state, s);
    return i;
}

} // namespace

const Kernels* avx512()
{
    // The mirror gains nothing from wider shuffles and comes from the AVX2 build, which every
    // processor with these instructions can run.
    static const Kernels* const k = []() -> const Kernels* {
        const Kernels* narrower = avx2();
        if (!narrower || !__builtin_cpu_supports("avx512bw") || !__builtin_cpu_supports("avx512vbmi"))
            return nullptr;
        static const Kernels wide{lightnessByTable, saturationKernel, noiseKernel, narrower->mirror};
        return &wide;
    }();
    return k;
}

} // namespace brindle::editing::kernels
