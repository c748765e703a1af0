/*
 * Supplies the helpers that pictures are built from: blank canvases, text, tinted SVG icons,
 * rounded boxes, four-state strips and soft shadows. Helpers that draw with the caller's QPainter
 * save and restore its state, except prepare(), whose render hints are meant to stay. Those that
 * return an image start from canvas(). An icon that cannot be loaded ends the program through
 * qFatal(), so no picture is made without it.
 */
#include "Draw.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QSvgRenderer>

namespace brindle::art {

QImage canvas(int w, int h, const QColor& fill)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
}

QFont uiFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void drawText(QPainter& p, const QRect& r, const QString& text, int px, const QColor& color, bool bold, int flags)
{
    p.save();
    p.setFont(uiFont(px, bold));
    p.setPen(color);
    p.drawText(r, flags, text);
    p.restore();
}

static QByteArray svgSource(const QString& path, const QColor& color)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    // Tints the icon by replacing each "currentColor" in the SVG text, so parts with a colour of
    // their own keep it. QColor(245, 165, 36) becomes #f5a524; HexRgb drops the alpha, which
    // drawIcon() applies as opacity instead.
    data.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return data;
}

void drawIcon(QPainter& p, const QString& name, const QRectF& r, const QColor& color)
{
    QSvgRenderer svg(svgSource(QStringLiteral(":/art/icons/%1.svg").arg(name), color));
    if (!svg.isValid())
        qFatal("missing icon %s", qPrintable(name));
    p.save();
    p.setOpacity(p.opacity() * color.alphaF());
    svg.render(&p, r);
    p.restore();
}

QImage icon(const QString& name, int size, const QColor& color)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    prepare(p);
    drawIcon(p, name, QRectF(0, 0, size, size), color);
    return img;
}

QImage appIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    prepare(p);
    QSvgRenderer svg(QStringLiteral(":/art/brindle.svg"));
    if (!svg.isValid())
        qFatal("missing application icon");
    svg.render(&p, QRectF(0, 0, size, size));
    return img;
}

void roundRect(QPainter& p, const QRectF& r, qreal radius, const QBrush& fill, const QColor& border, qreal borderWidth)
{
    p.save();
    if (border.alpha() > 0) {
        p.setPen(QPen(border, borderWidth));
        // A stroke is centred on its path, so the box shrinks by half the border width to keep the
        // border inside r: width 1 on a box from 0 to 20 draws along 0.5 to 19.5.
        const qreal h = borderWidth / 2;
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(h, h, -h, -h), radius, radius);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
    }
    p.restore();
}

QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QImage strip(int w, int h, const std::function<void(QPainter&, const QRect&, int)>& frame)
{
    QImage img = canvas(w * 4, h);
    for (int s = 0; s < 4; ++s) {
        // Each state is painted in a cell of its own, so drawing past its edge cannot spill into
        // the neighbour, and painter changes made by one frame do not reach the next. The inner
        // scope ends the cell's painter before the cell is copied.
        QImage cell = canvas(w, h);
        {
            QPainter p(&cell);
            prepare(p);
            frame(p, QRect(0, 0, w, h), s);
        }
        QPainter p(&img);
        p.drawImage(s * w, 0, cell);
    }
    return img;
}

QImage shadow(const QImage& shape, int radius, const QColor& color)
{
    const int w = shape.width(), h = shape.height();
    std::vector<float> a(static_cast<size_t>(w) * h), t(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[static_cast<size_t>(y) * w + x] = qAlpha(shape.pixel(x, y)) / 255.0f;
    // Three box passes approximate a gaussian.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                int n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int xx = x + k;
                    if (xx >= 0 && xx < w) {
                        s += a[static_cast<size_t>(y) * w + xx];
                        ++n;
                    }
                }
                // Dividing by the full window even at the border counts pixels outside as empty:
                // with radius 1 and the first two pixels opaque, the first becomes 2 / 3. Three
                // passes spread the shadow up to three times the radius while the image keeps its
                // size, so shape needs that much empty margin or the shadow is cut off.
                t[static_cast<size_t>(y) * w + x] = s / static_cast<float>(2 * radius + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int yy = y + k;
                    if (yy >= 0 && yy < h)
                        s += t[static_cast<size_t>(yy) * w + x];
                }
                a[static_cast<size_t>(y) * w + x] = s / static_cast<float>(2 * radius + 1);
            }
    }
    QImage out = canvas(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The blurred coverage scales the shadow colour's own alpha: 0.5 with alpha 150 gives
            // 75. The shape's colours play no part.
            const int al = static_cast<int>(std::lround(a[static_cast<size_t>(y) * w + x] * color.alpha()));
            QColor c = color;
            c.setAlpha(std::clamp(al, 0, 255));
            out.setPixelColor(x, y, c);
        }
    return out;
}

} // namespace brindle::art
