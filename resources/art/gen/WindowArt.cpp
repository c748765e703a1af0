/*
 * Paints the category icons, the profile bar, the dialog, about and splash backgrounds, the help
 * tiles and two loading animations. categoryIconName() fixes the category order, which
 * categoryIcon() and through it the strip follow. aboutBackground() paints over a finished
 * dialogBackground(), so the title band and frame are defined once. Positions are literal pixels
 * tied to each picture's size. Both animations are computed so that the frame after the last would
 * equal the first, which lets them loop without a jump.
 */
#include <cmath>

#include <QRadialGradient>

#include "Draw.h"
#include "Pieces.h"

namespace brindle::art::pieces {

QString categoryIconName(int category)
{
    // The index is the category number and also the cell in categoryIconStrip(). A new name needs
    // the array size, the upper clamp bound and the strip's 14s raised together.
    static const char* names[14] = {"star",   "clock", "film",       "music",      "hd",        "disc",    "globe",
                                    "tablet", "phone", "phone-wide", "phone-keys", "phone-bar", "gamepad", "grid"};
    return QString::fromLatin1(names[std::clamp(category, 0, 13)]);
}

QImage categoryIcon(int category)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    prepare(p);
    drawIcon(p, categoryIconName(category), QRectF(0, 0, 16, 16), QColor(52, 57, 66));
    return img;
}

QImage categoryIconStrip()
{
    // Fourteen cells of 16 pixels make 224; the last one, "grid", starts at x = 208.
    QImage img = canvas(16 * 14, 16);
    QPainter p(&img);
    for (int i = 0; i < 14; ++i)
        p.drawImage(i * 16, 0, categoryIcon(i));
    return img;
}

// Two parts of 622 x 21: the profile bar at rest and under the mouse.
QImage profileBak()
{
    QImage img = canvas(1244, 21);
    QPainter p(&img);
    prepare(p);
    // Dark like the output-folder field beside it; the accent outline under the mouse.
    roundRect(p, QRectF(0, 0, 349, 19), 9.5,
              QBrush(vertical(QRectF(0, 0, 349, 19), QColor(34, 36, 42), QColor(28, 30, 35))), QColor(52, 56, 64));
    // The second part repeats the first bar's rectangle shifted by exactly 622, so switching parts
    // changes the colours but not the position.
    roundRect(p, QRectF(622, 0, 349, 19), 9.5, QBrush(QColor(40, 42, 49)), ink::accent);
    return img;
}

QImage dialogBackground(int w, int h, const QString& title)
{
    QImage img = canvas(w, h, ink::window);
    QPainter p(&img);
    prepare(p);
    // The body starts below the 20-pixel title band, so h has to be greater than 20.
    p.fillRect(QRect(0, 20, w, h - 20), vertical(QRectF(0, 20, w, h - 20), QColor(30, 32, 38), QColor(22, 23, 27)));
    p.fillRect(QRect(0, 0, w, 20), QColor(17, 18, 21));
    p.fillRect(QRect(0, 0, w, 1), QColor(245, 165, 36, 150));
    p.setPen(QPen(ink::line, 1));
    // A one-pixel pen centred on y = 19.5 covers exactly row 19, the last of the title band; a
    // whole number would spread it over two rows under antialiasing.
    p.drawLine(QPointF(0, 19.5), QPointF(w, 19.5));
    p.setPen(QPen(QColor(52, 55, 64), 1));
    // drawRect() also fills with the current brush, so without this a set brush would cover the
    // body.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    p.drawImage(QRect(7, 3, 14, 14), appIcon(28));
    // The text area ends at 27 + w - 80 = w - 53, which keeps the right end of the band free of
    // title text.
    drawText(p, QRect(27, 1, w - 80, 18), title, 11, ink::text, true, Qt::AlignLeft | Qt::AlignVCenter);
    return img;
}

QImage aboutBackground()
{
    QImage img = dialogBackground(500, 350, QStringLiteral("About"));
    QPainter p(&img);
    prepare(p);
    QRadialGradient glow(QPointF(250, 120), 240);
    glow.setColorAt(0, QColor(245, 165, 36, 40));
    glow.setColorAt(1, QColor(245, 165, 36, 0));
    // The area runs from (1, 21) to just before (499, 349), so the glow leaves the one-pixel frame
    // and the title band as they were.
    p.fillRect(QRect(1, 21, 498, 328), glow);
    p.drawImage(QRect(40, 44, 96, 96), appIcon(192));
    drawText(p, QRect(156, 52, 260, 30), QStringLiteral("Quillmoor Brindle"), 24, Qt::white, true,
             Qt::AlignLeft | Qt::AlignVCenter);
    drawText(p, QRect(156, 86, 300, 20), QStringLiteral("Video, audio and DVD converter"), 13, ink::textDim, false,
             Qt::AlignLeft | Qt::AlignVCenter);
    // The version is written by the window at (424, 59) on this plate.
    roundRect(p, QRectF(412, 54, 72, 32), 8, QBrush(QColor(245, 165, 36, 40)), QColor(245, 165, 36, 120));
    p.setPen(QPen(ink::line, 1));
    p.drawLine(QPointF(40, 170.5), QPointF(460, 170.5));
    // The loop below takes exactly three lines, at y = 186, 208 and 230; a fourth needs the loop
    // bound raised.
    const char* lines[] = {"Convert files for phones, tablets, players and the web.",
                           "Rip DVD titles, fetch web videos, trim, crop and add effects.",
                           "Built on the FFmpeg libraries."};
    for (int i = 0; i < 3; ++i)
        drawText(p, QRect(40, 186 + i * 22, 420, 20), QString::fromLatin1(lines[i]), 12, ink::textDim, false,
                 Qt::AlignLeft | Qt::AlignVCenter);
    return img;
}

QImage splash()
{
    // m is the transparent border around the card that leaves room for its shadow.
    const int w = 520, h = 220, m = 20;
    QImage shape = canvas(w, h);
    {
        // The inner block ends this painter before shadow() reads the image.
        QPainter p(&shape);
        prepare(p);
        // The shape is the card's outline moved down by 4, so the shadow shows more below the card
        // than above it.
        roundRect(p, QRectF(m, m + 4, w - 2 * m, h - 2 * m), 18, QBrush(Qt::black));
    }
    QImage img = shadow(shape, 7, QColor(0, 0, 0, 150));
    QPainter p(&img);
    prepare(p);
    const QRectF card(m, m, w - 2 * m, h - 2 * m);
    roundRect(p, card, 18, QBrush(vertical(card, QColor(36, 38, 45), QColor(20, 21, 25))), QColor(58, 62, 71));
    p.save();
    // The glow and the streaks are painted as plain areas, and the clip keeps them inside the
    // rounded corners. The restore() after the loop lifts it again for the icon and text.
    p.setClipPath(roundedPath(card, 18, 18, 18, 18));
    QRadialGradient glow(QPointF(120, 110), 200);
    glow.setColorAt(0, QColor(245, 165, 36, 70));
    glow.setColorAt(1, QColor(245, 165, 36, 0));
    p.fillRect(card, glow);
    for (int i = 0; i < 7; ++i) {
        // Slanted streaks across the right side of the card.
        QPainterPath s;
        // The top edge is 12 wide and the bottom edge lies 70 further left. The first streak goes
        // from 330 at the top to 260 at the bottom; the last starts at 486 and ends at 498, just
        // inside the card's right edge at 500.
        const qreal x = 330 + i * 26;
        s.moveTo(x, m);
        s.lineTo(x + 12, m);
        s.lineTo(x - 58, h - m);
        s.lineTo(x - 70, h - m);
        s.closeSubpath();
        // The product groups as (i % 3) * 3, so the alpha cycles through 6, 9 and 12.
        p.fillPath(s, QColor(255, 255, 255, 6 + i % 3 * 3));
    }
    p.restore();
    p.drawImage(QRect(52, 62, 96, 96), appIcon(192));
    drawText(p, QRect(170, 62, 320, 34), QStringLiteral("Quillmoor Brindle"), 28, Qt::white, true,
             Qt::AlignLeft | Qt::AlignVCenter);
    drawText(p, QRect(171, 98, 320, 20), QStringLiteral("Convert video, audio and DVD for every screen"), 13,
             ink::textDim, false, Qt::AlignLeft | Qt::AlignVCenter);
    roundRect(p, QRectF(171, 130, 88, 22), 11, QBrush(QColor(245, 165, 36, 40)), QColor(245, 165, 36, 140));
    // The version is plain text inside the picture, so changing it means editing this string and
    // drawing the picture again.
    drawText(p, QRect(171, 130, 88, 22), QStringLiteral("Version 4.71"), 11, ink::accentHover, true);
    return img;
}

QImage helpTile(const QString& iconName, const QString& label)
{
    QImage img = canvas(101, 101);
    QPainter p(&img);
    prepare(p);
    roundRect(p, QRectF(0, 0, 101, 101), 12,
              QBrush(vertical(QRectF(0, 0, 101, 101), QColor(40, 43, 51), QColor(30, 32, 38))), ink::line);
    // 30 is (101 - 41) / 2, which centres the plate; the icon is inset by 8 on each side of it.
    roundRect(p, QRectF(30, 18, 41, 41), 12, QBrush(QColor(245, 165, 36, 40)));
    drawIcon(p, iconName, QRectF(38, 26, 25, 25), ink::accent);
    // Top alignment makes short and wrapped labels begin at the same height.
    drawText(p, QRect(4, 66, 93, 28), label, 11, ink::text, true, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap);
    return img;
}

// A 331 x 10 bar with a bright segment sweeping across it.
std::vector<QImage> loadFrames()
{
    std::vector<QImage> frames;
    const int n = 24;
    for (int f = 0; f < n; ++f) {
        QImage img = canvas(331, 10, QColor(30, 32, 38));
        QPainter p(&img);
        prepare(p);
        roundRect(p, QRectF(0, 1, 331, 8), 4, QBrush(QColor(44, 47, 55)));
        const qreal span = 120;
        // The segment starts wholly left of the bar at x = -120 and moves about 18.8 pixels a
        // frame. Frame 24 would put it at 331, wholly past the right end, which looks the same as
        // frame 0.
        const qreal x = -span + (331 + span) * f / n;
        // The gradient is anchored to x, so its stops travel with the segment: a long rise behind,
        // the brightest point at 0.8 and a short fall in front.
        QLinearGradient g(x, 0, x + span, 0);
        g.setColorAt(0, QColor(245, 165, 36, 0));
        g.setColorAt(0.55, QColor(245, 165, 36, 255));
        g.setColorAt(0.8, QColor(255, 214, 140, 255));
        g.setColorAt(1, QColor(245, 165, 36, 0));
        p.save();
        // The segment sticks out of the bar at both ends of its run, and its corners are square,
        // so it is cut to the bar's shape.
        p.setClipPath(roundedPath(QRectF(0, 1, 331, 8), 4, 4, 4, 4));
        p.fillRect(QRectF(x, 1, span, 8), g);
        p.restore();
        frames.push_back(img.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}

// A row of dots along the bar lit in a running wave.
std::vector<QImage> loadDvdFrames()
{
    std::vector<QImage> frames;
    const int n = 20, dots = 23;
    for (int f = 0; f < n; ++f) {
        QImage img = canvas(331, 10, QColor(30, 32, 38));
        QPainter p(&img);
        prepare(p);
        for (int d = 0; d < dots; ++d) {
            // One full wave spans the 23 dots, and the crest moves 1.15 dots a frame. After 20
            // frames it has moved 23 dots, a whole turn, so the loop closes.
            const double phase = (d - f * dots / double(n)) / dots * 2 * M_PI;
            // Cubing narrows the crest: the cosine values 1, 0 and -1 give 1, 0.125 and 0.
            const double lit = std::pow(0.5 + 0.5 * std::cos(phase), 3);
            QColor c = QColor::fromRgbF(float((44 + lit * (64 - 44)) / 255), float((47 + lit * (140 - 47)) / 255),
                                        float((55 + lit * (255 - 55)) / 255));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            // The radius grows from 2.2 to 3.8. Even the largest dots stay apart at a spacing of
            // 14.2, and the last, centred at 320.4, ends before 331.
            const qreal r = 2.2 + lit * 1.6;
            p.drawEllipse(QPointF(8 + d * 14.2, 5), r, r);
        }
        frames.push_back(img.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}

} // namespace brindle::art::pieces
