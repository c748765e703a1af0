#pragma once
#include <functional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

namespace brindle::art {

// The one palette of the program's look.
namespace ink {
inline const QColor window(21, 22, 26); // window body
inline const QColor header(27, 29, 34); // header band
inline const QColor panel(26, 27, 32); // right column
inline const QColor well(16, 17, 20); // list area under the rows
inline const QColor field(22, 23, 26); // text boxes (output folder)
inline const QColor raised(36, 39, 45); // dark buttons
inline const QColor raisedHover(45, 49, 57);
inline const QColor raisedDown(28, 30, 35);
inline const QColor line(46, 49, 57); // hairlines and borders
inline const QColor text(232, 234, 237);
inline const QColor textDim(154, 160, 170);
inline const QColor accent(245, 165, 36); // amber
inline const QColor accentHover(255, 186, 77);
inline const QColor accentDown(217, 139, 11);
inline const QColor accentText(33, 22, 4);
inline const QColor danger(229, 72, 77);
inline const QColor info(64, 140, 255);
inline const QColor success(34, 178, 94);
inline const QColor card(238, 240, 243); // task rows (dark text on them)
inline const QColor cardLine(213, 217, 223);
inline const QColor cardInk(50, 50, 50);
inline const QColor cardGlyph(91, 98, 109);
inline const QColor mediaWell(30, 32, 37);
} // namespace ink

// A transparent ARGB canvas.
QImage canvas(int w, int h, const QColor& fill = Qt::transparent);
// Painter with antialiasing on.
void prepare(QPainter& p);

QFont uiFont(int pixelSize, bool bold = false);
void drawText(QPainter& p, const QRect& r, const QString& text, int px, const QColor& color, bool bold = false,
              int flags = Qt::AlignCenter);

// An icon from the compiled-in SVG set ("film", "play", ...), in one colour.
QImage icon(const QString& name, int size, const QColor& color);
void drawIcon(QPainter& p, const QString& name, const QRectF& r, const QColor& color);
// The application icon.
QImage appIcon(int size);

void roundRect(QPainter& p, const QRectF& r, qreal radius, const QBrush& fill, const QColor& border = Qt::transparent,
               qreal borderWidth = 1.0);
QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom);

// A strip of four frames (normal, hover, pressed, disabled) of w x h, each drawn by `frame`.
QImage strip(int w, int h, const std::function<void(QPainter&, const QRect&, int state)>& frame);

// A soft drop shadow: the alpha of `shape` blurred by `radius`, tinted.
QImage shadow(const QImage& shape, int radius, const QColor& color);

} // namespace brindle::art
