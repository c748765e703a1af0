#pragma once
#include "Bitmap.h"

namespace brindle {

// Size of the picture at the left of a task row.
inline constexpr int ThumbnailWidth = 130;
inline constexpr int ThumbnailHeight = 100;

// `source` (24 or 32 bits) scaled down with a bell filter to fit inside width x height, keeping
// its shape, centred on black; a 24-bit bitmap of exactly width x height. Pictures that fit
// already are centred at their own size. An empty source gives an empty bitmap.
Bitmap fitThumbnail(const Bitmap& source, int width = ThumbnailWidth, int height = ThumbnailHeight);

// The thumbnail of a task without pictures: `artwork` when it is a picture (made to fit
// 130 x 100), else a dark picture with a note drawn here.
Bitmap musicThumbnail(const Bitmap& artwork = {});

} // namespace brindle
