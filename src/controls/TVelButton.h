#pragma once
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "VelCommon.h"

namespace brindle {

// Image button drawn from a four-frame strip (normal, hover, pressed, disabled) with a 10 ms
// hover fade. Enabled, Visible and ShowHint are QWidget's enabled, visible and tool tip.
// A child widget without a window of its own: it paints on its parent's surface.
// Reached with Tab; Space and Enter click it. Screen readers see a push button (the toggle: a
// check box) named by spokenName().
// User-interface thread only; the button owns its timer and work pictures.
class TVelButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool Ani READ Ani WRITE SetAni)
    Q_PROPERTY(QString MYText READ MYText WRITE SetMYText)
    Q_PROPERTY(QColor MYTextColor READ MYTextColor WRITE SetMYTextColor)

public:
    explicit TVelButton(QWidget* parent = nullptr);

    const QPixmap& Picture() const { return picture_; }
    // Resizes the control to one frame and turns Ani on.
    void SetPicture(const QPixmap& strip);
    bool Ani() const { return ani_; }
    void SetAni(bool on) { ani_ = on; }
    const QString& MYText() const { return text_; }
    void SetMYText(const QString& text);
    const QColor& MYTextColor() const { return textColor_; }
    void SetMYTextColor(const QColor& color);

    // What is on screen: the frame last drawn, or -1 while a blend of frames 0 and 1 is shown.
    int shownFrame() const { return blending_ ? -1 : shownFrame_; }
    int shownBlendLevel() const { return blending_ ? blendLevel_ : -1; }
    const VelFade& fade() const { return fade_; }
    const QTimer& fadeTimer() const { return fadeTimer_; }
    // One step of the fade timer (the timer calls it; public so a caller can step it by hand).
    void fadeTick();

    // A press from the keyboard or a screen reader: what a mouse click does (nothing when disabled).
    void click();
    // The keys that also trigger it ("Ctrl+O"), told in its tool tip and to screen readers.
    void setShortcutText(const QString& keys);
    const QString& shortcutText() const { return shortcut_; }
    // The name a screen reader reads: the accessible name, else the caption, else the tool tip.
    static QString spokenName(const TVelButton& button);

    // The caption as it is drawn: font, position and colour.
    static QFont captionFont();
    QPoint captionOrigin() const;
    virtual QColor captionColor() const { return textColor_; }

signals:
    void OnClick();
    void OnMouseDown(Qt::MouseButton button, QPoint pos);
    void OnMouseUp(Qt::MouseButton button, QPoint pos);
    void OnMouseMove(QPoint pos);
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    virtual void mouseEntered();
    virtual void mouseLeft();
    virtual void leftPressed();
    virtual void leftReleased();
    // The frame shown at rest when enabled.
    virtual int restFrame() const { return FrameNormal; }

    void showFrame(int frame);
    void beginFade(VelFade::Direction direction);
    void stopFade();

    VelFade fade_;
    QTimer fadeTimer_;
    int shownFrame_ = FrameNormal;

private:
    QPixmap picture_;
    QImage frames_[kVelFrames];
    QImage blend_;
    bool blending_ = false;
    int blendLevel_ = 0;
    bool ani_ = false;
    QString text_;
    QColor textColor_ = Qt::white;
    QString shortcut_;
    bool focusFromKeyboard_ = false;
};

// Toggle variant: a press flips Down; a down toggle keeps its down frame under the mouse.
// The caption is light grey at rest and white while the mouse acts on it.
class TVelButton_trun : public TVelButton {
    Q_OBJECT
    Q_PROPERTY(bool Down READ Down WRITE SetDown)

public:
    explicit TVelButton_trun(QWidget* parent = nullptr);

    bool Down() const { return down_; }
    void SetDown(bool down);
    QColor captionColor() const override { return captionColor_; }

    static QColor restCaptionColor() { return QColor(200, 200, 200); }
    static QColor activeCaptionColor() { return QColor(255, 255, 255); }

protected:
    void mouseEntered() override;
    void mouseLeft() override;
    void leftPressed() override;
    void leftReleased() override;
    int restFrame() const override { return shownFrame_; }

private:
    bool down_ = false;
    QColor captionColor_ = restCaptionColor();
};

} // namespace brindle
