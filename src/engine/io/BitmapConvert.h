#pragma once
// One conversion between the engine's pictures and bitmaps, shared by the decoder's copies and the
// video hooks, so that the same picture gives the same bytes at both.
extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace brindle::engine {

int swsColorspace(AVColorSpace colorspace);
bool fullRange(const AVFrame* frame);
// A context that turns `frame`'s pictures into `bitmapFormat` (BGR24 or BGRA) with the picture's
// own colour matrix and range.
SwsContext* toBitmapContext(SwsContext* cached, const AVFrame* frame, AVPixelFormat bitmapFormat);
// The way back: BGR24 into `format` at `frame`'s size, matrix and the given range.
SwsContext* fromBitmapContext(SwsContext* cached, const AVFrame* frame, AVPixelFormat format, bool fullRangeOut);

// The way back for the encoders' common 4:2:0 formats without the library's scaler: B,G,R rows of
// `stride` bytes into `out` (allocated, at the bitmap's size), with the colour planes from each
// 2 x 2 block's average. False for a format it does not handle.
bool bgr24ToYuv420(const uint8_t* bgr, int stride, AVFrame* out, AVColorSpace colorspace, bool fullRangeOut);

} // namespace brindle::engine
