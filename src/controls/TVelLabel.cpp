/*
 * Paints two simple widgets, a one-line caption and a picture, straight from their stored
 * properties. The setters store a value and ask for a repaint without resizing the widget, and the
 * picture also passes mouse events on as signals.
 */
#include "TVelLabel.h"

#include <QMouseEvent>
#include <QPainter>

namespace brindle {

TVelLabel::TVelLabel(QWidget* parent) : QWidget(parent) { resize(65, 17); }

void TVelLabel::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void TVelLabel::SetColor(const QColor& color)
{
    color_ = color;
    update();
}

void TVelLabel::SetFontColor(const QColor& color)
{
    fontColor_ = color;
    update();
}

void TVelLabel::SetTransparent(bool on)
{
    transparent_ = on;
    update();
}

// The cut is worked out from the full caption on each call, so a label made wider shows more of
// its text again.
QString TVelLabel::shownText() const { return fontMetrics().elidedText(caption_, Qt::ElideRight, width()); }

void TVelLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!transparent_)
        p.fillRect(rect(), color_);
    p.setFont(font());
    p.setPen(fontColor_);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shownText());
}

TVelImage::TVelImage(QWidget* parent) : QWidget(parent) { resize(105, 105); }

void TVelImage::SetPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

void TVelImage::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

void TVelImage::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    // Stretching fills the whole widget without keeping the proportions; otherwise the picture
    // keeps its size at the top left and the widget's edge cuts it.
    if (stretch_)
        p.drawPixmap(rect(), picture_);
    else
        p.drawPixmap(0, 0, picture_);
}

void TVelImage::enterEvent(QEnterEvent*) { emit OnMouseEnter(); }

void TVelImage::leaveEvent(QEvent*) { emit OnMouseLeave(); }

void TVelImage::mousePressEvent(QMouseEvent* event) { emit OnMouseDown(event->button(), event->position().toPoint()); }

void TVelImage::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    emit OnMouseUp(event->button(), pos);
    // Only a left release inside the picture counts as a click, and it follows OnMouseUp.
    if (event->button() == Qt::LeftButton && rect().contains(pos))
        emit OnClick();
}

} // namespace brindle
