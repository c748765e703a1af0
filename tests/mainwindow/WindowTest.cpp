/*
 * Drives a real main window with synthetic mouse, wheel and drop events, then checks its widgets,
 * task list, settings and conversion results. A rig prepares a program folder with an optional
 * settings file, builds the window on top of it and swaps the desktop actions for callbacks that
 * write to a log. A test calls create() on the rigged window before it touches any widget, and
 * searches the log afterwards for what would have been opened. The conversion tests run real
 * batches on generated clips and wait for the end, with a helper armed beforehand to answer the
 * questions that come up.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>

#include "MainWindowTest.h"
#include "OutputFolderBox.h"
#include "ProfileSummary.h"
#include "Runner.h"
#include "SkinWindow.h"
#include "TBrindle.h"
#include "TForm_about.h"
#include "TForm_help.h"
#include "TVelLabel.h"

using namespace brindle;
using namespace mwtest;

namespace {

// A main window created in its own program folder, with the desktop's programs replaced by a log.
struct WindowRig : AppUser {
    // Declared before the window, so the folder is set up first and is torn down only after the
    // window is gone.
    ProgramFolderScope folder;
    std::unique_ptr<TBrindle> window;
    std::vector<std::string> opened;

    // An empty text means no settings file at all, which is how the default values are tested. The
    // desktop callbacks capture this rig by address, so it must stay where it was built.
    explicit WindowRig(const std::string& settings = {})
    {
        // The temporary stream is flushed and closed at the end of this statement, so the settings
        // are on disk before the window is constructed.
        if (!settings.empty())
            std::ofstream(folder.file("Se001.ini")) << settings;
        window = std::make_unique<TBrindle>();
        TBrindle::Desktop d;
        d.openUrl = [this](const std::string& u) { opened.push_back("url " + u); };
        d.openMail = [this](const std::string& a) { opened.push_back("mail " + a); };
        d.openFolder = [this](const std::string& f) { opened.push_back("folder " + f); };
        d.revealFile = [this](const std::string& f) { opened.push_back("reveal " + f); };
        window->setDesktop(std::move(d));
    }
    TBrindle& w() { return *window; }
    bool saw(const std::string& what) const { return std::find(opened.begin(), opened.end(), what) != opened.end(); }
    // Appends tasks straight to the list, with no files behind them and without the file adder.
    // The steps around the list are therefore done by hand here, and Clear and Convert stay as
    // they were. Names start again at record0 on each call.
    void addRecords(int n)
    {
        for (int i = 0; i < n; ++i)
            w().tasks().append(fileTask("record" + std::to_string(i)));
        w().hideEmptyListPicture();
        w().repaintTasks();
    }
    // Sends one wheel event straight to the list and returns once it has been handled. Qt counts
    // in eighths of a degree, so 120 is one notch of a common wheel; a negative value scrolls
    // towards the end of the list.
    void wheel(int dy)
    {
        QWidget* over = w().listView();
        QWheelEvent e(QPointF(300, 200), over->mapToGlobal(QPointF(300, 200)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(over, &e);
    }
};

// The default output folder is shown with a closing slash, which joining paths does not add.
std::string withSlash(const std::filesystem::path& p) { return p.string() + "/"; }

} // namespace

TEST(MainWindow, CreatesWithItsLookAndDefaults)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    TBrindle& w = rig.w();
    EXPECT_EQ(w.size(), QSize(950, 599));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.windowTitle(), "Quillmoor Brindle");
    // One step of 1/255 is about 0.0039, so the tolerance of 0.001 still tells 250 from 249 or
    // 251.
    EXPECT_NEAR(w.windowOpacity(), 250 / 255.0, 1e-3);
    EXPECT_EQ(w.mask(), roundedOutline(QSize(950, 599)));
    EXPECT_FALSE(w.clearButton()->isEnabled());
    EXPECT_FALSE(w.runButton()->isEnabled());
    // The window has not been shown yet, so isVisible() would be false for all its children.
    // isHidden() tells whether the widget itself was hidden.
    EXPECT_TRUE(w.cancelButton()->isHidden());
    EXPECT_FALSE(w.emptyListPicture()->isHidden());
    EXPECT_EQ(w.emptyListPicture()->geometry(), QRect(0, 72, 695, 477));
    // Same top and height as the empty-list picture, but narrower: the list ends at x 660 and the
    // scroll bar starts at 680, both inside the picture's 695.
    EXPECT_EQ(w.listView()->geometry(), QRect(0, 72, 660, 477));
    EXPECT_EQ(w.scrollBar()->pos(), QPoint(680, 72));
    EXPECT_EQ(w.tasks().currentIndex(), -1);
    // No settings file: profile 0, the program folder's "OutputVideo" as output folder.
    const TFormat& profile = w.profiles()[0];
    EXPECT_EQ(w.formatButton()->MYText().toStdString(), profile.Label);
    EXPECT_EQ(w.profileBar()->Name().toStdString(), profile.Name);
    // The list is empty, so these texts come from the profile. Their exact wording is checked
    // separately, in the test of summaryTexts.
    const SummaryTexts s = summaryTexts(profile, w.tasks());
    EXPECT_EQ(w.summaryLabel(0)->Caption(), s.format);
    EXPECT_EQ(w.summaryLabel(1)->Caption(), s.video);
    EXPECT_EQ(w.outputFolder()->folder().toStdString(), withSlash(rig.folder.path() / "OutputVideo"));
    QLineEdit* box = w.outputFolder()->box();
    EXPECT_EQ(box->geometry(), QRect(108, 570, 349, 14));
    EXPECT_TRUE(box->isReadOnly());
    // Without drives the DVD source menu says so and cannot be chosen.
    const QList<QAction*> dvd = w.dvdSourceMenu()->actions();
    ASSERT_FALSE(dvd.isEmpty());
    // Depends on the machine: where a DVD root is found, the menu only has to have an entry.
    if (w.dvdRoot().empty()) {
        EXPECT_EQ(dvd.front()->text(), TBrindle::NoDvdDeviceText);
        EXPECT_FALSE(dvd.front()->isEnabled());
    }
}

// The stored folder is shown as written, closing slash included, without being replaced by the
// default. Default counts from zero, so 3 picks the fourth profile.
TEST(MainWindow, StoredOutputFolderAndProfileAreShownEvenWhenTheFolderIsGone)
{
    WindowRig rig("[Setup]\nOutputDIR=/no/such/folder/\n[ProFiles]\nDefault=3\n");
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    EXPECT_EQ(rig.w().outputFolder()->folder(), "/no/such/folder/");
    EXPECT_EQ(rig.w().formatButton()->MYText().toStdString(), rig.w().profiles()[3].Label);
}

// Needs no window, as summaryTexts works from a profile and a task list alone.
TEST(MainWindow, SummaryShowsTheProfileOrTheFirstTask)
{
    TFormat p;
    p.Ext = ".mp4";
    p.VideoEncoder = "h264";
    // "-1" stands for no fixed encoder and is shown as "Smart Fit". The other profile values are
    // upper-cased, and the extension loses its dot: ".mp4" becomes "MP4".
    p.AudioEncoder = "-1";
    TaskList tasks;
    SummaryTexts s = summaryTexts(p, tasks);
    EXPECT_EQ(s.format, "Format: MP4");
    EXPECT_EQ(s.video, "Video Codec: H264");
    EXPECT_EQ(s.audio, "Audio Codec: Smart Fit");
    TaskPtr t = fileTask("a");
    t->OutVideoCodec = "mpeg4";
    t->OutAudioCodec = "aac";
    tasks.append(t);
    // With a task in the list, its own codecs replace the profile's and are shown as they are, so
    // "mpeg4" stays in lower case.
    s = summaryTexts(p, tasks);
    EXPECT_EQ(s.video, "Video Codec: mpeg4");
    EXPECT_EQ(s.audio, "Audio Codec: aac");
}

TEST(MainWindow, ShowCentresOnTheScreen)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    int shown = 0;
    QObject::connect(&rig.w(), &TBrindle::firstShown, [&] { ++shown; });
    // Moved away first, so that the centred position can only come from the show itself.
    rig.w().move(3, 4);
    rig.w().show();
    // The whole screen counts, including any part a task bar takes. The halves are whole numbers:
    // on a 1920 by 1080 screen at the origin, x is 960 - 475 = 485 and y is 540 - 299 = 241.
    const QRect screen = rig.w().screen()->geometry();
    EXPECT_EQ(rig.w().pos(),
              QPoint(screen.x() + screen.width() / 2 - 950 / 2, screen.y() + screen.height() / 2 - 599 / 2));
    // Showing the window again must not emit firstShown a second time, since work tied to the
    // first show hangs on that signal.
    rig.w().hide();
    rig.w().show();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(rig.w().firstShowPending());
}

TEST(MainWindow, BringForwardRestoresAMinimisedWindow)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    rig.w().show();
    rig.w().showMinimized();
    ASSERT_TRUE(rig.w().isMinimized());
    rig.w().bringForward();
    EXPECT_FALSE(rig.w().isMinimized());
    EXPECT_TRUE(rig.w().isVisible());
}

TEST(MainWindow, AddsFilesAndDropsTheSameWay)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    TBrindle& w = rig.w();
    w.show();
    const std::string a = testsupport::makeClip("mw_add_a.mp4");
    const std::string b = testsupport::makeClip("mw_add_b.avi", "-c:v mpeg4 -c:a libmp3lame");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // Stands in for the file dialog, which would otherwise wait for a user.
    w.setFileChooser([&] { return std::optional<std::vector<std::string>>({a}); });
    w.addFilesClicked();
    ASSERT_EQ(w.tasks().count(), 1);
    EXPECT_TRUE(w.emptyListPicture()->isHidden());
    EXPECT_TRUE(w.clearButton()->isEnabled());
    EXPECT_TRUE(w.runButton()->isEnabled());
    EXPECT_TRUE(w.addVideoButton()->isEnabled()); // the controls came back

    // Plays a drag onto the window at the given point. A refused enter ends it without a drop, as
    // in a real drag, so the caller sees a refusal as an unchanged task count.
    auto drop = [&](QPoint at, const std::vector<std::string>& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& f : files)
            urls << QUrl::fromLocalFile(QString::fromStdString(f));
        mime.setUrls(urls);
        // As a drag delivers it: the enter decides whether the drop may follow.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns after the handler has run, so the accepted flag can be read at once
        // and the mime data on the stack outlives both events.
        QCoreApplication::sendEvent(&w, &enter);
        if (!enter.isAccepted())
            return;
        QDropEvent e(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
        QCoreApplication::processEvents();
    };
    drop(QPoint(800, 300), {b}); // the profile column is no place for files
    EXPECT_EQ(w.tasks().count(), 1);
    drop(QPoint(300, 300), {a, b, "/no/such/file.mp4"});
    ASSERT_EQ(w.tasks().count(), 2); // a is there already; the missing file is no file
    EXPECT_EQ(w.tasks().at(1).SourcePath, b);
    // The newly added row becomes the current one.
    EXPECT_EQ(w.tasks().currentIndex(), 1);

    // Removing every task through its button brings the empty-list picture back.
    QTest::mousePress(w.listView(), Qt::LeftButton, {}, QPoint(640, 10 + 10));
    // The same point works twice: once the first row is gone, the second moves up into its place.
    QTest::mousePress(w.listView(), Qt::LeftButton, {}, QPoint(640, 10 + 10));
    EXPECT_TRUE(w.tasks().empty());
    EXPECT_FALSE(w.emptyListPicture()->isHidden());
    EXPECT_FALSE(w.clearButton()->isEnabled());
}

TEST(MainWindow, ClearButtonEmptiesTheList)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    rig.addRecords(3);
    // The records did not go through the adder, so the buttons are still disabled, and a disabled
    // button ignores the click below.
    rig.w().addFiles()->enableClearAndConvert();
    QTest::mouseClick(rig.w().clearButton(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(rig.w().tasks().empty());
    EXPECT_FALSE(rig.w().emptyListPicture()->isHidden());
    EXPECT_FALSE(rig.w().clearButton()->isEnabled());
    EXPECT_FALSE(rig.w().runButton()->isEnabled());
}

// Three rows fit the list, so the wheel does nothing. With eight there is something to scroll, and
// a notch moves the list by 30.
TEST(MainWindow, MouseWheelScrollsOnlyATallList)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    rig.addRecords(3);
    rig.wheel(-120);
    EXPECT_EQ(rig.w().listView()->scrollPosition(), 0);
    rig.addRecords(5);
    rig.wheel(-120);
    EXPECT_EQ(rig.w().listView()->scrollPosition(), 30);
    rig.wheel(-120);
    EXPECT_EQ(rig.w().listView()->scrollPosition(), 60);
    rig.wheel(120);
    EXPECT_EQ(rig.w().listView()->scrollPosition(), 30);
    rig.wheel(120);
    // The notch before this one already brought the position from 30 to 0; this one checks that it
    // stops there and does not become negative.
    rig.wheel(120);
    EXPECT_EQ(rig.w().listView()->scrollPosition(), 0);
}

TEST(MainWindow, TopBarAndMainMenuOpenTheVendorAddresses)
{
    WindowRig rig("[Vendor]\nSite=https://vendor.test/\nSupportMail=help@vendor.test\n");
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    TBrindle& w = rig.w();
    for (int i = 0; i < TBrindle::TopButtons; ++i)
        EXPECT_EQ(w.topButton(static_cast<TBrindle::TopButton>(i))->toolTip(),
                  QString::fromLatin1(TBrindle::TopHints[i]) + (i == TBrindle::Option ? " (Ctrl+,)" : ""));
    EXPECT_EQ(w.topButton(TBrindle::Facebook)->pos(), QPoint(736, 0));
    // The settings above name no Facebook or Twitter address, so the built-in defaults must be
    // opened.
    QTest::mouseClick(w.topButton(TBrindle::Facebook), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(w.topButton(TBrindle::Twitter), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(rig.saw(std::string("url ") + VendorLinks::DefaultFacebook));
    EXPECT_TRUE(rig.saw(std::string("url ") + VendorLinks::DefaultTwitter));

    std::vector<std::string> captions;
    for (QAction* a : w.mainMenu()->actions())
        captions.push_back(a->text().toStdString());
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Product Overview", "Support via Email", "Support via Twitter",
                                        "Check Update Log", "About"}));
    w.mainMenuTriggered(TBrindle::ProductOverview);
    w.mainMenuTriggered(TBrindle::SupportViaEmail);
    w.mainMenuTriggered(TBrindle::CheckUpdateLog);
    // The page paths are appended to the configured site, which already ends in a slash.
    EXPECT_TRUE(rig.saw("url https://vendor.test/brindle/"));
    EXPECT_TRUE(rig.saw("mail help@vendor.test"));
    EXPECT_TRUE(rig.saw("url https://vendor.test/brindle/update-log.html"));

    w.show();
    QTest::mouseClick(w.topButton(TBrindle::Menu), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w.mainMenu()->isVisible());
    // An open popup takes the mouse input, so the menu is closed before the modal windows come up.
    w.mainMenu()->hide();

    // The help center and the about window come up modally, centred on the main window.
    w.createHelpCenter();
    w.createAboutWindow();
    // Pairs the action that opens a window with the window expected to appear.
    struct Modal {
        std::function<void()> open;
        QWidget* window;
    };
    const Modal modals[] = {{[&] { w.topButtonClicked(TBrindle::HelpCenter); }, w.helpCenter()},
                            {[&] { w.mainMenuTriggered(TBrindle::About); }, w.aboutWindow()}};
    for (const Modal& m : modals) {
        QWidget* window = m.window;
        const std::function<void()>& open = m.open;
        // Stays empty if the expected window never becomes the modal one, and the comparison at
        // the end then fails.
        QRect seen;
        // Must be set up before open(), which returns only after the window has been closed. The
        // callback runs while the window is up, notes its geometry and closes it.
        testsupport::ModalGuard guard([&] {
            if (testsupport::processUntil([&] { return QApplication::activeModalWidget() == window; }, 10000)) {
                seen = window->geometry();
                window->close();
            }
        });
        open();
        EXPECT_EQ(seen, QRect(centredPosition(w.geometry(), window->size()), window->size()));
    }
}

TEST(MainWindow, SourceRowMenusOpenUnderTheirButtons)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    TBrindle& w = rig.w();
    w.show();
    struct Case {
        const char* button;
        QMenu* menu;
    };
    for (const Case c : {Case{"select_Button", w.dvdSourceMenu()}, Case{"videofile_button", w.downloadsMenu()}}) {
        // Looked up by object name; a renamed button gives null and stops the test at the next
        // line.
        auto* b = w.findChild<TVelButton*>(c.button);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(c.menu->isVisible()) << c.button;
        // The menu's top left corner sits on the button's bottom left corner, in screen
        // coordinates.
        EXPECT_EQ(c.menu->pos(), b->mapToGlobal(QPoint(0, b->height()))) << c.button;
        c.menu->hide();
    }
    QList<QAction*> downloads = w.downloadsMenu()->actions();
    ASSERT_EQ(downloads.size(), 3);
    EXPECT_TRUE(downloads[1]->isSeparator());
    // With the separator taken out, indices 0 and 1 are the two real entries.
    downloads.removeAt(1);
    EXPECT_EQ(downloads[0]->text(), "Downloaded Videos");
    EXPECT_EQ(downloads[1]->text(), "Open File Location");
    downloads[1]->trigger();
    // Unlike the output folder, this path is passed on without a closing slash, and the log is
    // compared exactly.
    EXPECT_TRUE(rig.saw("folder " + (rig.folder.path() / "Download_Video").string()));
}

TEST(MainWindow, OutputFolderBrowseAndOpen)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    OutputFolderBox* box = rig.w().outputFolder();
    testsupport::TempDir chosen;
    OutputFolderBox::Hooks hooks;
    QString startedAt;
    // Notes where the dialog would start and answers with the temporary folder; nullopt would mean
    // that the user cancelled.
    hooks.chooseFolder = [&](const QString& start) -> std::optional<QString> {
        startedAt = start;
        return QString::fromStdString(chosen.path().string());
    };
    hooks.openFolder = [&](const std::string& f) { rig.opened.push_back("folder " + f); };
    box->setHooks(hooks);
    QTest::mouseClick(box->browseButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(startedAt.toStdString(), withSlash(rig.folder.path() / "OutputVideo"));
    // The chosen folder is taken as given, with no slash added, and goes into the settings right
    // away.
    EXPECT_EQ(box->folder().toStdString(), chosen.path().string());
    EXPECT_EQ(rig.w().settings().outputDir(), chosen.path().string());
    QTest::mouseClick(box->openButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(rig.saw("folder " + chosen.path().string()));

    // A cancelled dialog changes nothing.
    hooks.chooseFolder = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    box->setHooks(hooks);
    box->browse();
    EXPECT_EQ(rig.w().settings().outputDir(), chosen.path().string());
}

TEST(MainWindow, CloseTimerClosesTheWindowOnce)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    rig.w().show();
    EXPECT_EQ(rig.w().closeTimer().interval(), 1000);
    EXPECT_TRUE(rig.w().closeTimer().isSingleShot());
    rig.w().startCloseTimer();
    // The timer runs for one second; the rest of the five is slack for a slow machine.
    WAIT_UNTIL(!rig.w().isVisible(), 5000);
    EXPECT_FALSE(rig.w().closeTimer().isActive());
    EXPECT_EQ(rig.w().runner(), nullptr); // the engine went with the window
}

TEST(MainWindow, ExitDuringAConversionAsksFirst)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    TBrindle& w = rig.w();
    w.show();
    const std::string clip = testsupport::makeClip("mw_exit.mp4", "-c:v mpeg4 -c:a aac", 30.0);
    ASSERT_FALSE(clip.empty());
    w.adder()->addFiles({clip});
    ASSERT_EQ(w.tasks().count(), 1);
    // Keeps the converted file inside the rig's own folder.
    w.settings().setOutputDir(rig.folder.path().string());
    QTest::mouseClick(w.runButton(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(w.converting());
    // The row's edit button pauses its task, so it cannot end under the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.runner()->isTaskRunning(0); }, 10000));
    mwtest::click(w.listView(), QPoint(600, 10 + 50));
    ASSERT_TRUE(w.runner()->isTaskPaused(0));
    // Pausing one task is separate from pausing the whole runner, which stays unpaused here.
    EXPECT_FALSE(w.runner()->isPaused());

    {
        // Each answer lives in its own block, so the second exit starts with an empty list of
        // questions.
        DialogAnswer answer;
        answer.arm(false);
        w.exitClicked();
        ASSERT_EQ(answer.texts, std::vector<std::string>{TBrindle::ExitQuestion});
        EXPECT_EQ(answer.modes, std::vector<int>{1});
    }
    // Answering no leaves the window open and the batch under way.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.converting());
    // Resumed through the same button.
    mwtest::click(w.listView(), QPoint(600, 10 + 50));
    EXPECT_FALSE(w.runner()->isTaskPaused(0));
    mwtest::click(w.listView(), QPoint(600, 10 + 50));
    // Paused again for the second exit, so that the batch is still unfinished when the question is
    // asked.
    ASSERT_TRUE(w.runner()->isTaskPaused(0));
    {
        DialogAnswer answer;
        answer.arm(true);
        w.exitClicked();
        EXPECT_EQ(answer.texts.size(), 1u);
    }
    // Answering yes closes the window, drops the engine and empties the task list.
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.runner(), nullptr);
    EXPECT_TRUE(w.tasks().empty());
}

TEST(MainWindow, ConversionShowsProgressTheDoneMarkAndRunsTheCompletionAction)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    TBrindle& w = rig.w();
    w.show();
    const std::string clip = testsupport::makeClip("mw_run.mp4");
    ASSERT_FALSE(clip.empty());
    w.adder()->addFiles({clip});
    ASSERT_EQ(w.tasks().count(), 1);
    w.settings().setOutputDir(rig.folder.path().string());
    // Armed before the run starts, because the closing question comes up while the test is still
    // waiting for the batch to end.
    DialogAnswer answer;
    answer.arm(true);
    QTest::mouseClick(w.runButton(), Qt::LeftButton, {}, QPoint(20, 20));
    WAIT_UNTIL(!w.converting(), 60000);
    const TDVDItem& t = w.tasks().at(0);
    EXPECT_TRUE(t.Converted);
    EXPECT_EQ(t.Progress, 100);
    EXPECT_EQ(rowTexts(t, false, false).progress, "100%");
    EXPECT_EQ(w.listView()->strip(), RowLook::Strip::Edit);
    // Convert and Cancel swap places during a run; at its end Convert is back and Cancel is
    // hidden.
    EXPECT_FALSE(w.runButton()->isHidden());
    EXPECT_TRUE(w.cancelButton()->isHidden());
    EXPECT_TRUE(w.addVideoButton()->isEnabled());
    // "Open Destination Folder" asks, then shows the file it wrote.
    ASSERT_EQ(answer.texts.size(), 1u);
    EXPECT_EQ(answer.texts[0], "1 task has been finished.\rDo you want to open output folder?");
    // The runner outlives the batch and goes only with the window, so it can still be asked for
    // the file it wrote.
    const std::string out = w.runner()->lastOutputFile();
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_TRUE(rig.saw("reveal " + out));
}

TEST(MainWindow, AFileBatchLeavesEveryRowsFactsAsTheyWere)
{
    WindowRig rig;
    ASSERT_EQ(rig.w().create(), StartupFailure::None);
    TBrindle& w = rig.w();
    w.show();
    const std::string a = testsupport::makeClip("mw_facts_a.mp4");
    // A frame size other than the first clip's 320 wide, so facts written to the wrong row would
    // show up.
    const std::string b = testsupport::makeClip("mw_facts_b.mp4", "-c:v mpeg4 -c:a aac", 1.0, "176x144");
    ASSERT_FALSE(a.empty() || b.empty());
    w.adder()->addFiles({a, b});
    ASSERT_EQ(w.tasks().count(), 2);
    w.tasks().at(0).Ticked = false; // never converted, yet the batch's end once rewrote it
    w.settings().setOutputDir(rig.folder.path().string());
    // The row data that a batch must not touch. The defaulted comparison covers all members, so a
    // field added here is checked too.
    struct Facts {
        std::string duration;
        int width, height;
        std::vector<std::string> audio, subtitles;
        bool ticked;
        bool operator==(const Facts&) const = default;
    };
    auto facts = [&](int i) {
        const TDVDItem& t = w.tasks().at(i);
        return Facts{t.DurationText, t.SrcWidth, t.SrcHeight, t.AudioList, t.SubtitleList, t.Ticked};
    };
    // Copies taken before the run, since the tasks themselves may change during it.
    const Facts before[] = {facts(0), facts(1)};
    EXPECT_EQ(before[0].width, 320);
    EXPECT_EQ(before[1].width, 176);
    DialogAnswer answer;
    // Answers no, so that the batch ends without asking the desktop to show the output.
    answer.arm(false);
    QTest::mouseClick(w.runButton(), Qt::LeftButton, {}, QPoint(20, 20));
    WAIT_UNTIL(!w.converting(), 60000);
    // The batch's end asks its closing question last; what it queued before has run by then.
    WAIT_UNTIL(!answer.texts.empty(), 20000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.tasks().at(0).Converted);
    // Only the ticked row is converted, which shows that the batch really ran and that the
    // unticked one was skipped.
    EXPECT_TRUE(w.tasks().at(1).Converted);
    for (int i = 0; i < 2; ++i) {
        // Both rows are compared, including the tick: the first must stay unticked, and the second
        // must keep its facts although it was converted.
        const Facts now = facts(i);
        EXPECT_TRUE(now == before[i]) << "row " << i + 1 << ": " << now.duration << " " << now.width << "x"
                                      << now.height;
    }
}
