/*
 * Checks the options dialog against the settings store behind it, with a fresh temporary program
 * folder for each test. A dialog is built over the store with a given processor count, its boxes
 * and buttons are changed, and the outcome is read from the dialog's getters and from the stored
 * keys. Values a test wants to find in the dialog must be stored before it is built, because
 * building it reads them. Only the Cancel test shows the dialog, since Cancel goes back to what
 * that showing began with.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "ProgramFolder.h"
#include "QtTestSupport.h"
#include "Settings.h"
#include "TForm_option.h"
#include "TVelButton.h"
#include "TestSupport.h"

using brindle::Settings;
using brindle::TForm_option;
using brindle::conversion::CompletionAction;

namespace {

QApplication& app() { return testsupport::qtApp(); }

// A temporary program folder, set before the settings store that reads it is made.
struct FolderScope {
    // The old folder is copied here, before the body points the program at the new one.
    FolderScope() : saved(brindle::programFolder())
    {
        // Qt needs its application object before the first widget, so it is made along with the
        // fixture.
        app();
        brindle::setProgramFolder(dir.path());
    }
    // A destructor's body runs before the members are destroyed, so the program folder is switched
    // back while the temporary one still exists.
    ~FolderScope() { brindle::setProgramFolder(saved); }
    testsupport::TempDir dir;
    std::filesystem::path saved;
};

class Options : public ::testing::Test {
protected:
    std::string stored(const char* key) { return settings.ini().readString("Setup", key, "<none>"); }

    // Runs `steps` while the dialog is up modally, then presses its Cancel button.
    void cancelAfter(TForm_option& dialog, std::function<void()> steps)
    {
        bool ran = false;
        // Queued before exec() blocks, so it runs inside the dialog's own event loop. The captures
        // by reference hold because this function stays in exec() until the dialog closes.
        QTimer::singleShot(0, qApp, [&] {
            steps();
            ran = true;
            QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton, {}, QPoint(4, 4));
        });
        QTimer guard;
        // Closes the dialog after 20 seconds if the Cancel press did not, so a failure ends the
        // test instead of hanging it. On a normal return the timer dies with this scope before it
        // fires.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { dialog.close(); });
        guard.start(20000);
        dialog.exec();
        EXPECT_TRUE(ran);
    }

    // Must stay above the settings: members are made in this order and destroyed in reverse, so
    // the store lives wholly inside the switched folder.
    FolderScope folder;
    Settings settings;
};

TEST_F(Options, WithoutASettingsFileOpensWithTheDefaultsAndWritesThemBack)
{
    TForm_option dialog(settings, nullptr, 4);
    // The stored default is one less than the processors this process may use, shown within the box's four.
    const int cores = std::min(brindle::processorCount(), 4);
    EXPECT_EQ(dialog.size(), QSize(500, 400));
    EXPECT_EQ(dialog.windowTitle(), QString("Option"));
    EXPECT_EQ(dialog.BatchCountBox()->currentText(), QString("Auto"));
    EXPECT_TRUE(dialog.PriorityButton(3)->isChecked());
    EXPECT_EQ(dialog.PriorityButton(3)->text(), QString("Normal"));
    EXPECT_TRUE(dialog.SoundOn());
    EXPECT_EQ(dialog.SoundFile().toStdString(), brindle::programFile("Complete.wav"));
    EXPECT_TRUE(dialog.UpdateOn());
    EXPECT_EQ(dialog.UpdateFrequencyBox()->currentText(), QString("Every Week"));
    EXPECT_EQ(dialog.MaxTasksBox()->currentText(), QString("5"));
    EXPECT_EQ(dialog.CoreNumberBox()->count(), 4);
    // With 8 processors the stored default of 7 lies past the box's four entries, so "4" is shown
    // and "3" is stored. With 2 processors it is "2" and "1".
    EXPECT_EQ(dialog.CoreNumberBox()->currentText(), QString::number(cores));
    EXPECT_TRUE(dialog.LoadDvdTipOn());
    EXPECT_EQ(dialog.Completion(), CompletionAction::OpenDestinationFolder);
    EXPECT_EQ(dialog.CurrentPage(), 0);
    EXPECT_TRUE(dialog.PageButton(0)->Down());

    const std::pair<const char*, std::string> keys[] = {{"SoundFile", brindle::programFile("Complete.wav")},
                                                        {"BatchCount", "0"},
                                                        {"ThreadMode", "3"},
                                                        {"Sound", "1"},
                                                        {"Updata", "1"},
                                                        {"Autoupdata", "1"},
                                                        {"LoadDVDTip", "1"},
                                                        {"CpuCore", std::to_string(cores - 1)},
                                                        {"Download_Thread", "4"}};
    // The boxes are stored by index, not by the text shown: five downloads are "4", every week is
    // "1", and the core count is one less than its label.
    for (const auto& [key, value] : keys)
        EXPECT_EQ(stored(key), value) << key;
}

TEST_F(Options, ShowsTheStoredValuesAndDropsIndexesOutsideTheChoices)
{
    settings.setBatchCount(7);
    settings.setThreadMode(5);
    settings.setSound(false);
    // Index 40 is past the eight entries and -3 below is before the first, so both sides of the
    // range are covered. The batch count and thread mode are valid and must come through
    // untouched.
    settings.setCpuCore(40);
    settings.setDownloadThread(-3);
    settings.setAutoupdata(2);
    settings.setUpdata(false);
    TForm_option dialog(settings, nullptr, 8);
    EXPECT_EQ(dialog.BatchCountIndex(), 7);
    EXPECT_EQ(dialog.ThreadModeIndex(), 5);
    EXPECT_FALSE(dialog.SoundOn());
    EXPECT_FALSE(dialog.SoundFileBox()->isEnabled());
    EXPECT_EQ(dialog.CoreCount(), 8) << "an index past the processors reads as the default";
    // The replacement is also written back, so the bad index does not stay in the store.
    EXPECT_EQ(stored("CpuCore"), "7");
    EXPECT_EQ(dialog.MaxDownloads(), 5);
    EXPECT_EQ(stored("Download_Thread"), "4");
    EXPECT_EQ(dialog.UpdateFrequencyIndex(), 2);
    EXPECT_FALSE(dialog.UpdateFrequencyBox()->isEnabled());
    brindle::conversion::RunSettings rs;
    dialog.FillRunSettings(rs);
    // The run settings get the number of cores, 8, not the stored index, 7.
    EXPECT_EQ(rs.coreCount, 8);
}

TEST_F(Options, EveryChangeIsStoredAtOnce)
{
    TForm_option dialog(settings, nullptr, 4);
    // "2" is the second entry, so index 1 is stored while MaxDownloads() gives the count, 2.
    dialog.MaxTasksBox()->setCurrentIndex(dialog.MaxTasksBox()->findText("2"));
    EXPECT_EQ(stored("Download_Thread"), "1");
    EXPECT_EQ(dialog.MaxDownloads(), 2);

    QTest::mouseClick(dialog.PriorityButton(1), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(stored("ThreadMode"), "1");
    EXPECT_TRUE(dialog.PriorityButton(1)->isChecked());
    EXPECT_FALSE(dialog.PriorityButton(3)->isChecked());

    dialog.SoundFileBox()->setText("/sounds/bell.wav");
    EXPECT_EQ(stored("SoundFile"), "/sounds/bell.wav");
    dialog.UpdateCheck()->setChecked(false);
    EXPECT_EQ(stored("Updata"), "0");
    EXPECT_FALSE(dialog.UpdateFrequencyBox()->isEnabled());
    dialog.CoreNumberBox()->setCurrentIndex(1);
    EXPECT_EQ(stored("CpuCore"), "1");

    // Starts as true, so the check below fails if the signal does not arrive.
    bool dvdPromptShown = true;
    QObject::connect(&dialog, &TForm_option::LoadDvdTipChanged, [&](bool show) { dvdPromptShown = show; });
    dialog.DvdPromptCheck()->setChecked(false);
    EXPECT_EQ(stored("LoadDVDTip"), "0");
    EXPECT_FALSE(dvdPromptShown);

    QTest::mouseClick(dialog.PageButton(2), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(dialog.CurrentPage(), 2);
    EXPECT_TRUE(dialog.PageButton(2)->Down());
    EXPECT_FALSE(dialog.PageButton(0)->Down());

    EXPECT_FALSE(dialog.GpuCheck()->isEnabled());
    EXPECT_FALSE(dialog.GpuCheck()->isChecked());
    EXPECT_EQ(dialog.GpuCheck()->toolTip(), QString(TForm_option::GpuUnavailableText));
    // The dialog is not shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the button would appear along with the dialog.
    EXPECT_FALSE(dialog.CheckNowButton()->isVisibleTo(&dialog));
}

TEST_F(Options, AfterConversionChoiceAndMenuAgree)
{
    TForm_option dialog(settings, nullptr, 4);
    QMenu* menu = dialog.CompletionMenu();
    ASSERT_EQ(menu->actions().size(), 6);
    EXPECT_EQ(menu->actions()[3]->text(), QString("Exit and Open Destinaltion Folder"));
    EXPECT_TRUE(menu->actions()[2]->isChecked());

    // From box to menu: the entry with the same index gets the check mark and the previous one
    // loses it. The trigger below goes the other way, where action 5 moves the box to "Shut Down".
    dialog.CompletionBox()->setCurrentIndex(1);
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[2]->isChecked());
    menu->actions()[5]->trigger();
    EXPECT_EQ(dialog.Completion(), CompletionAction::ShutDown);
    EXPECT_EQ(dialog.CompletionBox()->currentText(), QString("Shut Down"));
    EXPECT_EQ(stored("Completion"), "<none>") << "not stored";
}

TEST_F(Options, DefaultResetsAllButCoresAndDownloads)
{
    TForm_option dialog(settings, nullptr, 4);
    // Each value is first moved away from its default, so that a reset can be told from a value
    // that was never changed.
    dialog.SetCompletion(CompletionAction::ShutDown);
    dialog.BatchCountBox()->setCurrentIndex(4);
    dialog.PriorityButton(0)->click();
    dialog.SoundCheck()->setChecked(false);
    dialog.UpdateCheck()->setChecked(false);
    dialog.UpdateFrequencyBox()->setCurrentIndex(2);
    dialog.DvdPromptCheck()->setChecked(false);
    dialog.SoundFileBox()->setText("/x.wav");
    dialog.CoreNumberBox()->setCurrentIndex(0);
    dialog.MaxTasksBox()->setCurrentIndex(1);

    dialog.DefaultClicked();
    // Differs from a new dialog, which starts with OpenDestinationFolder.
    EXPECT_EQ(dialog.Completion(), CompletionAction::NoAction);
    EXPECT_EQ(dialog.BatchCountIndex(), 0);
    EXPECT_EQ(dialog.ThreadModeIndex(), 3);
    EXPECT_TRUE(dialog.SoundOn());
    EXPECT_TRUE(dialog.UpdateOn());
    EXPECT_EQ(dialog.UpdateFrequencyIndex(), 1);
    EXPECT_TRUE(dialog.LoadDvdTipOn());
    EXPECT_EQ(dialog.SoundFile().toStdString(), brindle::programFile("Complete.wav"));
    // These two keep what was chosen above: core index 0 is one core and download index 1 is two
    // downloads.
    EXPECT_EQ(dialog.CoreCount(), 1);
    EXPECT_EQ(dialog.MaxDownloads(), 2);
    EXPECT_EQ(stored("BatchCount"), "0");
    EXPECT_EQ(stored("Sound"), "1");
    EXPECT_EQ(stored("CpuCore"), "0");
}

TEST_F(Options, CancelPutsTheShowingsValuesBackButKeepsTheBatchCount)
{
    TForm_option dialog(settings, nullptr, 4);
    cancelAfter(dialog, [&] {
        dialog.SoundCheck()->setChecked(false);
        EXPECT_FALSE(dialog.SoundFileBox()->isEnabled());
        EXPECT_FALSE(dialog.BrowseButton()->isEnabled());
        // The change is in the store while the dialog is still open, so Cancel has to write the
        // old value back and cannot merely drop the edit.
        EXPECT_EQ(stored("Sound"), "0");
        dialog.BatchCountBox()->setCurrentIndex(3);
        dialog.MaxTasksBox()->setCurrentIndex(0);
        dialog.PriorityButton(5)->click();
        dialog.CompletionBox()->setCurrentIndex(5);
    });
    EXPECT_TRUE(dialog.SoundOn());
    EXPECT_TRUE(dialog.SoundFileBox()->isEnabled());
    EXPECT_TRUE(dialog.BrowseButton()->isEnabled());
    EXPECT_EQ(stored("Sound"), "1");
    EXPECT_EQ(dialog.MaxDownloads(), 5);
    EXPECT_EQ(stored("Download_Thread"), "4");
    EXPECT_EQ(stored("ThreadMode"), "3");
    EXPECT_EQ(dialog.Completion(), CompletionAction::OpenDestinationFolder);
    // The batch count is the one change made above that survives Cancel, in the dialog and in the
    // store.
    EXPECT_EQ(dialog.BatchCountIndex(), 3);
    EXPECT_EQ(stored("BatchCount"), "3");

    // The next showing remembers its own start.
    cancelAfter(dialog, [&] { dialog.MaxTasksBox()->setCurrentIndex(1); });
    EXPECT_EQ(dialog.MaxDownloads(), 5);
}

} // namespace
