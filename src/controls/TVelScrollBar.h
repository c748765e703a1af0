#pragma once
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "VelCommon.h"

namespace brindle {

// Thumb arithmetic of the picture scroll bar, apart from any painting.
namespace velscroll {
// Thumb height: the track share of ShowHeight / MaxHeight, rounded, at least 20 pixels.
int thumbHeight(int controlHeight, int bh1, int showHeight, int maxHeight);
// Thumb offset from the top of the track for a content position, within 0..bspach - barh.
int thumbOffset(int bspach, int barh, int position, int showHeight, int maxHeight);
// Content position for a thumb offset (the inverse, used while dragging).
int positionFromOffset(int offset, int bspach, int barh, int showHeight, int maxHeight);
} // namespace velscroll

// Vertical scroll bar drawn from four-frame strips: upper arrow, track, thumb source, lower arrow.
// A press on an arrow or the track steps at once and repeats every 50 ms after 550 ms held;
// dragging the thumb maps its offset back to a position. User-interface thread only; the bar
// owns its two timers and the pictures it was given.
class TVelScrollBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPixmap Picture_Button1 READ Picture_Button1 WRITE SetPicture_Button1)
    Q_PROPERTY(QPixmap Picture_Button2 READ Picture_Button2 WRITE SetPicture_Button2)
    Q_PROPERTY(QPixmap Picture_Space READ Picture_Space WRITE SetPicture_Space)
    Q_PROPERTY(QPixmap Picture_Bar READ Picture_Bar WRITE SetPicture_Bar)
    Q_PROPERTY(int ShowHeight READ ShowHeight WRITE SetShowHeight)
    Q_PROPERTY(int MaxHeight READ MaxHeight WRITE SetMaxHeight)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(bool Ani READ Ani WRITE SetAni)

public:
    enum class Part { UpArrow, Track, Thumb, DownArrow };
    // The strip frame each part is drawn in.
    struct Look {
        int up = FrameNormal;
        int track = FrameNormal;
        int thumb = FrameNormal;
        int down = FrameNormal;
        bool operator==(const Look&) const = default;
    };

    explicit TVelScrollBar(QWidget* parent = nullptr);

    const QPixmap& Picture_Button1() const { return button1_; }
    void SetPicture_Button1(const QPixmap& strip);
    const QPixmap& Picture_Button2() const { return button2_; }
    void SetPicture_Button2(const QPixmap& strip);
    const QPixmap& Picture_Space() const { return space_; }
    void SetPicture_Space(const QPixmap& strip);
    const QPixmap& Picture_Bar() const { return bar_; }
    void SetPicture_Bar(const QPixmap& strip);

    int BH1() const { return bh1_; }
    void SetBH1(int height);
    int BSPACH() const { return bspach_; }
    void SetBSPACH(int height);
    int BARH() const { return barh_; }

    int ShowHeight() const { return showHeight_; }
    void SetShowHeight(int value);
    int MaxHeight() const { return maxHeight_; }
    void SetMaxHeight(int value);
    int Position() const { return position_; }
    void SetPosition(int p);
    bool Ani() const { return ani_; }
    void SetAni(bool on) { ani_ = on; }

    int thumbOffset() const { return thumbOffset_; }
    bool dragging() const { return dragging_; }
    Part partAt(int y) const;
    // What is on screen: the frames last drawn, unless a fade blend is shown.
    Look shownLook() const { return look_; }
    bool blending() const { return blending_; }
    // The thumb as rebuilt for the current BARH: four frames side by side.
    const QImage& thumbPicture() const { return thumb_; }
    // The whole bar in a look, as it is painted.
    QImage render(const Look& look) const;

    const VelFade& fade() const { return fade_; }
    const QTimer& fadeTimer() const { return fadeTimer_; }
    const QTimer& repeatTimer() const { return repeatTimer_; }
    int repeatTicks() const { return repeatTicks_; }
    // One step of each timer (the timers call them; public so a caller can step them by hand).
    void fadeTick();
    void repeatTick();

signals:
    void OnClick();
    void OnMouseDown(Qt::MouseButton button, QPoint pos);
    void OnMouseUp(Qt::MouseButton button, QPoint pos);
    void OnMouseEnter();
    void OnMouseLeave();
    void OnChanged(TVelScrollBar* sender, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Look restLook() const;
    Look hoverLook(Look base) const;
    void showLook(const Look& look);
    void repaintBar() { showLook(restLook()); }
    void applyExtents();
    void recomputeThumb();
    void rebuildThumb();
    void pressAction();
    void startRepeat();
    void beginFade(VelFade::Direction direction);
    void stopFade();
    int limit() const { return maxHeight_ - showHeight_; }

    QPixmap button1_, button2_, space_, bar_;
    int bh1_ = 0;
    int bspach_ = 0;
    int barh_ = 20;
    int showHeight_ = 100;
    int maxHeight_ = 150;
    int position_ = 0;
    int thumbOffset_ = 0;
    bool ani_ = true;
    QImage thumb_;

    bool dragging_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    int anchorY_ = 0;

    Look look_;
    bool blending_ = false;
    QImage blend_;

    VelFade fade_;
    QTimer fadeTimer_;
    QTimer repeatTimer_;
    int repeatTicks_ = 0;
};

} // namespace brindle
