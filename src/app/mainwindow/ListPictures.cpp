/*
 * Supplies the pictures from which the task list is painted. load() takes each one from the skin
 * folder and draws a plain substitute when the file is missing, unreadable or of another size, so
 * the painting code can count on fixed sizes. The substitutes come from a few small drawing
 * helpers, and cell() later cuts one button state out of a four-part strip.
 */
#include "ListPictures.h"

#include <functional>

#include <QPainter>
#include <QPainterPath>

#include "ProgramFolder.h"
#include "RowBlend.h"

namespace brindle {

namespace {

QImage readOr(const QString& folder, const QString& name, QSize size, const std::function<QImage()>& fallback)
{
    // A wrong size counts as missing, since positions in the list are fixed in pixels: a row
    // picture of 650 x 110 is replaced by the drawn one, not stretched. The fallback runs only
    // when it is needed.
    QImage img(folder + "/" + name);
    if (img.isNull() || img.size() != size)
        img = fallback();
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage filled(QSize size, const QColor& fill, const std::function<void(QPainter&)>& draw = {})
{
    // A new QImage holds undefined pixels, so the fill is needed even when it is transparent. The
    // painter lives in the inner block and has ended before the image is returned.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    if (draw) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    return img;
}

QImage plainRow(const QColor& body, const QColor& edge)
{
    return filled(QSize(654, 110), QColor(18, 19, 23), [&](QPainter& p) {
        p.setPen(edge);
        p.setBrush(body);
        // The half-pixel offset puts the one-pixel outline on pixel centres and keeps it sharp.
        // The outline runs from 0.5 to 101.5 and so covers pixel rows 0 to 101; the 8 rows below
        // keep the background and form the gap to the next row.
        p.drawRoundedRect(QRectF(0.5, 0.5, 653, 101), 8, 8);
    });
}

QImage plainStrip(const QColor& mark)
{
    return filled(QSize(148, 51), Qt::transparent, [&](QPainter& p) {
        // Four cells of 37 pixels make up the 148. Cell 2 has a darker face and cell 3 an orange
        // dot; for i = 2 the face starts at x 77.5 and the dot is centred at 92.5.
        for (int i = 0; i < 4; ++i) {
            p.setPen(QColor(150, 154, 162));
            p.setBrush(i == 2 ? QColor(220, 222, 228) : QColor(246, 247, 249));
            p.drawRoundedRect(QRectF(37 * i + 3.5, 9.5, 30, 30), 6, 6);
            p.setBrush(i == 3 ? QColor(245, 165, 36) : mark);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(37 * i + 18.5, 24.5), 5, 5);
        }
    });
}

} // namespace

QImage ListPictures::cell(const QImage& strip, int index)
{
    // For a strip of 148 a cell is 37 wide, and index 3 starts at 111. The index must be 0 to 3;
    // QImage fills an area outside the picture with zero pixels.
    const int w = strip.width() / 4;
    return strip.copy(w * index, 0, w, strip.height());
}

ListPictures ListPictures::load(const QString& skinFolder)
{
    // An empty folder name means the Skin folder next to the program's own files.
    const QString f = skinFolder.isEmpty() ? QString::fromStdString((programFolder() / "Skin").string()) : skinFolder;
    using rowblend::opaque32;
    ListPictures p;
    p.rowNormal = opaque32(
        readOr(f, "row_normal.png", {654, 110}, [] { return plainRow(QColor(246, 247, 249), QColor(200, 204, 212)); }));
    p.rowCurrent = opaque32(
        readOr(f, "row_current.png", {654, 110}, [] { return plainRow(QColor(255, 246, 230), QColor(245, 165, 36)); }));
    p.rowDownload = opaque32(readOr(f, "row_download.png", {654, 110},
                                    [] { return plainRow(QColor(238, 242, 248), QColor(200, 204, 212)); }));
    p.rowDownloadCurrent = opaque32(readOr(f, "row_download_current.png", {654, 110},
                                           [] { return plainRow(QColor(232, 240, 255), QColor(90, 150, 255)); }));
    // White over the row's body and black around it. The height of 102 matches the pixel rows
    // covered by the outline in plainRow(), so the two must be changed together.
    p.rowMask = opaque32(readOr(f, "row_mask.png", {654, 110}, [] {
        return filled(QSize(654, 110), Qt::black, [](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(Qt::white);
            q.drawRoundedRect(QRectF(0, 0, 654, 102), 8, 8);
        });
    }));
    p.checkOn = readOr(f, "check_on.png", {16, 16}, [] {
        return filled(QSize(16, 16), QColor(245, 165, 36), [](QPainter& q) {
            q.setPen(QPen(Qt::white, 2));
            q.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(7, 11), QPointF(12, 5)}));
        });
    });
    p.checkOff = readOr(f, "check_off.png", {16, 16}, [] {
        return filled(QSize(16, 16), Qt::white, [](QPainter& q) {
            q.setPen(QColor(150, 154, 162));
            q.drawRect(QRectF(0.5, 0.5, 15, 15));
        });
    });
    // The triangle must stay inside the disc of the mask below: its farthest corner, (56, 38), is
    // 15 pixels from the disc's centre at (65, 50), whose radius is 22.
    p.playOverlay = opaque32(readOr(f, "play_overlay.png", {130, 100}, [] {
        return filled(QSize(130, 100), Qt::black, [](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(Qt::white);
            q.drawPolygon(QPolygonF({QPointF(56, 38), QPointF(56, 62), QPointF(76, 50)}));
        });
    }));
    p.playOverlayMask = opaque32(readOr(f, "play_overlay_mask.png", {130, 100}, [] {
        return filled(QSize(130, 100), Qt::black, [](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(QColor(200, 200, 200));
            q.drawEllipse(QPointF(65, 50), 22, 22);
        });
    }));
    p.removeButton = readOr(f, "remove.png", {17, 17}, [] {
        return filled(QSize(17, 17), QColor(246, 247, 249), [](QPainter& q) {
            q.setPen(QPen(QColor(220, 70, 60), 2));
            q.drawLine(5, 5, 12, 12);
            q.drawLine(12, 5, 5, 12);
        });
    });
    // The four strips share one layout and differ only in the colour of the dot. The drawn resume
    // and done strips are identical, so only skin files tell them apart.
    p.editStrip = readOr(f, "edit_strip.png", {148, 51}, [] { return plainStrip(QColor(90, 94, 102)); });
    p.pauseStrip = readOr(f, "pause_strip.png", {148, 51}, [] { return plainStrip(QColor(60, 130, 230)); });
    p.resumeStrip = readOr(f, "resume_strip.png", {148, 51}, [] { return plainStrip(QColor(60, 180, 110)); });
    p.doneStrip = readOr(f, "done_strip.png", {148, 51}, [] { return plainStrip(QColor(60, 180, 110)); });
    // The icons keep a transparent ground, so the row shows through around the shape.
    p.audioIcon = readOr(f, "icon_audio.png", {18, 18}, [] {
        return filled(QSize(18, 18), Qt::transparent, [](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(QColor(90, 94, 102));
            q.drawPolygon(QPolygonF(
                {QPointF(3, 7), QPointF(7, 7), QPointF(11, 3), QPointF(11, 15), QPointF(7, 11), QPointF(3, 11)}));
        });
    });
    p.subtitleIcon = readOr(f, "icon_subtitle.png", {18, 18}, [] {
        return filled(QSize(18, 18), Qt::transparent, [](QPainter& q) {
            q.setPen(QColor(90, 94, 102));
            q.drawRoundedRect(QRectF(1.5, 3.5, 15, 11), 2, 2);
            q.drawLine(4, 11, 9, 11);
            q.drawLine(11, 11, 14, 11);
        });
    });
    p.progressConvert =
        readOr(f, "progress_convert.png", {10, 52}, [] { return filled(QSize(10, 52), QColor(255, 196, 96)); });
    p.progressDownload =
        readOr(f, "progress_download.png", {17, 25}, [] { return filled(QSize(17, 25), QColor(60, 130, 230)); });
    // Drawing text needs a running QGuiApplication, so load() must not be called before it exists.
    // The height of 477 equals the visible height of the list.
    p.emptyList = readOr(f, "list_empty.png", {695, 477}, [] {
        return filled(QSize(695, 477), QColor(16, 17, 20), [](QPainter& q) {
            q.setPen(QColor(150, 154, 162));
            q.drawText(QRect(0, 0, 695, 477), Qt::AlignCenter,
                       QStringLiteral("Add video or audio files to start converting."));
        });
    });
    p.musicThumb = readOr(f, "thumb_music.png", {130, 100}, [] { return filled(QSize(130, 100), QColor(30, 32, 38)); });
    return p;
}

} // namespace brindle
