/*
 * Draws a vertical scroll bar from picture strips and turns mouse input into a position within the
 * content. Stored sizes give the thumb's height and offset; dragging runs the other way, from
 * offset to position. A press acts on the part under the last mouse position, and a timer repeats
 * that action while the button is held. Every state is described as a look, one frame per part,
 * which is rendered whole so that the rest and hover looks can be blended. OnChanged reports new
 * positions.
 */
#include "TVelScrollBar.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

namespace brindle {

namespace velscroll {

int thumbHeight(int controlHeight, int bh1, int showHeight, int maxHeight)
{
    const int track = controlHeight - 2 * bh1;
    // An empty content extent would divide by zero: the whole track is in view then.
    const int h = maxHeight > 0 ? velRoundDiv(static_cast<long long>(track) * showHeight, maxHeight) : track;
    // With a height of 200, arrows of 15, and 100 of 340 in view, the track is 170 and the thumb
    // 170 * 100 / 340 = 50. Long content would shrink it to nothing, so 20 is the least.
    return std::max(h, 20);
}

int thumbOffset(int bspach, int barh, int position, int showHeight, int maxHeight)
{
    // This also keeps the divisor below above zero.
    if (position <= 0 || maxHeight <= showHeight)
        return 0;
    const int range = std::max(bspach - barh, 0);
    // With a track of 170, a thumb of 50, and 100 of 340 in view, position 60 gives 120 * 60 / 240
    // = 30. The product is taken in long long so that large extents do not overflow int.
    const int off = velRoundDiv(static_cast<long long>(range) * position, maxHeight - showHeight);
    return std::clamp(off, 0, range);
}

int positionFromOffset(int offset, int bspach, int barh, int showHeight, int maxHeight)
{
    const int range = bspach - barh;
    if (offset <= 0 || range <= 0)
        return 0;
    // The inverse of thumbOffset(): in the same example, offset 30 gives 240 * 30 / 120 = 60.
    // Rounding means a round trip need not return exactly the starting value.
    return velRoundDiv(static_cast<long long>(maxHeight - showHeight) * offset, range);
}

} // namespace velscroll

TVelScrollBar::TVelScrollBar(QWidget* parent) : QWidget(parent)
{
    resize(105, 105);
    // Without tracking, Qt reports moves only while a button is held, and the hover look could not
    // follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    fadeTimer_.setInterval(10);
    repeatTimer_.setInterval(50);
    connect(&fadeTimer_, &QTimer::timeout, this, &TVelScrollBar::fadeTick);
    connect(&repeatTimer_, &QTimer::timeout, this, &TVelScrollBar::repeatTick);
    look_ = restLook();
}

void TVelScrollBar::SetPicture_Button1(const QPixmap& strip)
{
    button1_ = strip;
    resize(strip.width() / kVelFrames, height());
    // Both arrow strips write the one arrow height, so the strip set last decides it.
    bh1_ = strip.height();
    recomputeThumb();
}

void TVelScrollBar::SetPicture_Button2(const QPixmap& strip)
{
    button2_ = strip;
    resize(strip.width() / kVelFrames, height());
    bh1_ = strip.height();
    recomputeThumb();
}

void TVelScrollBar::SetPicture_Space(const QPixmap& strip)
{
    space_ = strip;
    bspach_ = strip.height();
    // The control's height is built from the arrow height known at this moment, so an arrow strip
    // should be set before the track strip.
    resize(width(), bspach_ + 2 * bh1_);
    recomputeThumb();
}

void TVelScrollBar::SetPicture_Bar(const QPixmap& strip)
{
    bar_ = strip;
    rebuildThumb();
    repaintBar();
}

void TVelScrollBar::SetBH1(int height)
{
    bh1_ = height;
    recomputeThumb();
}

void TVelScrollBar::SetBSPACH(int height)
{
    bspach_ = height;
    recomputeThumb();
}

void TVelScrollBar::recomputeThumb()
{
    // The order matters: the offset needs the new thumb height, and so does the thumb picture.
    barh_ = velscroll::thumbHeight(height(), bh1_, showHeight_, maxHeight_);
    thumbOffset_ = velscroll::thumbOffset(bspach_, barh_, position_, showHeight_, maxHeight_);
    rebuildThumb();
    repaintBar();
}

void TVelScrollBar::SetShowHeight(int value)
{
    // The visible extent may not exceed the whole, and a value that breaks this is ignored. Going
    // from 100 of 340 to 400 of 800 therefore needs SetMaxHeight first; when both shrink below the
    // old visible extent, SetShowHeight goes first.
    if (value > maxHeight_ || value == showHeight_)
        return;
    showHeight_ = value;
    applyExtents();
}

void TVelScrollBar::SetMaxHeight(int value)
{
    if (value < showHeight_ || value == maxHeight_)
        return;
    maxHeight_ = value;
    applyExtents();
}

void TVelScrollBar::applyExtents()
{
    // With everything in view there is nothing to scroll, so the bar hides itself.
    setVisible(showHeight_ != maxHeight_);
    barh_ = velscroll::thumbHeight(height(), bh1_, showHeight_, maxHeight_);
    rebuildThumb();
    position_ = std::min(position_, std::max(limit(), 0));
    thumbOffset_ = velscroll::thumbOffset(bspach_, barh_, position_, showHeight_, maxHeight_);
    // The value is already stored, so this call takes the repaint-only path and emits no
    // OnChanged.
    SetPosition(position_);
}

void TVelScrollBar::SetPosition(int p)
{
    p = std::max(p, 0);
    // Because an unchanged value emits nothing, a listener that writes the reported position back
    // does not start a loop.
    if (p == position_) {
        repaintBar();
        return;
    }
    p = std::min(p, limit());
    if (maxHeight_ == showHeight_)
        return;
    position_ = p;
    thumbOffset_ = p <= 0 ? 0 : velscroll::thumbOffset(bspach_, barh_, p, showHeight_, maxHeight_);
    repaintBar();
    emit OnChanged(this, position_);
}

void TVelScrollBar::rebuildThumb()
{
    const int fw = bar_.width() / kVelFrames;
    const int hb = bar_.height();
    if (fw <= 0 || hb <= 0 || barh_ <= 0) {
        thumb_ = QImage();
        return;
    }
    // Each frame of the bar strip holds the top cap in rows 0 to 4, the bottom cap in 5 to 9, the
    // body in 10 to 14 and the grip in its last ten rows. For a thumb of 50 the body is stretched
    // over rows 5 to 44 and the grip lands on 20 to 29.
    const QImage src = bar_.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    thumb_ = QImage(fw * kVelFrames, barh_, QImage::Format_ARGB32_Premultiplied);
    thumb_.fill(Qt::transparent);
    QPainter p(&thumb_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int k = 0; k < kVelFrames; ++k) {
        const int x = k * fw;
        // Caps of five rows each, a five-row body stretched between them, the grip centred.
        p.drawImage(QRect(x, 0, fw, 5), src, QRect(x, 0, fw, 5));
        p.drawImage(QRect(x, 5, fw, barh_ - 10), src, QRect(x, 10, fw, 5));
        p.drawImage(QRect(x, barh_ - 5, fw, 5), src, QRect(x, 5, fw, 5));
        // The grip is laid over the body so that its transparent pixels let the body show; the
        // other pieces are copied with their alpha unchanged.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (hb >= 10)
            p.drawImage(QRect(x, barh_ / 2 - 5, fw, 10), src, QRect(x, hb - 10, fw, 10));
        p.setCompositionMode(QPainter::CompositionMode_Source);
    }
}

TVelScrollBar::Part TVelScrollBar::partAt(int y) const
{
    // The tests run from top to bottom and the thumb goes before the track that contains it. With
    // arrows of 15, a track of 170 and a thumb of 50 at offset 30, y from 45 to 95 is thumb, the
    // rest of 16 to 184 is track, and 185 onwards is the lower arrow.
    if (y <= bh1_)
        return Part::UpArrow;
    if (bh1_ + thumbOffset_ <= y && y <= bh1_ + thumbOffset_ + barh_)
        return Part::Thumb;
    if (y < bh1_ + bspach_)
        return Part::Track;
    return Part::DownArrow;
}

TVelScrollBar::Look TVelScrollBar::restLook() const
{
    if (!isEnabled())
        return {FrameDisabled, FrameDisabled, FrameDisabled, FrameDisabled};
    Look look;
    look.thumb = dragging_ ? FramePressed : FrameNormal;
    return look;
}

TVelScrollBar::Look TVelScrollBar::hoverLook(Look look) const
{
    switch (partAt(lastY_)) {
    case Part::UpArrow:
        look.up = FrameHover;
        break;
    case Part::Track:
        look.track = FrameHover;
        break;
    case Part::Thumb:
        look.thumb = FrameHover;
        break;
    case Part::DownArrow:
        look.down = FrameHover;
        break;
    }
    return look;
}

void TVelScrollBar::showLook(const Look& look)
{
    look_ = look;
    blending_ = false;
    update();
}

QImage TVelScrollBar::render(const Look& look) const
{
    // At least one pixel each way, since an image of no size could not be painted on.
    QImage img(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const int w = width();
    if (!button1_.isNull())
        p.drawPixmap(QRect(0, 0, w, bh1_), button1_, velFrameRect(button1_.size(), look.up));
    if (!space_.isNull())
        p.drawPixmap(QRect(0, bh1_, w, bspach_), space_, velFrameRect(space_.size(), look.track));
    // Drawn after the track so that it lies on top of it.
    if (!thumb_.isNull())
        p.drawImage(QPoint(0, bh1_ + thumbOffset_), thumb_, velFrameRect(thumb_.size(), look.thumb));
    if (!button2_.isNull())
        p.drawPixmap(QRect(0, bh1_ + bspach_, w, height() - bh1_ - bspach_), button2_,
                     velFrameRect(button2_.size(), look.down));
    return img;
}

void TVelScrollBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, blending_ ? blend_ : render(look_));
}

void TVelScrollBar::beginFade(VelFade::Direction direction)
{
    fade_.setDirection(direction);
    if (!fadeTimer_.isActive())
        fadeTimer_.start();
}

void TVelScrollBar::stopFade()
{
    fadeTimer_.stop();
    fade_.setDirection(VelFade::Direction::None);
}

void TVelScrollBar::fadeTick()
{
    const VelFade::Step step = fade_.tick();
    if (step.blendLevel >= 0) {
        // Both looks are rendered afresh on each tick, so the blend follows a thumb or pointer
        // that has moved since the last one.
        const Look rest = restLook();
        blend_ = velBlend(render(rest), render(hoverLook(rest)), step.blendLevel);
        blending_ = true;
        update();
    }
    if (step.finished) {
        fadeTimer_.stop();
        if (step.finalFrame == FrameHover)
            showLook(hoverLook(restLook()));
        else if (step.finalFrame == FrameNormal)
            showLook(restLook());
    }
}

void TVelScrollBar::startRepeat()
{
    // pressAction() comes back here on every repeat; resetting the count then would bring the
    // opening wait back between repeats.
    if (!repeatTimer_.isActive()) {
        repeatTicks_ = 0;
        repeatTimer_.start();
    }
}

void TVelScrollBar::pressAction()
{
    Look look = restLook();
    const int y = lastY_;
    // The part is looked up again on each repeat, so paging along the track stops once the thumb
    // reaches the pointer and the thumb case applies.
    switch (partAt(y)) {
    case Part::UpArrow:
        look.up = FramePressed;
        showLook(look);
        // Steps of two that stop at zero: 2 goes to 0 and 3 goes to 1. The track pages by 20 in
        // the same way.
        SetPosition(position_ < 3 ? 0 : position_ - 2);
        startRepeat();
        break;
    case Part::Thumb:
        look.thumb = FramePressed;
        showLook(look);
        break;
    case Part::Track:
        look.track = FramePressed;
        // mousePressEvent() has already set dragging_, so restLook() gives a pressed thumb; a
        // press on the track puts it back to normal.
        look.thumb = FrameNormal;
        showLook(look);
        if (y - bh1_ < thumbOffset_)
            SetPosition(position_ < 21 ? 0 : position_ - 20);
        else if (y - bh1_ > thumbOffset_ + barh_)
            SetPosition(std::min(position_ + 20, limit()));
        startRepeat();
        break;
    case Part::DownArrow:
        look.down = FramePressed;
        showLook(look);
        SetPosition(std::min(position_ + 2, limit()));
        startRepeat();
        break;
    }
}

void TVelScrollBar::repeatTick()
{
    // The first ten ticks only wait: a held press repeats after 550 ms.
    if (++repeatTicks_ >= 11)
        pressAction();
}

void TVelScrollBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        lastX_ = pos.x();
        lastY_ = pos.y();
        stopFade();
        fade_.halt(255);
        dragging_ = true;
        anchorY_ = pos.y();
        pressAction();
    }
    emit OnMouseDown(event->button(), pos);
}

void TVelScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    lastX_ = pos.x();
    lastY_ = pos.y();
    if (dragging_) {
        // The thumb moves by the distance since the last event, not to the pointer, so it does not
        // jump when gripped off centre. Moving from 60 to 70 takes offset 30 to 40.
        thumbOffset_ = std::clamp(thumbOffset_ + pos.y() - anchorY_, 0, std::max(bspach_ - barh_, 0));
        anchorY_ = pos.y();
        // The position is stored directly; SetPosition() would work the offset out again from the
        // rounded position and could shift the thumb under the pointer.
        position_ = thumbOffset_ == 0
            ? 0
            : velscroll::positionFromOffset(thumbOffset_, bspach_, barh_, showHeight_, maxHeight_);
        repaintBar();
        emit OnChanged(this, position_);
    } else if (ani_ && isEnabled()) {
        beginFade(VelFade::Direction::In);
    } else {
        showLook(hoverLook(restLook()));
    }
}

void TVelScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        repeatTimer_.stop();
        repeatTicks_ = 0;
        // Read before stopFade() resets the direction. Out means leaveEvent() came last, so the
        // bar goes to its rest look instead of the hover look.
        const bool fadingOut = fade_.direction() == VelFade::Direction::Out;
        stopFade();
        dragging_ = false;
        showLook(fadingOut || !isEnabled() ? restLook() : hoverLook(restLook()));
    }
    emit OnMouseUp(event->button(), pos);
    if (event->button() == Qt::LeftButton && rect().contains(pos))
        emit OnClick();
}

void TVelScrollBar::enterEvent(QEnterEvent*)
{
    fade_.setDirection(VelFade::Direction::In);
    if (ani_ && isEnabled() && !fadeTimer_.isActive())
        fadeTimer_.start();
    emit OnMouseEnter();
}

void TVelScrollBar::leaveEvent(QEvent*)
{
    // The direction is recorded even during a drag, when no fade starts and OnMouseLeave is not
    // emitted, because the release handler reads it.
    fade_.setDirection(VelFade::Direction::Out);
    if (dragging_)
        return;
    if (ani_ && isEnabled()) {
        if (!fadeTimer_.isActive())
            fadeTimer_.start();
    } else {
        repaintBar();
    }
    emit OnMouseLeave();
}

void TVelScrollBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        stopFade();
        repaintBar();
    }
    QWidget::changeEvent(event);
}

} // namespace brindle
