#pragma once
// One conversion between the engine's pictures and bitmaps, shared by the decoder's copies and the
// video hooks, so that the same picture gives the same bytes at both.
extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <vector>

namespace brindle::engine {

namespace tobitmap {
struct Kernels;
}

int swsColorspace(AVColorSpace colorspace);
bool fullRange(const AVFrame* frame);

// Pictures into bitmaps: 24-bit B,G,R or 32-bit B,G,R,A at the picture's size, with its own colour
// matrix and range, byte for byte as the library's accurate bicubic converter makes them. 8-bit
// 4:2:0 pictures of even size take vector loops of our own (a few times faster), all others the
// library. One owner, used by one thread at a time.
class BitmapConverter {
public:
    BitmapConverter();
    ~BitmapConverter();
    BitmapConverter(const BitmapConverter&) = delete;
    BitmapConverter& operator=(const BitmapConverter&) = delete;

    // `dst` has f->height rows of `stride` bytes. False when the picture cannot be converted.
    bool convert(const AVFrame* f, AVPixelFormat bitmapFormat, uint8_t* dst, int stride);

    // Whether our loops give the installed library's bytes, checked once per process on a small
    // picture; if they ever do not, every picture goes through the library.
    static bool ownLoopsAgree();
    // Tests: the library alone, to compare with.
    void setLibraryOnly(bool on) { libraryOnly_ = on; }

private:
    struct Plan;
    bool library(const AVFrame* f, AVPixelFormat bitmapFormat, uint8_t* dst, int stride);
    bool ownLoops(const AVFrame* f, AVPixelFormat bitmapFormat, uint8_t* dst, int stride,
                  const tobitmap::Kernels& kernels);
    static bool takesOwnLoops(const AVFrame* f, AVPixelFormat bitmapFormat);
    static bool checkOwnLoops();

    std::unique_ptr<Plan> plan_;
    SwsContext* whole_ = nullptr;
    SwsContext* strip_ = nullptr;
    std::vector<uint8_t> stripRows_;
    bool libraryOnly_ = false;
};

// The way back: BGR24 into `format` at `frame`'s size, matrix and the given range.
SwsContext* fromBitmapContext(SwsContext* cached, const AVFrame* frame, AVPixelFormat format, bool fullRangeOut);

// The way back for the encoders' common 4:2:0 formats without the library's scaler: B,G,R rows of
// `stride` bytes into `out` (allocated, at the bitmap's size), with the colour planes from each
// 2 x 2 block's average. False for a format it does not handle.
bool bgr24ToYuv420(const uint8_t* bgr, int stride, AVFrame* out, AVColorSpace colorspace, bool fullRangeOut);

} // namespace brindle::engine
