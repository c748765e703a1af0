/*
 * Tests how the settings dialog's box texts become task values and how the boxes are filled from
 * them again, first through applySettingsBoxes() and settingsDialogLoad() without widgets, then
 * with a real TForm_Set. The SettingsDialog fixture ties two profiles and two tasks to one dialog
 * and counts the hooks it calls. Tests that open a modal window prepare the answer first, as the
 * call that opens it returns only after the window closes. The later tests follow custom profiles
 * into the INI file and through export and import, and check choices that live in Settings and not
 * in a task.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "CommandBuilder.h"
#include "IniFile.h"
#include "ProfileChooser.h"
#include "ProfilesUiTest.h"
#include "SettingsDialogLoad.h"
#include "TForm_Set.h"
#include "TForm_Tips.h"
#include "ProfileFile.h"
#include "TForm_saveof.h"
#include "TVelButton.h"

using namespace brindle;

namespace {

// Each case sets box texts in a new SettingsBoxTexts, applies them to a new task and looks at the
// fields concerned, so no case depends on the one before it.
TEST(SettingsBoxes, TextsBecomeTaskValues)
{
    struct Case {
        const char* what;
        std::function<void(SettingsBoxTexts&)> boxes;
        std::function<bool(const TDVDItem&)> expect;
    };
    // A readable text is scaled to the task's unit, as "96.5 kbps" gives 96500. "Smart Fit" gives
    // -1, except for the size, where it gives the source's 720 by 576. An unreadable text keeps
    // the old value, and a size is taken whole or not at all: "wide*480" leaves 11 and 22 although
    // 480 can be read. "8 Channels (7.1)" becomes 6. The video rate box can hold a target size or
    // a quality instead, and then the rate stays at 33.
    const Case cases[] = {
        {"smart fit size", [](auto& b) { b.resolution = "Smart Fit"; },
         [](const TDVDItem& t) { return t.OutWidth == 720 && t.OutHeight == 576; }},
        {"size", [](auto& b) { b.resolution = "640*480"; },
         [](const TDVDItem& t) { return t.OutWidth == 640 && t.OutHeight == 480; }},
        {"unreadable width keeps the size", [](auto& b) { b.resolution = "wide*480"; },
         [](const TDVDItem& t) { return t.OutWidth == 11 && t.OutHeight == 22; }},
        {"video rate", [](auto& b) { b.videoBitrate = "1500 kbps"; },
         [](const TDVDItem& t) { return t.OutVideoBitrate == 1500000; }},
        {"video smart", [](auto& b) { b.videoBitrate = "Smart Fit"; },
         [](const TDVDItem& t) { return t.OutVideoBitrate == -1; }},
        {"video unreadable", [](auto& b) { b.videoBitrate = "fast"; },
         [](const TDVDItem& t) { return t.OutVideoBitrate == 33 && t.OutTargetSize == 0; }},
        {"target size", [](auto& b) { b.videoBitrate = "Target 4.7 GB"; },
         [](const TDVDItem& t) { return t.OutTargetSize == 4'700'000'000 && t.OutVideoBitrate == 33; }},
        {"quality", [](auto& b) { b.videoBitrate = "Quality 23"; },
         [](const TDVDItem& t) { return t.OutQualityLevel == 23 && t.OutTargetSize == 0 && t.OutVideoBitrate == 33; }},
        {"quality out of range", [](auto& b) { b.videoBitrate = "Quality 60"; },
         [](const TDVDItem& t) { return t.OutQualityLevel == -1 && t.OutVideoBitrate == 33; }},
        {"a rate leaves the quality", [](auto& b) { b.videoBitrate = "1500 kbps"; },
         [](const TDVDItem& t) { return t.OutQualityLevel == -1 && t.OutVideoBitrate == 1500000; }},
        {"audio rate", [](auto& b) { b.audioBitrate = "96.5 kbps"; },
         [](const TDVDItem& t) { return t.OutAudioBitrate == 96500; }},
        {"frame rate", [](auto& b) { b.frameRate = "23.976 fps"; },
         [](const TDVDItem& t) { return t.OutFps == 23.976; }},
        {"frame smart", [](auto& b) { b.frameRate = "Smart Fit"; }, [](const TDVDItem& t) { return t.OutFps == -1; }},
        {"sample rate", [](auto& b) { b.sampleRate = "48000 Hz"; },
         [](const TDVDItem& t) { return t.OutSampleRate == 48000; }},
        {"sample unreadable", [](auto& b) { b.sampleRate = "22.05 kHz"; },
         [](const TDVDItem& t) { return t.OutSampleRate == 55; }},
        {"six channels", [](auto& b) { b.channels = "6 Channels"; },
         [](const TDVDItem& t) { return t.OutChannels == 6; }},
        {"eight channels", [](auto& b) { b.channels = "8 Channels (7.1)"; },
         [](const TDVDItem& t) { return t.OutChannels == 6; }},
        {"mono", [](auto& b) { b.channels = "1 Channel Mono"; }, [](const TDVDItem& t) { return t.OutChannels == 1; }},
        {"channels smart", [](auto& b) { b.channels = "Smart Fit"; },
         [](const TDVDItem& t) { return t.OutChannels == -1; }},
        {"volume kept", [](auto& b) { b.volume = "Keep original"; }, [](const TDVDItem& t) { return t.Volume == -1; }},
        {"volume", [](auto& b) { b.volume = "200"; }, [](const TDVDItem& t) { return t.Volume == 200; }},
        {"norm text keeps", [](auto& b) { b.norm = "PAL"; }, [](const TDVDItem& t) { return t.Norm == 7; }},
        {"encoders", [](auto& b) { b.videoEncoder = "XVID", b.audioEncoder = "MP3"; },
         [](const TDVDItem& t) { return t.OutVideoCodec == "XVID" && t.OutAudioCodec == "MP3"; }},
        {"default audio encoder", [](auto& b) { b.audioEncoder = "Default"; },
         [](const TDVDItem& t) { return t.OutAudioCodec == "-1"; }},
        {"aspect", [](auto& b) { b.aspect = "16:9"; }, [](const TDVDItem& t) { return t.AspectChoice == "16:9"; }},
    };
    for (const Case& c : cases) {
        TDVDItem t;
        t.InWidth = 720;
        t.InHeight = 576;
        // Starting values such as 11, 22 and 33 appear in none of the box texts, so a value that
        // was kept cannot be taken for one that was written.
        t.OutWidth = 11;
        t.OutHeight = 22;
        t.OutVideoBitrate = 33;
        t.OutTargetSize = 5'000'000; // any other choice of the rate box leaves the target
        t.OutQualityLevel = 30; // and the quality
        t.OutAudioBitrate = 44;
        t.OutSampleRate = 55;
        t.OutChannels = 2;
        t.Norm = 7;
        t.Duration = 8'000'000;
        // A finished task has to go back to "Ready" whichever box was applied, even when its text
        // could not be read.
        t.StateText = "Converted";
        SettingsBoxTexts b;
        c.boxes(b);
        applySettingsBoxes(b, t, false);
        EXPECT_TRUE(c.expect(t)) << c.what;
        EXPECT_EQ(t.StateText, "Ready") << c.what;
        // Estimating again from the changed task must give the same text, which proves that the
        // estimate was made after the new values were in place.
        EXPECT_EQ(t.OutputSizeText, EstimateSize(t, false)) << c.what;
    }
}

// Each quality the rate box offers, and a custom profile's own level, comes back selected when
// the box is filled again for the task it was applied to.
TEST(SettingsBoxes, QualityRoundTrip)
{
    // Goes through the task each time: a text is applied, then the list is built anew from what
    // the task stores, so nothing remembered by a widget can hide a loss.
    const TFormat p = profilesui::profile("Phone", 7);
    TDVDItem t;
    t.OutVideoBitrate = 500'000;
    const std::vector<std::string> items = settingsDialogLoad(&p, t).video_quality1.items;
    std::vector<std::string> offered;
    for (const std::string& item : items)
        if (item.rfind(QualityItemPrefix, 0) == 0)
            offered.push_back(item);
    EXPECT_EQ(offered, (std::vector<std::string>{"Quality 18", "Quality 23", "Quality 28"}));
    offered.push_back("Quality 20"); // not offered: a custom profile's
    for (const std::string& item : offered) {
        SettingsBoxTexts b;
        b.videoBitrate = item;
        applySettingsBoxes(b, t, false);
        const ChoiceList back = settingsDialogLoad(&p, t).video_quality1;
        ASSERT_GE(back.selected, 0) << item;
        EXPECT_EQ(back.items[static_cast<size_t>(back.selected)], item);
        // An offered level finds its own item and the list keeps its length. "Quality 20" has
        // none, so the list grows by one item to show it.
        EXPECT_EQ(back.items.size(), items.size() + (item == "Quality 20" ? 1 : 0)) << item;
    }
    // The task still holds level 20 from the last round; a plain rate must displace it, or the box
    // would come back on the quality.
    SettingsBoxTexts rate;
    rate.videoBitrate = "768 kbps";
    applySettingsBoxes(rate, t, false);
    const ChoiceList back = settingsDialogLoad(&p, t).video_quality1;
    EXPECT_EQ(back.items[static_cast<size_t>(back.selected)], "768 kbps");
}

// Two tasks with different source sizes, both holding profile 0, and a dialog filled from the
// second. "Phone" has full lists; "Player" has no encoders, for the fallback texts.
class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        profilesui::app();
        TFormat a = profilesui::profile("Phone", 7);
        // Selects "PAL", the item at index 1 of the norm box.
        a.Norm = 1;
        TFormat b = profilesui::profile("Player", 7);
        b.AudioEncoders.clear();
        b.VideoEncoders.clear();
        b.AudioEncoder.clear();
        b.VideoEncoder.clear();
        profiles.setCatalogue({a, b});
        profiles.loadCustom(folder.path() / "User.ini");
        for (auto [w, h] : {std::pair{320, 240}, std::pair{1280, 720}}) {
            TaskPtr t = profilesui::fileTask("/v/" + std::to_string(w) + ".mp4", w, h);
            ApplyProfile(profiles, 0, *t, false);
            tasks.append(t);
        }
        // Task 0 is the current one, which the subtitle and deinterlace boxes act on, although the
        // boxes are filled from task 1.
        tasks.setCurrentIndex(0);
        dialog.Attach(&tasks, &profiles);
        dialog.SetNamePrompt(&prompt);
        dialog.SetMessageDialog(&tips);
        // Set before the first fill, so a fill that applied something would already show in the
        // counters.
        dialog.SetHooks({[this] { ++repaints; }, [this] { ++runEnabled; }, [this] { ++customSaved; }});
        dialog.FillBoxes(0, tasks.at(1));
    }

    // A text that is not in the box fails here but returns from this helper alone; the calling
    // test goes on.
    static void choose(QComboBox* box, const QString& text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }

    // Members are built in this order and destroyed in reverse: the application exists before the
    // widgets, and the dialog goes before the lists it was attached to.
    profilesui::AppFirst appFirst;
    profilesui::ProgramFolderScope folder;
    ProfileList profiles;
    TaskList tasks;
    TForm_Set dialog;
    TForm_saveof prompt;
    TForm_Tips tips;
    int repaints = 0, runEnabled = 0, customSaved = 0;
};

TEST_F(SettingsDialog, FillsTheBoxesFromTheProfileAndTask)
{
    EXPECT_EQ(dialog.size(), QSize(650, 450));
    EXPECT_EQ(dialog.windowTitle(), QString("Setting"));
    // The four sizes of profile(): the open size -1*-1 adds no item of its own.
    EXPECT_EQ(dialog.Video_size1()->count(), 4);
    EXPECT_EQ(dialog.Video_size1()->currentText(), QString("Smart Fit")) << "-1*-1 matches no item";
    EXPECT_EQ(dialog.audio_quality1()->currentText(), QString("128 kbps"));
    EXPECT_EQ(dialog.Channels()->currentText(), QString("2 Channels Stereo"));
    EXPECT_EQ(dialog.Norm()->currentText(), QString("PAL"));
    EXPECT_EQ(repaints, 0) << "filling applies nothing";

    // A profile without encoder lists offers "-1" and "Default"; the task's empty encoders read "-1".
    ApplyProfile(profiles, 1, tasks.at(1), false);
    // "Player" is applied to the task first, so the boxes and the task agree that no encoder is
    // named.
    dialog.FillBoxes(1, tasks.at(1));
    EXPECT_EQ(dialog.Video_Encoder()->currentText(), QString("-1"));
    EXPECT_EQ(dialog.Audio_Encoder()->currentText(), QString("Default"));
    EXPECT_EQ(tasks.at(1).OutVideoCodec, "-1");
    EXPECT_EQ(tasks.at(1).OutAudioCodec, "-1");

    // What adding files loads.
    dialog.Load(settingsDialogLoad(&profiles[0], tasks.at(0)));
    // For a file the box holds "Keep original" and, at index 1, the "Disable" that other tests
    // choose by its index.
    EXPECT_EQ(dialog.Subtitle_item()->count(), 2);
    EXPECT_EQ(dialog.Subtitle_item()->currentText(), QString("Keep original"));
    EXPECT_FALSE(dialog.audiochannels_item()->isEnabled());
    EXPECT_FALSE(dialog.Deinterlace_check()->isEnabled());
}

// A DVD title's language box: "Disable" above its tracks, the first track chosen after a load.
// The box's items are one below the task's tracks, so each item must write its own track.
TEST_F(SettingsDialog, DvdLanguageBoxChoosesTheTitlesTracks)
{
    tasks.setCurrentIndex(0);
    TDVDItem& t = tasks.at(0);
    t.AudioList = {"English,AC3,48KHz,1" + std::string(73, ' ') + "1",
                   "German,Mpeg-1,48KHz,2ch,2" + std::string(73, ' ') + "2"};
    t.AudioIndex = 0;
    SettingsDialogLoad load = settingsDialogLoad(&profiles[0], t);
    // The load made for a file leaves this box disabled, so the title's choices are put into it by
    // hand before the dialog takes it.
    load.audiochannels_itemEnabled = true;
    load.audiochannels_item = dvdLanguageChoices(t);
    dialog.Load(load);
    QComboBox* box = dialog.audiochannels_item();
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), QString("Disable"));
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(t.AudioIndex, 0) << "filling the box chooses nothing";

    // Item 2 is track 1, and item 0, "Disable", becomes -1.
    box->setCurrentIndex(2);
    EXPECT_EQ(t.AudioIndex, 1);
    EXPECT_EQ(t.AudioList[static_cast<size_t>(t.AudioIndex)].substr(0, 6), "German");
    box->setCurrentIndex(0);
    EXPECT_EQ(t.AudioIndex, -1) << "no sound";

    // Default chooses the first track again.
    dialog.DefaultClicked();
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(tasks.current()->AudioIndex, 0);

    // A title without tracks offers "N/A" alone; a stored choice past the tracks falls back to the first.
    TDVDItem none;
    EXPECT_EQ(dvdLanguageChoices(none).items, std::vector<std::string>{"N/A"});
    EXPECT_EQ(dvdLanguageChoices(none).selected, 0);
    // The title has two tracks, so 5 points past them, and item 1, the first track, is selected
    // instead.
    t.AudioIndex = 5;
    EXPECT_EQ(dvdLanguageChoices(t).selected, 1);
}

TEST_F(SettingsDialog, ChangesApplyToEveryTask)
{
    // A combo box signals a change only when its index changes, and "Smart Fit" is already shown.
    // Going through another size makes the second choice a real change.
    choose(dialog.Video_size1(), "640*480");
    choose(dialog.Video_size1(), "Smart Fit");
    EXPECT_EQ(tasks.at(0).OutWidth, 320);
    EXPECT_EQ(tasks.at(0).OutHeight, 240);
    EXPECT_EQ(tasks.at(1).OutWidth, 1280) << "each task gets its own source size";
    EXPECT_EQ(tasks.at(1).OutHeight, 720);

    for (const char* item : {"6 Channels", "8 Channels (7.1)"}) {
        // Mono comes first in each round so that the tasks hold 1 again. Without it the 6 left by
        // "6 Channels" would let "8 Channels (7.1)" pass without writing anything.
        choose(dialog.Channels(), "1 Channel Mono");
        choose(dialog.Channels(), item);
        for (const TaskPtr& t : tasks.tasks())
            EXPECT_EQ(t->OutChannels, 6) << item;
    }

    choose(dialog.Audio_Volume(), "200");
    EXPECT_EQ(tasks.at(1).Volume, 200);
    choose(dialog.Audio_Volume(), "Keep original");
    for (const TaskPtr& t : tasks.tasks())
        EXPECT_EQ(t->Volume, -1);
    // Follows the volume into the built options, where -1 must leave the option out altogether and
    // not appear as a number.
    conversion::RunSettings rs;
    conversion::RunState state;
    rs.outputDir = folder.path().string() + "/";
    dialog.FillRunSettings(rs);
    const auto built = conversion::buildOutputOptions(tasks.at(0), rs, state);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->options.find("-vol "), std::string::npos) << built->options;

    EXPECT_TRUE(dialog.Changed());
    EXPECT_GT(repaints, 0);
    EXPECT_GT(runEnabled, 0);
}

TEST_F(SettingsDialog, VbrLevelTakesTheBitRatesPlace)
{
    // isVisibleTo() tells whether the box would show if the dialog were open. The dialog is never
    // shown in this test, so isVisible() would be false throughout.
    EXPECT_FALSE(dialog.Vbr_value()->isVisibleTo(&dialog));
    dialog.VBR_CHECK()->click();
    EXPECT_TRUE(dialog.Vbr_value()->isVisibleTo(&dialog));
    // Both boxes have the same position, so the level covers exactly the place of the bit rate.
    EXPECT_EQ(dialog.Vbr_value()->pos(), QPoint(488, 62));
    EXPECT_EQ(dialog.video_quality1()->pos(), QPoint(488, 62));
    choose(dialog.Vbr_value(), "Highest");
    choose(dialog.Norm(), "NTSC");
    choose(dialog.Audio_Encoder(), "MP3");
    conversion::RunSettings rs;
    dialog.FillRunSettings(rs);
    EXPECT_TRUE(rs.vbr);
    EXPECT_EQ(rs.vbrLevel, conversion::VbrLevel::Highest);
    EXPECT_EQ(rs.normIndex, 2);
    EXPECT_EQ(rs.normText, "NTSC");
    // Index 1 is "MP3" in the list "AAC,MP3".
    EXPECT_EQ(rs.audioEncoderIndex, 1);
    dialog.VBR_CHECK()->click();
    EXPECT_FALSE(dialog.Vbr_value()->isVisibleTo(&dialog));
    dialog.FillRunSettings(rs);
    EXPECT_FALSE(rs.vbr);
}

TEST_F(SettingsDialog, StreamBoxesActOnTheCurrentTaskOnly)
{
    // Unlike size or channels, a stream choice belongs to one file, so task 1 has to keep its 0.
    dialog.Subtitle_item()->setCurrentIndex(1);
    EXPECT_EQ(tasks.at(0).SubtitleIndex, NoSubtitles); // a file's "Disable"
    EXPECT_EQ(tasks.at(1).SubtitleIndex, 0);
    dialog.Deinterlace_check()->setEnabled(true);
    dialog.Deinterlace_check()->setChecked(true);
    EXPECT_TRUE(tasks.at(0).Deinterlace);
    EXPECT_FALSE(tasks.at(1).Deinterlace);
}

// Default has to reset the tasks and not just the boxes, so the test changes values, restores them
// and then builds the options of both tasks.
TEST_F(SettingsDialog, DefaultRestoresTheProfile)
{
    choose(dialog.Video_size1(), "640*480");
    choose(dialog.Audio_Volume(), "150");
    choose(dialog.AspectRatio(), "16:9");
    dialog.Subtitle_item()->setCurrentIndex(1); // "Disable"
    dialog.VBR_CHECK()->click();
    // Taken after the choices above, so that the restore can be counted alone: it refills many
    // boxes but must repaint once.
    const int before = repaints;
    dialog.DefaultClicked();
    for (const TaskPtr& t : tasks.tasks()) {
        // -1 is the profile's own value. Applying the "Smart Fit" text would have written the
        // source sizes 320 and 1280 instead.
        EXPECT_EQ(t->OutWidth, -1);
        EXPECT_EQ(t->OutChannels, 2);
    }
    EXPECT_EQ(dialog.AspectRatio()->currentText(), QString("Auto"));
    EXPECT_EQ(dialog.Audio_Volume()->currentText(), QString("Keep original"));
    EXPECT_FALSE(dialog.VBR_CHECK()->isChecked());
    // The profile's norm, "PAL", and not the first item.
    EXPECT_EQ(dialog.Norm()->currentIndex(), 1);
    // The tasks hold what the boxes show, so the next build writes none of the old choices.
    conversion::RunSettings rs;
    conversion::RunState state;
    rs.outputDir = folder.path().string() + "/";
    dialog.FillRunSettings(rs);
    for (const TaskPtr& t : tasks.tasks()) {
        EXPECT_EQ(t->Volume, -1);
        const auto built = conversion::buildOutputOptions(*t, rs, state);
        ASSERT_TRUE(built);
        for (const char* option : {"-vol ", "-aspect 16:9", "-sn"})
            EXPECT_EQ(built->options.find(option), std::string::npos) << option << " in " << built->options;
    }
    // The index that "Disable" had set is back to 0, which matches the missing -sn option above.
    EXPECT_EQ(tasks.at(0).SubtitleIndex, 0);
    EXPECT_FALSE(dialog.Filling());
    EXPECT_EQ(repaints, before + 1);
}

// Changes reach the tasks at once, while the dialog is still open, so Cancel has to undo them. The
// question decides: its Cancel button puts the tasks back, its OK button keeps the changes.
TEST_F(SettingsDialog, CancelAnsweredCancelLeavesTheTasksAsTheyWere)
{
    struct Answer {
        bool keep; // OK to "Do you want to save changes?"
    };
    for (Answer answer : {Answer{false}, Answer{true}}) {
        // Both answers run in one fixture, so each round starts again from the profile's values.
        for (const TaskPtr& t : tasks.tasks())
            ApplyProfile(profiles, 0, *t, false);
        tasks.at(1).Volume = 50; // a value of the task's own that no box shows
        dialog.FillBoxes(0, tasks.at(1));
        std::vector<TDVDItem*> items;
        QString asked;
        profilesui::ModalGuard guard([&] {
            choose(dialog.Video_size1(), "640*480");
            choose(dialog.Channels(), "6 Channels");
            dialog.VBR_CHECK()->click();
            // Has to be armed before the click on the dialog's button, because that click opens
            // the question and does not return until it is answered.
            profilesui::whenNextModal(&dialog, [&](QWidget* w) {
                asked = tips.Text();
                QTest::mouseClick(answer.keep ? tips.OkButton() : tips.CancelButton(), Qt::LeftButton, {},
                                  QPoint(4, 4));
                Q_UNUSED(w);
            });
            QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton, {}, QPoint(4, 4));
        });
        dialog.exec();
        EXPECT_FALSE(guard.fired());
        EXPECT_EQ(asked, QString("Do you want to save changes?"));
        if (answer.keep) {
            EXPECT_EQ(tasks.at(0).OutWidth, 640);
            EXPECT_EQ(tasks.at(1).OutChannels, 6);
            continue;
        }
        for (const TaskPtr& t : tasks.tasks()) {
            // The boxes show "Smart Fit" again, but showing it must not apply it, or the source
            // size would be written here.
            EXPECT_EQ(t->OutWidth, -1) << "not even the source size";
            EXPECT_EQ(t->OutHeight, -1);
            EXPECT_EQ(t->OutChannels, 2);
        }
        // Back to the task's own earlier value, which neither the profile nor the boxes could have
        // supplied.
        EXPECT_EQ(tasks.at(1).Volume, 50);
        EXPECT_EQ(dialog.Video_size1()->currentText(), QString("Smart Fit"));
        EXPECT_FALSE(dialog.VBR_CHECK()->isChecked());
        EXPECT_FALSE(dialog.Vbr_value()->isVisibleTo(&dialog));
    }
}

TEST_F(SettingsDialog, CancelWithoutChangesAsksNothing)
{
    bool asked = false;
    profilesui::ModalGuard guard([&] {
        // Catches a question that should not come. Closing it lets the dialog finish, so the test
        // fails and does not hang.
        profilesui::whenNextModal(&dialog, [&](QWidget*) {
            asked = true;
            tips.close();
        });
        QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton, {}, QPoint(4, 4));
    });
    dialog.exec();
    EXPECT_FALSE(asked);
}

// The Custom page has room for 18 profiles. A new one goes to the front, the others move down by
// one and the last falls out, which must hold alike in the list, on the chooser's page and in
// User.ini.
TEST_F(SettingsDialog, SavingANineteenthCustomProfileDropsTheOldest)
{
    IniFile user(folder.path() / "User.ini");
    for (int n = 1; n <= 18; ++n) {
        const std::string sec = "Save_" + std::to_string(n);
        user.writeMany({{sec, "Index", "0"}, {sec, "Name", "Custom " + std::to_string(n)}, {sec, "categoryid", "0"}});
    }
    // SetUp loaded User.ini before these sections were written, so it has to be read again.
    profiles.loadCustom(folder.path() / "User.ini");
    ASSERT_EQ(profiles.customCount(), 18);

    Settings settings;
    QWidget window;
    ProfileChooser chooser(&window, profiles, tasks, settings);
    chooser.SetSettingsDialog(&dialog);
    // Set after the chooser has received the dialog, so that the prompt which opens is the one the
    // guard fills in.
    dialog.SetNamePrompt(&prompt);
    ASSERT_EQ(chooser.Picker()->Pages().page(0).tiles.size(), 18u);

    // A change to recognise the new profile by: its width must be 1280, as the boxes stand, and
    // not the open size of "Phone".
    choose(dialog.Video_size1(), "1280*720");
    QString proposed;
    profilesui::ModalGuard guard([&] {
        // Read before it is overwritten, since the prompt should propose the name of the profile
        // in use.
        proposed = prompt.Edit()->text();
        prompt.Edit()->setText("My phone 720p");
        QTest::mouseClick(prompt.OkButton(), Qt::LeftButton, {}, QPoint(4, 4));
    });
    dialog.SaveClicked();
    EXPECT_FALSE(guard.fired());
    EXPECT_EQ(proposed, QString("Phone"));

    EXPECT_EQ(profiles.customCount(), 18);
    // Custom profiles follow the catalogue's, newest first, so the first index behind the
    // catalogue is the one just saved.
    const TFormat& newest = profiles[profiles.catalogueCount()];
    EXPECT_EQ(newest.Name, "My phone 720p");
    EXPECT_EQ(newest.Width, 1280);
    // "Custom 1" to "Custom 17" moved down one place and "Custom 18" was dropped.
    EXPECT_EQ(profiles[profiles.size() - 1].Name, "Custom 17");
    const auto& customPage = chooser.Picker()->Pages().page(0).tiles;
    ASSERT_EQ(customPage.size(), 18u);
    EXPECT_EQ(customPage[0].name, QString("My phone 720p"));
    // The sections are numbered anew in the same order, and no nineteenth may be left behind.
    EXPECT_EQ(user.readString("Save_1", "Name", ""), "My phone 720p");
    EXPECT_EQ(user.readString("Save_18", "Name", ""), "Custom 17");
    EXPECT_EQ(user.readRaw("Save_19", "Name"), std::nullopt);

    // A cancelled prompt saves nothing.
    profilesui::ModalGuard cancelled(
        [&] { QTest::mouseClick(prompt.CancelButton(), Qt::LeftButton, {}, QPoint(4, 4)); });
    dialog.SaveClicked();
    EXPECT_EQ(profiles[profiles.catalogueCount()].Name, "My phone 720p");
}

// Export writes the current task's custom profile (or all); importing it again asks before it
// replaces the one of its name, and a refusal imports it under a free name; a bad file is
// refused with its line, and changes nothing.
TEST_F(SettingsDialog, ProfilesTravelAsFilesAndImportAsksBeforeReplacing)
{
    TDVDItem& current = tasks.at(0);
    current.OutWidth = 320;
    current.OutHeight = 240;
    ASSERT_TRUE(profiles.saveCustom(current, "Mine"));
    // Makes "Mine" the profile of the current task, which is where the export takes it from.
    ASSERT_TRUE(ApplyProfile(profiles, profiles.catalogueCount(), current, false));
    const std::filesystem::path file = folder.path() / "mine.txt";
    QString offered;
    TForm_Set::Hooks hooks{[] {}, [] {}, [this] { ++customSaved; }};
    // Takes the place of the file dialog for both directions. The export's suggested name is
    // recorded, and the same path is returned either way, so the import reads what the export
    // wrote.
    hooks.chooseProfileFile = [&](bool save, const QString& suggested) {
        offered = save ? suggested : QString();
        return QString::fromStdString(file.string());
    };
    dialog.SetHooks(hooks);
    // false exports the current task's profile alone, as the single profile read back shows.
    dialog.ExportProfiles(false);
    EXPECT_TRUE(offered.endsWith("Mine.txt")) << offered.toStdString();
    ASSERT_EQ(readProfileFile(file, profiles).profiles.size(), 1u);

    struct Case {
        bool replace;
        int customs; // afterwards
    };
    // The refusal comes first: "Mine" stays and "Mine (2)" is added, which makes two. The
    // replacement then puts the import in the place of "Mine", so the count stays at two.
    for (Case c : {Case{false, 2}, Case{true, 2}}) {
        QString asked, told;
        profilesui::ModalGuard guard([&] {
            profilesui::whenNextModal(nullptr, [&](QWidget*) {
                asked = tips.Text();
                // The report follows the question, so its answer is armed inside the first one.
                // The click below comes at once, before the timer can fire on the question itself.
                profilesui::whenNextModal(nullptr, [&](QWidget*) {
                    told = tips.Text();
                    QTest::mouseClick(tips.OkButton(), Qt::LeftButton, {}, QPoint(4, 4));
                });
                QTest::mouseClick(c.replace ? tips.OkButton() : tips.CancelButton(), Qt::LeftButton, {}, QPoint(4, 4));
            });
            dialog.ImportClicked();
            // ImportClicked() has returned and its messages are answered, so the event loop
            // started below can end.
            qApp->quit();
        });
        qApp->exec();
        EXPECT_FALSE(guard.fired());
        EXPECT_TRUE(asked.startsWith("A custom profile named \"Mine\" exists already. Replace it?"))
            << asked.toStdString();
        EXPECT_EQ(told,
                  c.replace ? QString("Imported to the Custom page: \"Mine\".")
                            : QString("Imported to the Custom page: \"Mine (2)\"."));
        EXPECT_EQ(profiles.customCount(), c.customs);
    }
    EXPECT_GE(profiles.findCustom("Mine (2)"), 0);
    EXPECT_EQ(profiles[profiles.findCustom("Mine")].Width, 320);
    // One call for each of the two imports; the direct saveCustom() and the export are not
    // counted.
    EXPECT_EQ(customSaved, 2);

    // Channels=12 stands on the fourth line, the one that the message must name. The temporary
    // stream closes at the end of this statement, so the file is complete before the import reads
    // it.
    std::ofstream(file) << "[Profile]\nName=Broken\nIndex=0\nChannels=12\n";
    QString told;
    profilesui::ModalGuard guard([&] {
        profilesui::whenNextModal(nullptr, [&](QWidget*) {
            told = tips.Text();
            QTest::mouseClick(tips.OkButton(), Qt::LeftButton, {}, QPoint(4, 4));
        });
        dialog.ImportClicked();
        qApp->quit();
    });
    qApp->exec();
    EXPECT_FALSE(guard.fired());
    EXPECT_EQ(told, QString("mine.txt cannot be imported:\rline 4: Channels=12 is outside 1 to 8 (or -1)"));
    EXPECT_EQ(profiles.customCount(), 2);
}

} // namespace

// A row tells what will be written: its size stays the one the pick gave, whichever box changes
// after it, until the size box itself changes.
TEST(SettingsDialogSize, OnlyTheSizeBoxChangesTheSize)
{
    profilesui::AppFirst appFirst;
    profilesui::ProgramFolderScope folder;
    // Without a "Smart Fit" item the size box has nothing that stands for -1. If an audio change
    // applied the size box as well, the task could get a size that nobody chose.
    TFormat keep = profilesui::profile("Keeps the size", 2);
    keep.Resolutions = "1280*720,640*360"; // no item for the source's own size
    ProfileList profiles;
    profiles.setCatalogue({keep});
    TaskList tasks;
    TaskPtr portrait = profilesui::fileTask("/v/portrait.mp4", 720, 1280);
    ASSERT_TRUE(ApplyProfile(profiles, 0, *portrait, false));
    tasks.append(portrait);
    tasks.setCurrentIndex(0);
    TForm_Set dialog;
    dialog.Attach(&tasks, &profiles);
    dialog.FillBoxes(0, tasks.at(0));
    ASSERT_EQ(portrait->OutWidth, -1);

    dialog.audio_quality1()->setCurrentIndex(dialog.audio_quality1()->findText("96 kbps"));
    dialog.Channels()->setCurrentIndex(dialog.Channels()->findText("1 Channel Mono"));
    // Shows that the audio change did arrive, so the unchanged size below is not just the result
    // of nothing having been applied.
    EXPECT_EQ(portrait->OutAudioBitrate, 96000);
    EXPECT_EQ(portrait->OutWidth, -1) << "an audio change keeps the source's size";
    EXPECT_EQ(portrait->OutHeight, -1);
    dialog.Video_size1()->setCurrentIndex(dialog.Video_size1()->findText("640*360"));
    EXPECT_EQ(portrait->OutWidth, 640);
    EXPECT_EQ(portrait->OutHeight, 360);
}

// When the box is off the run has no loudness value at all; when it is on, the value is the
// target, -16 unless the INI names another.
TEST_F(SettingsDialog, LoudnessBoxIsOffByDefaultAndStored)
{
    Settings settings;
    dialog.AttachSettings(&settings);
    EXPECT_FALSE(dialog.Loudness_check()->isChecked());
    EXPECT_EQ(dialog.Loudness_check()->text(), QString("Normalize loudness"));
    EXPECT_FALSE(settings.runValues().loudness);
    dialog.Loudness_check()->click();
    EXPECT_TRUE(settings.normalizeLoudness());
    EXPECT_EQ(settings.runValues().loudness, -16);
    // Written past the dialog and seen by the next runValues(), so the target is read at that
    // moment and not kept from the time of attaching.
    settings.ini().writeFloat("Setup", "LoudnessTarget", -23);
    EXPECT_EQ(settings.runValues().loudness, -23);
    settings.ini().writeFloat("Setup", "LoudnessTarget", 4); // out of range: the default
    EXPECT_EQ(settings.runValues().loudness, -16);
}

// This choice is kept in Settings and not in the tasks, so putting the tasks back is not enough
// when the user cancels.
TEST_F(SettingsDialog, KeepTagsBoxIsTheStoredChoiceAndCancelPutsItBack)
{
    Settings settings;
    settings.setKeepSourceTags(false);
    dialog.AttachSettings(&settings);
    EXPECT_FALSE(dialog.KeepTags_check()->isChecked());
    settings.setKeepSourceTags(true);
    // Attaching again brings the box in line with the stored value, which was changed behind the
    // dialog's back.
    dialog.AttachSettings(&settings);
    ASSERT_TRUE(dialog.KeepTags_check()->isChecked());
    EXPECT_EQ(dialog.KeepTags_check()->text(), QString("Keep source tags and dates"));

    QString asked;
    profilesui::ModalGuard guard([&] {
        // The click is stored at once, while the dialog is open. No other box is touched, so this
        // change alone has to bring up the question.
        dialog.KeepTags_check()->click();
        EXPECT_FALSE(settings.keepSourceTags());
        profilesui::whenNextModal(&dialog, [&](QWidget*) {
            asked = tips.Text();
            QTest::mouseClick(tips.CancelButton(), Qt::LeftButton, {}, QPoint(4, 4));
        });
        QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton, {}, QPoint(4, 4));
    });
    dialog.exec();
    EXPECT_FALSE(guard.fired());
    EXPECT_EQ(asked, QString("Do you want to save changes?"));
    // The box and the stored value must both return; either one alone would leave the dialog
    // showing something other than what the next run uses.
    EXPECT_TRUE(dialog.KeepTags_check()->isChecked());
    EXPECT_TRUE(settings.keepSourceTags());
}
