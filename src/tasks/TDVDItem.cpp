/*
 * Derives a task's edited state from its fields and names its aspect class.
 */
#include "TDVDItem.h"

namespace brindle {

bool TDVDItem::hasPictureEdits() const { return changesPicture(Effects); }

// Untrimmed means TrimStart 0 and TrimEnd equal to Duration.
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
