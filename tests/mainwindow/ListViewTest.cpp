/*
 * Drives the task list's view with synthetic mouse events and checks the hits, selection, menus
 * and painting that follow. Except for the plain row arithmetic, each test builds a ViewRig, fills
 * it with tasks, optionally scrolls, then presses at fixed pixels and reads back the tasks, the
 * view's state or the rig's log of calls. The coordinates rest on one layout: rows are 110 pixels
 * high and the first starts at 10, so row r has its top at 10 + 110 * r - scroll. Changing the row
 * height or a control's place therefore moves the numbers in almost all of these tests.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include "ListGeometry.h"
#include "MainWindowTest.h"

using namespace brindle;
using mwtest::ViewRig;

namespace {

// Walks the entries in enum order and keeps those whose action is marked visible. That flag
// belongs to the action, so the result does not depend on the menu being open on screen. The texts
// keep their leading space, which expected lists must repeat.
std::vector<std::string> visibleEntries(const TaskListView& view)
{
    std::vector<std::string> out;
    for (int i = 0; i < TaskListView::MenuEntries; ++i) {
        QAction* a = view.menuAction(static_cast<TaskListView::MenuEntry>(i));
        if (a->isVisible())
            out.push_back(a->text().toStdString());
    }
    return out;
}

} // namespace

TEST(ListView, ScrollRangeFollowsTheRowCount)
{
    struct Case {
        int tasks, show, max;
        bool barVisible;
    };
    // The content height is 10 + 110 * tasks but never less than the 477 pixels shown. Four tasks
    // need 450, so the maximum stays 477 and the bar is hidden; five need 560, the first count
    // that scrolls.
    for (const Case c :
         {Case{0, 477, 477, false}, Case{4, 477, 477, false}, Case{5, 477, 560, true}, Case{1000, 477, 110010, true}}) {
        ViewRig rig;
        rig.fill(c.tasks);
        EXPECT_EQ(rig.bar->ShowHeight(), c.show) << c.tasks;
        EXPECT_EQ(rig.bar->MaxHeight(), c.max) << c.tasks;
        EXPECT_EQ(rig.bar->isVisible(), c.barVisible) << c.tasks;
        EXPECT_EQ(rig.view->contentScrolls(), c.barVisible) << c.tasks;
    }
}

TEST(ListView, RowsAreDrawnAtTheirScrolledPlaceThroughTheMask)
{
    // Solid pictures make the rows' places readable off the frame: normal rows red, the current
    // row green, a mask that is open everywhere but in its last ten lines.
    ViewRig rig;
    rig.pictures.rowNormal.fill(QColor(200, 0, 0));
    rig.pictures.rowCurrent.fill(QColor(0, 200, 0));
    rig.pictures.rowMask.fill(Qt::white);
    for (int y = 100; y < 110; ++y)
        for (int x = 0; x < 654; ++x)
            rig.pictures.rowMask.setPixel(x, y, qRgb(0, 0, 0));
    QImage bg(680, 477, QImage::Format_RGB32);
    bg.fill(QColor(10, 20, 30));
    rig.view->setBackground(bg);
    rig.fill(5);
    rig.tasks.setCurrentIndex(1);
    // Half a row of scrolling cuts row 0 at the top edge, so the test also covers a row that
    // starts above the frame.
    rig.scrollTo(55);
    ASSERT_EQ(rig.view->scrollPosition(), 55);
    const QImage& f = rig.view->frame();
    const int x = 620; // clear of texts, buttons and overlays
    // Row 0 spans -45..65 (its last ten lines shut by the mask), row 1 65..175.
    EXPECT_EQ(QColor(f.pixel(x, 0)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(f.pixel(x, 54)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(f.pixel(x, 55)), QColor(10, 20, 30));
    EXPECT_EQ(QColor(f.pixel(x, 64)), QColor(10, 20, 30));
    EXPECT_EQ(QColor(f.pixel(x, 65)), QColor(0, 200, 0));
    EXPECT_EQ(QColor(f.pixel(x, 164)), QColor(0, 200, 0));
    EXPECT_EQ(QColor(f.pixel(x, 175)), QColor(200, 0, 0));
    // Left of the rows the background stays.
    EXPECT_EQ(QColor(f.pixel(5, 100)), QColor(10, 20, 30));
}

TEST(ListView, RowUnderTheMouseCountsTheScrollPosition)
{
    struct Case {
        int y, scroll, count, row;
    };
    // The row is (y + scroll - 10) / 110, or -1 above the first row or past the last. With y 470
    // and scroll 83, the furthest five rows can scroll (560 - 477), that is 543 / 110 = 4. With y
    // 200 and one task it comes to row 1, which does not exist, hence -1.
    for (const Case c :
         {Case{9, 0, 5, -1}, Case{10, 0, 5, 0}, Case{119, 0, 5, 0}, Case{120, 0, 5, 1}, Case{0, 55, 5, 0},
          Case{64, 55, 5, 0}, Case{65, 55, 5, 1}, Case{470, 83, 5, 4}, Case{200, 0, 1, -1}}) {
        EXPECT_EQ(listgeo::rowAt(c.y, c.scroll, c.count), c.row) << c.y << " scrolled " << c.scroll;
    }
    EXPECT_EQ(listgeo::rowTop(0, 55), -45);
}

TEST(ListView, CheckBoxHitAreaWithScrolling)
{
    // Row 1 with the list scrolled by 55 has its top at 65.
    struct Case {
        int x, dy;
        bool toggles;
    };
    // The box takes x 152 to 166 and 5 to 19 lines below the row's top, both ends included. The
    // first two cases are opposite corners; the others miss by one pixel on each side.
    for (const Case c : {Case{152, 5, true}, Case{166, 19, true}, Case{151, 12, false}, Case{167, 12, false},
                         Case{159, 4, false}, Case{159, 20, false}}) {
        ViewRig rig;
        rig.fill(5);
        rig.scrollTo(55);
        mwtest::click(rig.view, QPoint(c.x, 65 + c.dy));
        // The press selects the row whether or not it hits the box. At y 70 an unscrolled list
        // would give row 0, so this also catches a hit test that forgets the scroll position.
        EXPECT_EQ(rig.tasks.currentIndex(), 1);
        // Rows start out ticked, so a cleared tick means the click toggled it.
        EXPECT_EQ(!rig.tasks.at(1).Ticked, c.toggles) << c.x << "," << c.dy;
        EXPECT_TRUE(rig.tasks.at(0).Ticked);
    }
}

TEST(ListView, RemoveButtonHitArea)
{
    struct Case {
        int x, dy;
        bool removes;
    };
    // The button takes x 635 to 650 and 6 to 21 lines below the row's top, ends included; the four
    // misses lie one pixel outside.
    for (const Case c : {Case{635, 6, true}, Case{650, 21, true}, Case{634, 10, false}, Case{651, 10, false},
                         Case{640, 5, false}, Case{640, 22, false}}) {
        ViewRig rig;
        rig.fill(3);
        // The last row is made current so that removing it leaves the index pointing past the end
        // unless it is moved back.
        rig.tasks.setCurrentIndex(2);
        // Row 2 at scroll 0: top 230.
        QTest::mousePress(rig.view, Qt::LeftButton, {}, QPoint(c.x, 230 + c.dy));
        EXPECT_EQ(rig.tasks.count(), c.removes ? 2 : 3) << c.x << "," << c.dy;
        EXPECT_EQ(rig.called("removed"), c.removes);
        // The index moved back to the new last row when the removed row was the last.
        EXPECT_EQ(rig.tasks.currentIndex(), c.removes ? 1 : 2);
    }
}

TEST(ListView, RemovingTheOnlyTaskStopsThere)
{
    ViewRig rig;
    rig.fill(1);
    // Removal happens on the press, with no release needed. With no row left, the current index
    // must become -1 and not stay at 0.
    QTest::mousePress(rig.view, Qt::LeftButton, {}, QPoint(640, 20));
    EXPECT_TRUE(rig.tasks.empty());
    EXPECT_EQ(rig.tasks.currentIndex(), -1);
    EXPECT_TRUE(rig.called("removed"));
}

TEST(ListView, DoubleClickOnRemoveTakesOneTask)
{
    ViewRig rig;
    rig.fill(3);
    // What the window system delivers for a double click: press, release, double click, release.
    const QPoint at(640, 20);
    // This first click removes row 0, and the next row slides up under the same point. Qt by
    // default treats a double click as another press, so without special handling the event below
    // would take a second task and leave one.
    mwtest::click(rig.view, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), rig.view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rig.view, &dbl);
    QTest::mouseRelease(rig.view, Qt::LeftButton, {}, at);
    EXPECT_EQ(rig.tasks.count(), 2);
}

TEST(ListView, ThumbnailAndEditButtonAreas)
{
    // Scrolled by 55, row 0 has its top at -45 and row 1 at 65.
    ViewRig rig;
    rig.fill(5);
    rig.scrollTo(55);
    // The thumbnail starts at x 14, so 13 just misses it. y 100 is 35 lines into row 1.
    mwtest::click(rig.view, QPoint(13, 100));
    EXPECT_FALSE(rig.called("player"));
    mwtest::click(rig.view, QPoint(14, 100));
    EXPECT_TRUE(rig.called("player"));
    EXPECT_EQ(rig.tasks.currentIndex(), 1);

    // The log is emptied so that the checks below see only the calls the edit button makes.
    rig.calls.clear();
    // Press and release are sent apart because they do different things: the press shows the
    // button down (state 2) and asks for the duration, while the editor opens on release, which
    // also forgets the pressed row.
    QTest::mousePress(rig.view, Qt::LeftButton, {}, QPoint(600, 65 + 50));
    EXPECT_EQ(rig.view->editState(), 2);
    EXPECT_EQ(rig.view->editRow(), 1);
    EXPECT_TRUE(rig.called("duration"));
    QTest::mouseRelease(rig.view, Qt::LeftButton, {}, QPoint(600, 65 + 50));
    EXPECT_TRUE(rig.called("editor"));
    EXPECT_EQ(rig.view->editRow(), -1);

    // Just outside the edit button nothing opens.
    rig.calls.clear();
    mwtest::click(rig.view, QPoint(583, 65 + 50));
    mwtest::click(rig.view, QPoint(600, 65 + 34));
    EXPECT_FALSE(rig.called("editor"));
}

TEST(ListView, StreamDropDownPlaceEntriesAndChoice)
{
    ViewRig rig;
    rig.fill(5);
    rig.scrollTo(55);
    // Row 1's audio choice: 151 < x <= 288, T + 80 < y < T + 99 with T = 65.
    QTest::mousePress(rig.view, Qt::RightButton, {}, QPoint(288, 65 + 81));
    // One list widget serves both the audio and the subtitle choice; dropMode() tells which of
    // them a picked entry is written to.
    QListWidget* drop = rig.view->dropDown();
    ASSERT_TRUE(drop->isVisible());
    EXPECT_EQ(rig.view->dropMode(), TaskListView::DropMode::Audio);
    EXPECT_EQ(drop->count(), 2);
    // As wide as its longest entry needs, never narrower than the box.
    EXPECT_GE(drop->width(), 138);
    EXPECT_GT(drop->width(), drop->fontMetrics().horizontalAdvance(drop->item(1)->text()));
    // The list opens at the left edge of the choice and directly below it. The row's part of y is
    // 65 + 99 = 164, and the fixed 72 is added to that.
    EXPECT_EQ(drop->pos(), QPoint(151, 72 + 65 + 99));
    // Emitting the signal directly stands in for a mouse click on the entry, so the test need not
    // find the entry's pixels.
    drop->itemClicked(drop->item(1));
    EXPECT_FALSE(drop->isVisible());
    EXPECT_EQ(rig.tasks.at(1).AudioIndex, 1);

    mwtest::click(rig.view, QPoint(294, 65 + 98));
    ASSERT_TRUE(drop->isVisible());
    EXPECT_EQ(rig.view->dropMode(), TaskListView::DropMode::Subtitle);
    EXPECT_EQ(drop->width(), 118); // "None" and "English,3" fit the box
    EXPECT_EQ(drop->pos(), QPoint(293, 72 + 65 + 99));
    drop->itemClicked(drop->item(1));
    EXPECT_EQ(rig.tasks.at(1).SubtitleIndex, 1);

    // A title's label shows without the engine stream kept far to its right.
    rig.tasks.at(1).AudioList = {"English,AC3,48KHz,1" + std::string(73, ' ') + "2"};
    // x 290 lies in the gap between the audio choice, which ends at 288, and the subtitle choice,
    // which starts at 293, so this press opens nothing. The next one opens the audio list anew
    // with the changed label.
    mwtest::click(rig.view, QPoint(290, 65 + 90));
    QTest::mousePress(rig.view, Qt::RightButton, {}, QPoint(288, 65 + 81));
    ASSERT_TRUE(drop->isVisible());
    EXPECT_EQ(drop->item(0)->text(), "English,AC3,48KHz,1");
    // The full string is 93 characters long, 73 of them spaces. A narrow list shows that the width
    // is measured from the shortened label too.
    EXPECT_LT(drop->width(), 200);

    // Outside both choices nothing drops down; any press hides an open drop-down.
    mwtest::click(rig.view, QPoint(290, 65 + 90));
    EXPECT_FALSE(drop->isVisible());
    mwtest::click(rig.view, QPoint(411, 65 + 90));
    EXPECT_FALSE(drop->isVisible());
}

TEST(ListView, ConversionRefusesListActions)
{
    ViewRig rig;
    rig.fill(2);
    rig.converting = true;
    // Row 0 has its top at 10 here, and the points are ones that act on the row when no conversion
    // runs.
    mwtest::click(rig.view, QPoint(159, 10 + 12)); // check box
    mwtest::click(rig.view, QPoint(60, 10 + 50)); // thumbnail
    mwtest::click(rig.view, QPoint(200, 10 + 90)); // audio choice
    QTest::mousePress(rig.view, Qt::LeftButton, {}, QPoint(640, 10 + 10)); // remove
    EXPECT_TRUE(rig.tasks.at(0).Ticked);
    EXPECT_EQ(rig.tasks.count(), 2);
    EXPECT_FALSE(rig.called("player"));
    EXPECT_FALSE(rig.view->dropDown()->isVisible());
    EXPECT_FALSE(rig.called("cancel 0")) << "a row the batch does not convert has nothing to cancel";
    // The edit button pauses the row's task, the remove button cancels it.
    mwtest::click(rig.view, QPoint(600, 10 + 50));
    EXPECT_TRUE(rig.called("pause 0"));
    EXPECT_FALSE(rig.called("editor"));
    // Once the row has a run of its own, its remove button cancels that run; the task itself stays
    // in the list.
    rig.runs[1] = TaskListView::TaskRun::Running;
    QTest::mousePress(rig.view, Qt::LeftButton, {}, QPoint(640, 120 + 10));
    EXPECT_TRUE(rig.called("cancel 1"));
    EXPECT_EQ(rig.tasks.count(), 2);
}

TEST(ListView, UnprobedDvdTitleRefusesItsCheckBoxUntilProbed)
{
    ViewRig rig;
    rig.fill(1);
    rig.tasks.setDvdMode(true);
    TDVDItem& title = rig.tasks.at(0);
    // Starting from an unticked box makes a wrongly accepted click visible as a tick.
    title.Ticked = false;
    mwtest::click(rig.view, QPoint(159, 22));
    EXPECT_FALSE(title.Ticked);
    mwtest::click(rig.view, QPoint(60, 60));
    EXPECT_FALSE(rig.called("player"));
    // The same click at the same place now works, so the refusal came from the probe state and not
    // from a missed hit area.
    title.Probed = title.ProbeOK = true;
    mwtest::click(rig.view, QPoint(159, 22));
    EXPECT_TRUE(title.Ticked);
}

TEST(ListView, DownloadingRowHasNoCheckBox)
{
    ViewRig rig;
    rig.fill(1);
    TDVDItem& d = rig.tasks.at(0);
    d.Downloading = true;
    d.Ticked = false;
    // This point is inside the check box of an ordinary first row (10 + 12), so only the download
    // state can keep the tick from changing.
    mwtest::click(rig.view, QPoint(159, 22));
    EXPECT_FALSE(d.Ticked);
    mwtest::click(rig.view, QPoint(60, 60));
    EXPECT_FALSE(rig.called("player"));
}

TEST(ListView, ContextMenuEntriesByState)
{
    const std::vector<std::string> file = {
        " Preview", " Remove", " Clear", " Edit", " Open File Location", " Source File Information"};
    const std::vector<std::string> download = {" Remove", " Open File Location", " Copy URL", " Go to Source Page"};
    using Run = TaskListView::TaskRun;
    struct Case {
        bool downloading, converting;
        std::vector<std::string> shown;
        Run run = Run::None;
    };
    // A conversion replaces the usual entries, for a download as well. The row's own run then adds
    // Cancel together with Pause or Resume, depending on whether it is running or paused.
    for (const Case& c :
         {Case{false, false, file}, Case{true, false, download}, Case{false, true, {" Pause All"}},
          Case{true, true, {" Pause All"}}, Case{false, true, {" Pause", " Cancel", " Pause All"}, Run::Running},
          Case{false, true, {" Resume", " Cancel", " Pause All"}, Run::Paused}}) {
        ViewRig rig;
        rig.fill(2);
        rig.tasks.at(1).Downloading = c.downloading;
        rig.converting = c.converting;
        rig.runs[1] = c.run;
        // Forty lines into row 1 is clear of the stream choices, where a right press opens the
        // drop-down list instead.
        QTest::mousePress(rig.view, Qt::RightButton, {}, QPoint(400, 120 + 40));
        QTest::mouseRelease(rig.view, Qt::RightButton, {}, QPoint(400, 120 + 40));
        EXPECT_EQ(rig.tasks.currentIndex(), 1);
        EXPECT_EQ(visibleEntries(*rig.view), c.shown) << c.downloading << c.converting;
        // Nothing to show: no menu at all.
        EXPECT_EQ(rig.view->contextMenu()->isVisible(), !c.shown.empty());
        rig.view->contextMenu()->hide();
    }
}

TEST(ListView, ContextMenuActions)
{
    ViewRig rig;
    rig.fill(2);
    TDVDItem& d = rig.tasks.at(1);
    d.Downloading = true;
    // Without a source path there is no file to show, so opening the location falls back to the
    // download folder under the program folder.
    d.SourcePath.clear();
    d.PageUrl = "https://video.example/watch?v=42";
    rig.tasks.setCurrentIndex(1);
    rig.view->runMenuEntry(TaskListView::CopyUrl);
    rig.view->runMenuEntry(TaskListView::GoToSourcePage);
    rig.view->runMenuEntry(TaskListView::OpenFileLocation);
    EXPECT_TRUE(rig.called("copy https://video.example/watch?v=42"));
    EXPECT_TRUE(rig.called("url https://video.example/watch?v=42"));
    EXPECT_TRUE(rig.called("folder " + (programFolder() / "Download_Video").string()));

    // An existing source file is shown selected instead.
    testsupport::TempDir dir;
    const std::string file = dir.file("source.avi");
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
    rig.tasks.at(0).SourcePath = file;
    rig.tasks.setCurrentIndex(0);
    rig.view->runMenuEntry(TaskListView::OpenFileLocation);
    EXPECT_TRUE(rig.called("reveal " + file));

    rig.converting = true;
    rig.runs[0] = TaskListView::TaskRun::Paused;
    rig.view->runMenuEntry(TaskListView::PauseTask); // already paused: nothing
    rig.view->runMenuEntry(TaskListView::ResumeTask);
    rig.view->runMenuEntry(TaskListView::CancelTask);
    // Pausing and resuming a task go through the same call, so exactly one entry in the log means
    // that one of the two requests was passed on and the other ignored.
    EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "pause 0"), 1);
    EXPECT_TRUE(rig.called("cancel 0"));
    rig.view->runMenuEntry(TaskListView::ResumeAll); // not paused: nothing
    rig.view->runMenuEntry(TaskListView::PauseAll);
    EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "pause all"), 1);
    rig.converting = false;

    rig.view->prepareContextMenu();
    EXPECT_TRUE(rig.view->menuAction(TaskListView::Clear)->isEnabled());
    rig.view->runMenuEntry(TaskListView::Remove);
    EXPECT_EQ(rig.tasks.count(), 1);
    rig.view->runMenuEntry(TaskListView::Clear);
    EXPECT_TRUE(rig.tasks.empty());
}

TEST(ListView, HighlightFadesInOverTheThumbnailAndOut)
{
    ViewRig rig;
    rig.fill(2);
    mwtest::sendMove(rig.view, QPoint(60, 120 + 50));
    EXPECT_TRUE(rig.view->hot());
    EXPECT_EQ(rig.view->hotRow(), 1);
    EXPECT_EQ(rig.view->hotItem(), TaskListView::HotItem::Thumbnail);
    EXPECT_TRUE(rig.view->highlightTimer().isActive());
    std::vector<int> alphas;
    // The ticks are called by hand, so the fade does not wait for real time. The size limit ends
    // the loop should the timer not stop by itself at full strength.
    while (rig.view->highlightTimer().isActive() && alphas.size() < 20) {
        rig.view->highlightTick();
        alphas.push_back(rig.view->highlightAlpha());
    }
    EXPECT_EQ(alphas.front(), 100);
    EXPECT_EQ(alphas.back(), 255);
    // Eight steps of 20 lead from 100 to 240, and the ninth is held at 255 instead of reaching
    // 260.
    EXPECT_EQ(alphas.size(), 9u); // 100, 120, ..., 240, then 255

    mwtest::sendMove(rig.view, QPoint(645, 120 + 10)); // the remove button
    EXPECT_EQ(rig.view->hotItem(), TaskListView::HotItem::RemoveButton);
    mwtest::sendMove(rig.view, QPoint(400, 120 + 60)); // nothing in particular
    // Leaving the controls clears the hot state at once, but the timer keeps running to fade the
    // picture out. It stops at 80, one step below the 100 a fade-in begins with.
    EXPECT_FALSE(rig.view->hot());
    EXPECT_TRUE(rig.view->highlightTimer().isActive());
    while (rig.view->highlightTimer().isActive())
        rig.view->highlightTick();
    EXPECT_EQ(rig.view->highlightAlpha(), 80);

    // No highlight while converting.
    rig.converting = true;
    mwtest::sendMove(rig.view, QPoint(60, 120 + 50));
    EXPECT_FALSE(rig.view->hot());
}

TEST(ListView, EditButtonLightsUnderTheMouse)
{
    ViewRig rig;
    rig.fill(2);
    mwtest::sendMove(rig.view, QPoint(600, 120 + 50));
    EXPECT_EQ(rig.view->editState(), 1);
    EXPECT_EQ(rig.view->editRow(), 1);
    // x 500 is still in row 1 but left of the button, so leaving the button is enough to put the
    // light out; the mouse need not leave the row.
    mwtest::sendMove(rig.view, QPoint(500, 120 + 50));
    EXPECT_EQ(rig.view->editState(), 0);
    EXPECT_EQ(rig.view->editRow(), -1);
}

TEST(ListView, ThousandTasksComposeOnlyTheRowsInView)
{
    ViewRig rig;
    rig.fill(1000);
    // Row 501 then has its top at 10 + 110 * 501 - 55055 = 65, half a row into the view, as in the
    // short lists above. It shows that positions stay exact far down a long list.
    rig.scrollTo(110 * 500 + 55);
    EXPECT_EQ(rig.view->scrollPosition(), 110 * 500 + 55);
    mwtest::click(rig.view, QPoint(159, 10 + 110 - 55 + 12)); // row 501's check box
    EXPECT_EQ(rig.tasks.currentIndex(), 501);
    EXPECT_FALSE(rig.tasks.at(501).Ticked);
    EXPECT_FALSE(rig.view->frame().isNull());
}

TEST(ListView, EveryChangeOfARowIsDrawnAgain)
{
    // Rows are kept between paints; none of these changes may leave the old picture up.
    struct Case {
        const char* what;
        std::function<void(ViewRig&)> change;
        // Runs before the first picture is taken. The download case needs it: the row must already
        // be drawn as a download, so that the difference comes from the progress and not from the
        // switch of state.
        std::function<void(ViewRig&)> prepare = [](ViewRig&) {};
    };
    // The thumbnail case flips one byte inside the existing buffer, so size and address stay the
    // same and only a comparison that notices the content can see it.
    const Case cases[] = {
        {"tick", [](ViewRig& r) { r.tasks.at(1).Ticked = false; }},
        {"progress", [](ViewRig& r) { r.tasks.at(1).Progress = 30; }},
        {"status", [](ViewRig& r) { r.tasks.at(1).StatusText = "Waiting"; }},
        {"stream choice", [](ViewRig& r) { r.tasks.at(1).AudioIndex = 1; }},
        {"thumbnail redrawn in place", [](ViewRig& r) { r.tasks.at(1).Thumbnail.data[5000] ^= 0xFF; }},
        {"converted", [](ViewRig& r) { r.tasks.at(1).Converted = true; }},
        {"current row", [](ViewRig& r) { r.tasks.setCurrentIndex(1); }},
        {"pause strip", [](ViewRig& r) { r.view->setStrip(RowLook::Strip::Pause); }},
        {"download progress", [](ViewRig& r) { r.tasks.at(0).setDownloadProgress(40, "Downloading...", ""); },
         [](ViewRig& r) { r.tasks.at(0).Downloading = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewRig rig;
        rig.fill(3);
        // Row 2 is current at the start, so making row 1 current is a real change and the changes
        // to rows 0 and 1 are drawn on rows that are not current.
        rig.tasks.setCurrentIndex(2);
        c.prepare(rig);
        rig.view->repaintList();
        // A deep copy keeps the old pixels apart from whatever the next repaint does to the view's
        // own frame.
        const QImage before = rig.view->frame().copy();
        c.change(rig);
        rig.view->repaintList();
        EXPECT_NE(rig.view->frame(), before);
    }
}
