#pragma once
#include <QDialog>
#include <QImage>
#include <QString>
#include <QTimer>
#include <vector>

namespace brindle {

// The splash's fade as a state machine, so the schedule can be stepped without a clock.
// Fading in draws 0, 15, ..., 255, holds (2 s), then fading out draws 255, 245, ..., 5 and
// closes. A press during the fade-in jumps to 255 and holds; a press or release while
// holding starts the fade-out at once; clicks during the fade-out change nothing.
class SplashFade {
public:
    static constexpr int StepIntervalMs = 30;
    static constexpr int HoldIntervalMs = 2000;
    static constexpr int FadeInStep = 15;
    static constexpr int FadeOutStep = 10;

    // What an event asks the window to do.
    struct Action {
        int drawAlpha = -1; // redraw the picture with this constant alpha
        int opacity = -1; // set the window's opacity (0..255) without redrawing
        bool close = false;
    };

    // On show: counter 0, fading in, step timer running.
    void start();
    Action stepTick();
    Action holdTick();
    Action press();
    Action release();

    int counter() const { return counter_; }
    bool fadingOut() const { return fadingOut_; }
    bool stepRunning() const { return stepRunning_; }
    bool holdRunning() const { return holdRunning_; }
    bool closed() const { return closed_; }

    // Alpha as drawn: values outside 0..255 are drawn as 255.
    static int drawnAlpha(int alpha) { return (alpha < 0 || alpha > 255) ? 255 : alpha; }

    // The alphas drawn by an undisturbed run, with -1 where the hold comes.
    static std::vector<int> Schedule();

private:
    Action pressOrRelease(bool isRelease);

    int counter_ = 0;
    bool fadingOut_ = false;
    bool stepRunning_ = false;
    bool holdRunning_ = false;
    bool closed_ = false;
};

// The splash window: the program folder's "App_date.dat" (a PNG with an alpha channel) drawn
// with its own per-pixel alpha times the fade's constant alpha, centred on the screen. The
// whole application shows the busy cursor while it is up. Exists only during start-up; run it
// with exec() and delete it when it returns. User-interface thread only.
class TLOGO_FLASH : public QDialog {
    Q_OBJECT
public:
    explicit TLOGO_FLASH(QWidget* parent = nullptr);
    ~TLOGO_FLASH() override;

    // The picture file; a missing file gives a picture of no size and the fade still runs.
    static QString PicturePath();

    const SplashFade& Fade() const { return fade_; }
    const QImage& Picture() const { return picture_; }
    int ShownAlpha() const { return shownAlpha_; }
    const QTimer& StepTimer() const { return stepTimer_; }
    const QTimer& HoldTimer() const { return holdTimer_; }

    // The timers' handlers, public so a caller can step the fade by hand.
    void StepTick();
    void HoldTick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Escape does not cut the fade short; only the mouse does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply(const SplashFade::Action& action);
    void drawAt(int alpha);
    void syncTimers();
    void restoreCursor();

    SplashFade fade_;
    QImage picture_;
    int shownAlpha_ = 0;
    bool cursorSet_ = false;
    QTimer stepTimer_;
    QTimer holdTimer_;
};

} // namespace brindle
