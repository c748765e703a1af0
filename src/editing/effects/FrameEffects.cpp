/*
 * Runs the stored edits on one frame in a fixed order. The effect rows are sorted once and reused
 * for later frames, while the caller's context carries the overlay, the noise stream and the
 * working pictures from frame to frame. Pictures of another depth are converted first, since the
 * steps accept only 24 bits.
 */
#include "EffectPixels.h"
#include "EffectTable.h"
#include "FrameEffects.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace brindle::editing {

namespace {

// The rows by their step, once.
const std::vector<const EffectRow*>& chain()
{
    static const std::vector<const EffectRow*> rows = [] {
        std::vector<const EffectRow*> out;
        for (const EffectRow& r : effectRows())
            out.push_back(&r);
        std::stable_sort(out.begin(), out.end(),
                         [](const EffectRow* a, const EffectRow* b) { return a->step < b->step; });
        return out;
    }();
    return rows;
}

} // namespace

void ApplyFrameEffects(Bitmap& picture, const EffectValues& v, EffectContext& context)
{
    try {
        if (picture.depth != 24) {
            Bitmap b24;
            to24(picture, b24);
            picture = std::move(b24);
        }
        if (!pixels::usable(picture))
            return;
        if (needsOverlay(v) && context.overlay &&
            context.overlay->next(picture.width, picture.height, context.overlayPicture))
            multiply(picture, context.overlayPicture);
        if (v.FlipVertical)
            flipVertical(picture);
        if (v.FlipHorizontal)
            flipHorizontal(picture);
        // The shown test also keeps a shared field from being drawn twice: Lightness 60 passes for
        // brighter but not for darker.
        for (const EffectRow* row : chain())
            if (effectShown(*row, v))
                row->apply(picture, effectLevel(v, row->key), context);
        if (v.Rotation != 0)
            rotate(picture, v.Rotation, &context.scratch);
    } catch (const std::bad_alloc&) {
        // The frame stays as far as it was processed.
    }
}

} // namespace brindle::editing
