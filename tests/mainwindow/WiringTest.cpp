// The profile picker, the settings dialog and the options dialog as the main window uses them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>

#include "MainWindowTest.h"
#include "PickerPages.h"
#include "ProfileSummary.h"
#include "ProfileList.h"
#include "ProfilePicker.h"
#include "Runner.h"
#include "TBrindle.h"
#include "TForm_Set.h"
#include "TForm_option.h"
#include "TVelLabel.h"

using namespace brindle;
using namespace mwtest;

namespace {

// A created main window with its settings and options dialogs, as the program makes them.
struct WiredWindow : AppUser {
    ProgramFolderScope folder;
    std::unique_ptr<TBrindle> window;

    WiredWindow()
    {
        window = std::make_unique<TBrindle>();
        TBrindle::Desktop d;
        d.openUrl = d.openMail = d.openFolder = d.revealFile = [](const std::string&) {};
        window->setDesktop(std::move(d));
        created = window->create() == StartupFailure::None;
        window->createWaitWindow();
        window->createSettingsDialog();
        window->createNamePrompt();
        window->createOptionsDialog();
        window->createMessageDialog();
        window->show();
    }
    TBrindle& w() { return *window; }
    void addClips(const std::vector<std::string>& names)
    {
        std::vector<std::string> files;
        for (const std::string& n : names)
            files.push_back(testsupport::makeClip(n));
        w().adder()->addFiles(files);
    }
    void openPicker()
    {
        QTest::mouseClick(w().formatButton(), Qt::LeftButton, {}, QPoint(20, 10));
        w().picker()->FinishGrowing();
        for (int i = 0; i < 100; ++i)
            w().picker()->AniTick();
    }
    // Runs `act` on the dialog once it is up modally, then presses its OK button.
    template <class Dialog>
    void whileModal(Dialog* dialog, std::function<void()> act, std::function<TVelButton*()> ok)
    {
        QTimer::singleShot(0, dialog, [=] {
            if (QApplication::activeModalWidget() != dialog)
                return;
            act();
            QTest::mouseClick(ok(), Qt::LeftButton, {}, QPoint(5, 5));
        });
    }
    bool created = false;
};

void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

std::string optionsOf(TBrindle& w, TDVDItem& task)
{
    conversion::RunState state;
    const auto out = conversion::buildOutputOptions(task, w.conversion()->buildSettings(w.settings()), state,
                                                    conversion::BuildPurpose::CommonValues);
    return out ? out->options : std::string("<none>");
}

} // namespace

TEST(Wiring, PickingATileAppliesItToEveryTaskAndShowsIt)
{
    WiredWindow rig;
    ASSERT_TRUE(rig.created);
    TBrindle& w = rig.w();
    rig.addClips({"wire_pick_a.mp4", "wire_pick_b.mp4"});
    ASSERT_EQ(w.tasks().count(), 2);

    rig.openPicker();
    ASSERT_TRUE(w.picker()->IsOpen());
    // The first tile of the "Video" page that is not the current profile.
    const PickerTile* target = nullptr;
    int n = 0;
    for (const PickerTile& t : w.picker()->Pages().selectedPage().tiles) {
        if (t.profile != w.profiles().current()) {
            target = &t;
            break;
        }
        ++n;
    }
    ASSERT_NE(target, nullptr);
    const int c = target->profile;
    const QPoint at = PickerPages::tilePosition(n) + QPoint(41, 50);
    send(w.picker()->Menu_Canvas(), QEvent::MouseMove, at);
    send(w.picker()->Menu_Canvas(), QEvent::MouseButtonPress, at, Qt::LeftButton);

    EXPECT_FALSE(w.picker()->IsOpen());
    const TFormat& p = *w.profiles().find(c);
    EXPECT_EQ(w.profiles().current(), c);
    for (const TaskPtr& t : w.tasks().tasks()) {
        EXPECT_EQ(t->ProfileIndex, c);
        EXPECT_EQ(t->OutExt, p.Ext);
    }
    EXPECT_EQ(w.formatButton()->MYText().toStdString(), p.Label);
    const SummaryTexts s = summaryTexts(p, w.tasks());
    EXPECT_EQ(w.summaryLabel(0)->Caption(), s.format);
    EXPECT_EQ(w.summaryLabel(1)->Caption(), s.video);
    EXPECT_EQ(w.summaryLabel(2)->Caption(), s.audio);
    EXPECT_EQ(w.profileBar()->Name().toStdString(), p.Name);
    // The settings dialog now offers the picked profile's encoders.
    EXPECT_EQ(w.settingsDialog()->Video_Encoder()->currentText().toStdString(), w.tasks().at(1).OutVideoCodec);

    // A press on the window's own surface closes the panel; the profile picture opens it too, and
    // the runner's view closes it.
    rig.openPicker();
    ASSERT_TRUE(w.picker()->IsOpen());
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(400, 560));
    EXPECT_FALSE(w.picker()->IsOpen());
    QTest::mouseClick(w.profilePicture(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(w.picker()->IsOpen());
    w.conversion()->hideProfilePicker();
    EXPECT_FALSE(w.picker()->IsOpen());
}

TEST(Wiring, SettingsDialogChoicesReachTheNextBuild)
{
    WiredWindow rig;
    ASSERT_TRUE(rig.created);
    TBrindle& w = rig.w();
    TForm_Set* set = w.settingsDialog();
    EXPECT_FALSE(set->Video_Encoder()->isEnabled()) << "nothing to change before a file is added";
    rig.addClips({"wire_set.mp4"});
    ASSERT_EQ(w.tasks().count(), 1);
    // Adding files filled and enabled the boxes.
    EXPECT_TRUE(set->Video_Encoder()->isEnabled());
    EXPECT_GT(set->Video_size1()->count(), 0);

    // Through the settings button: VBR on at "Highest", and the norm box.
    rig.whileModal(
        set,
        [set] {
            set->VBR_CHECK()->click();
            set->Vbr_value()->setCurrentText(QStringLiteral("Highest"));
            set->Norm()->setCurrentIndex(1);
        },
        [set] { return set->ok_button(); });
    QTest::mouseClick(w.settingsButton(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(set->VBR_CHECK()->isChecked());
    const conversion::RunSettings rs = w.conversion()->buildSettings(w.settings());
    EXPECT_TRUE(rs.vbr);
    EXPECT_EQ(rs.normIndex, 1);
    EXPECT_EQ(rs.normText, "PAL");
    EXPECT_EQ(rs.audioEncoderIndex, set->Audio_Encoder()->currentIndex());

    struct Case {
        bool vbr;
        const char* level;
        const char* expected; // nullptr: no fixed quantiser at all
    };
    for (const Case& c : {Case{true, "Highest", "-qscale 0.01 "}, Case{true, "Medium", "-qscale 4 "},
                          Case{true, "Lowest", "-qscale 100 "}, Case{false, "Highest", nullptr}}) {
        if (set->VBR_CHECK()->isChecked() != c.vbr)
            set->VBR_CHECK()->click();
        set->Vbr_value()->setCurrentText(QString::fromLatin1(c.level));
        const std::string options = optionsOf(w, w.tasks().at(0));
        if (c.expected)
            EXPECT_NE(options.find(c.expected), std::string::npos) << c.level << ": " << options;
        else
            EXPECT_EQ(options.find("-qscale"), std::string::npos) << options;
    }

    // The options dialog's core number is the builder's thread count.
    w.optionsDialog()->CoreNumberBox()->setCurrentIndex(0);
    EXPECT_EQ(w.conversion()->buildSettings(w.settings()).coreCount, 1);

    // Clearing the list turns the output boxes off; the stream boxes are not among them.
    QTest::mouseClick(w.clearButton(), Qt::LeftButton, {}, QPoint(10, 10));
    for (QWidget* box : std::initializer_list<QWidget*>{set->Video_Encoder(), set->Video_size1(), set->video_quality1(),
                                                        set->VBR_CHECK(), set->Norm(), set->Audio_Volume()})
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    rig.addClips({"wire_set.mp4"});
    EXPECT_TRUE(set->Video_Encoder()->isEnabled());
}

TEST(Wiring, OptionsDialogBatchCountAndCompletionReachTheRunner)
{
    WiredWindow rig;
    ASSERT_TRUE(rig.created);
    TBrindle& w = rig.w();
    TForm_option* options = w.optionsDialog();
    EXPECT_EQ(w.conversion()->completionAction(), conversion::CompletionAction::OpenDestinationFolder);

    // The "Option" button shows the dialog modally, centred on the window.
    QPoint centre;
    rig.whileModal(
        options,
        [&] {
            centre = options->geometry().center();
            options->BatchCountBox()->setCurrentIndex(1); // "1"
        },
        [options] { return options->OkButton(); });
    w.topButtonClicked(TBrindle::Option);
    EXPECT_LE((centre - w.geometry().center()).manhattanLength(), 2);
    EXPECT_EQ(w.conversion()->batchCountIndex(w.settings().runValues()), 1);

    // The main window's menu and the dialog's box follow each other.
    QMenu* menu = options->CompletionMenu();
    menu->actions().at(static_cast<int>(conversion::CompletionAction::ShutDown))->trigger();
    EXPECT_EQ(options->CompletionBox()->currentIndex(), static_cast<int>(conversion::CompletionAction::ShutDown));
    EXPECT_EQ(w.completionButton()->toolTip(), QStringLiteral("After conversion: Shut Down"));
    options->CompletionBox()->setCurrentIndex(static_cast<int>(conversion::CompletionAction::Exit));
    EXPECT_TRUE(menu->actions().at(static_cast<int>(conversion::CompletionAction::Exit))->isChecked());
    EXPECT_EQ(w.conversion()->completionAction(), conversion::CompletionAction::Exit);

    // A real batch: one task at a time, the panel hidden at the start, "Exit" at the end.
    rig.addClips({"wire_run_a.mp4", "wire_run_b.mp4"});
    ASSERT_EQ(w.tasks().count(), 2);
    w.settings().setOutputDir(rig.folder.path().string());
    rig.openPicker();
    ASSERT_TRUE(w.picker()->IsOpen());
    QTest::mouseClick(w.runButton(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(w.picker()->IsOpen());
    WAIT_UNTIL(!w.converting(), 60000);
    EXPECT_EQ(w.runner()->summary().finished, 2);
    EXPECT_EQ(w.runner()->summary().tasksAtOnce, 1);
    EXPECT_TRUE(w.closeTimer().isActive());
}
