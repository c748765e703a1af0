// A disc through the main window: the source menu, the Add DVD button and the list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>

#include <fstream>

#include "../mainwindow/MainWindowTest.h"
#include "DvdFeature.h"
#include "DvdFixture.h"
#include "TBrindle.h"
#include "TForm_Set.h"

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
