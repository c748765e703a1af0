#pragma once
// The player window's own controls: its pictures, the video panel and the paint box under it,
// and the seek bar. User-interface thread only; each is owned by its parent widget.
#include "PlayerController.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <vector>

namespace brindle::editing {

// The window's artwork `name` at `size`, or `fallback` filling it when the artwork is missing.
QPixmap playerArt(const char* name, QSize size, const QColor& fallback);

// A picture of the window: drawn as is or stretched; it reports presses, moves and releases
// with the cursor's screen position, and a click.
class PlayerPicture : public QWidget {
    Q_OBJECT
public:
    PlayerPicture(QWidget* parent, const QString& name, const QPixmap& picture, bool stretch);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }

signals:
    void pressed(Qt::MouseButton button, QPoint screen);
    void moved(QPoint screen);
    void released(Qt::MouseButton button, QPoint screen);
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    bool stretch_;
};

// PLAY_WINDOW: black, with the player's picture fitted and centred when it gives one.
class VideoPanel : public QWidget {
    Q_OBJECT
public:
    explicit VideoPanel(QWidget* parent);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    // Drawn over the picture until replaced; an empty overlay clears it.
    void setSubtitle(const SubtitleOverlay& overlay);
    bool hasSubtitle() const { return subtitle_.subtitle != nullptr; }

signals:
    void clicked();
    void doubleClicked();
    void mouseMovedTo(int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // The subtitle over the picture as it was fitted into `area` (from the top-left).
    void paintSubtitle(QPainter& painter, const QSize& area);

private:
    QImage picture_;
    bool afterDouble_ = false;
    SubtitleOverlay subtitle_;
    std::vector<QImage> pieces_; // the subtitle's pieces, made once
};

// PaintBox1: the frame painter's target, a black picture as large as the window with the frame
// fitted into the area above the bars.
class FramePaintBox : public VideoPanel {
    Q_OBJECT
public:
    explicit FramePaintBox(QWidget* parent) : VideoPanel(parent) {}
    // The area the frame is fitted into (window width x window height - the bars).
    void setArea(const QSize& area);
    FramePlace place() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize area_;
};

// jd_bar: the seek bar, 0..1000; its played part (Image1) follows the value.
class SeekBar : public QWidget {
    Q_OBJECT
public:
    explicit SeekBar(QWidget* parent);
    int value() const { return value_; }
    void setValue(int value);
    int playedWidth() const;
    bool held() const { return held_; }
    // The value under x (widget coordinates).
    int valueAt(int x) const;

signals:
    void pressed();
    void valueChanged(int value);
    void released();
    void left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap fill_;
    int value_ = 0;
    bool held_ = false;
};

} // namespace brindle::editing
