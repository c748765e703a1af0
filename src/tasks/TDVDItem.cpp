/*
 * Tells from a task's fields whether its picture or playing range was changed, and names its
 * aspect class.
 */
#include "TDVDItem.h"

namespace brindle {

bool TDVDItem::hasPictureEdits() const
{
    return CropOn || Lightness != 0 || Mosaic != 0 || Saturation != 0 || Blur != 0 || Sharpen != 0 || Emboss != 0 ||
        Noise != 0 || OldFilm != 0 || FlipVertical || FlipHorizontal || Sketch || Rotation != 0;
}

// Untrimmed means TrimEnd equals Duration, not 0, so both are set together.
bool TDVDItem::isEdited() const { return hasPictureEdits() || TrimStart != 0 || TrimEnd != Duration; }

std::string aspectClassText(int aspectClass)
{
    switch (aspectClass) {
    case 0:
        return "TV(4:3)";
    case 1:
        return "HDTV(16:9)";
    default:
        return "Unknown";
    }
}

} // namespace brindle
