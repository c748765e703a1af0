#pragma once
#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QString>

#include <functional>

namespace brindle {

// A picture of the program's skin (the artwork rendered into the program folder, "Skin/<name>");
// a null pixmap when the file is missing, so callers draw a fallback.
QPixmap skinPicture(const QString& name);

// Start-up problems that are not fatal (an unreadable animation, ...) go here: by default a
// plain message box; a test or the main window may install its own handler.
void reportApplicationError(const QString& text);
void setApplicationErrorHandler(std::function<void(const QString&)> handler);

// The outline of every borderless window: a rounded rectangle of (width + 1) x (height + 1)
// with a 9 x 9 corner ellipse.
QRegion roundedOutline(const QSize& size);

// Top-left corner that centres a window of `own` size on `main`:
// left = main left + main width / 2 - own width / 2, top likewise (integer division).
QPoint centredPosition(const QRect& main, const QSize& own);

// Each time `window` (one the toolkit places itself, a file dialog) shows while `main` is
// showing, its frame is centred on main's frame, at the size it has taken by then.
void centreOnShow(QWidget* window, const QWidget* main);

// Base of the small borderless windows: fixed client size, rounded outline, a background
// picture, and a press of any mouse button but the right one on the background moves the
// window. Controls placed on it take their own presses, so only the background drags.
// User-interface thread only; the window owns its child controls.
class TSkinWindow : public QDialog {
    Q_OBJECT
public:
    TSkinWindow(QWidget* parent, const QSize& clientSize, bool stayOnTop);

    // The picture drawn under the controls; when null a plain dark panel is drawn.
    void SetBackground(const QPixmap& picture);
    const QPixmap& Background() const { return background_; }
    // The header title of the plain panel.
    void SetPanelTitle(const QString& title) { panelTitle_ = title; }

    // Centres on `main` (its geometry) when it is showing; otherwise on the screen.
    void CentreOn(const QWidget* main);
    // Centres on the parent window (see CentreOn) and runs modally; returns exec()'s result.
    int ShowModalCentred();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Paints the panel when there is no background picture.
    virtual void paintPlainBackground(QPainter& painter);

private:
    QPixmap background_;
    QString panelTitle_;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace brindle
