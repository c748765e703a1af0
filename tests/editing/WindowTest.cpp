// The editor window over its controller: the window a person uses, clicked like a person does.
#include "EditorFixture.h"
#include "TForm_edit.h"
#include "TVelButton.h"

#include <QTest>

namespace editortest {
namespace {

constexpr int64_t Second = 1000000;

// Presses and releases at the widget's middle, so the click passes through Qt's own mouse handling
// instead of calling a slot directly.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }

TEST(EditorWindow, ToggleClickChangesTheRightPreviewAndOkStoresIt)
{
    testsupport::qtApp();
    TForm_edit window;
    ASSERT_EQ(window.controller().initialise(shippedOverlay()), "");
    window.controller().setSeekWatchInterval(1);
    std::vector<std::string> messages;
    // Answers each question with false, a refusal, and keeps its text so the test can compare the
    // whole list afterwards.
    window.setMessageFunction([&](const std::string& text, int) {
        messages.push_back(text);
        return false;
    });
    auto owned = taskFor(clip3s(), 3 * Second);
    brindle::TDVDItem& task = *owned;
    // A failed ASSERT inside the lambda returns from the lambda alone; this flag, set on its last
    // line, shows that every step was reached.
    bool checked = false;
    // Has to be set up before Edit, which returns only once the window is closed: the steps here
    // run during that call.
    testsupport::ModalGuard guard([&] {
        ASSERT_TRUE(spinUntil([&] { return window.controller().hasPicture(); }));
        EXPECT_EQ(window.size(), QSize(840, 535));
        EXPECT_TRUE(window.leftPreview()->boxVisible());
        EXPECT_FALSE(window.rightPreview()->picture().isNull());
        EXPECT_TRUE(window.toggle(NoEffect)->Down());
        EXPECT_FALSE(window.resetButton()->isEnabled());
        const QImage before = window.rightPreview()->picture();
        click(window.toggle(effectToggle("grey")));
        EXPECT_TRUE(window.toggle(effectToggle("grey"))->Down());
        EXPECT_FALSE(window.toggle(NoEffect)->Down());
        EXPECT_TRUE(window.resetButton()->isEnabled());
        const QImage grey = window.rightPreview()->picture();
        EXPECT_NE(grey, before);
        // A changed picture alone would fit any effect; equal red, green and blue at a sample
        // pixel show that the colour is gone.
        const QRgb p = grey.pixel(grey.width() / 3, grey.height() / 3);
        EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        if (const QByteArray shot = qgetenv("BRINDLE_EDITOR_SHOT"); !shot.isEmpty())
            window.grab().save(QString::fromLocal8Bit(shot));
        // Cancel asks first; declining the save still closes without storing.
        click(window.cancelButton());
        checked = true;
    });
    window.Edit(task, 0, false);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(guard.fired());
    // Comparing the whole list also fails if the question came twice or another message appeared.
    EXPECT_EQ(messages, std::vector<std::string>{SaveChangesText});
    EXPECT_EQ(task.Effects.Saturation, 0);

    // Opened again: play, then OK stores the chosen rotation.
    testsupport::ModalGuard again([&] {
        ASSERT_TRUE(spinUntil([&] { return window.controller().hasPicture(); }));
        click(window.playButton());
        EXPECT_TRUE(window.pauseButton()->isVisible());
        EXPECT_TRUE(window.stopButton()->isEnabled());
        click(window.pauseButton());
        EXPECT_TRUE(window.playButton()->isVisible());
        window.controller().rotate(90);
        click(window.okButton());
    });
    window.Edit(task, 0, false);
    EXPECT_FALSE(again.fired());
    // Needs no flag like the first round's: the 90 reaches the task only if the steps got as far
    // as the OK click.
    EXPECT_EQ(task.Effects.Rotation, 90);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace editortest
