// The player window clicked offscreen, on the real player.
#include "PlayerFixture.h"

#include "TForm_play.h"
#include "TVelButton.h"
#include "TVelLabel.h"

#include <QAction>
#include <QMenu>

using namespace playertest;

namespace {

struct WindowRig {
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::unique_ptr<engine::TFFPlayer> player;
    std::unique_ptr<FFPlayerPort> port;
    std::unique_ptr<TForm_play> window;
    WindowRig()
    {
        testsupport::qtApp();
        player = std::make_unique<engine::TFFPlayer>(TestClock::output(clock));
        port = std::make_unique<FFPlayerPort>(*player);
        window = std::make_unique<TForm_play>(*port);
        port->connect(window->controller());
        window->controller().setRecentSeekPeriod(300);
    }
    ~WindowRig() { player.reset(); }
    TForm_play& w() { return *window; }
    // Plays `records` modally; `act` runs once the window is up and must close it.
    bool play(PlayerController::Records records, std::function<void()> act)
    {
        bool ran = false;
        testsupport::ModalGuard guard([&] {
            ran = true;
            act();
        });
        w().Play(std::move(records), 0, false, false);
        return ran && !guard.fired();
    }
    // Lets the swap timer apply what it holds: waits for it to fire, however late that is.
    void settle()
    {
        ASSERT_TRUE(waitFor([&] { return !w().controller().swapTimer().isActive(); }));
    }
};

void press(QWidget* w, QPoint at) { QTest::mousePress(w, Qt::LeftButton, {}, at); }

int brightest(const QImage& img, const QRect& r)
{
    int best = 0;
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3)
            best = std::max(best, qGray(img.pixel(x, y)));
    return best;
}

} // namespace

TEST(PlayerWindow, ClickedThroughAsAUserWould)
{
    WindowRig rig;
    TForm_play& w = rig.w();
    const bool ok = rig.play({record(videoClip(), 4000000)}, [&] {
        EXPECT_EQ(w.windowTitle(), "Play");
        EXPECT_EQ(w.size(), QSize(689, 473));
        EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(w.durationLabel()->Caption(), "00:00:04");
        rig.settle();
        EXPECT_TRUE(w.pauseButton()->isVisible());
        EXPECT_FALSE(w.playButton()->isVisible());
        EXPECT_FALSE(w.videoPanel()->isVisible()) << "a file's pictures are in the paint box";
        ASSERT_TRUE(waitFor([&] { return !w.paintBox()->picture().isNull(); }));
        ASSERT_TRUE(waitFor([&] { return w.positionLabel()->Caption() != "00:00:00"; }));
        rig.clock->hold(); // it plays on, however long the test takes, without reaching its end
        const QImage shot = w.grab().toImage();
        EXPECT_GT(brightest(shot, QRect(200, 100, 280, 200)), 60) << "the picture is painted";

        // Pause by its button, play again by a click on the picture.
        QTest::mouseClick(w.pauseButton(), Qt::LeftButton, {}, QPoint(20, 20));
        rig.settle();
        EXPECT_TRUE(w.playButton()->isVisible());
        EXPECT_EQ(rig.player->state(), engine::psPause);
        QTest::mouseClick(w.paintBox(), Qt::LeftButton, {}, QPoint(300, 150));
        ASSERT_TRUE(waitFor([&] { return rig.player->state() == engine::psPlay; }));

        // The menu and its captions.
        QStringList captions;
        for (QAction* a : w.popupMenu()->actions())
            captions << a->text();
        EXPECT_EQ(captions, (QStringList{"Play", "Pause", "Stop", "Full screen", "Exit full screen"}));
        EXPECT_FALSE(w.menuAction(TForm_play::Play1)->isEnabled());
        EXPECT_TRUE(w.menuAction(TForm_play::Pause1)->isEnabled());

        // The seek bar shows near the bottom of the picture and hides as the mouse leaves.
        QMouseEvent near(QEvent::MouseMove, QPointF(300, w.paintBox()->height() - 5), QPointF(), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.paintBox(), &near);
        EXPECT_TRUE(w.seekBar()->isVisible());
        // A click half way along seeks there.
        const int half = 6 + (w.seekBar()->width() - 30) / 2;
        QTest::mouseClick(w.seekBar(), Qt::LeftButton, {}, QPoint(half, 12));
        EXPECT_NEAR(w.seekBar()->value(), 500, 2);
        EXPECT_EQ(w.seekBar()->playedWidth(), (w.seekBar()->width() - 30) / 2);
        ASSERT_TRUE(waitFor([&] { return rig.player->position() >= 1900000; }));

        // The grip: larger, then no smaller than the minimum; the buttons stay centred.
        PlayerPicture* grip = w.resizeGrip();
        press(grip, QPoint(5, 5));
        QMouseEvent grow(QEvent::MouseMove, QPointF(105, 55), grip->mapToGlobal(QPointF(105, 55)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &grow);
        EXPECT_EQ(w.size(), QSize(789, 523));
        EXPECT_EQ(w.playButton()->x(), 789 / 2 - 26);
        QMouseEvent shrink(QEvent::MouseMove, QPointF(-3000, -3000), grip->mapToGlobal(QPointF(-3000, -3000)),
                           Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &shrink);
        EXPECT_EQ(w.size(), QSize(210, 150));
        QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(grip->x() + grip->width(), 210);
        w.resize(689, 473);

        // A double click on the picture: full screen, playback as before; Esc comes back.
        // As a real double click comes: press, release, double click, release.
        rig.settle();
        QTest::mouseClick(w.paintBox(), Qt::LeftButton, {}, QPoint(300, 150));
        QTest::mouseDClick(w.paintBox(), Qt::LeftButton, {}, QPoint(300, 150));
        QTest::mouseRelease(w.paintBox(), Qt::LeftButton, {}, QPoint(300, 150));
        EXPECT_FALSE(w.controlBar()->isVisible());
        EXPECT_FALSE(w.titleBar()->isVisible());
        EXPECT_TRUE(w.paintBox()->isVisible());
        QTest::qWait(80);
        EXPECT_EQ(rig.player->state(), engine::psPlay);
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_TRUE(w.controlBar()->isVisible());
        EXPECT_EQ(w.size(), QSize(689, 473));
        EXPECT_TRUE(w.isVisible()) << "Esc does not close the window";

        QTest::mouseClick(w.closeButton(), Qt::LeftButton, {}, QPoint(5, 5));
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(waitFor([&] { return rig.player->state() == engine::psClosed; }));
}

TEST(PlayerWindow, AnAudioFileShowsTheBlackPanelAndTheSpeakerMutes)
{
    WindowRig rig;
    TForm_play& w = rig.w();
    const bool ok = rig.play({record(audioClip(), 3000000)}, [&] {
        EXPECT_TRUE(w.videoPanel()->isVisible());
        EXPECT_FALSE(w.placeholder()->isVisible());
        ASSERT_TRUE(waitFor([&] { return w.positionLabel()->Caption() != "00:00:00"; }));
        const QImage shot = w.grab().toImage();
        EXPECT_EQ(brightest(shot, QRect(10, 30, 660, 360)), 0);

        QTest::mouseClick(w.speaker(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(w.mutedSpeaker()->isVisible());
        EXPECT_FALSE(w.speaker()->isVisible());
        EXPECT_TRUE(rig.player->mute());
        QTest::mouseClick(w.mutedSpeaker(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(rig.player->mute());

        // The knob dragged to the left end silences; the fill follows it.
        PlayerPicture* knob = w.volumeKnob();
        press(knob, QPoint(2, 5));
        QMouseEvent left(QEvent::MouseMove, QPointF(-200, 5), knob->mapToGlobal(QPointF(-200, 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(knob, &left);
        EXPECT_EQ(rig.player->audioVolume(), 0);
        EXPECT_EQ(knob->x(), w.volumeFill()->x());
        QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(2, 5));

        // Stop shows the placeholder.
        QTest::mouseClick(w.stopButton(), Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_TRUE(w.placeholder()->isVisible());
        w.reject();
    });
    EXPECT_TRUE(ok);
}

// Subtitles go over the picture as it is fitted on screen: a picture piece where its canvas
// puts it (also when the video fills only part of the frame shown), text as light letters near
// the bottom of the video; an empty overlay takes them away.
TEST(PlayerWindow, SubtitlesAreDrawnOverTheFittedPicture)
{
    testsupport::qtApp();
    struct Case {
        QSize frame;
        FramePlace video; // in the frame's pixels
        QPoint pieceMiddle, outside; // on screen
    } cases[] = {
        {{320, 180}, {0, 0, 320, 180}, {80, 40}, {200, 40}}, // the frame twice as large on screen
        {{640, 360}, {160, 0, 320, 360}, {200, 40}, {100, 40}}, // a narrow video inside the frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.width());
        FramePaintBox box(nullptr);
        box.resize(640, 400);
        box.setArea(QSize(640, 360));
        QImage black(c.frame, QImage::Format_RGB888);
        black.fill(Qt::black);
        box.setPicture(black);
        auto sub = std::make_shared<engine::PlayerSubtitle>();
        sub->canvasWidth = 320;
        sub->canvasHeight = 180;
        engine::PlayerSubtitle::Piece piece;
        piece.x = 20;
        piece.y = 10;
        piece.width = 40;
        piece.height = 20;
        piece.rgba.assign(size_t(piece.width) * piece.height * 4, 255);
        sub->pieces.push_back(piece);
        sub->lines = {"Hello", "there"};
        box.setSubtitle({sub, c.video, false});
        QImage shot = box.grab().toImage();
        EXPECT_GT(qGray(shot.pixel(c.pieceMiddle)), 240);
        EXPECT_LT(qGray(shot.pixel(c.outside)), 20);
        EXPECT_GT(brightest(shot, QRect(240, 250, 160, 105)), 200) << "the text near the bottom";
        EXPECT_LT(brightest(shot, QRect(240, 120, 160, 60)), 30);
        box.setSubtitle({});
        shot = box.grab().toImage();
        EXPECT_LT(brightest(shot, QRect(0, 0, 640, 360)), 30);
    }
}
