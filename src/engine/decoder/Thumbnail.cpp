/*
 * Fits a 24- or 32-bit bitmap into a canvas of a given size, keeping its proportions and centring
 * it. The picture may shrink but is not enlarged, and one that needs no scaling is copied row by
 * row. Otherwise libswscale writes straight into the canvas from a padded copy of the pixels.
 */
#include "Thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace brindle::engine {

namespace {
constexpr size_t kScalerPadding = 64;
}

Bitmap makeThumbnail(const Bitmap& source, int width, int height)
{
    Bitmap out;
    // Unusable input yields an empty bitmap, as does a scaler that can't be created.
    if (source.empty() || width <= 0 || height <= 0 || (source.depth != 24 && source.depth != 32))
        return out;
    out.allocate(width, height, source.depth);
    if (source.depth == 32) // black, fully opaque
        for (size_t i = 3; i < out.data.size(); i += 4)
            out.data[i] = 255;

    // The 1.0 stops enlargement. A 400x100 source in a 100x100 canvas gets scale 0.25, so 100x25
    // placed at y 37.
    double scale = std::min({1.0, double(width) / source.width, double(height) / source.height});
    // The lower bound keeps very flat pictures visible: 1000x2 scaled by 0.1 would round to height
    // 0.
    int w = std::clamp(static_cast<int>(std::lround(source.width * scale)), 1, width);
    int h = std::clamp(static_cast<int>(std::lround(source.height * scale)), 1, height);
    int x = (width - w) / 2;
    int y = (height - h) / 2;
    const int bpp = source.bytesPerPixel();

    if (w == source.width && h == source.height) {
        for (int row = 0; row < h; ++row)
            std::memcpy(out.row(y + row) + x * bpp, source.row(row), static_cast<size_t>(w) * bpp);
        return out;
    }
    const AVPixelFormat pf = source.depth == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    SwsContext* sws = sws_getContext(source.width, source.height, pf, w, h, pf, SWS_BICUBIC | SWS_ACCURATE_RND,
                                     nullptr, nullptr, nullptr);
    if (!sws)
        return Bitmap{};
    // The scaler's vector code reads a little past the last row: give it a padded copy.
    std::vector<uint8_t> padded(source.data.size() + kScalerPadding);
    std::memcpy(padded.data(), source.data.data(), source.data.size());
    const uint8_t* src[4] = {padded.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {source.stride(), 0, 0, 0};
    // Starts at the picture's corner but steps by the whole canvas stride, which leaves the
    // borders untouched.
    uint8_t* dst[4] = {out.row(y) + x * bpp, nullptr, nullptr, nullptr};
    int dstStride[4] = {out.stride(), 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, source.height, dst, dstStride);
    sws_freeContext(sws);
    return out;
}

} // namespace brindle::engine
