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
    void showTitleStreams(const TitleStreamChoices& s) override { streams.push_back(s); }
    bool cancelled = false;
    std::vector<TitleStreamChoices> streams;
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

    // The rows of titles read whole: every part counted, the main movie's row its whole set.
    ASSERT_TRUE(l.dvd.addDvd(wholeIso()));
    ASSERT_EQ(l.tasks.count(), 2);
    for (const auto& [i, duration, size, parts] :
         {std::tuple{0, "00:00:24", "25 MB", 1}, std::tuple{1, "00:00:16", "15 MB", 3}}) {
        EXPECT_EQ(l.tasks.at(i).DurationText, duration);
        EXPECT_EQ(l.tasks.at(i).SourceSizeText, size);
        EXPECT_EQ(l.tasks.at(i).VobCount, parts);
        EXPECT_EQ(l.tasks.at(i).StartSector, 0);
    }
    EXPECT_TRUE(l.tasks.at(0).MainMovie);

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

// The settings dialog's stream boxes follow the current title: after the load, when another
// title becomes current, and when the current title's probe ends; never outside DVD mode.
TEST(DvdLoad, TheStreamBoxesFollowTheCurrentTitle)
{
    Loader l;
    ASSERT_TRUE(l.dvd.addDvd(palIso()));
    waitUntil([&] { return nextUnprobed(l.tasks) < 0 && !l.dvd.probing(); });
    ASSERT_EQ(l.tasks.count(), 2);
    ASSERT_FALSE(l.view.streams.empty());
    // What the boxes must hold for title i: "Disable" above its tracks, its own subpictures.
    auto expectShown = [&](int i, int language, int subtitle, bool deinterlace) {
        const TDVDItem& t = l.tasks.at(i);
        const TitleStreamChoices& shown = l.view.streams.back();
        std::vector<std::string> tracks{"Disable"};
        tracks.insert(tracks.end(), t.AudioList.begin(), t.AudioList.end());
        EXPECT_EQ(shown.audiochannels_item.items, tracks) << "title " << i;
        EXPECT_EQ(shown.audiochannels_item.selected, language) << "title " << i;
        EXPECT_EQ(shown.Subtitle_item.items, t.SubtitleList) << "title " << i;
        EXPECT_EQ(shown.Subtitle_item.selected, subtitle) << "title " << i;
        EXPECT_EQ(shown.Deinterlace, deinterlace) << "title " << i;
    };
    expectShown(0, 1, 0, false); // after the load: its first track
    ASSERT_EQ(l.tasks.at(0).AudioList.size(), 2u);
    ASSERT_EQ(l.tasks.at(1).AudioList.size(), 1u);
    ASSERT_EQ(l.tasks.at(1).SubtitleList, std::vector<std::string>{"None"});

    // Each title shows its own tracks and its own choices (item k is track k - 1).
    l.tasks.at(1).AudioIndex = -1; // "Disable"
    l.tasks.at(1).Deinterlace = true;
    l.tasks.setCurrentIndex(1);
    l.dvd.currentTitleChanged();
    expectShown(1, 0, 0, true);
    l.tasks.at(0).AudioIndex = 1;
    l.tasks.at(0).SubtitleIndex = 2;
    l.tasks.setCurrentIndex(0);
    l.dvd.currentTitleChanged();
    expectShown(0, 2, 2, false);

    // The current title probed again: its labels now carry their engine streams.
    TDVDItem& first = l.tasks.at(0);
    const std::vector<std::string> probed = first.AudioList;
    for (std::string& label : first.AudioList) { // back to the IFO's "language,format position"
        label.resize(label.find(std::string(73, ' ')));
        label[label.rfind(',')] = ' ';
    }
    first.Probed = false;
    const size_t before = l.view.streams.size();
    l.dvd.probeNext();
    waitUntil([&] { return first.Probed; });
    ASSERT_EQ(l.view.streams.size(), before + 1);
    EXPECT_EQ(first.AudioList, probed);
    expectShown(0, 2, 2, false);

    // Files are no titles: their boxes stay as adding them left them.
    l.tasks.clearAll();
    TaskPtr file = TaskList::newTask();
    file->AudioList = {"a"};
    l.tasks.append(file);
    l.tasks.setCurrentIndex(0);
    l.dvd.currentTitleChanged();
    EXPECT_EQ(l.view.streams.size(), before + 1);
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
