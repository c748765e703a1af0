#pragma once
// The editor's measures: the clip bar's handles and bars, the preview's picture rectangle and the
// crop rectangle from the crop box. Plain functions, no window.
#include "FrameEffects.h"

#include <cstdint>

namespace brindle::editing {

// The clip bar: a 768-pixel track from x = 54, the start handle left of it (x 44 at time 0), the
// end handle right of it (x 822 at the full duration), both 10 pixels wide.
struct ClipBar {
    static constexpr int Track = 768;
    static constexpr int StartHome = 44;
    static constexpr int EndHome = 54 + Track; // 822
    static constexpr int MinGap = 11; // the handles never come closer

    static int startX(int64_t start, int64_t duration);
    static int endX(int64_t end, int64_t duration);
    // The time of a handle at x.
    static int64_t startAt(int x, int64_t duration);
    static int64_t endAt(int x, int64_t duration);
    // Where a dragged handle may go.
    static int clampStart(int x, int endX);
    static int clampEnd(int x, int startX);
    // The selected part between the handles.
    static int selectedX(int startX) { return startX + 10; }
    static int selectedWidth(int startX, int endX) { return endX - startX - 8; }
    // The played part: from the start handle to the position, never past the end handle.
    static int playedX(int startX) { return startX + 11; }
    static int playedWidth(int64_t position, int64_t start, int64_t duration, int startX, int endX);
};

// Where a preview of `areaW` x `areaH` shows a picture: scaled to fit and centred.
struct PreviewRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const PreviewRect&) const = default;
};
PreviewRect fitPicture(int pictureW, int pictureH, int areaW, int areaH);

// The crop box as drawn over the left preview, in preview pixels.
struct CropBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CropBox&) const = default;
};

// The crop rectangle in source pixels from the box: the box is limited to the picture, moved to
// the picture's origin and scaled by source pixels per preview pixel.
CropRect cropFromBox(const CropBox& box, const PreviewRect& picture, double scaleX, double scaleY);

} // namespace brindle::editing
