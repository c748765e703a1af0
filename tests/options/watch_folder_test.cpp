// The options dialog's watched folder and the feature that watches it in the desktop program:
// the switch and the folder are stored in the options' way and start, stop and move the watch.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "Engine.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "QtTestSupport.h"
#include "Settings.h"
#include "TForm_option.h"
#include "TVelButton.h"
#include "TestSupport.h"
#include "WatchFolderFeature.h"

namespace {

namespace fs = std::filesystem;

// Members are built in the order they are declared, before the constructor body runs. dir has to
// stay first, because watched and settings take their paths from it, and so it is also removed
// last.
struct WatchFolderOptions : ::testing::Test {
    WatchFolderOptions()
    {
        testsupport::qtApp();
        brindle::setProgramFolder(dir.path());
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        std::string error;
        // A constructor cannot use the ASSERT macros, since they return a value. A failed load is
        // therefore recorded and the test still runs on.
        EXPECT_TRUE(brindle::engine::engineLoad(&error)) << error;
        EXPECT_TRUE(profiles.loadCatalogue(testsupport::sourceDir() / "resources" / "format.dat", &error)) << error;
        // The folder has to exist before a test names it: a missing one is refused, as the "gone"
        // step shows.
        fs::create_directories(watched);
    }
    ~WatchFolderOptions() override
    {
        ::unsetenv("XDG_DATA_HOME");
        // The program folder is process-wide, so it is emptied again for whatever test runs next.
        brindle::setProgramFolder({});
    }
    testsupport::TempDir dir;
    fs::path watched = dir.path() / "Incoming";
    brindle::Settings settings{dir.path() / "Se001.ini"};
    brindle::ProfileList profiles;
};

TEST_F(WatchFolderOptions, TheSwitchAndFolderStartStopAndMoveTheWatch)
{
    brindle::TForm_option dialog(settings);
    // The status callback holds a reference to dialog, so dialog is declared first and outlives
    // the feature.
    brindle::WatchFolderFeature feature(
        settings, profiles, [&](const std::string& s) { dialog.SetWatchStatus(QString::fromStdString(s)); });
    // A lambda connected without a context object runs inside the emit. That is why the checks
    // below can follow each click or edit with no event loop turning.
    QObject::connect(&dialog, &brindle::TForm_option::WatchChanged, [&] { feature.apply(); });
    EXPECT_FALSE(dialog.WatchCheck()->isChecked());
    EXPECT_FALSE(dialog.WatchFolderBox()->isEnabled());
    // "?" would come back if the key were absent, so "0" proves that reading the setting stored
    // its default.
    EXPECT_EQ(settings.ini().readString("Setup", "Watch", "?"), "0") << "read keys are written back";

    dialog.WatchCheck()->click();
    EXPECT_EQ(dialog.WatchStatusLabel()->text(), QString("Choose the folder to watch."));
    dialog.WatchFolderBox()->setText(QString::fromStdString(watched.string()));
    // setText does not emit editingFinished, so the test emits it in place of the Enter key or a
    // loss of focus.
    emit dialog.WatchFolderBox()->editingFinished();
    EXPECT_TRUE(settings.watch());
    EXPECT_EQ(settings.watchDir(), watched.string());
    EXPECT_TRUE(feature.watching());
    EXPECT_EQ(dialog.WatchStatusLabel()->text(), QString::fromStdString("Watching " + watched.string()));

    // Unticked in a showing and cancelled: the watch comes back.
    bool ran = false;
    // exec() blocks in its own event loop, so the steps are queued beforehand and run once the
    // dialog is up. The click on Cancel then ends exec().
    QTimer::singleShot(0, qApp, [&] {
        dialog.WatchCheck()->click();
        EXPECT_FALSE(feature.watching());
        EXPECT_FALSE(settings.watch());
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton, {}, QPoint(4, 4));
        ran = true;
    });
    dialog.exec();
    // Without this, a lambda that never ran would leave the watch on and the next three checks
    // would pass for nothing.
    ASSERT_TRUE(ran);
    EXPECT_TRUE(dialog.WatchCheck()->isChecked());
    EXPECT_TRUE(settings.watch());
    EXPECT_TRUE(feature.watching());

    // A folder that is not there is said, and nothing is watched.
    dialog.WatchFolderBox()->setText(QString::fromStdString((dir.path() / "gone").string()));
    emit dialog.WatchFolderBox()->editingFinished();
    EXPECT_FALSE(feature.watching());
    EXPECT_TRUE(dialog.WatchStatusLabel()->text().startsWith("Not watching: "))
        << dialog.WatchStatusLabel()->text().toStdString();

    dialog.WatchFolderBox()->setText(QString::fromStdString(watched.string()));
    emit dialog.WatchFolderBox()->editingFinished();
    EXPECT_TRUE(feature.watching());
    // This second feature shares the settings but gets an empty status callback, so its answer is
    // read from status().
    brindle::WatchFolderFeature next(settings, profiles, {});
    next.apply();
    EXPECT_FALSE(next.watching()) << "one watcher per folder: the dialog's has it";
    EXPECT_NE(next.status().find("is watched by another program already"), std::string::npos) << next.status();
}

} // namespace
