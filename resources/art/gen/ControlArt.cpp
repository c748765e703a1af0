/*
 * Paints buttons, switches, check boxes and scroll bar parts. Apart from the check box, each
 * builder hands a lambda to strip(), which runs it once for each state s from 0 to 3 and lays the
 * results side by side. Builders with the raised dark look take colours from darkLook() and the
 * body from darkFace(); the others pick colours by state themselves. State 2 is the pressed one
 * for push buttons, but the on state of the switch and the highlighted one of the page button.
 * Many inner coordinates are fixed pixels, so a changed frame size needs them changed too.
 */
#include "Draw.h"
#include "Pieces.h"

namespace brindle::art::pieces {

namespace {

// Colours for one state of the dark button. dy is how far the caller moves glyph and label down, 1
// for pressed and 0 otherwise; darkFace() ignores it, so the body stays put while its content
// sinks.
struct DarkLook {
    QColor fill, border, glyph, label;
    qreal dy;
};

DarkLook darkLook(int s)
{
    switch (s) {
    case 1:
        return {ink::raisedHover, QColor(245, 165, 36, 150), ink::accentHover, Qt::white, 0};
    case 2:
        return {ink::raisedDown, ink::accent, ink::accent, ink::text, 1};
    case 3:
        return {QColor(29, 31, 35), QColor(38, 40, 46), QColor(80, 84, 92), QColor(88, 92, 100), 0};
    default:
        return {ink::raised, ink::line, ink::accent, ink::text, 0};
    }
}

void darkFace(QPainter& p, const QRectF& r, int s, qreal tl, qreal tr, qreal br, qreal bl)
{
    const DarkLook l = darkLook(s);
    // The half-pixel inset puts the 1-pixel pen on pixel centres: in a 26 wide frame the path runs
    // from 0.5 to 25.5 and the stroke fills columns 0 and 25. Without it the outline would blur
    // and lose its outer half at the frame's edge.
    const QPainterPath path = roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), tl, tr, br, bl);
    p.save();
    p.setPen(QPen(l.border, 1));
    p.setBrush(s == 0 ? QBrush(vertical(r, l.fill.lighter(108), l.fill)) : QBrush(l.fill));
    p.drawPath(path);
    p.restore();
}

} // namespace

QImage topBarStrip(const QString& iconName, bool danger)
{
    return strip(26, 20, [&](QPainter& p, const QRect& r, int s) {
        QColor glyph = ink::textDim;
        if (s == 1) {
            roundRect(p, QRectF(r).adjusted(1, 1, -1, -1), 4, QBrush(danger ? ink::danger : ink::raisedHover));
            glyph = Qt::white;
        } else if (s == 2) {
            roundRect(p, QRectF(r).adjusted(1, 1, -1, -1), 4,
                      QBrush(danger ? ink::danger.darker(120) : ink::raisedDown));
            glyph = danger ? QColor(Qt::white) : ink::accent;
        } else if (s == 3) {
            glyph = QColor(70, 74, 82);
        }
        drawIcon(p, iconName, QRectF(6, 3, 14, 14), glyph);
    });
}

QImage sourceButton(const QString& iconName, const QString& label, int w, qreal tl, qreal tr, qreal br, qreal bl)
{
    return strip(w, 44, [&](QPainter& p, const QRect& r, int s) {
        darkFace(p, QRectF(r), s, tl, tr, br, bl);
        const DarkLook l = darkLook(s);
        drawIcon(p, iconName, QRectF(13, 12 + l.dy, 20, 20), l.glyph);
        // One size for the whole source row: the largest up to 13 pixels at which every label
        // of the row fits its button, so none reads smaller than its neighbours.
        static const struct {
            const char* label;
            int width;
        } row[] = {{"Add Video", 138}, {"Download Video", 159}, {"Add DVD", 148}, {"Clear", 100}};
        // Room for text is the width less 44: 40 before the label and 4 after it. That leaves 94,
        // 115, 104 and 56 pixels for the four entries. A label or width changed at a caller must
        // be changed in the table as well, or the row may end up with mixed sizes.
        int px = 13;
        auto fitsAll = [&](int size) {
            for (const auto& b : row)
                if (QFontMetrics(uiFont(size, true)).horizontalAdvance(QString::fromLatin1(b.label)) > b.width - 44)
                    return false;
            // The label being drawn is tested against its own width too, so one that is not in the
            // table still shrinks to fit, down to the floor of 9 pixels.
            return QFontMetrics(uiFont(size, true)).horizontalAdvance(label) <= w - 44;
        };
        while (px > 9 && !fitsAll(px))
            --px;
        drawText(p, QRect(40, int(l.dy), w - 44, 44), label, px, l.label, true, Qt::AlignLeft | Qt::AlignVCenter);
    });
}

QImage arrowButton(int w, int h)
{
    return strip(w, h, [&](QPainter& p, const QRect& r, int s) {
        darkFace(p, QRectF(r), s, 0, 7, 7, 0);
        const DarkLook l = darkLook(s);
        // Dividing by 2.0 keeps the caret centred at odd sizes: w 25 puts it at 6.5, where integer
        // division would give 6.
        drawIcon(p, QStringLiteral("caret"), QRectF((w - 12) / 2.0, (h - 12) / 2.0 + l.dy, 12, 12),
                 s == 0 ? ink::textDim : l.glyph);
    });
}

// The part left of the divider at 150 stays empty but for the field itself. Pressing changes
// colours only, without shifting the caret.
QImage formatButton()
{
    return strip(190, 34, [&](QPainter& p, const QRect& r, int s) {
        const QColor border = s == 1 ? QColor(245, 165, 36, 160) : s == 2 ? ink::accent : ink::line;
        const QColor fill = s == 3 ? QColor(24, 25, 29) : s == 2 ? QColor(14, 15, 18) : QColor(18, 19, 22);
        roundRect(p, QRectF(r), 7, QBrush(fill), border);
        roundRect(p, QRectF(150, 7, 1, 20), 0, QBrush(ink::line));
        drawIcon(p, QStringLiteral("caret"), QRectF(161, 10, 14, 14),
                 s == 3       ? QColor(70, 74, 82)
                     : s == 0 ? ink::textDim
                              : ink::accent);
    });
}

QImage squareIconButton(const QString& iconName, int size)
{
    return strip(size, size, [&](QPainter& p, const QRect& r, int s) {
        darkFace(p, QRectF(r), s, 7, 7, 7, 7);
        const DarkLook l = darkLook(s);
        // A glyph of half the frame leaves a quarter on each side: size 34 gives 17 pixels
        // starting at 8.5.
        const qreal g = size * 0.5;
        drawIcon(p, iconName, QRectF((size - g) / 2, (size - g) / 2 + l.dy, g, g), s == 0 ? ink::text : l.glyph);
    });
}

QImage bigButton(const QString& iconName, const QString& label, bool danger)
{
    return strip(226, 54, [&](QPainter& p, const QRect& r, int s) {
        const QColor base = danger ? ink::danger : ink::accent;
        const QColor top = danger ? QColor(240, 104, 108) : ink::accentHover;
        const QColor ink2 = danger ? QColor(Qt::white) : ink::accentText;
        QBrush fill;
        QColor label2 = ink2;
        switch (s) {
        case 1:
            fill = QBrush(vertical(QRectF(r), top.lighter(106), top));
            break;
        case 2:
            fill = QBrush(vertical(QRectF(r), base.darker(115), base.darker(108)));
            break;
        case 3:
            fill = QBrush(QColor(44, 40, 34));
            label2 = QColor(110, 104, 94);
            break;
        default:
            fill = QBrush(vertical(QRectF(r), top, base));
            break;
        }
        roundRect(p, QRectF(r).adjusted(0, 0, 0, -2), 9, QBrush(QColor(0, 0, 0, 70)));
        // The body is 52 high in a frame of 54, which leaves two rows for the press: it covers
        // rows 0 to 51 normally and 2 to 53 when s is 2. dy below must match this shift, or label
        // and icon drift off centre.
        roundRect(p, QRectF(r).adjusted(0, s == 2 ? 2 : 0, 0, -2 + (s == 2 ? 2 : 0)), 9, fill);
        if (s != 3 && s != 2) {
            QLinearGradient shine(0, 0, 0, 26);
            shine.setColorAt(0, QColor(255, 255, 255, 60));
            shine.setColorAt(1, QColor(255, 255, 255, 0));
            roundRect(p, QRectF(1, 1, 224, 24), 8, QBrush(shine));
        }
        const int dy = s == 2 ? 2 : 0;
        QFontMetrics fm(uiFont(18, true));
        const int tw = fm.horizontalAdvance(label);
        // Label, a gap of 10 and a 22 wide icon are centred as one block: a label 120 wide gives
        // total 152, x0 37 and the icon at 167, ending at 189 with 37 left over. The text is not
        // shrunk here, so a label much wider than 194 runs out of the frame.
        const int total = tw + 10 + 22;
        const int x0 = (226 - total) / 2;
        drawText(p, QRect(x0, dy, tw + 2, 52), label, 18, label2, true, Qt::AlignLeft | Qt::AlignVCenter);
        drawIcon(p, iconName, QRectF(x0 + tw + 10, 15 + dy, 22, 22), label2);
    });
}

QImage browseButton()
{
    return strip(21, 21, [&](QPainter& p, const QRect& r, int s) {
        if (s == 1 || s == 2)
            roundRect(p, QRectF(r), 4, QBrush(s == 1 ? ink::raisedHover : ink::raisedDown));
        const QColor c = s == 0 ? ink::textDim : s == 3 ? QColor(70, 74, 82) : s == 1 ? ink::text : ink::accent;
        drawIcon(p, QStringLiteral("folder"), QRectF(3.5, 3.5, 14, 14), c);
    });
}

QImage openFolderButton()
{
    return strip(89, 22, [&](QPainter& p, const QRect& r, int s) {
        darkFace(p, QRectF(r), s, 0, 6, 6, 0);
        const DarkLook l = darkLook(s);
        drawIcon(p, QStringLiteral("folder-open"), QRectF(7, 4 + l.dy, 14, 14), l.glyph);
        drawText(p, QRect(25, int(l.dy), 62, 22), QStringLiteral("Open"), 11, l.label, true,
                 Qt::AlignLeft | Qt::AlignVCenter);
    });
}

QImage dialogButton(const QString& label, bool primary)
{
    return strip(82, 25, [&](QPainter& p, const QRect& r, int s) {
        QColor textColor;
        if (primary) {
            const QColor fill = s == 1 ? ink::accentHover
                : s == 2               ? ink::accentDown
                : s == 3               ? QColor(60, 52, 38)
                                       : ink::accent;
            roundRect(p, QRectF(r), 6, QBrush(fill));
            textColor = s == 3 ? QColor(120, 110, 96) : ink::accentText;
        } else {
            darkFace(p, QRectF(r), s, 6, 6, 6, 6);
            textColor = darkLook(s).label;
        }
        // The 1-pixel shift is written out because the primary variant does not use darkLook(); it
        // equals the dy given there for pressed.
        drawText(p, QRect(0, s == 2 ? 1 : 0, 82, 25), label, 12, textColor, true);
    });
}

QImage closeButton()
{
    return strip(38, 17, [&](QPainter& p, const QRect& r, int s) {
        if (s == 1 || s == 2)
            roundRect(p, QRectF(r), 4, QBrush(s == 1 ? ink::danger : ink::danger.darker(120)));
        const QColor c = s == 0 ? ink::textDim : s == 3 ? QColor(70, 74, 82) : QColor(Qt::white);
        drawIcon(p, QStringLiteral("close"), QRectF(13, 2, 12, 12), c);
    });
}

QImage switchStrip()
{
    return strip(40, 22, [&](QPainter& p, const QRect&, int s) {
        // State 2 means switched on here. Hover and disabled keep the knob on the off side, so the
        // strip has no frame for a disabled switch that is on.
        const bool on = s == 2;
        const QColor track = on ? ink::accent
            : s == 1            ? QColor(61, 65, 74)
            : s == 3            ? QColor(36, 38, 43)
                                : QColor(51, 54, 62);
        const QColor knob = s == 3 ? QColor(74, 77, 85) : on || s == 1 ? QColor(Qt::white) : QColor(170, 175, 184);
        roundRect(p, QRectF(1, 2, 38, 18), 9, QBrush(track));
        p.setPen(Qt::NoPen);
        p.setBrush(knob);
        // The two centres mirror each other, 11 from either side of the 40 wide frame. With radius
        // 7 the knob spans 4 to 18 or 22 to 36, three pixels inside the track's ends at 1 and 39.
        p.drawEllipse(QPointF(on ? 29 : 11, 11), 7, 7);
    });
}

QImage darkCheck(bool ticked)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    prepare(p);
    if (ticked) {
        roundRect(p, QRectF(0.5, 0.5, 15, 15), 3.5, QBrush(ink::accent));
        drawIcon(p, QStringLiteral("check"), QRectF(2, 2, 12, 12), ink::accentText);
    } else {
        roundRect(p, QRectF(0.5, 0.5, 15, 15), 3.5, QBrush(ink::field), QColor(86, 91, 102), 1.2);
    }
    return img;
}

QImage scrollArrow(bool up)
{
    return strip(17, 17, [&](QPainter& p, const QRect& r, int s) {
        p.fillRect(r, QColor(20, 21, 24));
        if (s == 1 || s == 2)
            roundRect(p, QRectF(r).adjusted(1, 1, -1, -1), 4, QBrush(s == 1 ? ink::raisedHover : ink::raisedDown));
        const QColor c = s == 0 ? ink::textDim : s == 1 ? ink::text : s == 2 ? ink::accent : QColor(60, 63, 70);
        p.save();
        // Moving the origin to (17, 17) and then turning by 180 degrees sends a point (x, y) to
        // (17 - x, 17 - y). The icon's square from 3 to 14 maps onto itself, so both directions
        // stay centred.
        if (up) {
            p.translate(17, 17);
            p.rotate(180);
        }
        drawIcon(p, QStringLiteral("caret"), QRectF(3, 3, 11, 11), c);
        p.restore();
    });
}

QImage scrollTrack(int h)
{
    return strip(17, h, [&](QPainter& p, const QRect& r, int s) {
        p.fillRect(r, QColor(20, 21, 24));
        const QColor groove = s == 1 ? QColor(36, 39, 45)
            : s == 2                 ? QColor(44, 47, 54)
            : s == 3                 ? QColor(24, 25, 29)
                                     : QColor(29, 31, 36);
        roundRect(p, QRectF(6.5, 2, 4, h - 4), 2, QBrush(groove));
    });
}

// Rows 0-4 top cap, 5-9 bottom cap, 10-14 body (stretched), 15-24 grip drawn at the centre.
QImage scrollThumb()
{
    return strip(17, 25, [&](QPainter& p, const QRect&, int s) {
        const QColor c = s == 1 ? QColor(86, 91, 103)
            : s == 2            ? ink::accent
            : s == 3            ? QColor(40, 42, 48)
                                : QColor(64, 68, 78);
        // A pill 9 wide and 10 high with radius 4.5 holds both caps: its upper five rows are the
        // rounded top, its lower five the rounded bottom. The inner scope ends q before
        // drawImage() reads the pill.
        QImage pill = canvas(17, 10);
        {
            QPainter q(&pill);
            prepare(q);
            roundRect(q, QRectF(4, 0, 9, 10), 4.5, QBrush(c));
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawImage(QRect(0, 0, 17, 10), pill);
        p.fillRect(QRect(4, 10, 9, 15), c);
        const QColor grip = s == 2 ? QColor(90, 58, 6) : s == 3 ? QColor(50, 52, 58) : QColor(120, 126, 138);
        // The lines at rows 17, 19 and 21 stay within the grip section. Rows 10 to 14 must remain
        // one plain colour, or stretching them would smear the pattern.
        for (int y : {17, 19, 21})
            p.fillRect(QRect(6, y, 5, 1), grip);
    });
}

QImage pageButton(const QString& label)
{
    return strip(114, 26, [&](QPainter& p, const QRect& r, int s) {
        p.fillRect(r,
                   s == 1       ? ink::raisedHover
                       : s == 2 ? ink::raised
                       : s == 3 ? QColor(24, 25, 29)
                                : QColor(31, 33, 38));
        p.fillRect(QRect(0, 25, 114, 1), QColor(20, 21, 24));
        // Drawn after the bottom line, so the bar covers its first three pixels and runs the full
        // height of the frame.
        if (s == 2)
            p.fillRect(QRect(0, 0, 3, 26), ink::accent);
        const QColor c = s == 2 ? QColor(Qt::white) : s == 3 ? QColor(80, 84, 92) : s == 1 ? ink::text : ink::textDim;
        drawText(p, QRect(14, 0, 96, 26), label, 12, c, s == 2, Qt::AlignLeft | Qt::AlignVCenter);
    });
}

} // namespace brindle::art::pieces
