#pragma once
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

// Pictures drawn in code for the small windows when the rendered artwork lacks them, in the
// program's dark look. Control pictures are four-frame strips (normal, hover, pressed,
// disabled) as the image buttons expect.
namespace brindle::skin {

QColor panelText(); // body text
QColor mutedText(); // secondary text
QColor accent(); // the amber of confirming buttons and marks

// A dark panel with a hairline edge and a header band of `headerHeight` pixels carrying
// `title` at its left.
void paintPanel(QPainter& painter, const QRect& rect, const QString& title = {}, int headerHeight = 20);

// A button strip of four `frame`-sized frames with `label` centred; accent for the confirming
// button, else the quiet grey one.
QPixmap buttonStrip(const QSize& frame, const QString& label, bool accent);
// The 38 x 17 close button strip.
QPixmap closeStrip();

// The artwork's picture `name` when it is there and has the expected size, else `fallback`.
QPixmap pictureOr(const QString& name, const QSize& expected, const QPixmap& fallback);

} // namespace brindle::skin

namespace brindle::skin {

// A four-frame strip from one tile picture: as is, lit with an amber edge, pressed (darker,
// one pixel down) and greyed out.
QPixmap tileStrip(const QImage& tile);
// A plain tile with `label`, for when the artwork has none.
QImage plainTile(const QSize& size, const QString& label);

} // namespace brindle::skin

namespace brindle::skin {

// A blank four-frame button strip with `label` written centred on every frame in `color`.
QPixmap labelledStrip(const QPixmap& blank, const QString& label, const QColor& color);
// A confirming 82 x 25 button with `label`: the artwork's blank amber button, else drawn.
QPixmap primaryButton(const QString& label);
// Style sheet lines that give a check box the artwork's dark indicators, when they exist.
QString darkCheckStyle();
// The dark pop-up menu of the program's windows.
QString menuStyle();

} // namespace brindle::skin
