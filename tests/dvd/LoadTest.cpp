// Loading a disc into the task list with its probes, and the two DVD windows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QEventLoop>
#include <QRadioButton>
#include <QTimer>

#include "DvdController.h"
#include "DvdFixture.h"
#include "QtTestSupport.h"
#include "TForm_loaddvd.h"
#include "TVelButton.h"
#include "TitleScan.h"

using namespace brindle;
using namespace brindle::dvd;
using namespace dvdtest;

namespace {

class RecordingView : public DvdLoadView {
public:
    std::vector<std::string> messages, progress;
    bool answer = true;
    bool loadMode = true;
    int cancelAfter = -1; // steps of the progress bar before the user stops the load
    int shown = 0;
    bool finished = false;

    void showMessage(const std::string& t) override { messages.push_back(t); }
    bool askOkCancel(const std::string& t) override
    {
        messages.push_back(t);
        return answer;
    }
    bool askLoadMode() override { return loadMode; }
    void showProgress(int) override
    {
        ++shown;
        cancelled = false;
    }
    void setProgress(int value, const std::string& text) override
    {
        progress.push_back(text);
        if (value == cancelAfter)
            cancelled = true;
    }
    bool progressCancelled() override { return cancelled; }
    void loadFinished() override { finished = true; }
    bool cancelled = false;
};

void waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 400 && !done(); ++i) {
        QEventLoop loop;
        QTimer::singleShot(25, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

struct Loader {
    testsupport::ProgramFolderScope folder;
    Settings settings;
    ProfileList profiles;
    TaskList tasks;
    RecordingView view;
    DvdController dvd{tasks, profiles, settings, view};
    Loader()
    {
        testsupport::qtApp();
        settings.setLoadDvdTip(false);
    }
};

} // namespace

TEST(DvdLoad, AllTitlesLoadProbeAndMarkTheMainMovie)
{
    Loader l;
    ASSERT_TRUE(l.dvd.addDvd(palIso()));
    EXPECT_TRUE(l.tasks.dvdMode());
    ASSERT_EQ(l.tasks.count(), 2);
    EXPECT_EQ(l.view.progress, (std::vector<std::string>{"Add Title: 1 / 2", "Add Title: 2 / 2"}));
    EXPECT_TRUE(l.view.finished);
    // The load waits for min(4, titles) probes.
    for (const TaskPtr& t : l.tasks.tasks()) {
        EXPECT_TRUE(t->Probed && t->ProbeOK && t->Ticked) << t->OutputName;
        EXPECT_EQ(t->Thumbnail.width, 130);
        EXPECT_EQ(t->SrcFormat, "DVD");
    }
    EXPECT_TRUE(l.tasks.at(1).MainMovie);
    EXPECT_EQ(l.tasks.at(0).StartSector, 0);
    EXPECT_EQ(l.tasks.currentIndex(), 0);

    // Main-movie mode, from the folder: the same main movie, alone.
    l.settings.setLoadDvdMode(false);
    ASSERT_TRUE(l.dvd.addDvd(palFolder()));
    ASSERT_EQ(l.tasks.count(), 1);
    EXPECT_EQ(l.tasks.at(0).OutputBase, "[Main Movie]pal_Title1");
    EXPECT_TRUE(l.tasks.at(0).ProbeOK);
}

TEST(DvdLoad, QuestionsAndRefusalsLeaveTheListAlone)
{
    Loader l;
    TaskPtr file = TaskList::newTask();
    file->SourcePath = "clip.mp4";
    l.tasks.append(file);
    l.view.answer = false;
    EXPECT_FALSE(l.dvd.addDvd(palIso()));
    EXPECT_EQ(l.view.messages, std::vector<std::string>{ReplaceFilesQuestion});
    l.view.answer = true;
    l.settings.setLoadDvdTip(true);
    l.view.loadMode = false; // the dialog closed with its close button
    EXPECT_FALSE(l.dvd.addDvd(palIso()));
    EXPECT_EQ(l.tasks.count(), 1);
    EXPECT_FALSE(l.tasks.dvdMode());

    EXPECT_FALSE(l.dvd.addDvd(fixture("")));
    EXPECT_EQ(l.view.messages.back(), NoTitlesText);
    EXPECT_EQ(l.tasks.at(0).SourcePath, "clip.mp4");
}

TEST(DvdLoad, ANewDiscCancelsTheProbesOfTheOneBefore)
{
    Loader l;
    l.view.cancelAfter = 1; // stopped after the first title: it stays, the wait ends at once
    ASSERT_TRUE(l.dvd.addDvd(palIso()));
    EXPECT_EQ(l.tasks.count(), 1);
    EXPECT_EQ(l.view.shown, 2); // shown again for the information phase
    l.view.cancelAfter = -1;
    ASSERT_TRUE(l.dvd.addDvd(ntscIso()));
    waitUntil([&] { return nextUnprobed(l.tasks) < 0 && !l.dvd.probing(); });
    ASSERT_EQ(l.tasks.count(), 1);
    EXPECT_EQ(l.tasks.at(0).OutputName, "BRINDLE_NTSC_Title1");
    EXPECT_EQ(l.tasks.at(0).SrcHeight, 480);
    EXPECT_EQ(l.dvd.probedCount(), 1);
}

TEST(DvdWindows, LoadModeDialogStoresTheChoice)
{
    testsupport::qtApp();
    testsupport::ProgramFolderScope folder;
    Settings settings;
    TForm_loaddvd dialog(settings);
    EXPECT_TRUE(dialog.AllMoviesButton()->isChecked());
    bool tip = true;
    QObject::connect(&dialog, &TForm_loaddvd::LoadDvdTipChanged, [&](bool show) { tip = show; });
    testsupport::ModalGuard ok([&] {
        dialog.MainMovieButton()->setChecked(true);
        dialog.DontShowCheck()->click();
        emit dialog.OkButton()->OnClick();
    });
    EXPECT_TRUE(dialog.Ask(nullptr));
    EXPECT_FALSE(settings.loadDvdMode());
    EXPECT_FALSE(settings.loadDvdTip());
    EXPECT_FALSE(tip);
    testsupport::ModalGuard close([&] { emit dialog.CloseButton()->OnClick(); });
    EXPECT_FALSE(dialog.Ask(nullptr));

    TForm_loaddvdprogress progress;
    progress.ShowFor(nullptr);
    EXPECT_EQ(progress.Label()->text(), "Add:");
    progress.ShowStrip(true);
    EXPECT_TRUE(progress.StripTimer().isActive());
    emit progress.StopButton()->OnClick();
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(progress.StripTimer().isActive());
    progress.ShowFor(nullptr);
    EXPECT_FALSE(progress.Cancelled());
}
