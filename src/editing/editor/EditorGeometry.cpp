/*
 * Converts between clip times, preview pixels and source pixels. The clip bar functions map a time
 * to a handle's x and back through one pixel's share of the duration, so a round trip can move a
 * time by about half a pixel. fitPicture centres a picture in a preview, and cropFromBox takes
 * such a rectangle to turn a drawn box into source pixels.
 */
#include "EditorGeometry.h"

#include <algorithm>
#include <cmath>

namespace brindle::editing {

namespace {

// Round to nearest, halves to even.
long rnd(double x) { return std::lrint(x); }

double pixelTime(int64_t duration) { return double(duration) / ClipBar::Track; }

} // namespace

int ClipBar::startX(int64_t start, int64_t duration)
{
    // At 7,680,000 us a pixel is 10,000 us, so a start of 1,000,000 gives 100 + 44 = 144.
    return duration > 0 ? static_cast<int>(rnd(double(start) / pixelTime(duration))) + StartHome : StartHome;
}

int ClipBar::endX(int64_t end, int64_t duration)
{
    return duration > 0 ? static_cast<int>(rnd(double(end) / pixelTime(duration))) + 54 : EndHome;
}

int64_t ClipBar::startAt(int x, int64_t duration)
{
    return std::clamp<int64_t>(rnd((x - StartHome) * pixelTime(duration)), 0, duration);
}

int64_t ClipBar::endAt(int x, int64_t duration)
{
    return std::clamp<int64_t>(rnd((x - 54) * pixelTime(duration)), 0, duration);
}

int ClipBar::clampStart(int x, int endX) { return std::max(StartHome, std::min(x, endX - MinGap)); }

int ClipBar::clampEnd(int x, int startX) { return std::min(EndHome, std::max(x, startX + MinGap)); }

int ClipBar::playedWidth(int64_t position, int64_t start, int64_t duration, int startX, int endX)
{
    if (duration <= 0)
        return 0;
    // Both times are rounded separately, as startX rounds, so the bar's right edge follows the
    // position alone.
    const int w =
        static_cast<int>(rnd(double(position) / pixelTime(duration)) - rnd(double(start) / pixelTime(duration)));
    return std::clamp(w, 0, std::max(0, endX - playedX(startX)));
}

PreviewRect fitPicture(int pictureW, int pictureH, int areaW, int areaH)
{
    if (pictureW <= 0 || pictureH <= 0)
        return {0, 0, areaW, areaH};
    // The smaller ratio wins: 720 x 576 in 397 x 297 scales by 0.515625 to 371 x 297, with left at
    // 13.
    const double scale = std::min(double(areaW) / pictureW, double(areaH) / pictureH);
    const int w = std::max(1, static_cast<int>(rnd(pictureW * scale)));
    const int h = std::max(1, static_cast<int>(rnd(pictureH * scale)));
    const int left = (areaW - w) / 2, top = (areaH - h) / 2;
    return {left, top, left + w, top + h};
}

CropRect cropFromBox(const CropBox& box, const PreviewRect& picture, double scaleX, double scaleY)
{
    double L = static_cast<double>(rnd(box.left)), T = static_cast<double>(rnd(box.top));
    double R = static_cast<double>(rnd(box.right)), B = static_cast<double>(rnd(box.bottom));
    R = std::min(R, double(picture.right));
    B = std::min(B, double(picture.bottom));
    L = std::max(L - picture.left, 0.0);
    R = R - picture.left;
    T = std::max(T - picture.top, 0.0);
    B = B - picture.top;
    CropRect r;
    r.left = static_cast<int>(rnd(L * scaleX));
    r.right = static_cast<int>(rnd(R * scaleX));
    r.top = static_cast<int>(rnd(T * scaleY));
    r.bottom = static_cast<int>(rnd(B * scaleY));
    return r;
}

} // namespace brindle::editing
