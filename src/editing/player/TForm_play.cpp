/*
 * Builds the preview window and connects it in both directions to a PlayerController. Buttons,
 * menu entries, the seek bar, the volume parts and the resize grip pass user input to the
 * controller, which drives the window back through the view methods at the end. Two surfaces share
 * the video's place: the panel on top and the paint box beneath, seen when the panel is hidden.
 * The maximised and full-screen states are kept in flags with saved geometries, and the layout and
 * mask code reads those flags, so they must change before the geometry does. Play() opens the list
 * and then runs the window modally until done().
 */
#include "TForm_play.h"

#include "SkinPainter.h"
#include "TVelButton.h"
#include "TVelLabel.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace brindle::editing {

namespace {

constexpr int TitleHeight = 21;
constexpr int ControlHeight = 51;
constexpr int SeekHeight = 25;

QPixmap strip(const char* name, QSize frame, const char* label)
{
    // A button picture holds four frames side by side, so a 24 x 17 button needs a 96 x 17 strip;
    // the drawn fallback is built from the same frame size.
    return skin::pictureOr(QString::fromLatin1(name), QSize(frame.width() * 4, frame.height()),
                           skin::buttonStrip(frame, QString::fromLatin1(label), false));
}

QImage imageOf(const Bitmap& b)
{
    // An empty bitmap becomes a null image, which the video surfaces paint as plain black.
    if (b.empty())
        return {};
    // Any depth other than 32 is read as three bytes per pixel in blue, green, red order.
    const QImage::Format format = b.depth == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888;
    // The QImage constructor only refers to b's bytes; the copy lets the picture outlive the
    // bitmap the caller passed in.
    return QImage(b.data.data(), b.width, b.height, b.stride(), format).copy();
}

} // namespace

// --- TForm_play -----------------------------------------------------------------------------

TForm_play::TForm_play(PlaybackPort& player, QWidget* parent) : TSkinWindow(parent, QSize(Width, Height), true)
{
    setObjectName(QStringLiteral("TForm_play"));
    setWindowTitle(QString::fromLatin1(PlayCaption));
    setMinimumSize(MinimumWidth, MinimumHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The controller receives this window as its view before the widgets exist, so it must not
    // call view methods from its constructor. It has to exist before layoutControls() at the end,
    // which asks it for the volume.
    controller_ = std::make_unique<PlayerController>(*this, player);

    // The paint box lies beneath the video panel: made first.
    PaintBox1 = new FramePaintBox(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PLAY_WINDOW = new VideoPanel(this);
    PLAY_WINDOW->setObjectName(QStringLiteral("PLAY_WINDOW"));
    Image5 = new PlayerPicture(PLAY_WINDOW, QStringLiteral("Image5"),
                               playerArt("player_placeholder.png", QSize(464, 291), Qt::black), false);
    // Lets clicks and moves over the placeholder fall through to PLAY_WINDOW, so they act as if
    // made on the bare panel.
    Image5->setAttribute(Qt::WA_TransparentForMouseEvents);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Image2 = new PlayerPicture(Panel2, QStringLiteral("Image2"),
                               playerArt("player_title_bg.png", QSize(8, TitleHeight), QColor(17, 18, 21)), true);
    Image3 = new PlayerPicture(Panel2, QStringLiteral("Image3"),
                               playerArt("player_title.png", QSize(122, TitleHeight), QColor(17, 18, 21)), false);
    auto titleButton = [this](const char* name, const char* file, const char* label) {
        auto* b = new TVelButton(Panel2);
        b->setObjectName(QString::fromLatin1(name));
        b->SetPicture(strip(file, QSize(24, 17), label));
        b->move(638, 2);
        return b;
    };
    VelButton3 = titleButton("VelButton3", "btn_player_close.png", "x");
    VelButton3->setAccessibleName(QStringLiteral("Close"));
    VelButton3->move(662, 2);
    VelButton5 = titleButton("VelButton5", "btn_player_restore.png", "r");
    VelButton5->setAccessibleName(QStringLiteral("Restore"));
    VelButton4 = titleButton("VelButton4", "btn_player_max.png", "m");
    VelButton4->setAccessibleName(QStringLiteral("Maximize"));
    VelButton5->hide();
    for (PlayerPicture* drag : {Image2, Image3})
        connect(drag, &PlayerPicture::pressed, this, [this](Qt::MouseButton b, QPoint screen) {
            // Full screen has no title bar to drag, and a right press is left out so that it does
            // not start a move.
            if (b == Qt::RightButton || full_)
                return;
            // Moved by its title bar, by the window manager where there is one.
            if (QWindow* w = windowHandle(); w && w->startSystemMove())
                return;
            // Fallback when the system does not take over the move. The offset keeps the grabbed
            // point under the cursor: with the window at (100, 100) and a press at (150, 110) it
            // is (50, 10), so moving to (170, 130) puts the window at (120, 120).
            dragFrom_ = screen - pos();
            titleDrag_ = true;
        });
    for (PlayerPicture* drag : {Image2, Image3}) {
        connect(drag, &PlayerPicture::moved, this, [this](QPoint screen) {
            if (titleDrag_)
                move(screen - dragFrom_);
        });
        connect(drag, &PlayerPicture::released, this, [this] { titleDrag_ = false; });
    }

    // Made after both video surfaces, so as a later sibling it is stacked above them.
    jd_bar = new SeekBar(this);
    jd_bar->hide();

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Image4 = new PlayerPicture(Panel1, QStringLiteral("Image4"),
                               playerArt("player_bar_bg.png", QSize(8, ControlHeight), QColor(24, 25, 30)), true);
    Image8 = new PlayerPicture(Panel1, QStringLiteral("Image8"),
                               playerArt("player_bar_end.png", QSize(25, ControlHeight), QColor(24, 25, 30)), false);
    Image9 = new PlayerPicture(Panel1, QStringLiteral("Image9"),
                               playerArt("player_grip.png", QSize(25, 25), QColor(24, 25, 30)), false);
    Image9->setCursor(Qt::SizeFDiagCursor);
    auto barButton = [this](const char* name, const char* file, int w, const char* label) {
        auto* b = new TVelButton(Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->SetPicture(strip(file, QSize(w, 48), label));
        b->setAccessibleName(QString::fromLatin1(label));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    stop_button = barButton("stop_button", "btn_player_stop.png", 43, "Stop");
    pre_button = barButton("pre_button", "btn_player_prev.png", 43, "Prev");
    play_button = barButton("play_button", "btn_player_play.png", 53, "Play");
    pause_button = barButton("pause_button", "btn_player_pause.png", 53, "Pause");
    next_button = barButton("next_button", "btn_player_next.png", 43, "Next");
    // Play and pause occupy the same spot in the layout; one of the two is hidden at a time,
    // starting with pause.
    pause_button->hide();

    auto label = [this](const char* name, int x, int w, const char* text) {
        auto* l = new TVelLabel(Panel1);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setPixelSize(11);
        l->setFont(f);
        l->SetFontColor(QColor(150, 155, 165));
        l->SetCaption(QString::fromLatin1(text));
        l->setGeometry(x, 7, w, 16);
        return l;
    };
    Label8 = label("Label8", 21, 50, ZeroTimeText);
    Label9 = label("Label9", 73, 8, "/");
    Label7 = label("Label7", 82, 60, ZeroTimeText);

    Image14 = new PlayerPicture(Panel1, QStringLiteral("Image14"),
                                playerArt("player_speaker.png", QSize(15, 15), QColor(200, 200, 200)), false);
    Image15 = new PlayerPicture(Panel1, QStringLiteral("Image15"),
                                playerArt("player_muted.png", QSize(15, 15), QColor(120, 120, 120)), false);
    Image15->hide();
    Image11 = new PlayerPicture(Panel1, QStringLiteral("Image11"),
                                playerArt("player_volume_track.png", QSize(58, 10), QColor(58, 62, 71)), false);
    // A narrow picture that is stretched, so setVolumeFill() can show the level simply by changing
    // its width.
    Image13 = new PlayerPicture(Panel1, QStringLiteral("Image13"),
                                playerArt("player_volume_fill.png", QSize(3, 10), QColor(245, 165, 36)), true);
    // Made after the track and the fill, so the knob is drawn over both and gets the presses where
    // they overlap.
    Image12 = new PlayerPicture(Panel1, QStringLiteral("Image12"),
                                playerArt("player_volume_knob.png", QSize(5, 10), QColor(238, 240, 243)), false);
    for (PlayerPicture* hand : {Image14, Image15, Image12})
        hand->setCursor(Qt::PointingHandCursor);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setStyleSheet(skin::menuStyle());
    static const char* const names[MenuEntries] = {"Play1", "Pause1", "Stop1", "FullScreen1", "Exitfullscreen1"};
    for (int i = 0; i < MenuEntries; ++i) {
        actions_[i] = PopupMenu1->addAction(QString::fromLatin1(MenuCaptions[i]));
        actions_[i]->setObjectName(QString::fromLatin1(names[i]));
    }
    setMenu(PlayerMenu{});

    PlayerController& c = *controller_;
    connect(play_button, &TVelButton::OnClick, &c, &PlayerController::play);
    connect(pause_button, &TVelButton::OnClick, &c, &PlayerController::pause);
    connect(stop_button, &TVelButton::OnClick, &c, &PlayerController::stop);
    connect(pre_button, &TVelButton::OnClick, &c, &PlayerController::previous);
    connect(next_button, &TVelButton::OnClick, &c, &PlayerController::next);
    connect(VelButton3, &TVelButton::OnClick, this, [this] { reject(); });
    connect(VelButton4, &TVelButton::OnClick, &c, &PlayerController::maximiseClicked);
    connect(VelButton5, &TVelButton::OnClick, &c, &PlayerController::restoreClicked);
    connect(actions_[Play1], &QAction::triggered, &c, &PlayerController::play);
    connect(actions_[Pause1], &QAction::triggered, &c, &PlayerController::pause);
    connect(actions_[Stop1], &QAction::triggered, &c, &PlayerController::stop);
    connect(actions_[FullScreen1], &QAction::triggered, &c, &PlayerController::fullScreenAction);
    connect(actions_[Exitfullscreen1], &QAction::triggered, &c, &PlayerController::fullScreenAction);
    // Whichever surface is visible gets the mouse, so both are wired alike. A double click runs
    // clickPicture first, from its first release, and then fullScreenAction; clickPicture has to
    // tolerate that.
    for (VideoPanel* surface : {PLAY_WINDOW, static_cast<VideoPanel*>(PaintBox1)}) {
        connect(surface, &VideoPanel::clicked, &c, &PlayerController::clickPicture);
        connect(surface, &VideoPanel::doubleClicked, &c, &PlayerController::fullScreenAction);
    }
    connect(PLAY_WINDOW, &VideoPanel::mouseMovedTo, this,
            [this](int y) { controller_->mouseOverPanel(PLAY_WINDOW->height(), y); });
    connect(PaintBox1, &VideoPanel::mouseMovedTo, this, [this](int y) {
        // Full screen, the paint box is the whole window and the bar its bottom edge.
        if (full_)
            controller_->mouseOverPanel(PaintBox1->height(), y);
        else
            controller_->mouseOverPaintBox(height(), y);
    });
    connect(jd_bar, &SeekBar::pressed, &c, &PlayerController::seekBarPressed);
    connect(jd_bar, &SeekBar::valueChanged, &c, &PlayerController::seekValueChanged);
    connect(jd_bar, &SeekBar::released, &c, &PlayerController::seekBarReleased);
    connect(jd_bar, &SeekBar::left, &c, &PlayerController::mouseLeftSeekBar);
    // Knob drags use screen coordinates, because the knob moves under the cursor and positions
    // relative to it would shift with each step.
    connect(Image12, &PlayerPicture::pressed, this, [this](Qt::MouseButton b, QPoint s) {
        if (b == Qt::LeftButton)
            controller_->pressKnob(s.x());
    });
    connect(Image12, &PlayerPicture::moved, this, [this](QPoint s) { controller_->moveKnob(s.x()); });
    connect(Image12, &PlayerPicture::released, &c, &PlayerController::releaseKnob);
    // The empty track and the filled part act as one groove: a press on either is measured from
    // the left end of Image13, so a press 30 pixels along gives 30 whichever widget took it. The
    // drag then continues like one of the knob.
    for (PlayerPicture* groove : {Image11, Image13}) {
        groove->setCursor(Qt::PointingHandCursor);
        connect(groove, &PlayerPicture::pressed, this, [this](Qt::MouseButton b, QPoint s) {
            if (b == Qt::LeftButton)
                controller_->pressGroove(s.x() - Image13->mapToGlobal(QPoint(0, 0)).x(), s.x());
        });
        connect(groove, &PlayerPicture::moved, this, [this](QPoint s) { controller_->moveKnob(s.x()); });
        connect(groove, &PlayerPicture::released, &c, &PlayerController::releaseKnob);
    }
    connect(Image14, &PlayerPicture::clicked, &c, &PlayerController::toggleMute);
    connect(Image15, &PlayerPicture::clicked, &c, &PlayerController::toggleMute);
    connect(Image9, &PlayerPicture::pressed, this, [this](Qt::MouseButton b, QPoint s) {
        if (b != Qt::LeftButton)
            return;
        controller_->pressGrip(s.x(), s.y());
        Image9->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // An empty pixmap is used instead of hide(), since a hidden widget would lose the mouse
        // and the drag would stop.
        Image9->setPicture(QPixmap()); // hidden while it drags, but still takes the moves
    });
    connect(Image9, &PlayerPicture::moved, this, [this](QPoint s) { controller_->moveGrip(s.x(), s.y()); });
    connect(Image9, &PlayerPicture::released, this, [this] {
        controller_->releaseGrip();
        Image9->setPicture(playerArt("player_grip.png", QSize(25, 25), QColor(24, 25, 30)));
        // Puts the grip back into the bottom right corner of the control bar at the size the
        // window has after the drag.
        Image9->move(width() - Image9->width(), Panel1->height() - Image9->height());
    });

    // Gives showNormalSize() a valid rectangle even if maximise() has not run yet.
    normalGeometry_ = geometry();
    layoutControls();
}

TForm_play::~TForm_play() = default;

void TForm_play::Play(PlayerController::Records records, int index, bool dvdMode, bool centre)
{
    // The list is opened before exec(), which blocks until the window closes. The records are
    // moved into the controller, so this method cannot use them afterwards.
    controller_->openList(std::move(records), index, dvdMode);
    if (centre)
        CentreOn(parentWidget() ? parentWidget()->window() : nullptr);
    exec();
}

void TForm_play::done(int result)
{
    // The controller hears of the closing first, while the window and its widgets are still in
    // place. Full screen is then left by the same path as Escape, before the base class ends the
    // modal loop.
    controller_->closed();
    if (full_)
        controller_->escapePressed();
    TSkinWindow::done(result);
}

void TForm_play::paintPlainBackground(QPainter& painter) { painter.fillRect(rect(), Qt::black); }

void TForm_play::placePictureAreas()
{
    // In full screen both surfaces fill the window and the seek bar lies over their bottom edge.
    // Otherwise the panel ends where the seek bar starts: at height 500 the panel runs from 21 for
    // 403 pixels, and the bar sits at 424. The max() calls keep heights from going negative in a
    // very low window.
    const int w = width(), h = height();
    if (full_) {
        PLAY_WINDOW->setGeometry(0, 0, w, h);
        PaintBox1->setGeometry(0, 0, w, h);
        PaintBox1->setArea(QSize(w, h));
        jd_bar->setGeometry(0, h - SeekHeight, w, SeekHeight);
    } else {
        PLAY_WINDOW->setGeometry(0, TitleHeight, w, std::max(0, h - TitleHeight - ControlHeight - SeekHeight));
        PaintBox1->setGeometry(0, TitleHeight, w, std::max(0, h - BarsHeight));
        PaintBox1->setArea(QSize(w, std::max(0, h - BarsHeight)));
        jd_bar->setGeometry(0, h - ControlHeight - SeekHeight, w, SeekHeight);
    }
    // Centres the placeholder in the panel: 800 pixels wide leaves (800 - 464) / 2 = 168 on each
    // side. It must follow the panel's setGeometry above.
    Image5->move((PLAY_WINDOW->width() - Image5->width()) / 2, (PLAY_WINDOW->height() - Image5->height()) / 2);
}

void TForm_play::layoutControls()
{
    const int w = width(), h = height();
    // Horizontal positions come from controlBarLayout() for the current width, while vertical ones
    // are fixed here. Pairs that replace each other, such as play and pause, get the same
    // position, so swapping them needs no new layout.
    const ControlBarLayout l = controlBarLayout(w);
    Panel2->setGeometry(0, 0, w, TitleHeight);
    Image2->setGeometry(0, 0, w, TitleHeight);
    VelButton3->move(l.close, 2);
    VelButton4->move(l.maximise, 2);
    VelButton5->move(l.maximise, 2);
    Panel1->setGeometry(0, h - ControlHeight, w, ControlHeight);
    Image4->setGeometry(0, 0, w, ControlHeight);
    Image8->move(l.endPiece, 0);
    Image9->move(l.grip, ControlHeight - Image9->height());
    play_button->move(l.play, 1);
    pause_button->move(l.play, 1);
    pre_button->move(l.previous, 1);
    next_button->move(l.next, 1);
    stop_button->move(l.stop, 1);
    Image11->move(l.volumeTrack, 20);
    Image13->move(l.volumeFill, 20);
    Image14->move(l.speaker, 16);
    Image15->move(l.speaker, 16);
    // Comes after Image13 has been moved, because the knob is placed relative to the fill's left
    // edge; run earlier, it would leave the knob at the old place.
    setVolumeFill(controller_->volumeFill());
    placePictureAreas();
}

void TForm_play::resizeEvent(QResizeEvent* event)
{
    TSkinWindow::resizeEvent(event);
    // A rounded mask left from the normal size would cut the corners of a window that covers the
    // screen.
    if (full_ || maximised_)
        clearMask();
    layoutControls();
    // Told last, so that the controller reads sizes from the finished layout.
    controller_->windowChanged();
}

void TForm_play::moveEvent(QMoveEvent* event)
{
    TSkinWindow::moveEvent(event);
    controller_->windowChanged();
}

void TForm_play::keyPressEvent(QKeyEvent* event)
{
    // Escape never closes this window: it only leaves full screen.
    if (event->key() == Qt::Key_Escape) {
        controller_->escapePressed();
        return;
    }
    TSkinWindow::keyPressEvent(event);
}

void TForm_play::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

QRect TForm_play::screenArea(bool whole) const
{
    // Falls back to the primary screen, and with no screen at all to the current geometry, so that
    // a caller's setGeometry() changes nothing. The available area leaves out space reserved for
    // task bars and the like; the whole one includes it.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return geometry();
    return whole ? s->geometry() : s->availableGeometry();
}

// --- PlayerView -----------------------------------------------------------------------------

void TForm_play::setPlayButtonShown(bool play)
{
    play_button->setVisible(play);
    pause_button->setVisible(!play);
}

void TForm_play::setRestoreButtonShown(bool restore)
{
    VelButton5->setVisible(restore);
    VelButton4->setVisible(!restore);
}

void TForm_play::repaintVideoPanel() { PLAY_WINDOW->update(); }

void TForm_play::setPositionText(const std::string& text) { Label8->SetCaption(QString::fromStdString(text)); }

void TForm_play::setDurationText(const std::string& text) { Label7->SetCaption(QString::fromStdString(text)); }

void TForm_play::setSeekValue(int value)
{
    // Blocks valueChanged, which would otherwise reach seekValueChanged as if the user had moved
    // the bar. The repaint still happens, since update() is not a signal.
    const QSignalBlocker quiet(jd_bar);
    jd_bar->setValue(value);
}

void TForm_play::setSeekBarVisible(bool on)
{
    // Raised before it is shown, so it lies over the video surfaces it overlaps in full screen.
    if (on)
        jd_bar->raise();
    jd_bar->setVisible(on);
}

void TForm_play::setPlaceholderVisible(bool on) { Image5->setVisible(on); }

void TForm_play::setVideoPanelVisible(bool on)
{
    PLAY_WINDOW->setVisible(on);
    // Clears the surface that is about to be seen: the panel when it is shown, the paint box when
    // hiding the panel uncovers it. Either way no frame from earlier playback appears.
    if (on)
        PLAY_WINDOW->setPicture({});
    else
        PaintBox1->setPicture({});
}

void TForm_play::showPicture(const Bitmap& frame) { PaintBox1->setPicture(imageOf(frame)); }

void TForm_play::clearPicture() { PaintBox1->setPicture({}); }

void TForm_play::showPanelPicture(const Bitmap& frame) { PLAY_WINDOW->setPicture(imageOf(frame)); }

void TForm_play::showSubtitle(const SubtitleOverlay& overlay)
{
    // The overlay goes to one surface and an empty one to the other, so a subtitle does not linger
    // on the surface that no longer shows the video.
    PLAY_WINDOW->setSubtitle(overlay.panel ? overlay : SubtitleOverlay());
    PaintBox1->setSubtitle(overlay.panel ? SubtitleOverlay() : overlay);
}

std::pair<int, int> TForm_play::videoPanelSize() const { return {PLAY_WINDOW->width(), PLAY_WINDOW->height()}; }

void TForm_play::setMenu(const PlayerMenu& m)
{
    actions_[Play1]->setEnabled(m.play);
    actions_[Pause1]->setEnabled(m.pause);
    actions_[Stop1]->setEnabled(m.stop);
    actions_[FullScreen1]->setEnabled(m.fullScreen);
    actions_[Exitfullscreen1]->setEnabled(m.exitFullScreen);
}

void TForm_play::setVolumeFill(int fillWidth)
{
    // The knob stands at the right end of the fill: with Image13 at x 400 and a width of 30 it
    // goes to 430. At width 0 the fill is hidden and the knob rests at the left end.
    Image13->resize(fillWidth, Image13->height());
    Image13->setVisible(fillWidth > 0);
    Image12->move(Image13->x() + fillWidth, 20);
}

void TForm_play::setMuted(bool muted)
{
    Image14->setVisible(!muted);
    Image15->setVisible(muted);
}

void TForm_play::setBusy(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TForm_play::setWaiting(bool on)
{
    if (wait_)
        wait_(on);
}

// Maximising and full screen are done here with setGeometry(), which Qt's own window state does
// not reflect, so the flags are asked first. Full screen counts as maximised too.
bool TForm_play::isMaximized() const { return maximised_ || full_ || TSkinWindow::isMaximized(); }

void TForm_play::maximise()
{
    // The normal geometry is saved on the first call only; a repeated call would store the
    // maximised rectangle and leave nothing to return to.
    if (!maximised_)
        normalGeometry_ = geometry();
    // Set before setGeometry(), because resizeEvent() reads it to decide whether the mask must go.
    maximised_ = true;
    setGeometry(screenArea(false));
}

void TForm_play::showNormalSize()
{
    maximised_ = false;
    setGeometry(normalGeometry_);
    // The outline is cut from the current size, so this has to follow setGeometry().
    setMask(roundedOutline(size()));
}

void TForm_play::enterFullScreen()
{
    // Both values are taken before the geometry changes; leaveFullScreen() restores from them.
    // maximised_ itself is left alone during full screen.
    savedMaximised_ = maximised_;
    fullRestore_ = geometry();
    full_ = true;
    for (QWidget* w : {Panel2, Panel1})
        w->hide();
    jd_bar->hide();
    raise();
    clearMask();
    setGeometry(screenArea(true));
    // Called directly as well, since setGeometry() brings no resize event when the window already
    // has the size of the screen, for instance after maximising on a screen without reserved
    // space.
    placePictureAreas();
    PaintBox1->show();
    PaintBox1->lower();
}

void TForm_play::leaveFullScreen()
{
    // Cleared first, so that a resize event caused by the calls below already lays out the
    // windowed arrangement.
    full_ = false;
    for (QWidget* w : {Panel2, Panel1})
        w->show();
    jd_bar->hide();
    // A maximised window takes the screen's available area afresh instead of the saved rectangle;
    // a normal one returns to exactly where it was.
    if (savedMaximised_)
        setGeometry(screenArea(false));
    else
        setGeometry(fullRestore_);
    // Only the normal size gets rounded corners back; a maximised window stays unmasked.
    if (!maximised_)
        setMask(roundedOutline(size()));
    layoutControls();
    PaintBox1->show();
    // Keeps the paint box beneath the panel and the seek bar, as the constructor stacked them.
    PaintBox1->lower();
}

std::pair<int, int> TForm_play::windowSize() const { return {width(), height()}; }

void TForm_play::resizeWindow(int w, int h) { resize(w, h); }

void TForm_play::closeWindow() { reject(); }

} // namespace brindle::editing
