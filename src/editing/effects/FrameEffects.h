#pragma once
// The editor's picture effects on 24-bit engine bitmaps (B, G, R, top-down). Pure functions and
// plain values: no window, no Qt, no engine. The editor's right preview and the conversion hook
// both call ApplyFrameEffects, so what the preview shows is what a conversion writes.
//
// Channel values are 0..255; "clamp" limits to that range; integer division truncates toward zero.
#include "Bitmap.h"
#include "EffectValues.h"

#include <cstdint>

namespace brindle::editing {

// A crop rectangle in source pixels: columns left .. right - 1, rows top .. bottom - 1.
struct CropRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const CropRect&) const = default;
};

// Pictures the old-film look multiplies each frame with (the overlay clip), one per frame.
class OverlaySource {
public:
    virtual ~OverlaySource() = default;
    // The next overlay picture, 24-bit and exactly width x height; false when there is none.
    virtual bool next(int width, int height, Bitmap& out) = 0;
};

// The pseudo-random numbers of the noise effect (xorshift; each owner has its own stream).
class NoiseRandom {
public:
    explicit NoiseRandom(uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed ? seed : 1) {}
    // 0 .. n - 1 for n > 0.
    int below(int n)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<int>(((state_ >> 32) * static_cast<uint64_t>(n)) >> 32);
    }

private:
    uint64_t state_;
};

// What one caller of ApplyFrameEffects keeps between frames. Not shared between threads.
struct EffectContext {
    OverlaySource* overlay = nullptr; // not owned; none: the old-film look skips its multiply
    NoiseRandom random;
    Bitmap scratch; // reused working pictures
    Bitmap overlayPicture;
};

// Runs the whole chain on `picture` in place, in this order: the overlay multiply (old film),
// vertical flip, horizontal flip, the effect table's rows by their step (lightness and contrast,
// saturation, sketch, mosaic, blur, sharpen, emboss, noise, old-film fade), rotation. A 32-bit
// picture becomes 24-bit. The size never changes. Never throws: on an error (out of memory) the
// picture stays as far as it was processed.
void ApplyFrameEffects(Bitmap& picture, const EffectValues& values, EffectContext& context);

// The single steps, exposed for tests and benchmarks. Each works in place on a 24-bit picture.
void flipVertical(Bitmap& b);
void flipHorizontal(Bitmap& b);
void lightness(Bitmap& b, int amount); // includes the contrast step with amount 150
void saturation(Bitmap& b, int amount); // amount = 255 + offset; 0 makes grey
void sketch(Bitmap& b);
void mosaic(Bitmap& b, int blockSize);
void blur(Bitmap& b, int strength);
void sharpen(Bitmap& b, int distance);
void emboss(Bitmap& b);
void noise(Bitmap& b, int amplitude, NoiseRandom& random);
// Per channel (picture * overlay) div 255; the overlay has the picture's size.
void multiply(Bitmap& b, const Bitmap& overlay);
// Rotation by any angle in degrees about the centre, into a picture of the same size: a multiple
// of 180 turns the picture in place; any other angle turns it into a square of side max(w, h),
// shrinks that to min(w, h) and centres it on black.
void rotate(Bitmap& b, int degrees, Bitmap* scratch = nullptr);
// The rotation of `src` into the black picture `dst` (its size kept) about (cx, cy), by the
// exact per-pixel rule (rounded trigonometry, no interpolation). rotate() uses a faster path for
// multiples of 90 degrees that gives the same pixels.
void rotateInto(const Bitmap& src, Bitmap& dst, int cx, int cy, double degrees);

// `src` resized to width x height by bilinear interpolation (pixel centres aligned).
void resizeBilinear(const Bitmap& src, int width, int height, Bitmap& out);
// The sub-rectangle of `src`, clipped to the picture and at least 1 x 1 pixel.
Bitmap cropped(const Bitmap& src, const CropRect& rect);
// `src` at 24 bits (a copy of a 24-bit picture, alpha dropped from a 32-bit one).
void to24(const Bitmap& src, Bitmap& out);

} // namespace brindle::editing
