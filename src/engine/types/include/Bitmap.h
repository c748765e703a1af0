#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brindle {

// A picture handed between the engine and the application.
// Rows run top to bottom with no padding (stride = width * depth / 8).
// Pixel bytes are B, G, R for depth 24 and B, G, R, A for depth 32 (the order of
// QImage::Format_BGR888 / Format_ARGB32 on little-endian machines).
struct Bitmap {
    int width = 0;
    int height = 0;
    int depth = 24; // 24 or 32
    std::vector<uint8_t> data;

    bool empty() const { return width <= 0 || height <= 0 || data.empty(); }
    int bytesPerPixel() const { return depth / 8; }
    int stride() const { return width * bytesPerPixel(); }
    uint8_t* row(int y) { return data.data() + static_cast<size_t>(y) * stride(); }
    const uint8_t* row(int y) const { return data.data() + static_cast<size_t>(y) * stride(); }
    void allocate(int w, int h, int d)
    {
        width = w;
        height = h;
        depth = d;
        data.assign(static_cast<size_t>(w) * h * (d / 8), 0);
    }
};

} // namespace brindle
