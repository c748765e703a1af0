// The body of the conversion's vector loops, included once per build after that build's vector
// type `V` (16-bit lanes: Lanes16 of them per register). Each loop mirrors its rule in
// ToBitmapKernels.h step for step, saturations and roundings included.

// Sixteen pixels from their blue, green and red bytes into 3- or 4-byte pixels.
inline void store16(uint8_t* d, __m128i b, __m128i g, __m128i r, int bytesPerPixel)
{
    const __m128i a = bytesPerPixel == 4 ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i raLo = _mm_unpacklo_epi8(r, a), raHi = _mm_unpackhi_epi8(r, a);
    const __m128i q[4] = {_mm_unpacklo_epi16(bgLo, raLo), _mm_unpackhi_epi16(bgLo, raLo),
                          _mm_unpacklo_epi16(bgHi, raHi), _mm_unpackhi_epi16(bgHi, raHi)};
    if (bytesPerPixel == 4) {
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), q[k]);
    } else {
        // Each store's last four bytes are the next store's first, or the two pixels after.
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12 * k), V::pack3(q[k]));
    }
}

size_t chromaKernel(const ChromaTaps& t, const Colour& c, size_t n, const ChromaTerms& out)
{
    if (t.taps <= 0 || t.taps % 2 != 0 || t.taps > kMaxTaps)
        return 0;
    using R = V::R;
    constexpr size_t L = V::Lanes16;
    const int pairs = t.taps / 2;
    R weight[kMaxTaps / 2];
    for (int p = 0; p < pairs; ++p)
        weight[p] =
            V::set32(int32_t(uint16_t(t.weight[2 * p])) | int32_t(uint32_t(uint16_t(t.weight[2 * p + 1])) << 16));
    const R bias = V::set16(4 - 1024);
    const R ub = V::set16(c.ub), ug = V::set16(c.ug), vg = V::set16(c.vg), vr = V::set16(c.vr);
    size_t i = 0;
    for (; i + L <= n; i += L) {
        auto word = [&](const uint8_t* const* rows) {
            R lo = V::zero(), hi = V::zero();
            for (int p = 0; p < pairs; ++p) {
                const R a = V::widen(rows[2 * p] + i), b = V::widen(rows[2 * p + 1] + i);
                lo = V::add32(lo, V::madd(V::unpacklo16(a, b), weight[p]));
                hi = V::add32(hi, V::madd(V::unpackhi16(a, b), weight[p]));
            }
            return V::add16(V::packs32(V::srai32_9(lo), V::srai32_9(hi)), bias);
        };
        const R u = word(t.u), v = word(t.v);
        V::store16i(out.ub + i, V::mulhi(u, ub));
        V::store16i(out.g + i, V::add16(V::mulhi(u, ug), V::mulhi(v, vg)));
        V::store16i(out.vr + i, V::mulhi(v, vr));
    }
    return i;
}

size_t pixelKernel(const uint8_t* y, const ChromaTerms& t, const Colour& c, size_t w, uint8_t* dst, int bytesPerPixel)
{
    using R = V::R;
    constexpr size_t P = 2 * V::Lanes16;
    const size_t spare = bytesPerPixel == 3 ? 2 : 0;
    const R yAdd = V::set16(c.yAdd), yMul = V::set16(c.y);
    // The last block of a 3-byte row goes through here, so that nothing is written past the row.
    alignas(32) uint8_t last[2 * V::Lanes16 * 3 + 16];
    size_t x = 0;
    for (; x + P <= w; x += P) {
        const R bytes = V::load(y + x);
        // Unpacking works within 128-bit halves for both the luma and the colour samples, so
        // pixel and sample stay paired.
        const R l0 = V::mulhi(V::add16(V::slli16_3(V::lo8(bytes)), yAdd), yMul);
        const R l1 = V::mulhi(V::add16(V::slli16_3(V::hi8(bytes)), yAdd), yMul);
        const R ub = V::load16i(t.ub + x / 2), g = V::load16i(t.g + x / 2), vr = V::load16i(t.vr + x / 2);
        const R b = V::packus(V::add16(l0, V::unpacklo16(ub, ub)), V::add16(l1, V::unpackhi16(ub, ub)));
        const R gr = V::packus(V::add16(l0, V::unpacklo16(g, g)), V::add16(l1, V::unpackhi16(g, g)));
        const R r = V::packus(V::add16(l0, V::unpacklo16(vr, vr)), V::add16(l1, V::unpackhi16(vr, vr)));
        const bool direct = x + P + spare <= w;
        uint8_t* d = direct ? dst + x * size_t(bytesPerPixel) : last;
        for (int h = 0; h < V::Halves; ++h)
            store16(d + 16 * size_t(h) * size_t(bytesPerPixel), V::half(b, h), V::half(gr, h), V::half(r, h),
                    bytesPerPixel);
        if (!direct)
            std::memcpy(dst + x * size_t(bytesPerPixel), last, P * size_t(bytesPerPixel));
    }
    return x;
}
