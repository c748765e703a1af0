// The loops of VectorKernels.h over a vector type V (one translation unit per instruction set).
// Included inside an anonymous namespace after V is defined: nothing here may be shared between
// the builds, or the linker could hand the wide code to a processor without it.

// 16-bit lanes: the unpacked bytes leave room for the products, and the saturating pack at the
// end is the rule's clamp.
template <bool Up>
size_t lightnessLoop(uint8_t* p, size_t n, int amount)
{
    using R = typename V::R;
    const R c255 = V::set16(255), c128 = V::set16(128), c150 = V::set16(150), c150x256 = V::set16(-27136);
    const R k = V::set16(static_cast<short>(static_cast<uint16_t>(amount << 8)));
    auto f = [&](R v) {
        // (x * a) shr 8 as the high half of x * (a shl 8)
        v = Up ? V::add16(v, V::mulhi16(V::sub16(c255, v), k)) : V::sub16(v, V::mulhi16(v, k));
        // The contrast step is v + (v - 128) * 150 / 256 truncated toward zero on both sides.
        const R t = V::sub16(v, c128);
        if constexpr (V::HasSign) {
            return V::add16(v, V::sign16(V::mulhi16(V::abs16(t), c150x256), t));
        } else {
            const R x = V::mullo16(t, c150);
            const R bias = V::template srli16<8>(V::template srai16<15>(x));
            return V::add16(v, V::template srai16<8>(V::add16(x, bias)));
        }
    };
    size_t i = 0;
    for (; i + V::Bytes <= n; i += V::Bytes) {
        const R x = V::load(p + i);
        V::store(p + i, V::pack(f(V::lo(x)), f(V::hi(x))));
    }
    return i;
}

size_t lightnessKernel(uint8_t* p, size_t n, int amount)
{
    if (amount > 255 || amount < -255)
        return 0;
    return amount >= 0 ? lightnessLoop<true>(p, n, amount) : lightnessLoop<false>(p, n, -amount);
}

// Every lane adds the bytes of its own pixel from five shifted loads, chosen by masks of the
// lane's channel; groups of three vectors start on a pixel, so the masks repeat.
size_t saturationKernel(uint8_t* p, size_t n, int amount)
{
    using R = typename V::R;
    constexpr size_t B = V::Bytes, G = 3 * B;
    if (amount < 0 || amount > 16383 || n < G + 5)
        return 0;
    alignas(64) uint8_t channel[G];
    for (size_t q = 0; q < G; ++q)
        channel[q] = static_cast<uint8_t>(q % 3);
    R m0[6], m1[6], m2[6];
    for (int j = 0; j < 3; ++j) {
        const R c = V::load(channel + B * j);
        for (int h = 0; h < 2; ++h) {
            const R lanes = h ? V::hi(c) : V::lo(c);
            m0[2 * j + h] = V::eq16(lanes, V::set16(0));
            m1[2 * j + h] = V::eq16(lanes, V::set16(1));
            m2[2 * j + h] = V::eq16(lanes, V::set16(2));
        }
    }
    const R third = V::set16(21846), k = V::set16(static_cast<short>(amount));
    auto half = [&](R am2, R am1, R a0, R a1, R a2, int m) {
        const R mid = V::or_(m1[m], m2[m]), low = V::or_(m0[m], m1[m]);
        R s = V::add16(a0, V::and_(am2, m2[m]));
        s = V::add16(s, V::and_(am1, mid));
        s = V::add16(s, V::and_(a1, low));
        s = V::add16(s, V::and_(a2, m0[m]));
        const R mean = V::mulhi16(s, third); // (R + G + B) div 3, exact up to 765
        const R grey = V::sub16(mean, V::mulhi16(V::template slli16<8>(mean), k));
        return V::add16(grey, V::mulhi16(V::template slli16<8>(a0), k));
    };
    size_t i = 3;
    for (; i + G + 2 <= n; i += G) {
        R out[3];
        // All three are computed before any is stored: the next vector reads back into this one.
        for (int j = 0; j < 3; ++j) {
            const uint8_t* q = p + i + B * j;
            const R xm2 = V::load(q - 2), xm1 = V::load(q - 1), x0 = V::load(q), x1 = V::load(q + 1),
                    x2 = V::load(q + 2);
            const R lo = half(V::lo(xm2), V::lo(xm1), V::lo(x0), V::lo(x1), V::lo(x2), 2 * j);
            const R hi = half(V::hi(xm2), V::hi(xm1), V::hi(x0), V::hi(x1), V::hi(x2), 2 * j + 1);
            out[j] = V::pack(lo, hi);
        }
        for (int j = 0; j < 3; ++j)
            V::store(p + i + B * j, out[j]);
    }
    return i;
}
