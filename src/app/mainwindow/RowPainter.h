#pragma once
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>

#include <vector>

#include "ListPictures.h"
#include "TDVDItem.h"

namespace brindle {

// The texts of one row, as the row shows them.
struct RowTexts {
    // A task that is not downloading.
    QString title; // OutputBase + OutExt
    bool titleBold = false; // the DVD's main movie
    QString sourceFormat, sourceDuration, sourceSize, sourceResolution;
    QString outputFormat, outputDuration, outputSize, outputResolution;
    QString progress; // "46%"; empty when not shown
    QString status;
    QString audio, subtitle;
    int progressBarWidth = 0; // 0: no bar

    // A downloading task.
    QString downloadTitle, downloadFormat, downloadState, downloadStatus;
    int downloadBarWidth = 0;
};

// What else decides how a row looks.
struct RowLook {
    bool current = false;
    bool dvdMode = false;
    bool converting = false;
    enum class Strip { Edit, Pause, Resume };
    Strip strip = Strip::Edit;
    int editState = 0; // 1 under the mouse, 2 pressed: only for the edit-button row
};

// The fixed texts of a row.
inline constexpr const char* SourceFileText = "Source File:";
inline constexpr const char* OutputFileText = "Output File:";
inline constexpr const char* FormatText = "Format:";
inline constexpr const char* DurationLabelText = "Duration:";
inline constexpr const char* SizeText = "Size:";
inline constexpr const char* ResolutionText = "Resolution:";
inline constexpr const char* UnknownText = "Unknow";
inline constexpr const char* WaitingText = "Waiting";
inline constexpr const char* DownloadFilenameText = "Download Filename:";
inline constexpr const char* DownloadFormatText = "Format : ";
inline constexpr const char* DownloadNoteText =
    "When the downloading is complete, it will be added to the list task automatically.";

RowTexts rowTexts(const TDVDItem& task, bool dvdMode, bool converting);

// The edit-button cell (0..3) a row shows.
int editCell(const TDVDItem& task, const RowLook& look);

// The row's font: Arial 14 pixels high, counted as the character cell (ascent and descent), as
// font heights are counted where the rows were designed: the largest whole-pixel size whose cell
// fits 14 pixels. Liberation Sans, made to Arial's metrics, stands in for it. `squeeze` is a pixel
// or two smaller, for a text squeezed to fit its room.
inline constexpr int RowFontPixels = 14;
inline constexpr int RowFontSqueezes = 2;
const QFont& rowFont(bool bold = false, int squeeze = 0);
// Metrics as the rows are painted (96 dots per inch, whatever the screen).
QFontMetricsF rowMetrics(const QFont& font);

// One text of a row as it is drawn: where it starts, the room it has before the next element,
// and what is shown there (squeezed a little, then cut with an ellipsis).
struct RowTextBox {
    QString text; // the whole text
    QString shown;
    QRect room; // the text may use this much
    QRect box; // what the shown text covers
    int squeeze = 0; // rowFont's

    bool bold = false;
    int baseline = 0; // the same for every size, so squeezed texts stay on their line
    int align = Qt::AlignLeft;
};
// The texts of a row that is not downloading, in drawing order; empty texts are left out.
std::vector<RowTextBox> layRowTexts(const TDVDItem& task, const RowLook& look);
// The pictures and controls a row's texts must keep clear of (check box, thumbnail, icons, edit
// button, remove button).
std::vector<QRect> rowElementBoxes(const ListPictures& pictures);

// Everything a composed row depends on, as one text: two rows with the same key look the same.
QString rowKey(const TDVDItem& task, const RowLook& look);

// Composes the 654 x 110 row bitmap of `task` into `row` (32-bit RGB, reused between rows).
void composeRow(QImage& row, const TDVDItem& task, const RowLook& look, const ListPictures& pictures);

} // namespace brindle
