#include <algorithm>
#include <cmath>

#include <QConicalGradient>
#include <QRadialGradient>

#include "Draw.h"
#include "Pieces.h"

namespace brindle::art::pieces {

// Walks clockwise from the top edge, with a radius for each corner. Qt counts angles
// counter-clockwise from three o'clock, so a sweep of -90 turns clockwise: the top right arc runs
// from 90 to 0. With a radius of 0 the arc is skipped, as the line before it has already reached
// the square corner. Radii are not limited here: two on one side must not add up to more than that
// side.
QPainterPath roundedPath(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl)
{
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

// A one-pixel pen is centred on its line, so callers pass half coordinates: y = 19.5 fills exactly
// the pixel row 19, while a whole number would smear over two rows under antialiasing. Saving and
// restoring keeps the caller's pen.
static void hairline(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2, const QColor& c)
{
    p.save();
    p.setPen(QPen(c, 1));
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    p.restore();
}

QImage mainBackground()
{
    // The bands meet without gaps: rows 0 to 20, 20 to 72, 72 to 549 and 549 to 599; in the middle
    // band the list takes 697 columns and the right column 253, together 950.
    QImage img = canvas(950, 599, ink::window);
    QPainter p(&img);
    prepare(p);
    // Title strip and header band with the source row.
    p.fillRect(QRect(0, 0, 950, 20), QColor(17, 18, 21));
    p.fillRect(QRect(0, 20, 950, 52), vertical(QRectF(0, 20, 950, 52), ink::header, QColor(23, 24, 29)));
    hairline(p, 0, 19.5, 950, 19.5, QColor(34, 36, 42));
    hairline(p, 0, 71.5, 950, 71.5, ink::line);
    // The icon is made at 28 pixels and scaled down into a square of 14.
    p.drawImage(QRect(9, 3, 14, 14), appIcon(28));
    drawText(p, QRect(29, 2, 300, 16), QStringLiteral("Quillmoor Brindle"), 11, ink::textDim, true,
             Qt::AlignLeft | Qt::AlignVCenter);

    // The list well and the scroll bar lane.
    p.fillRect(QRect(0, 72, 697, 477), vertical(QRectF(0, 72, 697, 477), QColor(15, 16, 19), QColor(18, 19, 23)));
    // A shadow eight pixels deep under the header, from alpha 90 to nothing; emptyList repeats it.
    QLinearGradient inner(QPointF(0, 72), QPointF(0, 80));
    inner.setColorAt(0, QColor(0, 0, 0, 90));
    inner.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(0, 72, 697, 8), inner);
    // Painted after the well and its shadow, so the lane, columns 680 to 697, covers both and
    // stays one flat colour.
    p.fillRect(QRect(680, 72, 17, 477), QColor(20, 21, 24));

    // Right column: the output profile.
    p.fillRect(QRect(697, 72, 253, 477), ink::panel);
    hairline(p, 697.5, 72, 697.5, 549, ink::line);
    drawText(p, QRect(712, 79, 226, 14), QStringLiteral("OUTPUT FORMAT"), 10, ink::textDim, true,
             Qt::AlignLeft | Qt::AlignVCenter);
    // A soft stage under the large profile picture.
    QRadialGradient stage(QPointF(839, 300), 130, QPointF(839, 330));
    // The focal point lies 30 pixels below the circle's centre, so the glow is strongest at y =
    // 330 and fades out unevenly. The low alphas let the panel colour through.
    stage.setColorAt(0, QColor(245, 165, 36, 34));
    stage.setColorAt(0.6, QColor(245, 165, 36, 8));
    stage.setColorAt(1, QColor(245, 165, 36, 0));
    p.fillRect(QRect(712, 140, 226, 236), stage);
    hairline(p, 712, 377.5, 938, 377.5, QColor(40, 43, 50));
    hairline(p, 712, 440.5, 938, 440.5, QColor(40, 43, 50));

    // Bottom band: output folder field with its browse and open buttons, profile bar.
    p.fillRect(QRect(0, 549, 950, 50), QColor(19, 20, 24));
    hairline(p, 0, 549.5, 950, 549.5, ink::line);
    drawText(p, QRect(12, 569, 86, 16), QStringLiteral("Output Folder"), 11, ink::textDim, false,
             Qt::AlignLeft | Qt::AlignVCenter);
    // Ends short of the open button at 479, with the browse button's mark inside.
    roundRect(p, QRectF(100, 563, 376, 28), 6, QBrush(ink::field), ink::line);
    return img;
}

QImage emptyList()
{
    QImage img = canvas(695, 477);
    QPainter p(&img);
    prepare(p);
    // Same colours, height and top shadow as the list well in mainBackground, so the page blends
    // into the window around it. Change them together.
    p.fillRect(img.rect(), vertical(QRectF(img.rect()), QColor(15, 16, 19), QColor(18, 19, 23)));
    QLinearGradient inner(QPointF(0, 0), QPointF(0, 8));
    inner.setColorAt(0, QColor(0, 0, 0, 90));
    inner.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(0, 0, 695, 8), inner);

    // Leaves 24 pixels left and right (24 + 647 + 24 = 695) and 22 above and below (22 + 433 + 22
    // = 477).
    const QRectF zone(24, 22, 647, 433);
    p.save();
    QPen dash(QColor(58, 62, 71), 1.6, Qt::DashLine);
    // Dash lengths count in pen widths: at 1.6 wide, 5 and 4 give dashes of 8 pixels and gaps of
    // 6.4.
    dash.setDashPattern({5, 4});
    p.setPen(dash);
    p.setBrush(QColor(255, 255, 255, 6));
    p.drawRoundedRect(zone, 14, 14);
    p.restore();

    // Three stacked cards with a play mark: the task list to be.
    const QPointF c(347, 170);
    // Counts down so that the front card is painted last. Each step back is 20 narrower, 10
    // further right and 12 higher: i = 2 gives x 297, y 98, width 100, and i = 0 gives x 277, y
    // 122, width 140. All stay centred on x = 347, with a 12-pixel strip of each rear card in
    // view.
    for (int i = 2; i >= 0; --i) {
        const QRectF r(c.x() - 70 + i * 10, c.y() - 48 - i * 12, 140 - i * 20, 92);
        roundRect(p, r, 10, QBrush(i == 0 ? QColor(44, 47, 55) : QColor(32 + i * 2, 34 + i * 2, 40 + i * 2)),
                  i == 0 ? QColor(70, 75, 86) : QColor(46, 49, 57));
    }
    QRadialGradient glow(c, 60);
    glow.setColorAt(0, QColor(245, 165, 36, 60));
    glow.setColorAt(1, QColor(245, 165, 36, 0));
    // The square just encloses the glow's radius of 60, where alpha has reached 0, so no edge
    // shows.
    p.fillRect(QRectF(c.x() - 60, c.y() - 60, 120, 120), glow);
    // A radius of half the side turns the square into a disc.
    roundRect(p, QRectF(c.x() - 22, c.y() - 22, 44, 44), 22, QBrush(ink::accent));
    drawIcon(p, QStringLiteral("play"), QRectF(c.x() - 11, c.y() - 12, 24, 24), ink::accentText);

    drawText(p, QRect(0, 248, 695, 30), QStringLiteral("Your task list is empty"), 20, ink::text, true);
    drawText(p, QRect(0, 280, 695, 20),
             QStringLiteral("Add video or audio files, a web video or a DVD to start converting."), 13, ink::textDim);

    // The texts are read with fromLatin1 below, so they must stay within Latin-1, and the icon
    // must be a name that drawIcon knows.
    struct Hint {
        const char* icon;
        const char* title;
        const char* text;
    };
    const Hint hints[] = {{"film-plus", "Add Video", "Files from your disks"},
                          {"download", "Download Video", "Paste a video page address"},
                          {"disc", "Add DVD", "Titles on the disc"}};
    for (int i = 0; i < 3; ++i) {
        // Three boxes of 168 with gaps of 12 run from x = 84 to 612, which leaves 83 on the right
        // and so centres them in 695.
        const QRectF r(84 + i * 180, 330, 168, 92);
        roundRect(p, r, 10, QBrush(QColor(27, 29, 34)), QColor(44, 47, 55));
        roundRect(p, QRectF(r.x() + 14, r.y() + 14, 32, 32), 8, QBrush(QColor(245, 165, 36, 36)));
        drawIcon(p, QString::fromLatin1(hints[i].icon), QRectF(r.x() + 20, r.y() + 20, 20, 20), ink::accent);
        drawText(p, QRect(int(r.x()) + 14, int(r.y()) + 52, 150, 18), QString::fromLatin1(hints[i].title), 13,
                 ink::text, true, Qt::AlignLeft | Qt::AlignVCenter);
        drawText(p, QRect(int(r.x()) + 14, int(r.y()) + 70, 150, 16), QString::fromLatin1(hints[i].text), 11,
                 ink::textDim, false, Qt::AlignLeft | Qt::AlignVCenter);
    }
    return img;
}

// The row bitmap is 654 wide but placed at x = 10 of a 660-wide paint area, so the card ends
// at 648 to keep its right edge and the current-row border in view.
constexpr int CardWidth = 648;

// Coverage of the row card (the rounded rectangle the row is drawn in) and of its shadow.
static QImage cardShape()
{
    // Only the alpha matters here. The card fills 648 x 104 of the 654 x 110 bitmap; its size and
    // radius of 7 must match the clip path in row, or the mask would no longer fit the painted
    // card.
    QImage shape = canvas(654, 110);
    QPainter p(&shape);
    prepare(p);
    roundRect(p, QRectF(0, 0, CardWidth, 104), 7, QBrush(Qt::black));
    return shape;
}

static QImage cardShadow()
{
    QImage shape = canvas(654, 110);
    QPainter p(&shape);
    prepare(p);
    // Two pixels narrower than the card on either side and two lower, reaching row 106 where the
    // card ends at 104, so the shadow shows mainly below the card.
    roundRect(p, QRectF(2, 2, CardWidth - 4, 104), 7, QBrush(Qt::black));
    p.end();
    // The painter is ended first so that the shape is complete when shadow reads it.
    return shadow(shape, 2, QColor(0, 0, 0, 150));
}

// Paints the card on a transparent body, lays it over its shadow on black, then divides by the
// mask's opacity. The result is meant to be drawn through rowMask, which is the same for all
// kinds.
QImage row(RowKind kind)
{
    const bool current = kind == RowKind::Current || kind == RowKind::CurrentDownload;
    const bool download = kind == RowKind::Download || kind == RowKind::CurrentDownload;
    const QColor mark = download ? ink::info : ink::accent;

    QImage body = canvas(654, 110);
    {
        // The inner block ends this painter before body is read as a source further down.
        QPainter p(&body);
        prepare(p);
        const QPainterPath card = roundedPath(QRectF(0, 0, CardWidth, 104), 7, 7, 7, 7);
        // The clip rounds the corners of the plain rectangles that follow; without it the media
        // well and the left strip would stick out square.
        p.setClipPath(card);
        p.fillRect(QRect(0, 0, CardWidth, 104), ink::card);
        p.fillRect(QRect(0, 0, 138, 104), ink::mediaWell);
        p.fillRect(QRect(138, 0, 1, 104), QColor(200, 204, 211));
        if (current) {
            p.fillRect(QRect(0, 0, 3, 104), mark);
            QPen pen(mark, 2);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The 2-pixel pen is centred on a path from 139 to 647 and 1 to 103, so the stroke
            // fills 138 to 648 and 0 to 104, right up to the card's edge. Radius 6 plus half the
            // pen gives the card's 7 on the right; the left corners are square where they meet the
            // media well.
            p.drawPath(roundedPath(QRectF(139, 1, CardWidth - 140, 102), 0, 6, 6, 0));
        } else {
            p.fillRect(QRect(0, 0, 3, 104), download ? QColor(64, 140, 255, 90) : QColor(60, 64, 72));
        }
        p.setClipping(false);
        if (!download) {
            // Divider between the source and the output facts; fields of the stream choices.
            p.fillRect(QRect(376, 31, 1, 42), ink::cardLine);
            for (const QRectF& f : {QRectF(160, 80, 102, 21), QRectF(300, 80, 92, 21)}) {
                roundRect(p, f, 4, QBrush(QColor(250, 251, 252)), QColor(206, 211, 218));
                // The 11-pixel arrow has 5 pixels above and below it in the 21-pixel field, and 2
                // to its right.
                drawIcon(p, QStringLiteral("caret"), QRectF(f.right() - 13, f.y() + 5, 11, 11), ink::cardGlyph);
            }
        } else {
            roundRect(p, QRectF(152, 60, 449, 8), 4, QBrush(QColor(214, 219, 226)));
        }
    }
    // Composite: card over its shadow, on black where the mask says the window shows through.
    const QImage shade = cardShadow();
    QImage out = canvas(654, 110, Qt::black);
    QPainter p(&out);
    p.drawImage(0, 0, shade);
    p.drawImage(0, 0, body);
    p.end();
    // Supplies the size and the format without alpha; the loop below overwrites every pixel.
    QImage flat = out.convertToFormat(QImage::Format_RGB32);
    // Undo the shadow's darkening of the card colour: the mask carries the opacity.
    const QImage mask = rowMask();
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 654; ++x) {
            const int m = qRed(mask.pixel(x, y));
            const QRgb c = out.pixel(x, y);
            // Nothing of the row shows here, and skipping it keeps a zero out of the division.
            if (m <= 0) {
                flat.setPixel(x, y, qRgb(0, 0, 0));
                continue;
            }
            // Drawing through the mask multiplies by m / 255, so the colour is divided by it
            // beforehand. On a corner pixel half covered by the card, 238 has become 119 over
            // black; with m = 128, 119 * 255 / 128 gives back 237. Without this, the edges would
            // be darkened twice. Where m is 255 the value stays as it is, and the clamp catches
            // rounding above 255.
            auto un = [&](int v) { return std::clamp(v * 255 / std::max(m, 1), 0, 255); };
            flat.setPixel(x, y, qRgb(un(qRed(c)), un(qGreen(c)), un(qBlue(c))));
        }
    return flat;
}

// White is opaque and black lets the window through. Being grey, any channel can be read back, as
// row does with the red one.
QImage rowMask()
{
    const QImage shape = cardShape();
    const QImage shade = cardShadow();
    QImage out(654, 110, QImage::Format_RGB32);
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 654; ++x) {
            const double c = qAlpha(shape.pixel(x, y)) / 255.0;
            const double s = qAlpha(shade.pixel(x, y)) / 255.0;
            // Opacity of the card laid over its shadow: the shadow counts only where the card
            // leaves room. With both at 0.5 it is 0.5 + 0.5 * 0.5 = 0.75, stored as 191.
            const int m = static_cast<int>(std::lround((c + (1 - c) * s) * 255));
            out.setPixel(x, y, qRgb(m, m, m));
        }
    return out;
}

QImage checkBox(bool ticked)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    prepare(p);
    if (ticked) {
        // Inset by half a pixel so that the one-pixel border falls on whole pixels, 0 to 16.
        roundRect(p, QRectF(0.5, 0.5, 15, 15), 3.5, QBrush(ink::accent), ink::accentDown, 1);
        drawIcon(p, QStringLiteral("check"), QRectF(2, 2, 12, 12), Qt::white);
    } else {
        roundRect(p, QRectF(0.5, 0.5, 15, 15), 3.5, QBrush(Qt::white), QColor(150, 157, 168), 1.2);
    }
    return img;
}

QImage playOverlay()
{
    // Ring and arrow use the same centre, radius and rectangle as in playOverlayMask; if one moves
    // alone, the mask uncovers black instead of white.
    QImage img = canvas(130, 100, Qt::black);
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(65, 50), 21, 21);
    drawIcon(p, QStringLiteral("play"), QRectF(54, 38, 24, 24), Qt::white);
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage playOverlayMask()
{
    // A veil that only shows near full level, a dark disc, then the bright ring and arrow.
    QImage img = canvas(130, 100, QColor(95, 95, 95));
    QPainter p(&img);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 170, 170));
    // Slightly larger than the ring, whose outer edge is at 21 + 1.25 = 22.25, so the ring lies
    // wholly on the disc.
    p.drawEllipse(QPointF(65, 50), 22.5, 22.5);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(65, 50), 21, 21);
    drawIcon(p, QStringLiteral("play"), QRectF(54, 38, 24, 24), Qt::white);
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage removeButton()
{
    // Filled with the card colour because the result has no alpha: the corners around the disc
    // blend in only on a card.
    QImage img = canvas(17, 17, ink::card);
    QPainter p(&img);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::danger);
    p.drawEllipse(QRectF(0.5, 0.5, 16, 16));
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 5.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 5.5), QPointF(5.5, 11.5));
    return img.convertToFormat(QImage::Format_RGB32);
}

// Cells of 37 x 51: normal, under the mouse, pressed, and the marked state (edited / done).
QImage rowToolStrip(const QString& iconName)
{
    // The fourth frame means marked here, not disabled. The 34-pixel button is centred in the cell
    // (1.5 + 17 = 18.5 and 8.5 + 17 = 25.5), and the pressed frame moves it down one pixel; the
    // glyph is placed from r and follows.
    return strip(37, 51, [&](QPainter& p, const QRect&, int s) {
        const QRectF r(1.5, 8.5 + (s == 2 ? 1 : 0), 34, 34);
        const QColor fill = s == 1 ? QColor(255, 246, 230) : s == 2 ? QColor(255, 227, 176) : QColor(Qt::white);
        const QColor border = s == 0 ? QColor(204, 209, 217) : s == 2 ? ink::accentDown : ink::accent;
        roundRect(p, r, 8, QBrush(fill), border, s == 0 ? 1.0 : 1.5);
        const QColor glyph = s == 0 ? ink::cardGlyph : s == 3 ? ink::accent : ink::accentDown;
        drawIcon(p, iconName, QRectF(r.x() + 8, r.y() + 8, 18, 18), glyph);
        if (s == 3) {
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(ink::accent);
            p.drawEllipse(QPointF(r.right() - 3, r.top() + 3), 4.5, 4.5);
        }
    });
}

QImage doneStrip()
{
    // Same cell and disc position as the buttons of rowToolStrip, but the fourth frame is a grey
    // disabled state, and the pressed frame looks like the normal one.
    return strip(37, 51, [&](QPainter& p, const QRect&, int s) {
        const QRectF r(1.5, 8.5, 34, 34);
        const QColor fill = s == 3 ? QColor(190, 196, 204) : s == 1 ? ink::success.lighter(110) : ink::success;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
        drawIcon(p, QStringLiteral("check"), QRectF(r.x() + 8, r.y() + 8, 18, 18), Qt::white);
    });
}

QImage rowIcon(const QString& iconName) { return icon(iconName, 18, ink::cardGlyph); }

QImage progressConvert()
{
    QImage img = canvas(10, 52);
    QPainter p(&img);
    // Colour changes only from top to bottom, so the picture can be repeated or stretched sideways
    // without a seam. The light first row and darker last row give it its edges.
    p.fillRect(img.rect(), vertical(QRectF(img.rect()), QColor(255, 226, 168), QColor(255, 196, 96)));
    p.fillRect(QRect(0, 0, 10, 1), QColor(255, 240, 208));
    p.fillRect(QRect(0, 51, 10, 1), QColor(240, 172, 60));
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage progressDownload()
{
    QImage img = canvas(17, 25);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 25);
    g.setColorAt(0, QColor(130, 190, 255));
    g.setColorAt(0.45, QColor(72, 148, 255));
    g.setColorAt(1, QColor(40, 108, 230));
    p.fillRect(img.rect(), g);
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage musicThumb()
{
    QImage img = canvas(130, 100);
    QPainter p(&img);
    prepare(p);
    // Covers the transparent canvas with opaque colour first, since the conversion at the end
    // drops alpha.
    p.fillRect(img.rect(), vertical(QRectF(img.rect()), QColor(40, 43, 51), QColor(20, 21, 25)));
    QRadialGradient glow(QPointF(65, 44), 55);
    glow.setColorAt(0, QColor(245, 165, 36, 70));
    glow.setColorAt(1, QColor(245, 165, 36, 0));
    p.fillRect(img.rect(), glow);
    // A quiet level meter along the bottom.
    const int bars[] = {4, 7, 11, 6, 9, 14, 10, 5, 8, 12, 7, 4, 6, 10, 13, 8, 5, 9, 6, 3};
    // The count must match the table above. Bars are 3 wide every 5 pixels, from 16 to 114, which
    // leaves 16 on both sides; they stand on y = 90 and grow upwards.
    for (int i = 0; i < 20; ++i) {
        const qreal h = bars[i];
        roundRect(p, QRectF(16 + i * 5, 90 - h, 3, h), 1.5, QBrush(QColor(245, 165, 36, 90)));
    }
    drawIcon(p, QStringLiteral("music"), QRectF(44, 20, 42, 42), ink::accent);
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage dvdThumb()
{
    QImage img = canvas(130, 100);
    QPainter p(&img);
    prepare(p);
    p.fillRect(img.rect(), vertical(QRectF(img.rect()), QColor(36, 39, 47), QColor(18, 19, 23)));
    const QPointF c(65, 50);
    QConicalGradient sheen(c, 30);
    // The first and last stops share one colour, so no seam shows where the sweep closes at 30
    // degrees.
    sheen.setColorAt(0.00, QColor(196, 202, 214));
    sheen.setColorAt(0.15, QColor(255, 214, 150));
    sheen.setColorAt(0.30, QColor(170, 210, 255));
    sheen.setColorAt(0.50, QColor(205, 210, 222));
    sheen.setColorAt(0.65, QColor(255, 190, 140));
    sheen.setColorAt(0.80, QColor(180, 240, 210));
    sheen.setColorAt(1.00, QColor(196, 202, 214));
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    p.setBrush(sheen);
    p.drawEllipse(c, 38, 38);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(c, 14, 14);
    p.setBrush(QColor(26, 28, 33));
    p.drawEllipse(c, 6, 6);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    // Without this the brush of the centre hole would still be set, and the ring of radius 26
    // would be filled over the hub.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 26, 26);
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage downloadsRow(bool selected)
{
    // The card is 82 high, so the last three rows keep the background colour as a gap to the next
    // row.
    QImage img = canvas(648, 85, QColor(24, 25, 30));
    QPainter p(&img);
    prepare(p);
    roundRect(p, QRectF(0, 0, 648, 82), 7, QBrush(ink::card), selected ? ink::accent : ink::cardLine, selected ? 2 : 1);
    // Exactly under the 106 x 80 thumbnail at (2, 2), so none of it shows around the picture.
    roundRect(p, QRectF(2, 2, 106, 80), 6, QBrush(ink::mediaWell));
    return img.convertToFormat(QImage::Format_RGB32);
}

} // namespace brindle::art::pieces
