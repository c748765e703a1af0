// A title previewed from the main window: the player window plays it through the preview reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <fstream>

#include "../mainwindow/MainWindowTest.h"
#include "DvdFeature.h"
#include "DvdFixture.h"
#include "FFPlayer.h"
#include "PlayerFeature.h"
#include "TBrindle.h"
#include "TForm_play.h"
#include "TVelButton.h"
#include "TVelLabel.h"

using namespace brindle;
using namespace dvdtest;

// The checks run from a timer because previewCurrent() does not return until the player window
// closes: the timer callback looks at the window while it is modal, closes it, and only then do
// the expectations below run.
TEST(DvdPreview, ATitlePlaysInThePlayerWindowWithoutSeekBar)
{
    qputenv("BRINDLE_AUDIO", "null");
    mwtest::AppUser user;
    mwtest::ProgramFolderScope folder;
    std::ofstream(folder.file("Se001.ini")) << "[Setup]\nLoadDVDTip=0\n";
    TBrindle w;
    ASSERT_EQ(w.create(), StartupFailure::None);
    w.createWaitWindow();
    w.createSettingsDialog();
    w.createMessageDialog();
    w.show();
    ASSERT_TRUE(w.dvd()->loadImage(palIso()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.tasks().count() > 0 && w.tasks().at(0).ProbeOK; }, 60000));
    w.tasks().setCurrentIndex(0);
    editing::TForm_play* play = w.player()->window();

    // Each flag starts at the value that fails its check, so a player window that never opens
    // cannot pass unnoticed.
    bool shown = false, pictures = false, timeMoved = false, barShown = true;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != play)
            return;
        // qWaitFor() runs the event loop, so a timer still ticking would enter this callback again
        // during the waits below.
        poll.stop();
        shown = true;
        pictures = QTest::qWaitFor([&] { return !play->videoPanel()->picture().isNull(); }, 10000);
        timeMoved = QTest::qWaitFor([&] { return play->positionLabel()->Caption() != "00:00:00"; }, 10000);
        // Five pixels above the bottom edge of the panel; even with the mouse there the seek bar
        // has to stay hidden for a title.
        play->controller().mouseOverPanel(play->videoPanel()->height(), play->videoPanel()->height() - 5);
        barShown = play->seekBar()->isVisible();
        play->closeButton()->OnClick();
    });
    poll.start();
    w.player()->previewCurrent();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(pictures) << "the player draws the title itself";
    EXPECT_TRUE(timeMoved) << "the position follows the sound";
    EXPECT_FALSE(barShown);
    EXPECT_TRUE(play->controller().dvdMode());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.player()->player().state() == engine::psClosed; }, 5000));
}
