/*
 * Checks a splash screen's fade on two levels: SplashFade as a bare state machine, then
 * TLOGO_FLASH as a real window whose timer handlers are called by hand, so the tests need not wait
 * for the 30 ms step timer. In both, steps raise the alpha, stop for a hold, and resume downwards
 * after a hold tick or a click. The helpers fadeIn and fadeOut give the alphas expected on either
 * side of that hold.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include "TLOGO_FLASH.h"
#include "WindowsTest.h"

using brindle::SplashFade;
using brindle::TLOGO_FLASH;

namespace {

// Gives 18 values and lands exactly on 255, because 17 * 15 = 255.
std::vector<int> fadeIn()
{
    std::vector<int> v;
    for (int a = 0; a <= 255; a += 15)
        v.push_back(a);
    return v;
}

// From 255 the steps of 10 end at 5 after 26 values, since the next would be -5. A click test
// passes 235 to get the rest of a fade already under way.
std::vector<int> fadeOut(int from = 255)
{
    std::vector<int> v;
    for (int a = from; a >= 0; a -= 10)
        v.push_back(a);
    return v;
}

// Step ticks until the machine stops stepping, collecting what was drawn.
std::vector<int> runSteps(SplashFade& fade)
{
    std::vector<int> drawn;
    // The limit of 1000 ends the loop even if the machine never stops stepping.
    for (int guard = 0; guard < 1000 && fade.stepRunning(); ++guard) {
        const auto a = fade.stepTick();
        if (a.drawAlpha >= 0)
            drawn.push_back(a.drawAlpha);
    }
    return drawn;
}

TEST(SplashSchedule, FadesInHoldsAndFadesOut)
{
    std::vector<int> expected = fadeIn();
    // -1 marks the hold between the two ramps, making 18 + 1 + 26 = 45 entries.
    expected.push_back(-1);
    const auto out = fadeOut();
    expected.insert(expected.end(), out.begin(), out.end());
    ASSERT_EQ(expected.back(), 5);
    EXPECT_EQ(SplashFade::Schedule(), expected);

    // Out-of-range alphas are not clamped to the nearer end: -3 becomes 255, not 0.
    EXPECT_EQ(SplashFade::drawnAlpha(-3), 255);
    EXPECT_EQ(SplashFade::drawnAlpha(270), 255);
    EXPECT_EQ(SplashFade::drawnAlpha(0), 0);
}

TEST(SplashSchedule, StepsWaitForTheHoldAndCloseBelowZero)
{
    SplashFade fade;
    fade.start();
    EXPECT_EQ(runSteps(fade), fadeIn());
    EXPECT_TRUE(fade.holdRunning());
    EXPECT_EQ(fade.counter(), 255);
    fade.holdTick();
    EXPECT_TRUE(fade.fadingOut());
    EXPECT_FALSE(fade.holdRunning());
    SplashFade::Action last;
    std::vector<int> drawn;
    while (fade.stepRunning()) {
        last = fade.stepTick();
        // Negative alphas are kept here, unlike in runSteps, so a fade-out tick that drew nothing
        // would fail the comparison. The tick that closes is therefore the one that draws 5.
        drawn.push_back(last.drawAlpha);
    }
    EXPECT_EQ(drawn, fadeOut());
    EXPECT_TRUE(last.close);
    EXPECT_TRUE(fade.closed());
}

TEST(SplashClicks, PressAndReleaseDuringFadeInGoStraightToFadeOut)
{
    SplashFade fade;
    fade.start();
    fade.stepTick(); // 0
    fade.stepTick(); // 15
    fade.stepTick(); // 30

    const auto pressed = fade.press();
    EXPECT_EQ(pressed.drawAlpha, 255); // jumps to full and redraws
    EXPECT_EQ(pressed.opacity, -1);
    EXPECT_FALSE(fade.stepRunning());
    EXPECT_TRUE(fade.holdRunning());

    fade.release(); // holding: the fade-out starts at once
    EXPECT_TRUE(fade.fadingOut());
    EXPECT_TRUE(fade.stepRunning());
    EXPECT_FALSE(fade.holdRunning());

    // Clicks during the fade-out change nothing.
    fade.stepTick(); // 255
    fade.stepTick(); // 245
    const auto during = fade.press();
    fade.release();
    EXPECT_EQ(during.drawAlpha, -1);
    // Two ticks took the counter from 255 to 235 and the ignored click leaves it there, so 24
    // values remain.
    EXPECT_EQ(fade.counter(), 235);
    EXPECT_EQ(runSteps(fade), fadeOut(235));
    EXPECT_TRUE(fade.closed());
}

TEST(SplashClicks, ReleaseDuringFadeInSetsOpacityInsteadOfRedrawing)
{
    SplashFade fade;
    fade.start();
    fade.stepTick();
    const auto released = fade.release();
    EXPECT_EQ(released.drawAlpha, -1);
    EXPECT_EQ(released.opacity, 255);
    // A release alone is enough to cut the fade-in short, just as a press is.
    EXPECT_TRUE(fade.holdRunning());
    EXPECT_FALSE(fade.fadingOut());

    // A press while holding starts the fade-out as well.
    fade.press();
    EXPECT_TRUE(fade.fadingOut());
    EXPECT_TRUE(fade.stepRunning());
}

class SplashWindow : public ::testing::Test {
protected:
    void SetUp() override { windowstest::app(); }
    windowstest::ProgramFolderScope folder;
};

TEST_F(SplashWindow, DrawsThePictureCentredAndRestoresTheCursor)
{
    QImage picture(300, 120, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 20; y < 100; ++y)
        for (int x = 20; x < 280; ++x)
            picture.setPixelColor(x, y, QColor(200, 120, 30, 255));
    // The file's name does not say PNG; the content does.
    ASSERT_TRUE(picture.save(QString::fromStdString(folder.file("App_date.dat")), "PNG"));

    TLOGO_FLASH splash;
    EXPECT_EQ(splash.size(), QSize(420, 160));
    splash.show();
    // overrideCursor() is null when no override is set; the arrow fallback turns that into a
    // failed check instead of a null dereference.
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::WaitCursor);
    EXPECT_TRUE(splash.StepTimer().isActive());
    EXPECT_EQ(splash.StepTimer().interval(), 30);

    splash.StepTick();
    EXPECT_EQ(splash.size(), QSize(300, 120));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash.pos(), QPoint(screen.width() / 2 - 150, screen.height() / 2 - 60));
    EXPECT_EQ(splash.ShownAlpha(), 0);
    // Per-pixel alpha survives: the corner stays transparent, the body is opaque.
    EXPECT_EQ(qAlpha(splash.Picture().pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(splash.Picture().pixel(150, 60)), 255);

    splash.StepTick();
    EXPECT_EQ(splash.ShownAlpha(), 15);
    // One click sends a press and then a release: the press ends the fade-in and the release ends
    // the hold.
    QTest::mouseClick(&splash, Qt::LeftButton);
    EXPECT_TRUE(splash.Fade().fadingOut());
    EXPECT_FALSE(splash.HoldTimer().isActive());
    while (splash.isVisible() && splash.StepTimer().isActive())
        splash.StepTick();
    // The loop also stops if the step timer does, so this check tells a closed window from a
    // stalled fade.
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SplashWindow, MissingPictureStillRunsTheFade)
{
    TLOGO_FLASH splash;
    splash.show();
    int ticks = 0;
    while (splash.isVisible() && ticks < 1000) {
        if (splash.StepTimer().isActive())
            splash.StepTick();
        else if (splash.HoldTimer().isActive())
            splash.HoldTick();
        ++ticks;
    }
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(splash.Picture().isNull());
    // One tick more than the 45 entries: the fade-in has a last tick that draws nothing and leads
    // into the hold, giving 19 + 1 + 26 = 46.
    EXPECT_EQ(ticks, static_cast<int>(SplashFade::Schedule().size()) + 1);
}

} // namespace
