// A disc through the main window: the source menu, the Add DVD button and the list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>

#include <filesystem>
#include <fstream>

#include "../mainwindow/MainWindowTest.h"
#include "DvdFeature.h"
#include "DvdFixture.h"
#include "Runner.h"
#include "TBrindle.h"
#include "TForm_wait.h"
#include "TForm_Set.h"
#include "TForm_loaddvd.h"

using namespace brindle;
using namespace dvdtest;

TEST(DvdMainWindow, AnImageAndAFolderLoadThroughTheWindow)
{
    mwtest::AppUser user;
    mwtest::ProgramFolderScope folder;
    std::ofstream(folder.file("Se001.ini")) << "[Setup]\nLoadDVDTip=0\n";
    TBrindle w;
    ASSERT_EQ(w.create(), StartupFailure::None);
    w.createWaitWindow();
    w.createSettingsDialog();
    DvdFeature* dvd = w.dvd();
    ASSERT_TRUE(dvd);

    QStringList entries;
    for (QAction* a : w.dvdSourceMenu()->actions())
        entries << a->text();
    EXPECT_TRUE(entries.contains(DvdFeature::OpenFolderText));
    EXPECT_TRUE(entries.contains(DvdFeature::OpenImageText));

    // Without a drive holding a disc, Add DVD asks for a folder.
    std::vector<bool> asked;
    dvd->setSourceChooser([&](bool image) -> std::optional<std::string> {
        asked.push_back(image);
        return image ? palIso() : ntscFolder() + "/VIDEO_TS";
    });
    if (dvd->drives().empty()) {
        dvd->addClicked();
        EXPECT_EQ(asked, std::vector<bool>{false});
        ASSERT_EQ(w.tasks().count(), 1);
        EXPECT_EQ(w.tasks().at(0).OutputBase, "[Main Movie]ntsc_Title1");
    }
    ASSERT_TRUE(dvd->loadImage());
    ASSERT_EQ(w.tasks().count(), 2);
    EXPECT_TRUE(w.tasks().dvdMode());
    EXPECT_TRUE(w.tasks().at(0).ProbeOK);
    EXPECT_EQ(w.tasks().at(1).OutputBase, "[Main Movie]BRINDLE_PAL_Title2");
    // The settings dialog shows the first title's tracks and subpictures, its first track chosen.
    const TForm_Set* set = w.settingsDialog();
    ASSERT_TRUE(set);
    ASSERT_EQ(set->audiochannels_item()->count(), 3);
    EXPECT_EQ(set->audiochannels_item()->itemText(0), QString("Disable"));
    EXPECT_TRUE(set->audiochannels_item()->itemText(1).startsWith("English,AC3,48KHz,1"));
    EXPECT_EQ(set->audiochannels_item()->currentIndex(), 1);
    EXPECT_TRUE(set->audiochannels_item()->isEnabled());
    EXPECT_EQ(set->Subtitle_item()->count(), 3);
    EXPECT_EQ(set->Subtitle_item()->itemText(2), QString("Spanish 2"));
    const char* shot = std::getenv("BRINDLE_DVD_SHOT");
    if (shot)
        w.grab().save(shot);
}

// Cancelling while a title converts, through the window's own buttons: the unfinished output
// is removed, no later title starts, and the window is back at rest.
TEST(DvdMainWindow, CancelWhileATitleConvertsLeavesNothingBehind)
{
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
    auto probed = [&] {
        for (const TaskPtr& t : w.tasks().tasks())
            if (!t->Probed)
                return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(probed, 60000));
    ASSERT_EQ(w.tasks().count(), 2);
    const std::filesystem::path out = folder.path() / "OutputVideo";
    auto outputs = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out))
            names.push_back(e.path().filename().string());
        return names;
    };

    // A title still being probed: the batch waits under "Analyzing..." and its Cancel ends it.
    w.tasks().at(1).Probed = false;
    QTest::mouseClick(w.runButton(), Qt::LeftButton, {}, QPoint(10, 10));
    TForm_loaddvdprogress* progress = w.dvd()->progressWindow();
    ASSERT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->Label()->text(), QString("Analyzing..."));
    EXPECT_TRUE(progress->StripShown());
    EXPECT_FALSE(w.runButton()->isEnabled());
    EXPECT_FALSE(w.addDvdButton()->isEnabled());
    QTest::mouseClick(progress->StopButton(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.runner()->isRunning(); }, 10000));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(w.runButton()->isEnabled());
    EXPECT_TRUE(w.addDvdButton()->isEnabled());
    EXPECT_TRUE(outputs().empty());
    w.tasks().at(1).Probed = true;

    QTest::mouseClick(w.runButton(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(w.runner()->isRunning());
    EXPECT_FALSE(progress->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outputs().empty() || !w.runner()->isRunning(); }, 60000));
    ASSERT_TRUE(w.runner()->isRunning()) << "the first title finished before it could be cancelled";
    EXPECT_FALSE(w.runButton()->isEnabled());
    mwtest::DialogAnswer answer;
    answer.arm(true);
    w.conversion()->cancelClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.runner()->isRunning(); }, 60000));
    EXPECT_EQ(answer.texts, std::vector<std::string>{"Cancel conversion?"});
    EXPECT_TRUE(w.runner()->summary().cancelled);
    EXPECT_EQ(w.runner()->summary().added, 1) << "no later title starts";
    EXPECT_TRUE(outputs().empty());
    for (const TaskPtr& t : w.tasks().tasks())
        EXPECT_FALSE(t->Converted);
    EXPECT_TRUE(w.runButton()->isVisible() && w.runButton()->isEnabled());
    EXPECT_TRUE(w.cancelButton()->isHidden());
    EXPECT_TRUE(w.addDvdButton()->isEnabled());
    EXPECT_TRUE(w.addVideoButton()->isEnabled());
    EXPECT_FALSE(w.waitWindow()->isVisible());
}
