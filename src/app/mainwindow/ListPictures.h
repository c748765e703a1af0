#pragma once
#include <QImage>
#include <QString>

namespace brindle {

// The pictures the task list is drawn from, read once from the program folder's "Skin"
// folder. A picture that is missing or of the wrong size is replaced by a plain drawn one, so
// the list always paints. Row backgrounds, the row mask and the play overlay with its mask
// are opaque 32-bit RGB for the blends; the others keep their transparency.
// Built on the user-interface thread and read-only afterwards.
struct ListPictures {
    QImage rowNormal, rowCurrent, rowDownload, rowDownloadCurrent; // 654 x 110
    QImage rowMask; // 654 x 110
    QImage checkOn, checkOff; // 16 x 16
    QImage playOverlay, playOverlayMask; // 130 x 100
    QImage removeButton; // 17 x 17
    QImage editStrip, pauseStrip, resumeStrip, doneStrip; // 148 x 51, four 37 x 51 cells
    QImage audioIcon, subtitleIcon; // 18 x 18
    QImage progressConvert; // 10 x 52
    QImage progressDownload; // 17 x 25
    QImage emptyList; // 695 x 477
    QImage musicThumb; // 130 x 100

    // From `skinFolder` (default: the program folder's "Skin").
    static ListPictures load(const QString& skinFolder = {});
    // One cell (0..3) of a 148 x 51 strip.
    static QImage cell(const QImage& strip, int index);
};

} // namespace brindle
