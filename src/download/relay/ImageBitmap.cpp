/*
 * Turns an image of whatever pixel format into a 24-bit Bitmap by converting it, swapping red and
 * blue, and copying rows.
 */
#include "ImageBitmap.h"

#include <cstring>

namespace brindle::download {

Bitmap toBitmap(const QImage& source)
{
    const QImage img = source.convertToFormat(QImage::Format_RGB888).rgbSwapped(); // B,G,R bytes
    Bitmap b;
    b.allocate(img.width(), img.height(), 24);
    for (int y = 0; y < b.height; ++y)
        std::memcpy(b.row(y), img.constScanLine(y), static_cast<size_t>(b.stride()));
    return b;
}

} // namespace brindle::download
