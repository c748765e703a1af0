#pragma once
// The bridge between a task record and the frame effects.
#include "FrameEffects.h"
#include "OldFilmOverlay.h"
#include "TDVDItem.h"

#include <memory>

namespace brindle::editing {

CropRect cropRectOf(const TDVDItem& task);

// The picture edits of one conversion. Made on the user-interface thread from the task's values
// (copied, so later changes of the task do not reach a running conversion); afterwards used only
// by that conversion's thread. Owns its own noise stream and, for the old-film look, its own
// overlay decoder.
class ConversionEffects {
public:
    explicit ConversionEffects(const TDVDItem& task);
    // One frame of the conversion. Before the option string's filters the frame is the whole
    // source picture and the crop filter comes later: the effects then go into the crop
    // rectangle only, so that the cut-out is what the editor's preview showed. After the
    // filters the frame is the cut-out already.
    void frame(Bitmap& frame, bool beforeFilters);
    const EffectValues& values() const { return values_; }
    bool overlayOpen() const { return overlay_ && overlay_->isOpen(); }

private:
    EffectValues values_;
    CropRect crop_;
    EffectContext context_;
    std::unique_ptr<OldFilmOverlay> overlay_;
};

} // namespace brindle::editing
