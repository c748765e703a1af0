#pragma once
#include <QPoint>
#include <QRect>

namespace brindle::listgeo {

// The task list's paint area and its rows. Content y runs from the top of the list; a row's
// top on screen is rowTop() = 10 + 110 k - scroll position. Hit areas are in paint-area
// coordinates; inside a row, positions are relative to its 654 x 110 bitmap placed at x = 10.
inline constexpr int PaintWidth = 660;
inline constexpr int PaintHeight = 477;
inline constexpr int BufferWidth = 680; // the window background copied under the list
inline constexpr int RowHeight = 110;
inline constexpr int RowWidth = 654;
inline constexpr int RowLeft = 10;
inline constexpr int TopMargin = 10;
inline constexpr int MaxVisibleRows = 7;
inline constexpr int VisibleHeight = 477;

inline int rowTop(int k, int scroll) { return TopMargin + RowHeight * k - scroll; }

// The row under paint-area y, or -1 when no row of `count` is there. Content above the first
// row (and any negative offset) belongs to no row.
inline int rowAt(int y, int scroll, int count)
{
    const int content = y + scroll - TopMargin;
    if (content < 0)
        return -1;
    const int k = content / RowHeight;
    return k < count ? k : -1;
}

// Scroll bar extents for `count` rows: (visible, total).
struct Extent {
    int show = VisibleHeight;
    int max = VisibleHeight;
};
inline Extent extentFor(int count)
{
    if (count * RowHeight > VisibleHeight - 1)
        return {VisibleHeight, count * RowHeight + TopMargin};
    return {};
}

// Element under a point of row k whose top is T. The areas overlap nowhere but in the
// edit-button / choice strip, which the callers test in their own order.
inline bool overCheckBox(int x, int y, int T) { return x > 151 && x < 167 && y > T + 4 && y < T + 20; }
inline bool overThumbnail(int x, int y, int T) { return x > 13 && x < 143 && y > T + 1 && y < T + 101; }
// Mouse moves light the remove button from x 635, presses take it from x 635 as well (x > 634).
inline bool overRemove(int x, int y, int T) { return x >= 635 && x <= 650 && y > T + 5 && y < T + 22; }
inline bool overEditButton(int x, int y, int T) { return x > 583 && x < 620 && y > T + 34 && y < T + 70; }
inline bool inChoiceStrip(int y, int T) { return y > T + 80 && y < T + 99; }
inline bool overAudioChoice(int x, int y, int T) { return x > 151 && x <= 288 && inChoiceStrip(y, T); }
inline bool overSubtitleChoice(int x, int y, int T) { return x > 293 && x <= 410 && inChoiceStrip(y, T); }

// Where things go inside a row bitmap. Rectangles run from (x1, y1) up to, not including, (x2, y2).
constexpr QRect span(int x1, int y1, int x2, int y2) { return QRect(x1, y1, x2 - x1, y2 - y1); }
inline constexpr QPoint CheckBoxAt{141, 4};
inline constexpr QRect TitleRect = span(166, 5, 600, 25);
inline constexpr QRect EditButtonRect = span(573, 24, 610, 75);
inline constexpr QPoint ThumbnailAt{4, 1};
inline constexpr QPoint AudioIconAt{141, 80};
inline constexpr QPoint SubtitleIconAt{283, 80};
inline constexpr QRect AudioChoiceRect = span(162, 83, 258, 100);
inline constexpr QRect SubtitleChoiceRect = span(303, 83, 388, 100);
inline constexpr QPoint ProgressBarAt{142, 23};
inline constexpr int ProgressBarFull = 422;
inline constexpr int ProgressBarHeight = 53;
inline constexpr int ProgressAlpha = 185;
inline constexpr QRect DownloadTitleRect = span(151, 10, 600, 25);
inline constexpr QRect DownloadStateRect = span(151, 38, 600, 60);
inline constexpr int DownloadBarLeft = 152, DownloadBarTop = 60, DownloadBarBottom = 68;
inline constexpr double DownloadBarScale = 4.49;

// Over the paint area: the play overlay at (14, y + 2), the remove button at (634, y + 5).
inline constexpr int OverlayX = 14, OverlayDy = 2;
inline constexpr int RemoveX = 634, RemoveDy = 5;

// The stream drop-down below a row's choice.
inline constexpr int AudioDropX = 151, AudioDropWidth = 138;
inline constexpr int SubtitleDropX = 293, SubtitleDropWidth = 118;
inline constexpr int MaxDropWidth = 380; // a drop-down widened for its longest entry
inline constexpr int DropDy = 99;

} // namespace brindle::listgeo
