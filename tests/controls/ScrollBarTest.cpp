/*
 * Checks the scroll bar from its pure geometry functions up to mouse handling, painting and hover
 * fades. The fixture gives the bar pictures that make it 474 pixels high, and content() then sets
 * how much there is to scroll. Mouse events are sent straight to the widget, while repeatTick()
 * and fadeTick() are called by hand in place of the timers, so the tests count ticks instead of
 * waiting. Most expected numbers follow from a 440 pixel track between two 17 pixel arrows.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>

#include "ControlsTest.h"
#include "TVelScrollBar.h"

using namespace brindle;
using Look = TVelScrollBar::Look;

namespace {

// Builds the event the way Qt reports it: a move names no button but still has the left one held,
// and a release has none held. The x of 5 lies inside the 17 pixel wide bar.
void sendMouse(QWidget& w, QEvent::Type type, int y, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF at(5, y);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, at, at, type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// The thumb source strip: rows 0-4 top cap (red), 5-9 bottom cap (green), 10-14 body (blue),
// 15-24 the grip (white).
QPixmap barStrip()
{
    // The four frames look alike here, so a colour read from the thumb tells which source row it
    // came from, not which frame.
    QImage img(17 * 4, 25, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, img.width(), 5, Qt::red);
    p.fillRect(0, 5, img.width(), 5, Qt::green);
    p.fillRect(0, 10, img.width(), 5, Qt::blue);
    p.fillRect(0, 15, img.width(), 10, Qt::white);
    return QPixmap::fromImage(img);
}

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The heights add up to the bar's own: 17 + 440 + 17 = 474.
        bar.SetPicture_Button1(controlstest::solidStrip(17, 17));
        bar.SetPicture_Button2(controlstest::solidStrip(17, 17));
        bar.SetPicture_Space(controlstest::solidStrip(17, 440));
        bar.SetPicture_Bar(barStrip());
    }

    // Content of `max` pixels with 474 in view.
    void content(int max)
    {
        // The bar ignores extents that would put MaxHeight below ShowHeight, so the order matters.
        // The maximum is first raised if needed, then the view is set, and only then is the
        // maximum brought down to its target.
        bar.SetMaxHeight(std::max(max, bar.MaxHeight()));
        bar.SetShowHeight(474);
        bar.SetMaxHeight(max);
    }

    // Members are constructed in order of declaration, so this must stay above the bar: the
    // application has to exist before a widget does.
    controlstest::AppUser appUser;
    TVelScrollBar bar;
};

TEST(ScrollMath, ThumbHeightOffsetAndPosition)
{
    struct Case {
        int controlHeight, bh1, show, max, position;
        int barh, offset;
    };
    // With a 440 pixel track, 440 * 474 / 515 = 404.97 gives a thumb of 405 and leaves 35 pixels
    // free. The range is 515 - 474 = 41, so position 41 maps to offset 35. In the 10 of 1000 case
    // the share would be 4.4 pixels, so the minimum of 20 applies and 420 stay free.
    const Case cases[] = {
        {474, 17, 474, 515, 0, 405, 0}, // the track share of the view, rounded
        {474, 17, 474, 515, 41, 405, 35}, // at the end the thumb touches the lower arrow
        {474, 17, 474, 515, 20, 405, 17}, // 35 * 20 / 41 = 17.07
        {474, 17, 10, 1000, 0, 20, 0}, // never below 20 pixels
        {474, 17, 10, 1000, 990, 20, 420}, {474, 17, 0, 0, 0, 440, 0}, // nothing to show: no division by zero
        {474, 17, 474, 474, 5, 440, 0},
    };
    for (const Case& c : cases) {
        const int barh = velscroll::thumbHeight(c.controlHeight, c.bh1, c.show, c.max);
        EXPECT_EQ(barh, c.barh) << c.show << "/" << c.max;
        const int bspach = c.controlHeight - 2 * c.bh1;
        const int off = velscroll::thumbOffset(bspach, barh, c.position, c.show, c.max);
        EXPECT_EQ(off, c.offset) << c.show << "/" << c.max << " at " << c.position;
        // The way back is checked only where there is a range to scroll. One pixel can stand for
        // more than one position, hence the tolerance: offset 17 gives 17 * 41 / 35 = 19.9, which
        // is 20 again.
        if (c.max > c.show && c.offset > 0) {
            EXPECT_NEAR(velscroll::positionFromOffset(off, bspach, barh, c.show, c.max), c.position, 1);
        }
    }
    EXPECT_EQ(velscroll::positionFromOffset(0, 440, 405, 474, 515), 0);
    // The thumb fills the track, so both the free track and the range are zero and the result must
    // be 0 without a division.
    EXPECT_EQ(velscroll::positionFromOffset(10, 440, 440, 474, 474), 0);
}

TEST_F(ScrollBarTest, PicturesSetTheGeometry)
{
    EXPECT_EQ(bar.size(), QSize(17, 474));
    EXPECT_EQ(bar.BH1(), 17);
    EXPECT_EQ(bar.BSPACH(), 440);
}

TEST_F(ScrollBarTest, HiddenWithNothingToScrollAndShownWithTheRoundedThumb)
{
    content(474);
    EXPECT_TRUE(bar.isHidden());
    bar.SetMaxHeight(515);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.BARH(), 405);
    // The thumb picture keeps the four frames side by side, so it is four bars wide.
    EXPECT_EQ(bar.thumbPicture().size(), QSize(17 * 4, 405));
}

TEST_F(ScrollBarTest, ExtentsThatWouldInvertOrRepeatAreIgnored)
{
    QSignalSpy changed(&bar, &TVelScrollBar::OnChanged);
    // content() is not called here, so the bar still has its initial extents of 100 in view out of
    // 150.
    bar.SetShowHeight(200); // above MaxHeight 150
    bar.SetMaxHeight(50); // below ShowHeight 100
    EXPECT_EQ(bar.ShowHeight(), 100);
    EXPECT_EQ(bar.MaxHeight(), 150);

    bar.SetPosition(40);
    EXPECT_EQ(changed.count(), 1);
    // Shrinking the content pulls the position back without a change event.
    bar.SetMaxHeight(120);
    // The range is now 120 - 100 = 20, so the old position of 40 no longer fits.
    EXPECT_EQ(bar.Position(), 20);
    EXPECT_EQ(bar.thumbOffset(), velscroll::thumbOffset(440, bar.BARH(), 20, 100, 120));
    bar.SetMaxHeight(100);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ScrollBarTest, SetPositionClampsAndReportsChanges)
{
    content(515);
    QSignalSpy changed(&bar, &TVelScrollBar::OnChanged);
    struct Case {
        int set, expected;
        bool reported;
    };
    // The range is 41. The first -5 clamps to 0, where the bar already stands, so nothing is
    // reported; the last -5 comes from 41 and is.
    const Case cases[] = {{-5, 0, false}, {10, 10, true}, {10, 10, false}, {100, 41, true}, {-5, 0, true}};
    for (const Case& c : cases) {
        const int before = static_cast<int>(changed.count());
        bar.SetPosition(c.set);
        EXPECT_EQ(bar.Position(), c.expected) << c.set;
        EXPECT_EQ(changed.count() > before, c.reported) << c.set;
        if (changed.count() > before) {
            EXPECT_EQ(changed.last().at(0).value<TVelScrollBar*>(), &bar);
            EXPECT_EQ(changed.last().at(1).toInt(), c.expected);
        }
    }
    bar.SetPosition(41);
    EXPECT_EQ(bar.thumbOffset(), 35);

    content(474);
    const int reports = static_cast<int>(changed.count());
    // With no range left the request clamps to 0, which is no change and so no report.
    bar.SetPosition(5);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(changed.count(), reports);
}

TEST_F(ScrollBarTest, TheThumbIsRebuiltFromCapsBodyAndGrip)
{
    content(1000);
    const int h = bar.BARH();
    // 440 * 474 / 1000 = 208.56, rounded to 209.
    ASSERT_EQ(h, 209);
    const QImage& t = bar.thumbPicture();
    auto rowColor = [&](int y) { return t.pixelColor(3, y); };
    EXPECT_EQ(rowColor(0), QColor(Qt::red));
    EXPECT_EQ(rowColor(4), QColor(Qt::red));
    EXPECT_EQ(rowColor(5), QColor(Qt::blue));
    // h / 2 is 104, so the ten grip rows cover 99 to 108. The body colour must meet them at 98 and
    // 109, and the lower cap starts at row 204.
    EXPECT_EQ(rowColor(h / 2 - 6), QColor(Qt::blue));
    EXPECT_EQ(rowColor(h / 2 - 5), QColor(Qt::white));
    EXPECT_EQ(rowColor(h / 2 + 4), QColor(Qt::white));
    EXPECT_EQ(rowColor(h / 2 + 5), QColor(Qt::blue));
    EXPECT_EQ(rowColor(h - 6), QColor(Qt::blue));
    EXPECT_EQ(rowColor(h - 5), QColor(Qt::green));
    EXPECT_EQ(rowColor(h - 1), QColor(Qt::green));
}

TEST_F(ScrollBarTest, HoldingTheLowerArrowStepsAtOnceThenRepeatsAfterElevenTicks)
{
    content(515);
    QSignalSpy changed(&bar, &TVelScrollBar::OnChanged);
    // The lower arrow covers rows 457 to 473. The press itself moves by 2, before any tick.
    sendMouse(bar, QEvent::MouseButtonPress, 470);
    EXPECT_EQ(bar.Position(), 2);
    ASSERT_TRUE(bar.repeatTimer().isActive());
    EXPECT_EQ(bar.repeatTimer().interval(), 50);
    for (int i = 0; i < 10; ++i)
        bar.repeatTick();
    EXPECT_EQ(bar.Position(), 2) << "nothing for the first 550 ms";
    bar.repeatTick();
    EXPECT_EQ(bar.Position(), 4);
    bar.repeatTick();
    EXPECT_EQ(bar.Position(), 6);
    // Thirty more steps of 2 would reach 66, so this also shows that repeating stops at the end of
    // the range, 41.
    for (int i = 0; i < 30; ++i)
        bar.repeatTick();
    EXPECT_EQ(bar.Position(), 41);
    sendMouse(bar, QEvent::MouseButtonRelease, 470);
    EXPECT_FALSE(bar.repeatTimer().isActive());
    EXPECT_EQ(bar.repeatTicks(), 0);
    EXPECT_FALSE(bar.dragging());
    // The release leaves the part under the mouse lit, everything else normal.
    EXPECT_EQ(bar.shownLook(), (Look{FrameNormal, FrameNormal, FrameNormal, FrameHover}));
    EXPECT_EQ(changed.last().at(1).toInt(), 41);
}

TEST_F(ScrollBarTest, TheUpperArrowStepsBackAndStopsAtZero)
{
    content(515);
    bar.SetPosition(3);
    sendMouse(bar, QEvent::MouseButtonPress, 4);
    EXPECT_EQ(bar.Position(), 1);
    // Only the eleventh tick moves, and 1 - 2 is held at 0.
    for (int i = 0; i < 11; ++i)
        bar.repeatTick();
    EXPECT_EQ(bar.Position(), 0);
    sendMouse(bar, QEvent::MouseButtonRelease, 4);
}

TEST_F(ScrollBarTest, TrackPressPagesByTwentyUntilTheThumbReachesTheMouse)
{
    content(1000);
    const int y = 400;
    sendMouse(bar, QEvent::MouseButtonPress, y);
    EXPECT_EQ(bar.Position(), 20);
    // Ten ticks pass silently and fifty could page, far more than the range of 526 needs. Paging
    // stops early because at position 400 the thumb's offset is 176, so it covers rows 193 to 401
    // and has reached the mouse at 400.
    for (int i = 0; i < 60; ++i)
        bar.repeatTick();
    EXPECT_LT(bar.Position(), 1000 - 474);
    EXPECT_EQ(bar.partAt(y), TVelScrollBar::Part::Thumb);
    sendMouse(bar, QEvent::MouseButtonRelease, y);

    // Above the thumb it pages back.
    sendMouse(bar, QEvent::MouseButtonPress, 20);
    EXPECT_EQ(bar.partAt(20), TVelScrollBar::Part::Track);
    // Taken after the first press has already paged, so the second press is measured alone.
    const int before = bar.Position();
    sendMouse(bar, QEvent::MouseButtonRelease, 20);
    sendMouse(bar, QEvent::MouseButtonPress, 20);
    EXPECT_EQ(bar.Position(), before - 20);
    sendMouse(bar, QEvent::MouseButtonRelease, 20);
}

TEST_F(ScrollBarTest, DraggingTheThumbMapsItsOffsetToThePosition)
{
    content(1000); // BARH 209, free track 231, range 526
    QSignalSpy changed(&bar, &TVelScrollBar::OnChanged);
    // Row 117 is 100 pixels below the top of the thumb, which starts at 17. Grabbing it there must
    // not move it.
    sendMouse(bar, QEvent::MouseButtonPress, 117);
    EXPECT_TRUE(bar.dragging());
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_FALSE(bar.repeatTimer().isActive());
    EXPECT_EQ(bar.shownLook().thumb, FramePressed);

    struct Step {
        int y, offset, position;
    };
    // Movement counts from the previous mouse row, not from the grab point. From 117 to 167 is 50
    // pixels, and 50 * 526 / 231 = 113.9 gives 114. At 2000 the offset is held at 231, and going
    // back to 1990 takes 10 off at once, although the mouse is still far below the bar.
    const Step steps[] = {{167, 50, 114}, {2000, 231, 526}, {1990, 221, 503}, {-500, 0, 0}};
    for (const Step& s : steps) {
        sendMouse(bar, QEvent::MouseMove, s.y);
        EXPECT_EQ(bar.thumbOffset(), s.offset) << s.y;
        EXPECT_EQ(bar.Position(), s.position) << s.y;
        EXPECT_EQ(changed.last().at(1).toInt(), s.position);
    }
    EXPECT_EQ(changed.count(), 4);
    sendMouse(bar, QEvent::MouseButtonRelease, -500);
    EXPECT_FALSE(bar.dragging());
}

TEST_F(ScrollBarTest, HoverFadesThePartUnderTheMouse)
{
    content(515);
    controlstest::sendEnter(bar);
    ASSERT_TRUE(bar.fadeTimer().isActive());
    EXPECT_EQ(bar.fadeTimer().interval(), 10);
    // The enter event came in at the top, over the upper arrow. Moving on before the first tick
    // makes the lower arrow the part that lights up.
    sendMouse(bar, QEvent::MouseMove, 470);
    bar.fadeTick();
    EXPECT_TRUE(bar.blending());
    // Starts at 1 for the tick already made above.
    int ticks = 1;
    while (bar.fadeTimer().isActive() && ticks < 100) {
        bar.fadeTick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 26);
    EXPECT_EQ(bar.shownLook(), (Look{FrameNormal, FrameNormal, FrameNormal, FrameHover}));
    // The exact frame colour shows that the fade ends on the hover frame itself: a blend at level
    // 255 would give a green of 199, not 200.
    EXPECT_EQ(controlstest::paintedAt(bar, QPoint(5, 470)), controlstest::frameColors()[1]);

    controlstest::sendLeave(bar);
    while (bar.fadeTimer().isActive())
        bar.fadeTick();
    EXPECT_EQ(bar.shownLook(), Look{});
}

TEST_F(ScrollBarTest, WithoutAniTheHoveredPartSwitchesAtOnceAndDisabledIsFrameThree)
{
    content(515);
    bar.SetAni(false);
    // No fadeTick() follows, so the look must change within the move event.
    sendMouse(bar, QEvent::MouseMove, 4);
    EXPECT_EQ(bar.shownLook(), (Look{FrameHover, FrameNormal, FrameNormal, FrameNormal}));
    bar.setEnabled(false);
    EXPECT_EQ(bar.shownLook(), (Look{FrameDisabled, FrameDisabled, FrameDisabled, FrameDisabled}));
    EXPECT_EQ(controlstest::paintedAt(bar, QPoint(5, 4)), controlstest::frameColors()[3]);
}

} // namespace
