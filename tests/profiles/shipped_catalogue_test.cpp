/*
 * Checks the profiles loaded from resources/format.dat, so that a bad entry in the data fails with
 * its profile's name. The load happens once in shipped() and the tests share its result; each test
 * asserts r.ok first, because a loop over the profiles of a failed load would prove nothing. The
 * checks go from the shape of the list, through the choice lists and the defaults they must
 * contain, to the settings dialog's channel box and the encoders and containers that the FFmpeg
 * libraries offer.
 */
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "AsciiText.h"
#include "Catalogue.h"
#include "EncoderNames.h"
#include "FormatQuery.h"
#include "SettingsDialogLoad.h"
#include "TestSupport.h"
#include "TimeText.h"

using namespace brindle;

namespace {

// Cuts at commas without trimming, so items compare exactly as written. An empty list gives no
// items, while an empty item inside a list is kept: "a,,b" gives "a", "" and "b".
std::vector<std::string> items(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (!list.empty()) {
        size_t comma = list.find(',', start);
        // For the last item `comma` is npos; npos - start still reaches past the end, and substr
        // cuts the count to what is left.
        out.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

using ascii::upper;

const CatalogueResult& shipped()
{
    static const CatalogueResult r = loadCatalogue(testsupport::sourceDir() / "resources" / "format.dat");
    return r;
}

// Zero in both sizes marks a profile without a picture; -1 is the "Smart Fit" size and does not
// count.
bool audioOnly(const TFormat& f) { return f.Width == 0 && f.Height == 0; }

} // namespace

TEST(ShippedCatalogue, TwelvePagesOfSeveralProfiles)
{
    const CatalogueResult& r = shipped();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GE(r.profiles.size(), 120u);
    std::map<int, int> perCategory;
    std::set<std::string> pictures;
    const std::regex safeName("[a-z0-9_]+");
    for (const TFormat& f : r.profiles) {
        ++perCategory[f.CategoryId];
        EXPECT_FALSE(f.Name.empty());
        EXPECT_FALSE(f.Label.empty()) << f.Name;
        // regex_match must cover the whole text, so an empty name, a capital letter, a dot or a
        // path separator fails.
        EXPECT_TRUE(std::regex_match(f.Picture, safeName)) << f.Name << ": " << f.Picture;
        EXPECT_TRUE(pictures.insert(f.Picture).second) << "picture used twice: " << f.Picture;
        // rfind from position 0 can match at the start alone: ".mp4" gives 0, "mp4" gives npos.
        EXPECT_EQ(f.Ext.rfind('.', 0), 0u) << f.Name;
    }
    // Twelve different ids with 2 as the lowest and 13 as the highest can only be 2 to 13 without
    // a gap. Stopping here also keeps begin() and rbegin() off an empty map.
    ASSERT_EQ(perCategory.size(), 12u);
    EXPECT_EQ(perCategory.begin()->first, 2);
    EXPECT_EQ(perCategory.rbegin()->first, 13);
    for (auto [category, count] : perCategory) {
        EXPECT_GE(count, 5) << CategoryNames[category];
        EXPECT_LE(count, 18) << CategoryNames[category] << ": a page shows two rows of nine tiles";
    }
    EXPECT_EQ(r.profiles.front().Ext, ".mp4"); // profile 0, the first start's default
}

TEST(ShippedCatalogue, ChoiceListsReadAndHoldTheDefaults)
{
    const CatalogueResult& r = shipped();
    ASSERT_TRUE(r.ok) << r.error;
    const std::regex size("[0-9]+\\*[0-9]+"), fps("[0-9]+(\\.[0-9]+)? fps"), kbps("[0-9]+(\\.[0-9]+)? kbps"),
        hz("[0-9]+ Hz");
    const std::set<std::string> channelItems = {"Smart Fit", "1 Channel Mono", "2 Channels Stereo", "6 Channels"};
    // An empty list passes, as it has no items to test; whether a list may be empty is decided
    // separately below.
    auto check = [](const std::string& profile, const std::string& list, const std::regex& form) {
        for (const auto& item : items(list))
            EXPECT_TRUE(item == "Smart Fit" || std::regex_match(item, form)) << profile << ": \"" << item << "\"";
    };
    for (const TFormat& f : r.profiles) {
        check(f.Name, f.Resolutions, size);
        check(f.Name, f.FrameRates, fps);
        check(f.Name, f.VideoBitrates, kbps);
        check(f.Name, f.AudioBitrates, kbps);
        check(f.Name, f.SampleRates, hz);
        for (const auto& item : items(f.ChannelChoices))
            EXPECT_TRUE(channelItems.count(item)) << f.Name << ": \"" << item << "\"";

        // An empty list would show the item "Default", which no encoder answers to.
        EXPECT_FALSE(f.AudioEncoders.empty()) << f.Name;
        // Both sides go to upper case, so the default may differ from its list item in case but
        // not otherwise.
        EXPECT_TRUE(contains(items(upper(f.AudioEncoders)), upper(f.AudioEncoder))) << f.Name;
        // Rebuilds the item text from the stored number: 128000 becomes "128 kbps". Dividing as
        // double keeps the fraction, so 96500 looks for 96.5 and not 96.
        EXPECT_TRUE(contains(
            items(f.AudioBitrates),
            f.Audio_Bitrate == -1 ? "Smart Fit" : decimalText(static_cast<double>(f.Audio_Bitrate) / 1000) + " kbps"))
            << f.Name;
        EXPECT_TRUE(
            contains(items(f.SampleRates), f.Sample_Rate == -1 ? "Smart Fit" : std::to_string(f.Sample_Rate) + " Hz"))
            << f.Name;

        // A profile without a picture must have empty video lists, so it leaves the loop before
        // the checks that demand items in them.
        if (audioOnly(f)) {
            EXPECT_EQ(f.Video_Bitrate, 0) << f.Name; // nothing of a picture in the size estimate
            EXPECT_TRUE(f.VideoEncoder.empty()) << f.Name;
            EXPECT_TRUE(f.Resolutions.empty() && f.FrameRates.empty() && f.VideoBitrates.empty()) << f.Name;
            continue;
        }
        EXPECT_TRUE(f.Width == -1 || f.Width > 0) << f.Name;
        // -1 must stand in both sizes or in neither, since the size lookup below tests the width
        // alone.
        EXPECT_EQ(f.Width == -1, f.Height == -1) << f.Name;
        EXPECT_FALSE(f.VideoEncoders.empty()) << f.Name;
        EXPECT_TRUE(contains(items(upper(f.VideoEncoders)), upper(f.VideoEncoder))) << f.Name;
        EXPECT_TRUE(contains(items(f.Resolutions),
                             f.Width == -1 ? "Smart Fit" : std::to_string(f.Width) + "*" + std::to_string(f.Height)))
            << f.Name;
        EXPECT_TRUE(
            contains(items(f.FrameRates), f.Frame_Rate == -1 ? "Smart Fit" : decimalText(f.Frame_Rate) + " fps"))
            << f.Name;
        EXPECT_TRUE(contains(items(f.VideoBitrates),
                             f.Video_Bitrate == -1 ? "Smart Fit" : std::to_string(f.Video_Bitrate / 1000) + " kbps"))
            << f.Name;
    }
}

// The settings dialog loaded with a profile's own channel count shows it: the count's item, or for
// -1 (none named) the first item, which must then be "Smart Fit".
TEST(ShippedCatalogue, TheSettingsDialogShowsEachProfilesChannels)
{
    const CatalogueResult& r = shipped();
    ASSERT_TRUE(r.ok) << r.error;
    // Also the set of counts a profile may have: any other stops the test at the ASSERT, before
    // shown.at() could throw.
    const std::map<int, std::string> shown = {
        {-1, "Smart Fit"}, {1, "1 Channel Mono"}, {2, "2 Channels Stereo"}, {6, "6 Channels"}};
    for (const TFormat& f : r.profiles) {
        ASSERT_TRUE(shown.count(f.Channels)) << f.Name << ": " << f.Channels;
        TDVDItem task;
        task.OutChannels = f.Channels;
        const ChoiceList box = settingsDialogLoad(&f, task).Channels;
        ASSERT_GE(box.selected, 0) << f.Name;
        EXPECT_EQ(box.items[static_cast<size_t>(box.selected)], shown.at(f.Channels)) << f.Name;
    }
}

// Every encoder a profile can end up with, for its defaults and for every pair of its list
// items, exists in the FFmpeg libraries, and so does the container it writes.
TEST(ShippedCatalogue, EveryEncoderAndContainerExists)
{
    const CatalogueResult& r = shipped();
    ASSERT_TRUE(r.ok) << r.error;
    ContainerContext ctx;
    // The AAC encoder's name depends on whether the libraries contain libfaac, so the test asks
    // them and does not fix a name.
    ctx.aac = aacEncoder(engine::encoderExists("libfaac"));
    const char* normTexts[] = {"Auto", "PAL", "NTSC"};
    int checked = 0;
    for (const TFormat& f : r.profiles) {
        ASSERT_TRUE(f.Norm >= 0 && f.Norm <= 2) << f.Name;
        std::vector<std::pair<std::string, std::string>> pairs = {{f.AudioEncoder, f.VideoEncoder}};
        // With an empty list the inner loop would never run and the audio items would go untested;
        // the single "-1" keeps one pass for them.
        const std::vector<std::string> videoItems =
            f.VideoEncoders.empty() ? std::vector<std::string>{"-1"} : items(f.VideoEncoders);
        // Two audio and two video items give four pairs, five with the defaults put in first.
        for (const auto& a : items(f.AudioEncoders))
            for (const auto& v : videoItems)
                pairs.emplace_back(a, v);
        for (const auto& [a, v] : pairs) {
            const std::string what = f.Name + " [" + a + "/" + v + "]";
            EXPECT_NE(encoderKey(v), "avc1") << what; // passed on as is, and no encoder has that name
            PlannedEncoders p = plannedEncoders(f.Ext, a, v, ctx, normTexts[f.Norm]);
            // A planned format comes first, then a target; with neither, the container follows
            // from the file ending.
            const std::string container = !p.format.empty() ? p.format : !p.target.empty() ? p.target : "";
            if (!container.empty())
                EXPECT_TRUE(engine::muxerExists(container)) << what << ": " << container;
            else
                EXPECT_NE(engine::guessMuxer("out" + p.ending), "") << what << ": " << p.ending;

            // No planned encoder means that the container's default is used, so that one is looked
            // up by the ending and must exist too.
            const std::string audio =
                !p.audio.empty() ? p.audio : engine::defaultEncoder(p.ending, engine::MediaKind::Audio);
            EXPECT_TRUE(!audio.empty() && engine::encoderExists(audio)) << what << ": audio \"" << audio << "\"";
            if (!audioOnly(f)) {
                const std::string video =
                    !p.video.empty() ? p.video : engine::defaultEncoder(p.ending, engine::MediaKind::Video);
                EXPECT_TRUE(!video.empty() && engine::encoderExists(video)) << what << ": video \"" << video << "\"";
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, static_cast<int>(r.profiles.size()));
}
