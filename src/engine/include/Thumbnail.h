#pragma once
#include "Bitmap.h"

namespace brindle::engine {

// `source` shrunk (never enlarged) to fit inside width x height keeping its proportions, centred
// on black, smoothed by a bicubic resampler that widens with the reduction so nothing aliases.
// The result is width x height with the source's depth; empty when the source or the size is.
Bitmap makeThumbnail(const Bitmap& source, int width, int height);

} // namespace brindle::engine
