// What the settings dialog's boxes hold for a task and its profile.
#include <gtest/gtest.h>

#include "SettingsDialogLoad.h"
#include "ProfileFixtures.h"
#include "TFormat.h"

using namespace brindle;
using testsupport::mp4Profile;

// Fills a task and a profile, loads the dialog state from both and checks each box's items and
// selected index. The load returns a value, so s keeps the first result while t and p change;
// later cases need a fresh call to see those changes.
TEST(SettingsDialogLoad, SelectsTheTasksValuesInTheProfilesLists)
{
    TFormat p = mp4Profile();
    TDVDItem t;
    t.OutWidth = 640;
    t.OutHeight = 480;
    t.OutVideoBitrate = 768'500; // kbps by integer division
    t.OutFps = 29.97;
    t.OutAudioBitrate = 96'000;
    t.OutSampleRate = 48000;
    t.OutChannels = 1;
    t.OutAudioCodec = "MP3";
    t.OutVideoCodec = "XVID";

    SettingsDialogLoad s = settingsDialogLoad(&p, t);
    EXPECT_EQ(s.Video_size1.items, (std::vector<std::string>{"Smart Fit", "320*240", "640*480"}));
    EXPECT_EQ(s.Video_size1.selected, 2);
    EXPECT_EQ(s.video_quality1.selected, 1);
    EXPECT_EQ(s.Video_FrameRate.selected, 2);
    EXPECT_EQ(s.audio_quality1.selected, 1);
    EXPECT_EQ(s.Audio_SampleRate.selected, 2);
    EXPECT_EQ(s.Channels.selected, 0);
    EXPECT_EQ(s.Audio_Encoder.selected, 1);
    EXPECT_EQ(s.Video_Encoder.selected, 1);
    EXPECT_EQ(s.Norm, 1);
    // After the rates, the usual target sizes; a task's own target is selected, added when it
    // is none of them.
    const std::vector<std::string>& rates = s.video_quality1.items;
    // Stops the test before end() - 6 could step in front of a shorter list's beginning.
    ASSERT_GE(rates.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(rates.end() - 6, rates.end()),
              (std::vector<std::string>{"Target 10 MB", "Target 25 MB", "Target 50 MB", "Target 100 MB",
                                        "Target 700 MB", "Target 4.7 GB"}));
    for (const auto& [bytes, item] :
         {std::pair<int64_t, const char*>{25'000'000, "Target 25 MB"}, {8'000'000, "Target 8 MB"}}) {
        // Sizes count decimal megabytes: 25'000'000 bytes finds the listed 25 MB, while 8'000'000
        // matches none of the six and gets its own item.
        t.OutTargetSize = bytes;
        const ChoiceList c = settingsDialogLoad(&p, t).video_quality1;
        // An index of -1 cast to size_t would read far outside the items.
        ASSERT_GE(c.selected, 0);
        EXPECT_EQ(c.items[static_cast<size_t>(c.selected)], item);
    }
    // Clears the loop's last target so the reload below starts without one.
    t.OutTargetSize = 0;
    EXPECT_TRUE(s.outputControlsEnabled);
    EXPECT_EQ(s.Subtitle_item.items, (std::vector<std::string>{"Keep original", "Disable"}));
    EXPECT_EQ(s.Subtitle_item.selected, 0);
    EXPECT_FALSE(s.audiochannels_itemEnabled);
    EXPECT_FALSE(s.Deinterlace_checkEnabled);

    // No match: the first item; fractional audio rates and other channel counts by their text.
    t.OutWidth = 800;
    // 64'500 / 1000 is 64.5, the second item; whole-number division as for video would give 64 and
    // select the first.
    t.OutAudioBitrate = 64'500;
    t.OutChannels = 6;
    p.AudioBitrates = "64 kbps,64.5 kbps";
    p.ChannelChoices = "2 Channels Stereo,6 Channels";
    s = settingsDialogLoad(&p, t);
    // 800*480 is not listed, so index 0 is chosen rather than -1.
    EXPECT_EQ(s.Video_size1.selected, 0);
    EXPECT_EQ(s.audio_quality1.selected, 1);
    EXPECT_EQ(s.Channels.selected, 1);
}

TEST(SettingsDialogLoad, EmptyListsAndEncoders)
{
    TFormat p; // nothing listed
    // A norm of 7 loads as -1.
    p.Norm = 7;
    TDVDItem t;
    t.OutAudioCodec = "";
    t.OutVideoCodec = "";
    SettingsDialogLoad s = settingsDialogLoad(&p, t);
    EXPECT_TRUE(s.Video_size1.items.empty());
    EXPECT_EQ(s.Video_size1.selected, -1);
    // Unlike the size list, an empty encoder list still yields one selected entry.
    EXPECT_EQ(s.Video_Encoder.items, (std::vector<std::string>{"-1"}));
    EXPECT_EQ(s.Video_Encoder.selected, 0);
    EXPECT_EQ(s.Audio_Encoder.items, (std::vector<std::string>{"Default"}));
    EXPECT_EQ(s.Audio_Encoder.selected, 0);
    EXPECT_EQ(s.Norm, -1);

    // Spaces around items are trimmed, and the trailing commas add no empty choices.
    EXPECT_EQ(splitChoices(" 128 kbps, 192 kbps,,"), (std::vector<std::string>{"128 kbps", "192 kbps"}));
    EXPECT_TRUE(settingsDialogLoad(nullptr, t).Channels.items.empty());
}
