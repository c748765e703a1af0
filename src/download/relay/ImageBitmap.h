#pragma once
// A downloaded thumbnail as the task record keeps it; the link window and the command line alike.
#include <QImage>

#include "Bitmap.h"

namespace brindle::download {

// A picture as the task record keeps it (24-bit B,G,R).
Bitmap toBitmap(const QImage& image);

} // namespace brindle::download
