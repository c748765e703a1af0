/*
 * Draws one row of the task list into an image and works out what it says. rowTexts() turns a task
 * into strings and bar widths; layRowTexts() gives the strings places, font sizes and ellipses;
 * composeRow() paints background, pictures, texts and progress bar in that order. rowKey() builds
 * a string from the same texts and flags, so whatever composeRow() comes to depend on in a task or
 * look belongs in the key as well. Downloading tasks take a separate, shorter path with their own
 * texts and background. Measuring and drawing share the same fonts, which keeps the boxes true.
 */
#include "RowPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainter>

#include "ListGeometry.h"
#include "ProfileList.h"
#include "TimeText.h"

namespace brindle {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A size of -1 by -1 means not known; a pair with only one -1 is printed as it is.
QString sizeText(int w, int h)
{
    const QString s = QStringLiteral("%1x%2").arg(w).arg(h);
    return s == QLatin1String("-1x-1") ? QString::fromLatin1(UnknownText) : s;
}

// An index outside the list, such as -1 or any index into an empty list, gives the waiting text.
QString entryAt(const std::vector<std::string>& list, int index)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return QString::fromLatin1(WaitingText);
    return q(list[static_cast<size_t>(index)]);
}

// Returns a null image for an empty bitmap or a depth other than 24 or 32, and composeRow() then
// draws no thumbnail. Lines are read with the bitmap's own stride.
QImage thumbnailImage(const Bitmap& b)
{
    if (b.empty())
        return {};
    const QImage::Format format = b.depth == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888;
    if (b.depth != 24 && b.depth != 32)
        return {};
    // Wraps the task's pixels; drawn at once, never kept.
    return QImage(b.data.data(), b.width, b.height, b.stride(), format);
}

void copyInto(QImage& row, const QImage& background)
{
    if (row.size() != background.size() || row.format() != QImage::Format_RGB32)
        row = QImage(background.size(), QImage::Format_RGB32);
    // Equal strides are needed for the single copy: sizes and formats already match, so each line
    // then starts at the same offset in both.
    if (background.format() == QImage::Format_RGB32 && background.bytesPerLine() == row.bytesPerLine()) {
        std::memcpy(row.bits(), background.constBits(), static_cast<size_t>(row.sizeInBytes()));
        return;
    }
    QPainter p(&row);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, background);
}

} // namespace

QFontMetricsF rowMetrics(const QFont& font)
{
    // Rows are drawn into images, so texts are measured against one as well, not against a screen
    // with another resolution.
    static const QImage device(1, 1, QImage::Format_RGB32);
    return QFontMetricsF(font, &device);
}

const QFont& rowFont(bool bold, int squeeze)
{
    // Resolving the family list is not free; rows are drawn often.
    static QFont fonts[2][RowFontSqueezes + 1];
    static bool made = false;
    if (!made) {
        made = true;
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        for (int b = 0; b < 2; ++b) {
            QFont f;
            f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                           QStringLiteral("Sans Serif")});
            f.setBold(b == 1);
            f.setHintingPreference(QFont::PreferNoHinting);
            // A trial size of 100 gives the ratio of line height to font size: ascent plus descent
            // of 115 makes 1.15, and a wanted height of 15 would become 15 / 1.15 = 13.04, cut to
            // 13. Rounding down keeps the line within the wanted height.
            f.setPixelSize(100);
            const QFontMetricsF fm = rowMetrics(f);
            const double cellPerEm = (fm.ascent() + fm.descent()) / 100.0;
            const int em = static_cast<int>(RowFontPixels / (cellPerEm > 0 ? cellPerEm : 1.15));
            for (int s = 0; s <= RowFontSqueezes; ++s) {
                fonts[b][s] = f;
                fonts[b][s].setPixelSize(em - s);
            }
        }
    }
    return fonts[bold ? 1 : 0][std::clamp(squeeze, 0, RowFontSqueezes)];
}

namespace {

// The room of a text from its place up to the next element on its line.
RowTextBox fit(const QString& text, QRect room, bool bold, int align = Qt::AlignLeft)
{
    RowTextBox t;
    t.text = text;
    t.room = room;
    t.bold = bold;
    t.align = align;
    // The baseline comes from the unsqueezed font, so a smaller text still stands on the same line
    // as its neighbours.
    t.baseline = room.top() + static_cast<int>(std::lround(rowMetrics(rowFont(bold)).ascent()));
    for (int squeeze = 0; squeeze <= RowFontSqueezes; ++squeeze) {
        const QFontMetricsF fm = rowMetrics(rowFont(bold, squeeze));
        // The first size that fits is taken; the smallest is taken regardless, and only there can
        // the ellipsis shorten the text.
        if (fm.horizontalAdvance(text) <= room.width() || squeeze == RowFontSqueezes) {
            t.squeeze = squeeze;
            t.shown = fm.elidedText(text, Qt::ElideRight, room.width());
            const int w = std::min(static_cast<int>(std::ceil(fm.horizontalAdvance(t.shown))), room.width());
            // QRect::right() is the last column inside, hence the + 1. For a room from 146 to 215
            // and a text 50 wide, right alignment gives 215 - 50 = 165 and centring gives 146 + 19
            // / 2 = 155.
            const int x = align & Qt::AlignRight ? room.right() + 1 - w
                : align & Qt::AlignHCenter       ? room.left() + (room.width() - w) / 2
                                                 : room.left();
            t.box = QRect(x, room.top(), w, room.height());
            break;
        }
    }
    return t;
}

} // namespace

// Boxes are in row coordinates; the remove button is kept in paint-area ones, so 634 - 10 puts it
// at 624.
std::vector<QRect> rowElementBoxes(const ListPictures& pics)
{
    using namespace listgeo;
    return {QRect(CheckBoxAt, pics.checkOn.size()),
            QRect(ThumbnailAt, QSize(130, 100)),
            QRect(AudioIconAt, pics.audioIcon.size()),
            QRect(SubtitleIconAt, pics.subtitleIcon.size()),
            EditButtonRect,
            QRect(RemoveX - RowLeft, RemoveDy, 17, 17)};
}

// composeRow() calls this for ordinary rows only. For a downloading task the file facts are empty
// and dropped, but the two fixed captions would still be placed.
std::vector<RowTextBox> layRowTexts(const TDVDItem& t, const RowLook& look)
{
    using listgeo::span;
    const RowTexts r = rowTexts(t, look.dvdMode, look.converting);
    // Each fact line is 14 or 15 pixels below the last; a text has its line up to the next
    // element on it, with a gap of two pixels.
    constexpr int Line = 14;
    // The output facts also end where a full progress bar does, which goes over them.
    const int editLeft =
        std::min(listgeo::EditButtonRect.left() - 2, listgeo::ProgressBarAt.x() + listgeo::ProgressBarFull);
    // editLeft is 564 here, the smaller of 573 - 2 = 571 and 142 + 422 = 564.
    std::vector<RowTextBox> out;
    auto add = [&](const QString& text, QRect room, bool bold = false, int align = Qt::AlignLeft) {
        if (!text.isEmpty())
            out.push_back(fit(text, room, bold, align));
    };
    // The title's rectangle reaches a pixel into the edit button's; its text keeps above it.
    add(r.title, listgeo::TitleRect.adjusted(0, 0, 0, -1), r.titleBold);
    add(QString::fromLatin1(SourceFileText), span(146, 28, 384, 28 + Line));
    add(r.sourceFormat, span(146, 42, 215, 42 + Line));
    add(r.sourceDuration, span(217, 42, 344, 42 + Line));
    add(r.sourceSize, span(146, 57, 215, 57 + Line));
    add(r.sourceResolution, span(217, 57, 384, 57 + Line));
    add(QString::fromLatin1(OutputFileText), span(386, 28, editLeft, 28 + Line));
    add(r.outputFormat, span(386, 42, 455, 42 + Line));
    add(r.outputDuration, span(457, 42, editLeft, 42 + Line));
    add(r.outputSize, span(386, 57, 455, 57 + Line));
    add(r.outputResolution, span(457, 57, editLeft, 57 + Line));
    add(r.progress, span(346, 43, 384, 43 + Line));
    add(r.status, span(490, 83, 646, 100));
    add(r.audio, listgeo::AudioChoiceRect);
    add(r.subtitle, listgeo::SubtitleChoiceRect);
    return out;
}

RowTexts rowTexts(const TDVDItem& t, bool dvdMode, bool converting)
{
    RowTexts r;
    if (t.Downloading) {
        const TDVDItem::DownloadSnapshot d = t.downloadProgress();
        r.downloadTitle = QString::fromLatin1(DownloadFilenameText) + q(t.OutputBase) + "." + q(t.SrcFormat);
        r.downloadFormat = QString::fromLatin1(DownloadFormatText) + q(t.SrcFormat).toUpper();
        r.downloadState = q(d.state);
        r.downloadStatus = q(d.status);
        // A percent outside 0..100 is held to that range; 40 gives 179.6, rounded to 180 pixels,
        // and 100 gives 449.
        r.downloadBarWidth = static_cast<int>(std::lround(std::clamp(d.percent, 0, 100) * listgeo::DownloadBarScale));
        return r;
    }
    r.title = q(t.OutputBase) + q(t.OutExt);
    r.titleBold = t.MainMovie;
    r.sourceFormat = QString::fromLatin1(FormatText) + q(t.SrcFormat);
    r.sourceDuration = QString::fromLatin1(DurationLabelText) + q(t.DurationText);
    r.sourceSize = QString::fromLatin1(SizeText) + q(t.SourceSizeText);
    r.sourceResolution = QString::fromLatin1(ResolutionText) + sizeText(t.SrcWidth, t.SrcHeight) +
        (t.SrcHdr.empty() ? QString() : QStringLiteral(" HDR"));
    const QString ext = q(t.OutExt);
    // ".mp4" becomes "MP4"; an extension without a dot reads as unknown.
    r.outputFormat =
        QString::fromLatin1(FormatText) + (ext.contains('.') ? ext.mid(1).toUpper() : QString::fromLatin1(UnknownText));
    r.outputDuration =
        QString::fromLatin1(DurationLabelText) + (dvdMode ? q(t.DurationText) : q(timeText(t.TrimEnd - t.TrimStart)));
    r.outputSize = QString::fromLatin1(SizeText) + q(t.OutputSizeText);
    // No picture is written: the row names no size for it.
    if (writesVideo(t))
        r.outputResolution = QString::fromLatin1(ResolutionText) +
            (t.OutWidth == -1 ? sizeText(t.InWidth, t.InHeight) : sizeText(t.OutWidth, t.OutHeight));
    if (t.Progress > 0 || converting)
        r.progress = QString::number(t.Progress) + "%";
    r.status = q(t.StatusText);
    // A title whose sound the settings dialog's language box disabled.
    r.audio = dvdMode && t.AudioIndex == -1 && !t.AudioList.empty() ? QStringLiteral("Disable")
                                                                    : entryAt(t.AudioList, t.AudioIndex);
    // A file's subtitles the settings dialog's box disabled.
    r.subtitle = !dvdMode && t.SubtitleIndex == NoSubtitles ? QStringLiteral("Disable")
                                                            : entryAt(t.SubtitleList, t.SubtitleIndex);
    // Half way gives 211 of the 422 pixels. A value above 100 gets no bar, although its text is
    // still shown.
    if (t.Progress > 0 && t.Progress <= 100)
        r.progressBarWidth = static_cast<int>(std::lround(t.Progress / 100.0 * listgeo::ProgressBarFull));
    return r;
}

// Picks the cell of the button strip, 0 to 3. States 1 and 2 from the look win over the edited
// mark, and that mark is dropped while converting.
int editCell(const TDVDItem& task, const RowLook& look)
{
    if (look.editState == 1 || look.editState == 2)
        return look.editState;
    return task.isEdited() && !look.converting ? 3 : 0;
}

// Works out the texts afresh and joins them with the other task and look values the drawing uses.
// The skin pictures are not included, so the key stays the same if they change.
QString rowKey(const TDVDItem& t, const RowLook& look)
{
    const RowTexts r = rowTexts(t, look.dvdMode, look.converting);
    // The separator keeps neighbouring fields apart: "ab" and "c" give another key than "a" and
    // "bc".
    const QChar sep(0x1F);
    QString key;
    key.reserve(512);
    for (const QString* s :
         {&r.title, &r.sourceFormat, &r.sourceDuration, &r.sourceSize, &r.sourceResolution, &r.outputFormat,
          &r.outputDuration, &r.outputSize, &r.outputResolution, &r.progress, &r.status, &r.audio, &r.subtitle,
          &r.downloadTitle, &r.downloadFormat, &r.downloadState, &r.downloadStatus})
        key += *s + sep;
    const Bitmap& b = t.Thumbnail;
    // The pixels, not the buffer's address: a thumbnail may be redrawn in place.
    const size_t thumb = b.data.empty()
        ? 0
        : qHash(QByteArrayView(reinterpret_cast<const char*>(b.data.data()), static_cast<qsizetype>(b.data.size())));
    // The flags share one number: ticked and current give 1 + 8 = 9. A 130 x 100 thumbnail enters
    // as 13000100, next to its depth, since the same bytes can be read as another shape.
    key += QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
               .arg(r.titleBold)
               .arg(r.progressBarWidth)
               .arg(r.downloadBarWidth)
               .arg(int(t.Ticked) | int(t.Converted) << 1 | int(t.Downloading) << 2 | int(look.current) << 3)
               .arg(editCell(t, look))
               .arg(int(look.strip))
               .arg(b.width * 100000 + b.height)
               .arg(b.depth)
               .arg(thumb);
    return key;
}

void composeRow(QImage& row, const TDVDItem& t, const RowLook& look, const ListPictures& pics)
{
    using namespace listgeo;
    const RowTexts r = rowTexts(t, look.dvdMode, look.converting);
    if (t.Downloading)
        copyInto(row, look.current ? pics.rowDownloadCurrent : pics.rowDownload);
    else
        copyInto(row, look.current ? pics.rowCurrent : pics.rowNormal);

    // The painter starts after copyInto(), which may replace the row image or run a painter of its
    // own on it.
    QPainter p(&row);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(50, 50, 50));
    const QFont& normal = rowFont(false);
    p.setFont(normal);
    static const int lineH = QFontMetrics(normal).height();
    auto textAt = [&](int x, int y, const QString& text) {
        p.drawText(QRect(x, y, RowWidth - x, lineH), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    };
    auto textIn = [&](const QRect& rect, const QString& text, int align) {
        const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
        p.drawText(rect, align | Qt::AlignTop | Qt::TextSingleLine, shown);
    };
    const QImage thumb = thumbnailImage(t.Thumbnail);

    if (t.Downloading) {
        textIn(DownloadTitleRect, r.downloadTitle, Qt::AlignLeft);
        textAt(151, 38, r.downloadFormat);
        textIn(DownloadStateRect, r.downloadState, Qt::AlignHCenter);
        textIn(DownloadStateRect, r.downloadStatus, Qt::AlignRight);
        if (!thumb.isNull())
            p.drawImage(ThumbnailAt, thumb);
        if (r.downloadBarWidth > 0)
            p.drawImage(QRect(DownloadBarLeft, DownloadBarTop, r.downloadBarWidth, DownloadBarBottom - DownloadBarTop),
                        pics.progressDownload);
        textAt(151, 78, QString::fromLatin1(DownloadNoteText));
        return;
    }

    p.drawImage(CheckBoxAt, t.Ticked ? pics.checkOn : pics.checkOff);
    const QImage& strip = look.strip == RowLook::Strip::Pause ? pics.pauseStrip
        : look.strip == RowLook::Strip::Resume                ? pics.resumeStrip
                                                              : pics.editStrip;
    const int cellW = strip.width() / 4;
    // Cells are a quarter of the strip: at 148 wide, cell 3 starts at 111.
    p.drawImage(EditButtonRect.topLeft(), strip, QRect(cellW * editCell(t, look), 0, cellW, strip.height()));
    // The done cell goes over the edit button's cell, so it has to be drawn second.
    if (t.Converted)
        p.drawImage(EditButtonRect.topLeft(), pics.doneStrip,
                    QRect(0, 0, pics.doneStrip.width() / 4, pics.doneStrip.height()));

    if (!thumb.isNull())
        p.drawImage(ThumbnailAt, thumb);
    p.drawImage(AudioIconAt, pics.audioIcon);
    p.drawImage(SubtitleIconAt, pics.subtitleIcon);
    for (const RowTextBox& box : layRowTexts(t, look)) {
        p.setFont(rowFont(box.bold, box.squeeze));
        p.drawText(QPoint(box.box.left(), box.baseline), box.shown);
    }
    // The bar goes over the facts, blended.
    if (r.progressBarWidth > 0) {
        // At 185 / 255 about 27 percent of what lies beneath shows through, so the bar must be
        // drawn after the texts.
        p.setOpacity(ProgressAlpha / 255.0);
        p.drawImage(QRect(ProgressBarAt.x(), ProgressBarAt.y(), r.progressBarWidth, ProgressBarHeight),
                    pics.progressConvert);
        p.setOpacity(1);
    }
}

} // namespace brindle
