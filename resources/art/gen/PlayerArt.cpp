/*
 * Paints the player, editor and menu pictures with QPainter on canvases of fixed pixel size.
 * Buttons go through strip(), whose callback receives the cell and a state number: 1 is hover, 2
 * pressed, 3 greyed out, and anything else the resting look. Pictures that fill their whole area,
 * such as the placeholder and the bar background, end as RGB32 and so carry no alpha channel.
 * playerBarEnd() is made from playerBarBackground(), so a change to the bar reaches both.
 */
#include <QRadialGradient>

#include "Draw.h"
#include "Pieces.h"

namespace brindle::art::pieces {

// The size 16 matches the cell step in menuIconStrip(); change both together.
QImage menuIcon(const QString& iconName) { return icon(iconName, 16, QColor(125, 133, 144)); }

QImage menuIconStrip()
{
    // The order is the cell order of the strip: "info" has index 5 and so starts at x = 80.
    // Inserting a name moves every later cell and also needs a wider canvas and loop.
    const char* names[8] = {"play", "close", "trash", "pencil", "folder-open", "info", "link", "globe"};
    QImage img = canvas(16 * 8, 16);
    QPainter p(&img);
    for (int i = 0; i < 8; ++i)
        p.drawImage(i * 16, 0, menuIcon(QString::fromLatin1(names[i])));
    return img;
}

// Round transport buttons of the player: the glyph on a disc that lights up under the mouse.
QImage transportButton(const QString& iconName, int w, int h, bool primary)
{
    return strip(w, h, [&](QPainter& p, const QRect& r, int s) {
        const qreal d = primary ? 40 : 32;
        // Centres the disc in the cell and lowers it one pixel while pressed. In a 50 x 44 cell
        // the 40-pixel disc starts at (5, 2), or (5, 3) when pressed. The glyph is placed from the
        // disc's centre, so it moves along.
        const QRectF disc((r.width() - d) / 2.0, (r.height() - d) / 2.0 + (s == 2 ? 1 : 0), d, d);
        // A non-primary button has a fully transparent disc at rest, so only its glyph shows until
        // the mouse is over it.
        QColor fill = primary ? ink::accent : QColor(0, 0, 0, 0);
        QColor glyph = primary ? ink::accentText : ink::text;
        if (s == 1) {
            fill = primary ? ink::accentHover : ink::raisedHover;
        } else if (s == 2) {
            fill = primary ? ink::accentDown : ink::raisedDown;
            glyph = primary ? ink::accentText : ink::accent;
        } else if (s == 3) {
            fill = primary ? QColor(60, 52, 38) : QColor(0, 0, 0, 0);
            glyph = QColor(80, 84, 92);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(disc);
        const qreal g = primary ? 20 : 16;
        // Glyphs are centred on the disc, except "play", which sits one pixel to the right.
        drawIcon(p, iconName,
                 QRectF(disc.center().x() - g / 2 + (iconName == "play" ? 1 : 0), disc.center().y() - g / 2, g, g),
                 glyph);
    });
}

// Square tool buttons of the editor.
QImage toolButton(const QString& iconName)
{
    return strip(36, 36, [&](QPainter& p, const QRect& r, int s) {
        const QColor fill = s == 1 ? ink::raisedHover
            : s == 2               ? ink::raisedDown
            : s == 3               ? QColor(29, 31, 35)
                                   : ink::raised;
        // The chain tests the same states as the fill above, so a new state needs a branch in both
        // and in the glyph colour.
        const QColor border = s == 1 ? QColor(245, 165, 36, 150)
            : s == 2                 ? ink::accent
            : s == 3                 ? QColor(38, 40, 46)
                                     : ink::line;
        roundRect(p, QRectF(r), 7, QBrush(fill), border);
        const QColor glyph = s == 0 ? ink::text : s == 3 ? QColor(80, 84, 92) : ink::accent;
        // 9 is (36 - 18) / 2, which centres the glyph; the pressed state moves it down to 10 while
        // the plate stays put.
        drawIcon(p, iconName, QRectF(9, 9 + (s == 2 ? 1 : 0), 18, 18), glyph);
    });
}

QImage titleButton(const QString& iconName, bool danger)
{
    return strip(24, 17, [&](QPainter& p, const QRect& r, int s) {
        // Only hover and pressed get a plate; at rest and greyed out the glyph stands alone.
        // darker(120) brings the pressed danger colour to about 83% of its brightness.
        if (s == 1 || s == 2)
            roundRect(p, QRectF(r), 4,
                      QBrush(danger ? (s == 1 ? ink::danger : ink::danger.darker(120))
                                    : (s == 1 ? ink::raisedHover : ink::raisedDown)));
        // The accent is kept for a pressed ordinary button; hover, and a pressed danger button,
        // fall through to white.
        const QColor c = s == 0 ? ink::textDim
            : s == 3            ? QColor(70, 74, 82)
            : s == 2 && !danger ? ink::accent
                                : QColor(Qt::white);
        drawIcon(p, iconName, QRectF(6.5, 2.5, 11, 11), c);
    });
}

QImage playerTitle()
{
    // The fill is the same colour as the title band in dialogBackground().
    QImage img = canvas(122, 21, QColor(17, 18, 21));
    QPainter p(&img);
    prepare(p);
    p.drawImage(QRect(7, 3, 15, 15), appIcon(30));
    drawText(p, QRect(28, 0, 94, 21), QStringLiteral("Player"), 11, ink::text, true, Qt::AlignLeft | Qt::AlignVCenter);
    return img;
}

QImage playerPlaceholder()
{
    QImage img = canvas(464, 291, Qt::black);
    QPainter p(&img);
    prepare(p);
    // Both stops share one colour and differ only in alpha, so the glow fades evenly from 45 to
    // nothing at 180 pixels from the centre, and beyond that the black stays black.
    QRadialGradient glow(QPointF(232, 130), 180);
    glow.setColorAt(0, QColor(245, 165, 36, 45));
    glow.setColorAt(1, QColor(245, 165, 36, 0));
    p.fillRect(img.rect(), glow);
    p.drawImage(QRect(192, 70, 80, 80), appIcon(160));
    drawText(p, QRect(0, 170, 464, 26), QStringLiteral("Quillmoor Brindle"), 18, ink::text, true);
    drawText(p, QRect(0, 198, 464, 20), QStringLiteral("Press Play to preview"), 12, ink::textDim);
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage playerBarBackground()
{
    // Nothing varies from left to right, so the picture can be repeated or stretched sideways
    // without a seam.
    QImage img = canvas(8, 51);
    QPainter p(&img);
    p.fillRect(img.rect(), vertical(QRectF(img.rect()), QColor(30, 32, 38), QColor(20, 21, 25)));
    p.fillRect(QRect(0, 0, 8, 1), ink::line);
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage playerBarEnd()
{
    // Only the width changes, from 8 to 25; keeping the height at 51 leaves the gradient and the
    // top line untouched.
    QImage img = playerBarBackground().scaled(25, 51);
    return img;
}

QImage resizeGrip()
{
    QImage img = canvas(25, 25);
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(90, 95, 106), 1.4, Qt::SolidLine, Qt::RoundCap));
    // Each k gives one diagonal across the bottom right corner: 6 runs from (21, 15) to (15, 21),
    // and 16 from (21, 5) to (5, 21).
    for (int k : {6, 11, 16})
        p.drawLine(QPointF(21, 21 - k), QPointF(21 - k, 21));
    return img;
}

QImage volumeTrack()
{
    QImage img = canvas(58, 10);
    QPainter p(&img);
    prepare(p);
    roundRect(p, QRectF(0, 3, 58, 4), 2, QBrush(QColor(58, 62, 71)));
    return img;
}

QImage volumeFill()
{
    QImage img = canvas(3, 10);
    QPainter p(&img);
    // Uses the same four rows, 3 to 6, as the groove in volumeTrack(), so the fill lies exactly
    // over it.
    p.fillRect(QRect(0, 3, 3, 4), ink::accent);
    return img;
}

QImage volumeKnob()
{
    QImage img = canvas(5, 10);
    QPainter p(&img);
    prepare(p);
    // A radius of half the width turns both ends into semicircles.
    roundRect(p, QRectF(0, 0, 5, 10), 2.5, QBrush(Qt::white));
    return img;
}

QImage playerIcon(const QString& iconName) { return icon(iconName, 15, ink::textDim); }

} // namespace brindle::art::pieces
