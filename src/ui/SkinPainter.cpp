/*
 * Paints the dark panel, the button, close and tile strips, and the style sheets used when a
 * window needs the program's look. A strip is one pixmap with its frames side by side, frame i
 * starting at i times the frame width, in the order normal, hover, pressed, disabled. Callers pass
 * a drawn strip to pictureOr, which prefers a picture from the skin folder if its size matches, so
 * drawn and loaded strips must agree in size. Nothing is kept between calls.
 */
#include "SkinPainter.h"

#include <QLinearGradient>
#include <QPainterPath>

#include "SkinWindow.h"

namespace brindle::skin {

QColor panelText() { return QColor(232, 234, 237); }
QColor mutedText() { return QColor(154, 160, 170); }
// The same amber is written out as numbers in frameColours, plainTile and menuStyle, so a change
// here has to be repeated there.
QColor accent() { return QColor(245, 165, 36); }

// Paints in layers, each over the last: body gradient, header band, title, then the outline. The
// painter's state is saved and restored, so the caller's pen, brush and font survive.
void paintPanel(QPainter& painter, const QRect& rect, const QString& title, int headerHeight)
{
    painter.save();
    // The one-pixel lines stay sharp only without antialiasing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QLinearGradient body(rect.topLeft(), rect.bottomLeft());
    body.setColorAt(0, QColor(30, 32, 38));
    body.setColorAt(1, QColor(22, 23, 27));
    painter.fillRect(rect, body);
    // With a height of zero or less the title is left out along with the band.
    if (headerHeight > 0) {
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), headerHeight), QColor(17, 18, 21));
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), QColor(245, 165, 36, 150));
        painter.fillRect(QRect(rect.left(), rect.top() + headerHeight - 1, rect.width(), 1), QColor(46, 49, 57));
        if (!title.isEmpty()) {
            QFont font = painter.font();
            font.setPixelSize(11);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(panelText());
            // The text starts 10 pixels in and ends 70 pixels before the right edge, which leaves
            // room for a 38-pixel close button.
            painter.drawText(QRect(rect.left() + 10, rect.top() + 1, rect.width() - 80, headerHeight - 2),
                             Qt::AlignVCenter | Qt::AlignLeft, title);
        }
    }
    painter.setPen(QColor(52, 55, 64));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges just beyond the given rectangle, so it is
    // shrunk by one to keep them inside: a panel 400 wide has its right edge in column 399.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

namespace {

// The top and bottom of a frame's gradient, its outline and its label.
struct FrameColours {
    QColor top, bottom, edge, text;
};

// Frames 1, 2 and 3 are hover, pressed and disabled; any other number gets the normal colours. The
// accent frames repeat one colour for top, bottom and edge, so they come out flat.
FrameColours frameColours(bool accentButton, int frame)
{
    if (accentButton) {
        switch (frame) {
        case 1:
            return {QColor(255, 186, 77), QColor(255, 186, 77), QColor(255, 186, 77), QColor(33, 22, 4)};
        case 2:
            return {QColor(217, 139, 11), QColor(217, 139, 11), QColor(217, 139, 11), QColor(33, 22, 4)};
        case 3:
            return {QColor(60, 52, 38), QColor(60, 52, 38), QColor(60, 52, 38), QColor(120, 110, 96)};
        default:
            return {QColor(245, 165, 36), QColor(245, 165, 36), QColor(245, 165, 36), QColor(33, 22, 4)};
        }
    }
    switch (frame) {
    case 1:
        return {QColor(49, 53, 62), QColor(45, 49, 57), QColor(70, 75, 86), Qt::white};
    case 2:
        return {QColor(28, 30, 35), QColor(28, 30, 35), QColor(46, 49, 57), QColor(200, 204, 210)};
    case 3:
        return {QColor(30, 32, 37), QColor(30, 32, 37), QColor(40, 43, 50), QColor(90, 94, 102)};
    default:
        return {QColor(40, 43, 50), QColor(36, 39, 45), QColor(56, 60, 69), panelText()};
    }
}

} // namespace

QPixmap buttonStrip(const QSize& frame, const QString& label, bool accentButton)
{
    QPixmap strip(frame.width() * 4, frame.height());
    // A new pixmap has undefined contents; clearing it keeps the area outside the rounded corners
    // see-through.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    for (int i = 0; i < 4; ++i) {
        const FrameColours c = frameColours(accentButton, i);
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it within
        // its own frame. With frames 82 wide, frame 1 runs from 82.5 to 163.5.
        const QRectF r(i * frame.width() + 0.5, 0.5, frame.width() - 1.0, frame.height() - 1.0);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, c.top);
        g.setColorAt(1, c.bottom);
        painter.setPen(QPen(c.edge, 1));
        painter.setBrush(g);
        painter.drawRoundedRect(r, 6, 6);
        painter.setPen(c.text);
        // The pressed label drops by one pixel, so the button seems to sink.
        painter.drawText(r.translated(0, i == 2 ? 1 : 0), Qt::AlignCenter, label);
    }
    return strip;
}

QPixmap closeStrip()
{
    const QSize frame(38, 17);
    QPixmap strip(frame.width() * 4, frame.height());
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    // Normal and disabled have no backing, only the cross; the alpha test in the loop skips them.
    const QColor backs[4] = {Qt::transparent, QColor(229, 72, 77), QColor(229, 72, 77).darker(120), Qt::transparent};
    const QColor marks[4] = {QColor(154, 160, 170), Qt::white, Qt::white, QColor(70, 74, 82)};
    for (int i = 0; i < 4; ++i) {
        const QRectF r(i * frame.width(), 0, frame.width(), frame.height());
        if (backs[i].alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
            painter.fillPath(path, backs[i]);
        }
        // The cross reaches 4 pixels each way from the frame's centre; in frame 0 that centre is
        // (19, 8.5).
        const QPointF c = r.center();
        painter.setPen(QPen(marks[i], 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        painter.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    }
    return strip;
}

// An invalid `expected`, such as a default QSize, accepts a picture of any size. The fallback is
// an argument, so callers have built it even when the artwork is used.
QPixmap pictureOr(const QString& name, const QSize& expected, const QPixmap& fallback)
{
    QPixmap picture = skinPicture(name);
    if (picture.isNull() || (expected.isValid() && picture.size() != expected))
        return fallback;
    return picture;
}

} // namespace brindle::skin

namespace brindle::skin {

// The four frames take the tile's own size, so the strip is four tiles wide and one high.
QPixmap tileStrip(const QImage& tile)
{
    const QImage base = tile.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = base.width(), h = base.height();
    QImage strip(w * 4, h, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, base);

    p.drawImage(w, 0, base);
    p.save();
    // Clipping keeps the smoothed edge from bleeding into the neighbouring frames.
    p.setClipRect(QRect(w, 0, w, h));
    // SourceAtop tints only where the tile already has pixels, so its transparent corners stay
    // transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRect(w, 0, w, h), QColor(255, 255, 255, 14));
    // Back to normal drawing, because the amber edge must also show where the tile is transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(accent(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w + 0.75, 0.75, w - 1.5, h - 1.5), 12, 12);
    p.restore();

    // Drawn one pixel down, so the tile's last row falls outside the strip and is lost.
    p.drawImage(2 * w, 1, base);
    p.save();
    p.setClipRect(QRect(2 * w, 0, w, h));
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRect(2 * w, 0, w, h), QColor(0, 0, 0, 60));
    // Also brings back normal drawing, which the greyed frame below relies on.
    p.restore();

    QImage grey = base.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Greyscale loses the alpha; take it back from the tile.
    for (int y = 0; y < h; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(base.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(src[x]);
            // Halves the brightness and scales it by the alpha, as the premultiplied format
            // requires colour values no larger than alpha. A grey of 200 becomes 100 at alpha 255,
            // and 50 at alpha 128.
            const int v = qGray(dst[x]) * a / 255 / 2;
            dst[x] = qRgba(v, v, v, a);
        }
    }
    p.drawImage(3 * w, 0, grey);
    // Painting has to be finished before the strip is turned into a pixmap.
    p.end();
    return QPixmap::fromImage(strip);
}

// Stands in for a tile picture and can be passed to tileStrip. The badge and label have fixed
// heights, the label box ending at y = 94, so `size` must be taller than that to hold them.
QImage plainTile(const QSize& size, const QString& label)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(40, 43, 51));
    g.setColorAt(1, QColor(30, 32, 38));
    p.setPen(QPen(QColor(46, 49, 57), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 165, 36, 40));
    // The 41-pixel square runs from 20 left of the middle to 21 right of it, so its centre is half
    // a pixel off; the dot below uses the same centre. For a width of 100 that is 50.5.
    p.drawRoundedRect(QRectF(size.width() / 2.0 - 20, 18, 41, 41), 12, 12);
    p.setBrush(accent());
    p.drawEllipse(QPointF(size.width() / 2.0 + 0.5, 38.5), 7, 7);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(panelText());
    p.drawText(QRect(4, 66, size.width() - 8, 28), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
    return img;
}

} // namespace brindle::skin

#include "ProgramFolder.h"

#include <QFileInfo>

namespace brindle::skin {

// Draws on a copy; the pixmap's data is shared until painting starts, so `blank` stays unchanged.
// Its width should be a multiple of 4, or the integer division shifts the labels off their frames.
QPixmap labelledStrip(const QPixmap& blank, const QString& label, const QColor& color)
{
    QPixmap strip = blank;
    const int w = strip.width() / 4;
    QPainter p(&strip);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    for (int i = 0; i < 4; ++i) {
        // The disabled frame ignores `color` and uses the same muted tone as a disabled accent
        // button.
        p.setPen(i == 3 ? QColor(120, 110, 96) : color);
        p.drawText(QRect(i * w, i == 2 ? 1 : 0, w, strip.height()), Qt::AlignCenter, label);
    }
    return strip;
}

QPixmap primaryButton(const QString& label)
{
    const QPixmap blank = skinPicture("btn_blank_primary.png");
    // A missing picture has size 0 x 0, so this one test covers both an absent file and a strip of
    // the wrong size.
    if (blank.size() == QSize(82 * 4, 25))
        return labelledStrip(blank, label, QColor(33, 22, 4));
    return buttonStrip(QSize(82, 25), label, true);
}

QString darkCheckStyle()
{
    const QString folder = QString::fromStdString((programFolder() / "Skin").string());
    const QString on = folder + "/check_dark_on.png", off = folder + "/check_dark_off.png";
    // Both pictures are needed; with either one missing the result is empty and adds nothing to
    // the caller's style sheet.
    if (!QFileInfo(on).isFile() || !QFileInfo(off).isFile())
        return {};
    // Both paths go in through one arg call, so a "%2" inside the first path is not taken for a
    // placeholder.
    return QString("QCheckBox::indicator { width: 16px; height: 16px; }"
                   "QCheckBox::indicator:checked { image: url(%1); }"
                   "QCheckBox::indicator:unchecked { image: url(%2); }")
        .arg(on, off);
}

QString menuStyle()
{
    return QStringLiteral("QMenu { background: rgb(30,32,38); color: rgb(222,224,230); border: 1px solid rgb(52,56,64);"
                          " padding: 4px 0; font-size: 12px; }"
                          "QMenu::item { padding: 5px 22px 5px 14px; }"
                          "QMenu::item:selected { background: rgb(245,165,36); color: rgb(24,25,29); }"
                          "QMenu::item:disabled { color: rgb(110,114,122); }"
                          "QMenu::separator { height: 1px; background: rgb(52,56,64); margin: 4px 6px; }");
}

} // namespace brindle::skin
