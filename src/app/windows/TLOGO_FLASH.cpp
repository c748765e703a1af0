/*
 * Runs a splash window that fades in, holds, fades out and closes. SplashFade is the state
 * machine: it knows no timer or window, takes ticks and clicks, and answers with an Action naming
 * an alpha to draw, an opacity to set or a close. TLOGO_FLASH feeds it from two timers and the
 * mouse, and apply() carries out the answer and then matches the timers to the machine's state.
 * The wait cursor is set on the first show and given back on closing or destruction.
 */
#include "TLOGO_FLASH.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "ProgramFolder.h"

namespace brindle {

void SplashFade::start()
{
    counter_ = 0;
    fadingOut_ = false;
    closed_ = false;
    holdRunning_ = false;
    stepRunning_ = true;
}

SplashFade::Action SplashFade::stepTick()
{
    Action action;
    if (!stepRunning_ || closed_)
        return action;
    // The tick that finds the fade-in complete draws nothing. It puts the counter back to 255, so
    // the fade-out later starts from full strength, and hands over to the hold.
    if (counter_ >= 256) {
        counter_ = 255;
        stepRunning_ = false;
        holdRunning_ = true;
        return action;
    }
    // The alpha is taken before the counter moves, so the last fade-out tick returns both a final
    // alpha and the close.
    action.drawAlpha = counter_;
    counter_ += fadingOut_ ? -FadeOutStep : FadeInStep;
    if (counter_ < 0) {
        stepRunning_ = false;
        closed_ = true;
        action.close = true;
    }
    return action;
}

// Only switches state; the first alpha of the fade-out comes with the next step tick.
SplashFade::Action SplashFade::holdTick()
{
    if (!holdRunning_ || closed_)
        return {};
    fadingOut_ = true;
    holdRunning_ = false;
    stepRunning_ = true;
    return {};
}

// During the fade-in this jumps to full strength and holds; during the hold it starts the
// fade-out; during the fade-out it does nothing. A whole click in the fade-in therefore does both:
// the press completes it and the release starts the fade-out.
SplashFade::Action SplashFade::pressOrRelease(bool isRelease)
{
    Action action;
    if (closed_)
        return action;
    if (stepRunning_ && !fadingOut_) {
        counter_ = 255;
        stepRunning_ = false;
        holdRunning_ = true;
        if (isRelease)
            action.opacity = 255;
        else
            action.drawAlpha = 255;
    } else if (holdRunning_) {
        fadingOut_ = true;
        holdRunning_ = false;
        stepRunning_ = true;
    }
    return action;
}

SplashFade::Action SplashFade::press() { return pressOrRelease(false); }
SplashFade::Action SplashFade::release() { return pressOrRelease(true); }

// Plays the machine without timers and lists the alphas it draws, starting with 0. The hold
// appears as a single -1, followed by 255 as the fade-out begins.
std::vector<int> SplashFade::Schedule()
{
    std::vector<int> drawn;
    SplashFade fade;
    fade.start();
    // Bounded: the full run is well under a thousand ticks.
    for (int guard = 0; guard < 1000 && !fade.closed(); ++guard) {
        if (fade.stepRunning()) {
            const Action a = fade.stepTick();
            if (a.drawAlpha >= 0)
                drawn.push_back(a.drawAlpha);
        } else if (fade.holdRunning()) {
            drawn.push_back(-1);
            fade.holdTick();
        } else {
            break;
        }
    }
    return drawn;
}

TLOGO_FLASH::TLOGO_FLASH(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Per-pixel alpha: the picture's own transparency shows the desktop through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(420, 160);
    // Invisible until the first step tick sets an opacity.
    setWindowOpacity(0.0);

    stepTimer_.setInterval(SplashFade::StepIntervalMs);
    holdTimer_.setInterval(SplashFade::HoldIntervalMs);
    connect(&stepTimer_, &QTimer::timeout, this, &TLOGO_FLASH::StepTick);
    connect(&holdTimer_, &QTimer::timeout, this, &TLOGO_FLASH::HoldTick);
}

TLOGO_FLASH::~TLOGO_FLASH() { restoreCursor(); }

QString TLOGO_FLASH::PicturePath() { return QString::fromStdString(programFile("App_date.dat")); }

void TLOGO_FLASH::showEvent(QShowEvent* event)
{
    // Qt keeps override cursors on a stack, so the flag limits this window to one push, matched by
    // one restore.
    if (!cursorSet_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet_ = true;
    }
    QDialog::showEvent(event);
    // Lets the window system handle the show before the fade starts counting.
    QCoreApplication::processEvents();
    fade_.start();
    syncTimers();
}

void TLOGO_FLASH::drawAt(int alpha)
{
    // While the picture is null, each draw tries to load it, and the window keeps its current
    // size.
    if (picture_.isNull()) {
        // The file is read once; its name does not say it is a PNG, so the reader is told.
        QImageReader reader(PicturePath(), "png");
        picture_ = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (!picture_.isNull())
            setFixedSize(picture_.size());
    }
    // Centred on the whole screen: on one 1920 wide, a 420 wide picture goes to 960 - 210 = 750.
    // Done at each draw because loading the picture can change the size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        const QSize p = picture_.isNull() ? size() : picture_.size();
        move(s.left() + s.width() / 2 - p.width() / 2, s.top() + s.height() / 2 - p.height() / 2);
    }
    shownAlpha_ = SplashFade::drawnAlpha(alpha);
    // Window opacity runs from 0 to 1, so a shown alpha of 51 gives 0.2.
    setWindowOpacity(shownAlpha_ / 255.0);
    update();
}

void TLOGO_FLASH::apply(const SplashFade::Action& action)
{
    if (action.drawAlpha >= 0)
        drawAt(action.drawAlpha);
    if (action.opacity >= 0) {
        shownAlpha_ = SplashFade::drawnAlpha(action.opacity);
        setWindowOpacity(shownAlpha_ / 255.0);
    }
    // Closing comes last, after the drawing and with the timers already matching the finished
    // fade.
    syncTimers();
    if (action.close)
        close();
}

void TLOGO_FLASH::syncTimers()
{
    // Acts only on a difference, because starting a QTimer that is already running restarts its
    // interval.
    if (fade_.stepRunning() != stepTimer_.isActive())
        fade_.stepRunning() ? stepTimer_.start() : stepTimer_.stop();
    if (fade_.holdRunning() != holdTimer_.isActive())
        fade_.holdRunning() ? holdTimer_.start() : holdTimer_.stop();
}

void TLOGO_FLASH::StepTick() { apply(fade_.stepTick()); }

void TLOGO_FLASH::HoldTick() { apply(fade_.holdTick()); }

void TLOGO_FLASH::mousePressEvent(QMouseEvent*) { apply(fade_.press()); }

void TLOGO_FLASH::mouseReleaseEvent(QMouseEvent*) { apply(fade_.release()); }

void TLOGO_FLASH::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on Escape, so the key is swallowed and the splash stays up.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TLOGO_FLASH::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode overwrites the old pixels with transparency; blending a transparent colour over
    // them would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (!picture_.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, picture_);
    }
}

void TLOGO_FLASH::restoreCursor()
{
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
}

void TLOGO_FLASH::closeEvent(QCloseEvent* event)
{
    stepTimer_.stop();
    holdTimer_.stop();
    restoreCursor();
    QDialog::closeEvent(event);
}

// accept() and reject() end here without needing a close event, so the same cleanup is done in
// both places. Running it twice does no harm, as stopped timers and a cleared cursor flag are left
// as they are.
void TLOGO_FLASH::done(int result)
{
    stepTimer_.stop();
    holdTimer_.stop();
    restoreCursor();
    QDialog::done(result);
}

} // namespace brindle
