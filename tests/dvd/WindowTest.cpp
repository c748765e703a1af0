// A disc through the main window: the source menu, the Add DVD button and the list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../mainwindow/MainWindowTest.h"
#include "DvdFeature.h"
#include "DvdFixture.h"
#include "Runner.h"
#include "TBrindle.h"
#include "TForm_wait.h"
#include "FFDecoder.h"
#include "EditingFeature.h"
#include "EditorController.h"
#include "ListGeometry.h"
#include "TaskListView.h"
#include "TForm_Set.h"
#include "TForm_edit.h"
#include "TForm_loaddvd.h"

using namespace brindle;
using namespace dvdtest;

namespace {

// The main window as the program makes it, on a program folder of its own that never asks for
// the load mode (every title loads).
class DvdWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(folder.file("Se001.ini")) << "[Setup]\nLoadDVDTip=0\n";
        ASSERT_EQ(w.create(), StartupFailure::None);
        w.createWaitWindow();
        w.createSettingsDialog();
        w.createMessageDialog();
    }
    // The image loaded and every title probed.
    void loadProbed()
    {
        ASSERT_TRUE(w.dvd()->loadImage(palIso()));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const TaskPtr& t : w.tasks().tasks())
                    if (!t->Probed)
                        return false;
                return true;
            },
            60000));
        ASSERT_EQ(w.tasks().count(), 2);
    }

    mwtest::AppUser user;
    mwtest::ProgramFolderScope folder;
    TBrindle w;
};

} // namespace

TEST_F(DvdWindow, AnImageAndAFolderLoadThroughTheWindow)
{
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
    if (const char* shot = std::getenv("BRINDLE_DVD_SETTINGS_SHOT"))
        const_cast<TForm_Set*>(set)->grab().save(shot);
    const char* shot = std::getenv("BRINDLE_DVD_SHOT");
    if (shot)
        w.grab().save(shot);
}

// Clicking another title's row, or choosing its track in the row, shows that title's streams
// in the settings dialog.
TEST_F(DvdWindow, TheSettingsDialogFollowsTheTitleClickedInTheList)
{
    w.show();
    loadProbed();
    TaskListView* list = w.listView();
    const TForm_Set* set = w.settingsDialog();
    QComboBox* language = set->audiochannels_item();
    QComboBox* subtitle = set->Subtitle_item();
    ASSERT_EQ(language->count(), 3);
    const int second = listgeo::rowTop(1, list->scrollPosition());
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(400, second + 50)); // on its title, no control
    EXPECT_EQ(w.tasks().currentIndex(), 1);
    ASSERT_EQ(language->count(), 2);
    EXPECT_EQ(language->itemText(0), QString("Disable"));
    EXPECT_TRUE(language->itemText(1).startsWith("Japanese,LPCM"));
    EXPECT_EQ(language->currentIndex(), 1);
    EXPECT_EQ(subtitle->count(), 1);

    // Back on the first title, its second track chosen in the row's drop-down.
    const int first = listgeo::rowTop(0, list->scrollPosition());
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(200, first + 90));
    EXPECT_EQ(w.tasks().currentIndex(), 0);
    ASSERT_EQ(language->count(), 3);
    EXPECT_EQ(subtitle->itemText(2), QString("Spanish 2"));
    QListWidget* drop = list->dropDown();
    ASSERT_TRUE(drop->isVisible());
    ASSERT_EQ(drop->count(), 2);
    QTest::mouseClick(drop->viewport(), Qt::LeftButton, {}, drop->visualItemRect(drop->item(1)).center());
    EXPECT_EQ(w.tasks().at(0).AudioIndex, 1);
    EXPECT_EQ(language->currentIndex(), 2);
    EXPECT_TRUE(language->currentText().startsWith("German"));
}

// Cancelling while a title converts, through the window's own buttons: the unfinished output
// is removed, no later title starts, and the window is back at rest.
TEST_F(DvdWindow, CancelWhileATitleConvertsLeavesNothingBehind)
{
    w.show();
    loadProbed();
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
    if (const char* shot = std::getenv("BRINDLE_DVD_ANALYZING_SHOT"))
        progress->grab().save(shot);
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

// A title in the editor, through the window: its picture is read from the disc, trimming is off,
// and the effect chosen there is in the converted title.
TEST_F(DvdWindow, ATitleOpensInTheEditorAndItsEditConverts)
{
    std::filesystem::create_directory_symlink(mwtest::builtProgramFolder() / "Data", folder.path() / "Data");
    ASSERT_EQ(w.createEditor(), "");
    w.show();
    loadProbed();
    ASSERT_TRUE(w.tasks().at(0).ProbeOK);
    w.tasks().setCurrentIndex(0);

    editing::TForm_edit* editor = w.editing()->window();
    auto click = [](QWidget* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2)); };
    bool checked = false;
    testsupport::ModalGuard guard([&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller().hasPicture(); }, 20000));
        const QImage left = editor->rightPreview()->picture();
        ASSERT_FALSE(left.isNull());
        EXPECT_NE(left.pixel(left.width() / 3, left.height() / 2), left.pixel(2 * left.width() / 3, left.height() / 2))
            << "the title's picture, not a blank";
        EXPECT_FALSE(editor->previousFrameButton()->isEnabled());
        EXPECT_FALSE(editor->nextFrameButton()->isEnabled());
        click(editor->toggle(editing::effectToggle("grey")));
        click(editor->okButton());
        checked = true;
    });
    w.editing()->openEditor();
    ASSERT_TRUE(checked);
    EXPECT_FALSE(guard.fired());
    EXPECT_EQ(w.tasks().at(0).Effects.Saturation, -255);

    // A second of the title is enough to show the effect.
    w.tasks().at(1).Ticked = false;
    w.tasks().at(0).TrimEnd = 1'000'000;
    mwtest::DialogAnswer answer;
    answer.arm(false);
    QTest::mouseClick(w.runButton(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.runner()->isRunning(); }, 120000));
    EXPECT_EQ(answer.texts, std::vector<std::string>{"1 task has been finished.\rDo you want to open output folder?"});
    ASSERT_EQ(w.runner()->summary().finished, 1);
    const std::string output = w.runner()->lastOutputFile();
    // Grey through the encoder: the colour bars of the source would differ by far more.
    engine::TFFDecoder decoder;
    ASSERT_TRUE(decoder.open(output));
    ASSERT_TRUE(decoder.seek(500'000));
    ASSERT_TRUE(decoder.decodeNextVideoFrame());
    decoder.setBitmapDepth(24);
    Bitmap frame;
    ASSERT_TRUE(decoder.copyPicture(frame));
    double spread = 0;
    for (size_t i = 0; i + 2 < frame.data.size(); i += 3)
        spread += std::abs(frame.data[i] - frame.data[i + 1]) + std::abs(frame.data[i + 1] - frame.data[i + 2]);
    EXPECT_LT(spread / double(frame.data.size() / 3), 4.0);
}
