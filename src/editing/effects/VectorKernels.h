#pragma once
// The vector loops behind some of the effects, built for the x86-64 baseline (SSE2), for AVX2 and
// for AVX-512, the widest the processor has being taken. Each loop does the part of a picture its
// vectors fill and says how far it got; the caller finishes the rest with the plain rule, so
// every build gives the same bytes. Internal to the effects.
#include "VectorChoice.h"

#include <cstddef>
#include <cstdint>

namespace brindle::editing::kernels {

struct Kernels {
    // Lightness shift (amount -255 .. 255) and the contrast step, over n channel bytes.
    size_t (*lightness)(uint8_t* p, size_t n, int amount);
    // Saturation with amount 0 .. 16383 over n bytes of whole pixels. Leaves pixel 0 alone and
    // returns the byte where the plain rule goes on.
    size_t (*saturation)(uint8_t* p, size_t n, int amount);
    // The noise of `pixels` pixels from sixteen xorshift lanes (state advanced): in each group
    // of 32 pixels the draw x of lane t gives pixel 2t the offset ((x & 0xffff) * range) >> 16
    // - half and pixel 2t + 1 ((x >> 16) * range) >> 16 - half. Only where every offset fits a
    // signed byte (half <= 128, range - 1 - half <= 127), and whole groups only (pairs of them
    // on AVX-512). Returns the pixels done.
    size_t (*noise)(uint8_t* p, size_t pixels, uint32_t* state, int range, int half);
    // The first pixels of `dst` := the row `src` of `pixels` pixels mirrored (dst pixel k is src
    // pixel pixels - 1 - k); leaves at least one pixel and may write the first byte of the next
    // one. Returns the pixels done.
    size_t (*mirror)(const uint8_t* src, uint8_t* dst, size_t pixels);
};

const Kernels& baseline();
const Kernels* avx2(); // nullptr when not built or the processor lacks it
const Kernels* avx512(); // the same for AVX-512 with its byte and byte-shuffle instructions
// What the effects use: the widest build the processor has, at most `widest`.
const Kernels& active();
// Tests run every build.
void limit(VectorBuild widest);

} // namespace brindle::editing::kernels
