/*
 * Drives the push button and its toggle variant as offscreen widgets and checks the frames, fades,
 * clicks and captions they show. Pictures are strips of four solid colours, so one painted pixel
 * tells which frame is on screen. Enter and leave events start a fade, and the tests step its
 * ticks by hand instead of waiting for the timer. The toggle tests reuse the button fixture,
 * because the toggle is a button whose down state overrides hover. The last test uses a shown,
 * active window, since keyboard focus needs one.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "ControlsTest.h"
#include "TVelButton.h"

using namespace brindle;
using controlstest::frameColors;

namespace {

class ButtonTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed, and SetUp runs ahead
    // of the test body that creates the buttons.
    void SetUp() override { controlstest::app(); }

    // Runs the fade timer's ticks by hand until it stops; returns how many ran.
    static int finishFade(TVelButton& b)
    {
        // The limit of 100 turns a fade that never stops into a wrong count instead of a hang. A
        // fade that is already over returns 0.
        int ticks = 0;
        while (b.fadeTimer().isActive() && ticks < 100) {
            b.fadeTick();
            ++ticks;
        }
        return ticks;
    }

    // The sample point is 40 pixels down, so the picture must be taller than that; the 40 x 50
    // strips are, a 40 x 20 one is not.
    static QColor painted(TVelButton& b) { return controlstest::paintedAt(b, QPoint(5, 40)); }
};

TEST_F(ButtonTest, PictureSizesTheButtonToOneFrameAndTurnsAniOn)
{
    TVelButton b;
    EXPECT_EQ(b.size(), QSize(105, 105));
    // Ani is switched off first, so finding it on below proves that SetPicture did it.
    b.SetAni(false);
    b.SetPicture(controlstest::solidStrip(40, 50));
    // The strip is 160 x 50 with four frames side by side, which leaves 40 x 50 for one frame.
    EXPECT_EQ(b.size(), QSize(40, 50));
    EXPECT_TRUE(b.Ani());
    EXPECT_EQ(painted(b), frameColors()[0]);
}

TEST_F(ButtonTest, HoverFadesInOverTwentySixTicksAndOutAgain)
{
    TVelButton b;
    b.SetPicture(controlstest::solidStrip(40, 50));
    QSignalSpy entered(&b, &TVelButton::OnMouseEnter);
    controlstest::sendEnter(b);
    EXPECT_EQ(entered.count(), 1);
    // Without a running timer finishFade would return 0 at once, so the test stops here.
    ASSERT_TRUE(b.fadeTimer().isActive());
    EXPECT_EQ(b.fadeTimer().interval(), 10);

    b.fadeTick();
    b.fadeTick();
    // A frame number of -1 means that a blend is showing. The level drawn by the second tick is
    // 10, out of a full 255.
    EXPECT_EQ(b.shownFrame(), -1);
    EXPECT_EQ(b.shownBlendLevel(), 10);
    // Half way the painted colour lies between the normal and the hover frame.
    for (int i = 0; i < 11; ++i)
        b.fadeTick();
    const QColor mid = painted(b);
    // The normal frame has no green and the hover frame no red, so both channels above 60 rule out
    // either pure frame.
    EXPECT_GT(mid.red(), 60);
    EXPECT_GT(mid.green(), 60);

    // 2 + 11 ticks have run already, and 13 more make the full 26.
    EXPECT_EQ(finishFade(b), 13);
    EXPECT_EQ(b.shownFrame(), FrameHover);
    EXPECT_EQ(b.fade().level(), 255);
    EXPECT_EQ(b.fade().direction(), VelFade::Direction::None);
    EXPECT_EQ(painted(b), frameColors()[1]);

    controlstest::sendLeave(b);
    // The way out takes as many ticks as the way in, from level 255 back to 0.
    EXPECT_EQ(finishFade(b), 26);
    EXPECT_EQ(b.shownFrame(), FrameNormal);
    EXPECT_EQ(b.fade().level(), 0);
    EXPECT_EQ(painted(b), frameColors()[0]);
}

TEST_F(ButtonTest, WithoutAniHoverSwitchesAtOnce)
{
    TVelButton b;
    b.SetPicture(controlstest::solidStrip(40, 50));
    // This has to follow SetPicture, which turns Ani on again.
    b.SetAni(false);
    controlstest::sendEnter(b);
    EXPECT_FALSE(b.fadeTimer().isActive());
    EXPECT_EQ(b.shownFrame(), FrameHover);
    controlstest::sendLeave(b);
    EXPECT_EQ(b.shownFrame(), FrameNormal);
}

TEST_F(ButtonTest, PressStopsTheFadeAndReleaseOverTheButtonClicks)
{
    TVelButton b;
    b.SetPicture(controlstest::solidStrip(40, 50));
    QSignalSpy clicks(&b, &TVelButton::OnClick);
    controlstest::sendEnter(b);
    // One tick leaves the fade under way, so the press has something to stop.
    b.fadeTick();

    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(b.fadeTimer().isActive());
    // The press jumps the level to its end value instead of leaving it part way; the later fade
    // out starts from there.
    EXPECT_EQ(b.fade().level(), 255);
    EXPECT_EQ(b.shownFrame(), FramePressed);
    EXPECT_EQ(painted(b), frameColors()[2]);

    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(b.shownFrame(), FrameHover);
    EXPECT_EQ(clicks.count(), 1);

    // A release away from the button shows the hover frame but is no click.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
    // x = 300 lies far outside the 40 pixel wide button, so the count stays at the 1 of the first
    // click.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(clicks.count(), 1);

    // The right button neither presses nor clicks.
    QTest::mousePress(&b, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&b, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(b.shownFrame(), FrameHover);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonTest, AFadeOutAfterAPressStartsFromFullHover)
{
    TVelButton b;
    b.SetPicture(controlstest::solidStrip(40, 50));
    // No enter event comes first, so the full level can only stem from the press.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(10, 10));
    controlstest::sendLeave(b);
    b.fadeTick();
    EXPECT_EQ(b.shownBlendLevel(), 255);
    // One tick by hand and 25 here give the usual 26, so the fade out was not shortened.
    EXPECT_EQ(finishFade(b), 25);
    EXPECT_EQ(b.shownFrame(), FrameNormal);
}

TEST_F(ButtonTest, DisabledShowsFrameThreeAndIgnoresHover)
{
    TVelButton b;
    b.SetPicture(controlstest::solidStrip(40, 50));
    QSignalSpy entered(&b, &TVelButton::OnMouseEnter);
    b.setEnabled(false);
    EXPECT_EQ(painted(b), frameColors()[3]);
    controlstest::sendEnter(b);
    EXPECT_FALSE(b.fadeTimer().isActive());
    // The signal still goes out from a disabled button; just the fade and the hover frame are held
    // back.
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(painted(b), frameColors()[3]);
    b.setEnabled(true);
    EXPECT_EQ(painted(b), frameColors()[0]);
}

TEST_F(ButtonTest, CaptionSitsLeftOfCentreAtRowNine)
{
    TVelButton b;
    b.SetPicture(controlstest::solidStrip(200, 40));
    b.SetMYText(QStringLiteral("Convert"));
    const int tw = QFontMetrics(TVelButton::captionFont()).horizontalAdvance(QStringLiteral("Convert"));
    // With a text 50 pixels wide the caption would start at 100 - 25 - 20 = 55. The width is
    // measured because it depends on the installed font.
    EXPECT_EQ(b.captionOrigin(), QPoint(100 - tw / 2 - 20, 9));
    // Yellow is in none of the strip's frames, so a yellow pixel in rows 9 to 27 must belong to
    // the caption.
    b.SetMYTextColor(QColor(255, 255, 0));
    const QImage img = b.grab().toImage();
    bool yellow = false;
    for (int x = 0; x < img.width() && !yellow; ++x)
        for (int y = 9; y < 28 && !yellow; ++y)
            yellow = img.pixelColor(x, y) == QColor(255, 255, 0);
    EXPECT_TRUE(yellow);
}

// A suite name of its own, with the button fixture's set-up and helpers; they take a TVelButton
// reference, which the toggle converts to.
class ToggleTest : public ButtonTest {};

TEST_F(ToggleTest, DownShowsThePressedFrameAndKeepsItUnderTheMouse)
{
    TVelButton_trun t;
    t.SetPicture(controlstest::solidStrip(40, 50));
    t.SetDown(true);
    EXPECT_EQ(t.shownFrame(), FramePressed);
    controlstest::sendEnter(t);
    EXPECT_FALSE(t.fadeTimer().isActive());
    EXPECT_EQ(t.shownFrame(), FramePressed);
    // Hover changes the caption colour of a toggle that is down, though its frame stays the same.
    EXPECT_EQ(t.captionColor(), TVelButton_trun::activeCaptionColor());
    controlstest::sendLeave(t);
    EXPECT_FALSE(t.fadeTimer().isActive());
    EXPECT_EQ(t.shownFrame(), FramePressed);
    EXPECT_EQ(t.captionColor(), TVelButton_trun::restCaptionColor());
    EXPECT_EQ(painted(t), frameColors()[2]);
    t.SetDown(false);
    EXPECT_EQ(t.shownFrame(), FrameNormal);
}

TEST_F(ToggleTest, PressFlipsDownAndPicksTheFrameByTheStateBefore)
{
    struct Case {
        bool downBefore;
        bool downAfter;
        int frameAfterPress;
        int frameAfterRelease;
    };
    // A toggle that was up goes down and shows the pressed frame. One that was down comes up and
    // shows hover, as the mouse is still over it. The release changes neither frame.
    const Case cases[] = {{false, true, FramePressed, FramePressed}, {true, false, FrameHover, FrameHover}};
    for (const Case& c : cases) {
        TVelButton_trun t;
        t.SetPicture(controlstest::solidStrip(40, 50));
        t.SetDown(c.downBefore);
        QSignalSpy clicks(&t, &TVelButton::OnClick);
        QTest::mousePress(&t, Qt::LeftButton, {}, QPoint(5, 5));
        // Down flips on the press already, before the release that makes the click.
        EXPECT_EQ(t.Down(), c.downAfter);
        EXPECT_EQ(t.shownFrame(), c.frameAfterPress);
        EXPECT_EQ(t.fade().level(), 255);
        QTest::mouseRelease(&t, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(t.shownFrame(), c.frameAfterRelease);
        EXPECT_EQ(clicks.count(), 1);
        EXPECT_EQ(t.captionColor(), TVelButton_trun::activeCaptionColor());
    }
}

TEST_F(ToggleTest, AnUpToggleFadesLikeAButton)
{
    TVelButton_trun t;
    t.SetPicture(controlstest::solidStrip(40, 50));
    controlstest::sendEnter(t);
    ASSERT_TRUE(t.fadeTimer().isActive());
    EXPECT_EQ(finishFade(t), 26);
    EXPECT_EQ(t.shownFrame(), FrameHover);
    controlstest::sendLeave(t);
    // One tick puts the fade out under way, so SetDown has a running timer to stop.
    t.fadeTick();
    // Going down in the middle of a fade must not end on the hover frame.
    t.SetDown(true);
    EXPECT_FALSE(t.fadeTimer().isActive());
    EXPECT_EQ(painted(t), frameColors()[2]);
}

} // namespace

TEST_F(ButtonTest, TheKeyboardAndScreenReadersPressItAsTheMouseDoes)
{
    // The host owns the three buttons as their parent and deletes them when it leaves scope. The
    // order of creation is the Tab order, so b follows first.
    QWidget host;
    auto* first = new TVelButton(&host);
    auto* b = new TVelButton(&host);
    auto* toggle = new TVelButton_trun(&host);
    for (TVelButton* each : {first, b, static_cast<TVelButton*>(toggle)})
        each->SetPicture(controlstest::solidStrip(40, 20));
    b->setToolTip(QStringLiteral("Add Video"));
    b->setShortcutText(QStringLiteral("Ctrl+O"));
    // The tool tip is put together from the text and the shortcut, although they were set by
    // separate calls.
    EXPECT_EQ(b->toolTip(), "Add Video (Ctrl+O)");
    toggle->setAccessibleName(QStringLiteral("Merge into one file"));
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasFocus());
    QTest::keyClick(&host, Qt::Key_Tab);
    ASSERT_TRUE(b->hasFocus()) << "reached with Tab";

    QSignalSpy clicks(b, &TVelButton::OnClick);
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    // Space, Return and Enter click once; Space with Ctrl and a plain letter do not.
    for (const Key k : {Key{Qt::Key_Space, {}, 1}, Key{Qt::Key_Return, {}, 1}, Key{Qt::Key_Enter, {}, 1},
                        Key{Qt::Key_Space, Qt::ControlModifier, 0}, Key{Qt::Key_A, {}, 0}}) {
        clicks.clear();
        QTest::keyClick(b, k.key, k.modifiers);
        EXPECT_EQ(clicks.count(), k.clicks) << k.key;
    }
    b->setEnabled(false);
    clicks.clear();
    b->click();
    EXPECT_EQ(clicks.count(), 0);
    b->setEnabled(true);

    // A screen reader sees a named push button and can press it; the toggle is a check box.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Button);
    // The accessible name leaves out the shortcut that the tool tip shows.
    EXPECT_EQ(a->text(QAccessible::Name), "Add Video");
    EXPECT_TRUE(a->state().focusable);
    ASSERT_TRUE(a->actionInterface());
    // The spy was cleared before the disabled click, so the single signal counted next comes from
    // this action.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);
    QAccessibleInterface* t = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->role(), QAccessible::CheckBox);
    EXPECT_EQ(t->text(QAccessible::Name), "Merge into one file");
    EXPECT_FALSE(t->state().checked);
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->Down());
    // The interface was fetched before the key press, so it must read the state afresh and not
    // keep a copy.
    EXPECT_TRUE(t->state().checked);
}
