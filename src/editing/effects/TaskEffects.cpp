/*
 * Applies a task's picture edits to the frames of its conversion. The constructor copies the
 * values and crop, seeds the noise and opens the overlay if needed. After that, frame() runs the
 * effects on the whole picture, or on a cut-out of the crop rectangle that it then copies back.
 */
#include "TaskEffects.h"
#include "EffectTable.h"

#include <cstring>

namespace brindle::editing {

CropRect cropRectOf(const TDVDItem& t) { return {t.CropRectLeft, t.CropRectTop, t.CropRectRight, t.CropRectBottom}; }

ConversionEffects::ConversionEffects(const TDVDItem& task) : values_(task.Effects), crop_(cropRectOf(task))
{
    // Setting the low bit keeps the seed from being zero.
    context_.random = NoiseRandom(reinterpret_cast<uintptr_t>(this) | 1);
    if (needsOverlay(values_)) {
        overlay_ = std::make_unique<OldFilmOverlay>();
        if (overlay_->open())
            context_.overlay = overlay_.get();
    }
}

void ConversionEffects::frame(Bitmap& frame, bool beforeFilters)
{
    if (frame.empty())
        return;
    const bool inside = crop_.left >= 0 && crop_.top >= 0 && crop_.right <= frame.width &&
        crop_.bottom <= frame.height && crop_.width() > 0 && crop_.height() > 0;
    if (!beforeFilters || !values_.CropOn || !inside ||
        (crop_.width() == frame.width && crop_.height() == frame.height)) {
        ApplyFrameEffects(frame, values_, context_);
        return;
    }
    Bitmap part = cropped(frame, crop_);
    ApplyFrameEffects(part, values_, context_);
    if (part.depth != 24 || frame.depth != 24)
        return;
    // Only the crop's bytes are overwritten: with left at 10, each row's copy starts at byte 30.
    for (int y = 0; y < part.height; ++y)
        std::memcpy(frame.row(crop_.top + y) + 3 * crop_.left, part.row(y), static_cast<size_t>(part.stride()));
}

} // namespace brindle::editing
