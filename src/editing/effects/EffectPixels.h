#pragma once
// What the effect files share: the picture check and the clamp (not part of the effects' API).
#include "Bitmap.h"

#include <cstddef>
#include <cstdint>

// A loop built for the x86-64 baseline and for AVX2, the one the processor has chosen when the
// program starts; for whole-number loops, so both builds give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BRINDLE_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BRINDLE_WIDE_CLONES
#endif

namespace brindle::editing::pixels {

inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A 24-bit picture with its bytes: the only kind the steps change.
inline bool usable(const Bitmap& b)
{
    return b.width > 0 && b.height > 0 && b.depth == 24 && b.data.size() >= static_cast<size_t>(b.stride()) * b.height;
}

} // namespace brindle::editing::pixels
