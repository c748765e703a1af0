#pragma once
#include <QString>
#include <QTimer>

#include "SkinWindow.h"

class QMovie;

namespace brindle {

// The wait window shown (not modally) during long operations: the "Load.gif" animation in a
// 331 x 10 strip at (11,54), redrawn every 100 ms while the window is shown. Opacity 230/255.
// Created once at start and kept; user-interface thread only; owns its animation.
class TForm_wait : public TSkinWindow {
    Q_OBJECT
public:
    // Loads the program folder's "Load.gif". A missing or unreadable file is reported through
    // reportApplicationError() and leaves the animation area empty.
    explicit TForm_wait(QWidget* parent = nullptr);
    ~TForm_wait() override;

    // Shows the window, processing pending events first, centred on the parent window when
    // that is showing. Close with close()/hide().
    void ShowWait();

    bool AnimationLoaded() const;
    const QTimer& FrameTimer() const { return timer_; }
    static QRect AnimationRect() { return QRect(11, 54, 331, 10); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QMovie* movie_ = nullptr;
    QTimer timer_;
};

} // namespace brindle
