#pragma once
#include <string>

#include "RunnerView.h"
#include "Settings.h"

namespace brindle {

// The choices of the options dialog and the values it shows, read from the settings store.
// A stored index outside its list of choices reads as the key's default, so a hand-edited or
// stale settings file can never select nothing (and write that back).

inline constexpr int BatchCountChoices = 11; // "Auto", "1" .. "10"
inline constexpr int PriorityChoices = 6;
inline const char* const PriorityNames[PriorityChoices] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"};
inline constexpr int UpdateFrequencyChoices = 3;
inline const char* const UpdateFrequencyNames[UpdateFrequencyChoices] = {"Every Day", "Every Week", "Every Month"};
inline constexpr int MaxDownloadChoices = 5; // "1" .. "5"

// The values the dialog's stored controls show, one field per control.
struct OptionValues {
    std::string soundFile;
    int batchCount = 0;
    int threadMode = 3;
    bool sound = true;
    bool updata = true;
    int autoupdata = 1;
    bool loadDvdTip = true;
    int cpuCore = 0;
    int downloadThread = 4;
    bool watch = false;
    std::string watchDir;
};

// The stored values, each index checked against its list (`processors` core choices).
OptionValues readOptionValues(const Settings& settings, int processors);

// What Cancel puts back: the values of a showing's start (the batch count is not among them).
struct OptionSnapshot {
    conversion::CompletionAction completion = conversion::CompletionAction::OpenDestinationFolder;
    int threadMode = 3;
    std::string soundFile;
    bool sound = true;
    bool updata = true;
    int autoupdata = 1;
    int cpuCore = 0;
    int downloadThread = 4;
    bool loadDvdTip = true;
    bool watch = false;
    std::string watchDir;
};

} // namespace brindle
