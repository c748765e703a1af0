/*
 * Draws an image button from a strip of frames, fades between its normal and hover pictures, and
 * reports input as signals. Mouse, keyboard and screen reader presses all go through leftPressed()
 * and leftReleased(), then emit OnClick. These two, with mouseEntered() and mouseLeft(), pick the
 * picture, and TVelButton_trun has its own versions to keep a down state. paintEvent() draws from
 * shownFrame_, blending_ and blend_, so code that shows a fixed frame has to stop a running fade
 * first, or the next tick blends over it.
 */
#include "TVelButton.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace brindle {

namespace {

// What a screen reader is told of an image button: a push button (a check box for the toggle),
// named by its accessible name, else its caption, else its tool tip; "Press" clicks it.
class VelButtonAccessible : public QAccessibleWidget {
public:
    explicit VelButtonAccessible(TVelButton* b)
        : QAccessibleWidget(b, qobject_cast<TVelButton_trun*>(b) ? QAccessible::CheckBox : QAccessible::Button)
    {
        // Tells assistive tools that objects connected to OnClick are controlled by this button.
        addControllingSignal(QStringLiteral("OnClick()"));
    }
    TVelButton* button() const { return static_cast<TVelButton*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return TVelButton::spokenName(*button());
        if (t == QAccessible::Accelerator)
            return button()->shortcutText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* toggle = qobject_cast<TVelButton_trun*>(button())) {
            s.checkable = true;
            s.checked = toggle->Down();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        // A disabled button offers no action. doAction() checks again, because it can be called by
        // name without asking for this list.
        return button()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
    }
};

// Qt may ask about objects of other kinds too; null leaves those to other factories.
QAccessibleInterface* velAccessibleFactory(const QString&, QObject* object)
{
    if (auto* b = qobject_cast<TVelButton*>(object))
        return new VelButtonAccessible(b);
    return nullptr;
}

} // namespace

QString TVelButton::spokenName(const TVelButton& b)
{
    if (!b.accessibleName().isEmpty())
        return b.accessibleName();
    if (!b.MYText().trimmed().isEmpty())
        return b.MYText().trimmed();
    // Drops a shortcut suffix, so the tip "Play (F5)" is spoken as "Play".
    return b.toolTip().section(QLatin1String(" ("), 0, 0).trimmed();
}

void TVelButton::setShortcutText(const QString& keys)
{
    shortcut_ = keys;
    // Cutting at " (" removes the suffix of an earlier call, so suffixes don't pile up: "Play
    // (F5)" with the keys "F6" becomes "Play (F6)", and with empty keys "Play". A tip with its own
    // " (" is cut there as well.
    const QString tip = toolTip().section(QLatin1String(" ("), 0, 0);
    setToolTip(keys.isEmpty() ? tip : (tip.isEmpty() ? spokenName(*this) : tip) + " (" + keys + ")");
}

// Repeats the order of a real mouse click, so listeners to the down, up or click signal see the
// same sequence. A toggle flips in leftPressed(), so handlers of these signals already read the
// new Down() value.
void TVelButton::click()
{
    if (!isEnabled())
        return;
    const QPoint centre = rect().center();
    leftPressed();
    emit OnMouseDown(Qt::LeftButton, centre);
    leftReleased();
    emit OnMouseUp(Qt::LeftButton, centre);
    emit OnClick();
}

TVelButton::TVelButton(QWidget* parent) : QWidget(parent)
{
    // The static initializer installs the factory once per process, when the first button is made.
    static const bool accessible = (QAccessible::installFactory(velAccessibleFactory), true);
    (void)accessible;
    resize(105, 105);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, OnMouseMove would come just while a mouse button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    fadeTimer_.setInterval(10);
    connect(&fadeTimer_, &QTimer::timeout, this, &TVelButton::fadeTick);
}

// Frames lie side by side with equal widths, and the button takes the size of one: a strip of 152
// by 17 with four frames gives a button of 38 by 17. Any earlier resize() is overridden.
void TVelButton::SetPicture(const QPixmap& strip)
{
    picture_ = strip;
    const QImage all = strip.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kVelFrames; ++i)
        frames_[i] = all.copy(velFrameRect(all.size(), i));
    resize(strip.width() / kVelFrames, strip.height());
    ani_ = true;
    showFrame(restFrame());
}

void TVelButton::SetMYText(const QString& text)
{
    text_ = text;
    update();
}

void TVelButton::SetMYTextColor(const QColor& color)
{
    textColor_ = color;
    update();
}

// Shared by captionOrigin() and paintEvent(), so the text is measured in the font it is drawn
// with. The families are tried in order.
QFont TVelButton::captionFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(18);
    font.setBold(true);
    return font;
}

QPoint TVelButton::captionOrigin() const
{
    const QFontMetrics metrics(captionFont());
    // Sits 20 pixels left of centre: for a width of 105 and a text of 60 pixels, x is 52 - 30 - 20
    // = 2.
    return QPoint(width() / 2 - metrics.horizontalAdvance(text_) / 2 - 20, 9);
}

void TVelButton::showFrame(int frame)
{
    shownFrame_ = frame;
    // Clears the blend flag, or paintEvent() would go on drawing the last blend instead of this
    // frame. The timer is left alone here.
    blending_ = false;
    update();
}

void TVelButton::beginFade(VelFade::Direction direction)
{
    // Changes just the direction, so a pointer leaving halfway turns the running fade round.
    fade_.setDirection(direction);
    // Restarting a running timer would postpone its tick for as long as the mouse moves.
    if (!fadeTimer_.isActive())
        fadeTimer_.start();
}

void TVelButton::stopFade()
{
    fadeTimer_.stop();
    fade_.setDirection(VelFade::Direction::None);
}

void TVelButton::fadeTick()
{
    const VelFade::Step step = fade_.tick();
    // A negative level means this step has no new blend to draw.
    if (step.blendLevel >= 0) {
        blend_ = velBlend(frames_[FrameNormal], frames_[FrameHover], step.blendLevel);
        blendLevel_ = step.blendLevel;
        blending_ = true;
        update();
    }
    // Handled after the blend, so showFrame() clears the flag set above and the fade ends on a
    // real frame. A negative final frame leaves the picture as it is.
    if (step.finished) {
        fadeTimer_.stop();
        if (step.finalFrame >= 0)
            showFrame(step.finalFrame);
    }
}

void TVelButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!picture_.isNull()) {
        // Disabled wins over a blend, and a blend over the shown frame. Without a picture just the
        // caption and the focus ring are drawn.
        if (!isEnabled())
            p.drawImage(0, 0, frames_[FrameDisabled]);
        else if (blending_)
            p.drawImage(0, 0, blend_);
        else
            p.drawImage(0, 0, frames_[shownFrame_]);
    }
    if (!text_.isEmpty()) {
        p.setFont(captionFont());
        p.setPen(captionColor());
        const QPoint at = captionOrigin();
        // The rectangle is twice the button's width, so a long caption is cut by the widget's edge
        // and not by the layout.
        p.drawText(QRect(at.x(), at.y(), width() * 2, height()), Qt::AlignLeft | Qt::AlignTop, text_);
    }
    // Reached from the keyboard: a ring in the window's accent, drawn only then.
    if (hasFocus() && focusFromKeyboard_) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(245, 165, 36), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 2 pixel pen stays inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

bool TVelButton::event(QEvent* event)
{
    // Space and Enter belong to the focused button, not to the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Accepting the override makes Qt deliver the key as a normal press, which
            // keyPressEvent() turns into a click. Combinations such as Ctrl+Return stay available
            // as shortcuts.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TVelButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Holding the key down clicks once; its repeats go to the base class.
        if (!event->isAutoRepeat() && event->modifiers() == Qt::NoModifier) {
            click();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TVelButton::focusInEvent(QFocusEvent* event)
{
    // Focus gained by a mouse click or from code draws no ring.
    focusFromKeyboard_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void TVelButton::focusOutEvent(QFocusEvent* event)
{
    // Repaints to remove the ring; the keyboard flag may stay set, since painting also asks
    // hasFocus().
    update();
    QWidget::focusOutEvent(event);
}

void TVelButton::mouseEntered()
{
    // A disabled button ignores the pointer; otherwise it fades when ani_ is set and switches at
    // once when not.
    if (ani_ && isEnabled())
        beginFade(VelFade::Direction::In);
    else if (isEnabled())
        showFrame(FrameHover);
}

void TVelButton::mouseLeft()
{
    if (ani_ && isEnabled())
        beginFade(VelFade::Direction::Out);
    else if (isEnabled())
        showFrame(FrameNormal);
}

void TVelButton::leftPressed()
{
    // Stopped first, as a later tick would paint a blend over the pressed frame.
    stopFade();
    fade_.halt(255);
    showFrame(FramePressed);
}

void TVelButton::leftReleased()
{
    stopFade();
    showFrame(FrameHover);
}

void TVelButton::enterEvent(QEnterEvent*)
{
    mouseEntered();
    emit OnMouseEnter();
}

void TVelButton::leaveEvent(QEvent*)
{
    mouseLeft();
    emit OnMouseLeave();
}

void TVelButton::mousePressEvent(QMouseEvent* event)
{
    // Other mouse buttons are reported but do not change the picture.
    if (event->button() == Qt::LeftButton)
        leftPressed();
    emit OnMouseDown(event->button(), event->position().toPoint());
}

void TVelButton::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        leftReleased();
    emit OnMouseUp(event->button(), pos);
    // Letting go outside the button gives OnMouseUp without OnClick, so a press can be called off
    // by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(pos))
        emit OnClick();
}

void TVelButton::mouseMoveEvent(QMouseEvent* event) { emit OnMouseMove(event->position().toPoint()); }

void TVelButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Ends the fade, so a button disabled halfway through one doesn't carry on with it when
        // enabled again.
        stopFade();
        showFrame(restFrame());
    }
    QWidget::changeEvent(event);
}

TVelButton_trun::TVelButton_trun(QWidget* parent) : TVelButton(parent) {}

// Emits no signal, so an owner can set the state from code without setting off its own click
// handler.
void TVelButton_trun::SetDown(bool down)
{
    down_ = down;
    // A fade still running would end on the hover frame and hide the down state.
    stopFade();
    captionColor_ = restCaptionColor();
    showFrame(down ? FramePressed : FrameNormal);
}

void TVelButton_trun::mouseEntered()
{
    captionColor_ = activeCaptionColor();
    // While down the picture stays pressed, and hovering changes just the caption colour.
    if (down_) {
        update();
        return;
    }
    // Set directly instead of through showFrame(), which would clear blending_ and make a running
    // fade jump.
    shownFrame_ = FrameHover;
    if (Ani() && isEnabled())
        beginFade(VelFade::Direction::In);
    else
        showFrame(FrameHover);
}

void TVelButton_trun::mouseLeft()
{
    captionColor_ = restCaptionColor();
    if (down_) {
        update();
        return;
    }
    shownFrame_ = FrameNormal;
    if (Ani() && isEnabled())
        beginFade(VelFade::Direction::Out);
    else
        showFrame(FrameNormal);
}

// The state flips on the press, not on the release. From up it goes down and shows the pressed
// frame; from down it goes up and shows the hover frame, because the pointer is still over it.
void TVelButton_trun::leftPressed()
{
    stopFade();
    fade_.halt(255);
    const bool wasDown = down_;
    down_ = !down_;
    captionColor_ = activeCaptionColor();
    showFrame(wasDown ? FrameHover : FramePressed);
}

void TVelButton_trun::leftReleased()
{
    stopFade();
    captionColor_ = activeCaptionColor();
    // Leaves down_ alone: a toggle just pressed down keeps its pressed frame, and one just
    // released upwards stays on hover.
    showFrame(down_ ? shownFrame_ : FrameHover);
}

} // namespace brindle
