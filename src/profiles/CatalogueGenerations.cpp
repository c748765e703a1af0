#include "CatalogueGenerations.h"

namespace brindle {

namespace {

// `count` entries that generation `generation` put before the entry that had index `position`
// in the generation before it (position = that generation's count: at the end).
struct CatalogueInsertion {
    int generation;
    int position;
    int count;
};

// Kept in generation order, and within one generation in the order of position.
constexpr CatalogueInsertion Insertions[] = {
    {2, 48, 3}, // HD: MP4 Video (HEVC), MKV Video (HEVC 10-bit), MKV Video (AV1 10-bit)
    {2, 70, 2}, // Web: WebM Video (AV1), WebM Video (VP9)
};

} // namespace

int upgradeProfileIndex(int index, int generation)
{
    if (index < 0 || generation >= CatalogueGeneration)
        return index;
    for (int g = generation + 1; g <= CatalogueGeneration; ++g) {
        // Positions of one generation all count in the numbering before it.
        const int old = index;
        for (const CatalogueInsertion& in : Insertions)
            if (in.generation == g && in.position <= old)
                index += in.count;
    }
    return index;
}

} // namespace brindle
