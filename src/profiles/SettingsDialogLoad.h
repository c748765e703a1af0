#pragma once
#include <string>
#include <vector>

#include "TDVDItem.h"

namespace brindle {

struct TFormat;

// What the settings dialog's boxes hold for one task: each box's choices from the task's profile
// and the task's own value selected.

struct ChoiceList {
    std::vector<std::string> items;
    int selected = -1; // -1: nothing to select
};

struct SettingsDialogLoad {
    ChoiceList Video_size1;
    ChoiceList video_quality1;
    ChoiceList Video_FrameRate;
    ChoiceList Video_Encoder;
    ChoiceList audio_quality1;
    ChoiceList Audio_SampleRate;
    ChoiceList Channels;
    ChoiceList Audio_Encoder;
    int Norm = -1; // index into "Auto", "PAL", "NTSC"; -1 when the profile's is none of them
    // Video size, quality, frame rate and encoder, aspect ratio, audio quality, sample rate,
    // channels and encoder, volume, the VBR switch and value, and norm.
    bool outputControlsEnabled = true;
    ChoiceList Subtitle_item; // "Keep original", "Disable"; the first selected
    bool audiochannels_itemEnabled = false; // emptied and disabled
    ChoiceList audiochannels_item; // a DVD title's tracks (dvdLanguageChoices)
    bool Deinterlace_checkEnabled = false;
};

// The bit-rate box's items that ask for a target size instead of a rate: "Target 25 MB".
inline constexpr const char* TargetItemPrefix = "Target ";
// And those that ask for a constant quality: "Quality 23".
inline constexpr const char* QualityItemPrefix = "Quality ";

// The boxes filled from `profile`'s lists with the values of `task` selected (the first item
// when none matches). A missing profile gives empty lists.
SettingsDialogLoad settingsDialogLoad(const TFormat* profile, const TDVDItem& task);
// The language box of a DVD title: "Disable" above its audio tracks ("N/A" alone when it has
// none), the task's track selected (the first track after a load).
ChoiceList dvdLanguageChoices(const TDVDItem& task);
// The stream boxes of a DVD title as they follow the current title: the language box, the
// subtitle box (the title's entries, its SubtitleIndex selected) and the deinterlace tick.
struct TitleStreamChoices {
    ChoiceList audiochannels_item;
    ChoiceList Subtitle_item;
    bool Deinterlace = false;
};
TitleStreamChoices dvdStreamChoices(const TDVDItem& task);
// The AudioIndex an item of that box stands for: the box holds "Disable" above the tracks, so
// item k is track k - 1; "Disable" (and "N/A") give -1, no sound.
int audioIndexOfLanguageItem(int item);
// The box's item of an AudioIndex.
int languageItemOfAudioIndex(int audioIndex);

// A profile's comma-separated list as items, each trimmed; empty pieces are dropped.
std::vector<std::string> splitChoices(const std::string& list);

} // namespace brindle
