/*
 * Turns a profile's comma-separated lists and one task's output values into the items and selected
 * index of each settings box. settingsDialogLoad splits each list, writes the task's value as text
 * and lets choose look for that text, so a value spelled differently from the list falls back to
 * the first item. The DVD functions build the stream boxes from the title's own lists instead.
 * Results are returned by value; neither the profile nor the task is changed.
 */
#include "SettingsDialogLoad.h"

#include <algorithm>
#include <string_view>

#include "AsciiText.h"
#include "EncoderNames.h"
#include "ProfileList.h"
#include "TargetSize.h"
#include "TimeText.h"

namespace brindle {

namespace {

// The comparison is exact, case and spaces included, and the first of several equal items wins. An
// empty list must give -1, since there is no item 0 to fall back to.
ChoiceList choose(std::vector<std::string> items, const std::string& wanted)
{
    ChoiceList c;
    c.items = std::move(items);
    for (size_t i = 0; i < c.items.size(); ++i)
        if (c.items[i] == wanted) {
            c.selected = static_cast<int>(i);
            return c;
        }
    c.selected = c.items.empty() ? -1 : 0;
    return c;
}

// The text has to equal a profile's item to be selected. A count such as 8 comes out as a bare
// "8".
std::string channelsText(int channels)
{
    switch (channels) {
    case 1:
        return "1 Channel Mono";
    case 2:
        return "2 Channels Stereo";
    case 6:
        return "6 Channels";
    default:
        return std::to_string(channels);
    }
}

} // namespace

std::vector<std::string> splitChoices(const std::string& list)
{
    std::vector<std::string> items;
    std::string_view rest = list;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        // With no comma left, substr(0, npos) takes the whole rest, so the last piece needs no
        // extra step: "a,,b" gives "a" and "b".
        std::string_view item = ascii::trimView(rest.substr(0, comma), ascii::Blanks);
        if (!item.empty())
            items.emplace_back(item);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return items;
}

SettingsDialogLoad settingsDialogLoad(const TFormat* profile, const TDVDItem& t)
{
    // Stands in for a missing profile, so the code below needs no null checks. Its Norm is 0,
    // which passes the range test and selects the first norm.
    static const TFormat none;
    const TFormat& p = profile ? *profile : none;
    SettingsDialogLoad s;
    s.Video_size1 = choose(splitChoices(p.Resolutions), std::to_string(t.OutWidth) + "*" + std::to_string(t.OutHeight));
    // Integer division drops the part below 1000: 1500999 is looked up as "1500 kbps".
    s.video_quality1 = choose(splitChoices(p.VideoBitrates), std::to_string(t.OutVideoBitrate / 1000) + " kbps");
    // After the rates, the sizes people aim at (a mail or chat limit, a CD, a DVD), and the task's own.
    if (!s.video_quality1.items.empty()) {
        std::vector<std::string>& items = s.video_quality1.items;
        // Then a few constant qualities, the task's own among them.
        for (int level : {18, 23, 28})
            items.push_back(QualityItemPrefix + std::to_string(level));
        // Level 23 selects the item just added, while 20 is appended as a fourth quality. A
        // negative level leaves the rate's selection alone.
        if (t.OutQualityLevel >= 0) {
            const std::string own = QualityItemPrefix + std::to_string(t.OutQualityLevel);
            auto it = std::find(items.begin(), items.end(), own);
            if (it == items.end())
                it = items.insert(items.end(), own);
            // Kept as an index because the items added below may reallocate the vector and
            // invalidate the iterator.
            s.video_quality1.selected = static_cast<int>(it - items.begin());
        }
        for (int64_t bytes : {10000000LL, 25000000LL, 50000000LL, 100000000LL, 700000000LL, 4700000000LL})
            items.push_back(TargetItemPrefix + targetSizeText(bytes));
        // Runs after the quality step, so a task with both a level and a target shows the target.
        // Texts are compared, not bytes: 25040000 also selects "Target 25 MB".
        if (t.OutTargetSize > 0) {
            const std::string own = TargetItemPrefix + targetSizeText(t.OutTargetSize);
            auto it = std::find(items.begin(), items.end(), own);
            if (it == items.end())
                it = items.insert(items.end(), own);
            s.video_quality1.selected = static_cast<int>(it - items.begin());
        }
    }
    s.Video_FrameRate = choose(splitChoices(p.FrameRates), decimalText(t.OutFps) + " fps");
    std::vector<std::string> videoEncoders = withHardwareEncoders(splitChoices(p.VideoEncoders));
    if (videoEncoders.empty())
        videoEncoders = {"-1"};
    s.Video_Encoder = choose(std::move(videoEncoders), t.OutVideoCodec.empty() ? "-1" : t.OutVideoCodec);
    // Divided as a double, unlike the video rate, so a fraction of a kilobit still reaches
    // decimalText.
    s.audio_quality1 =
        choose(splitChoices(p.AudioBitrates), decimalText(static_cast<double>(t.OutAudioBitrate) / 1000.0) + " kbps");
    s.Audio_SampleRate = choose(splitChoices(p.SampleRates), std::to_string(t.OutSampleRate) + " Hz");
    s.Channels = choose(splitChoices(p.ChannelChoices), channelsText(t.OutChannels));
    std::vector<std::string> audioEncoders = splitChoices(p.AudioEncoders);
    if (audioEncoders.empty())
        audioEncoders = {"Default"};
    // An unset codec is looked up as "-1"; when the box holds just "Default", nothing matches and
    // that first item is selected.
    s.Audio_Encoder = choose(std::move(audioEncoders), t.OutAudioCodec.empty() ? "-1" : t.OutAudioCodec);
    s.Norm = p.Norm >= 0 && p.Norm <= 2 ? p.Norm : -1;
    s.outputControlsEnabled = true;
    // Any index other than NoSubtitles, a particular track included, shows "Keep original".
    s.Subtitle_item = {{"Keep original", "Disable"}, t.SubtitleIndex == NoSubtitles ? 1 : 0};
    s.audiochannels_itemEnabled = false;
    s.Deinterlace_checkEnabled = false;
    return s;
}

ChoiceList dvdLanguageChoices(const TDVDItem& task)
{
    ChoiceList c;
    if (task.AudioList.empty()) {
        c.items = {"N/A"};
        c.selected = 0;
        return c;
    }
    c.items.reserve(task.AudioList.size() + 1);
    c.items.push_back("Disable");
    c.items.insert(c.items.end(), task.AudioList.begin(), task.AudioList.end());
    const int item = languageItemOfAudioIndex(task.AudioIndex);
    // An index past the last track falls back to the first one: with two tracks, AudioIndex 5
    // gives item 6 of 3, so 1 is used.
    c.selected = item < static_cast<int>(c.items.size()) ? item : 1;
    return c;
}

TitleStreamChoices dvdStreamChoices(const TDVDItem& task)
{
    TitleStreamChoices c;
    c.audiochannels_item = dvdLanguageChoices(task);
    c.Subtitle_item.items = task.SubtitleList;
    const int count = static_cast<int>(task.SubtitleList.size());
    c.Subtitle_item.selected = count == 0                       ? -1
        : task.SubtitleIndex >= 0 && task.SubtitleIndex < count ? task.SubtitleIndex
                                                                : 0;
    c.Deinterlace = task.Deinterlace;
    return c;
}

// These two undo each other for real tracks (item 3 is track 2), while every negative index maps
// to item 0.
int audioIndexOfLanguageItem(int item) { return item >= 1 ? item - 1 : -1; }
int languageItemOfAudioIndex(int audioIndex) { return audioIndex >= 0 ? audioIndex + 1 : 0; }

} // namespace brindle
