// Previews opened from the main window's task list: the thumbnail and the row menu's " Preview".
#include "PlayerFixture.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QMenu>

#include "AddFiles.h"
#include "MainWindowTest.h"
#include "PlayerFeature.h"
#include "TBrindle.h"
#include "TForm_play.h"
#include "TVelButton.h"
#include "TVelLabel.h"
#include "TaskListView.h"

using namespace playertest;

// Builds a whole main window over a two-file task list and opens the same player window three
// ways: a thumbnail click, a row's menu action and a direct previewFiles call. The player runs
// modally, so each opener blocks until the window closes. A timer therefore inspects the player
// from inside that wait, copies what it sees and closes it. The checks run afterwards on the copy.
TEST(PlayerEntry, TheThumbnailAndPreviewOpenTheTaskInThePlayer)
{
    // Set before the application and the main window exist, so code that reads the variable while
    // they start up already sees it.
    qputenv("BRINDLE_AUDIO", "null");
    mwtest::app();
    mwtest::ProgramFolderScope folder;
    TBrindle w;
    TBrindle::Desktop d;
    d.openUrl = d.openMail = d.openFolder = d.revealFile = [](const std::string&) {};
    w.setDesktop(std::move(d));
    ASSERT_EQ(w.create(), StartupFailure::None);
    w.createWaitWindow();
    w.createMessageDialog();
    w.show();
    w.adder()->addFiles({videoClip(), audioClip()});
    ASSERT_EQ(w.tasks().count(), 2);
    ASSERT_NE(w.player(), nullptr);
    TForm_play* play = w.player()->window();

    // The defaults double as a failure report: if the poll never finds the player, index stays -1
    // and both flags stay false.
    struct Seen {
        bool shown = false, playing = false;
        int index = -1;
        std::string duration;
    };
    auto openBy = [&](const std::function<void()>& opener) {
        Seen seen;
        // Opening lets events through before the window is up: look once it is.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // An early tick just returns and the timer tries again 10 ms later.
            if (QApplication::activeModalWidget() != play)
                return;
            // Stopped before the waitFor below, which runs the event loop and would otherwise let
            // this handler start again inside itself.
            poll.stop();
            seen.shown = play->isVisible();
            seen.index = play->controller().index();
            seen.duration = play->durationLabel()->Caption().toStdString();
            seen.playing = waitFor([&] { return w.player()->player().state() == engine::psPlay; });
            // Ends the modal run, which lets opener() return.
            play->closeButton()->OnClick();
        });
        poll.start();
        testsupport::ModalGuard guard([] {});
        opener();
        EXPECT_FALSE(guard.fired());
        return seen;
    };

    // The second row's thumbnail.
    TaskListView* list = w.listView();
    const int rowTop = 10 + 110;
    // Rows start at 10 and are 110 high, so the second begins at y = 120 and the click lands at y
    // = 170.
    Seen byThumbnail = openBy([&] { mwtest::click(list, QPoint(70, rowTop + 50)); });
    EXPECT_TRUE(byThumbnail.shown);
    EXPECT_TRUE(byThumbnail.playing);
    EXPECT_EQ(byThumbnail.index, 1);
    EXPECT_EQ(byThumbnail.duration, "00:00:03");
    EXPECT_FALSE(play->isVisible());
    // The engine may still be closing after the window has gone, so its state is waited for.
    EXPECT_TRUE(waitFor([&] { return w.player()->player().state() == engine::psClosed; }));

    // The first row by its menu.
    mwtest::click(list, QPoint(400, 10 + 40), Qt::RightButton);
    EXPECT_EQ(w.tasks().currentIndex(), 0);
    QAction* preview = list->menuAction(TaskListView::Preview);
    EXPECT_EQ(preview->text(), " Preview");
    list->contextMenu()->hide();
    Seen byMenu = openBy([&] { preview->trigger(); });
    EXPECT_TRUE(byMenu.shown);
    EXPECT_TRUE(byMenu.playing);
    EXPECT_EQ(byMenu.index, 0);
    EXPECT_EQ(byMenu.duration, "00:00:04");
    EXPECT_EQ(play->controller().records().size(), 2u) << "the whole list, for previous and next";

    // The downloads window's files are files, even while the task list holds a disc's titles.
    w.tasks().setDvdMode(true);
    Seen byDownloads = openBy([&] { w.player()->previewFiles({record(videoClip(), 4000000)}, 0); });
    EXPECT_TRUE(byDownloads.shown);
    EXPECT_TRUE(byDownloads.playing);
    EXPECT_FALSE(play->controller().dvdMode());
    EXPECT_TRUE(play->controller().videoFromDecoder());
    w.tasks().setDvdMode(false);
}
