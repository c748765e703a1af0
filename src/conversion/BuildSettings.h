#pragma once
#include <string>

#include "CommandBuilder.h"

namespace brindle {
class ProfileList;
class TaskList;
} // namespace brindle

namespace brindle::conversion {

// The live boxes of the settings dialog that a build reads. The defaults are those of a
// freshly made dialog.
struct SettingsBoxChoices {
    bool vbr = false; // VBR box
    VbrLevel vbrLevel = VbrLevel::Medium; // its level box
    int normIndex = 0; // norm box: 0 "Auto", 1 "PAL", 2 "NTSC"
    int audioEncoderIndex = 0; // index in the audio encoder box
    bool operator==(const SettingsBoxChoices&) const = default;
};

// The norm box's item text for an index ("Auto" for any index outside the box).
const char* normItemText(int normIndex);

// The one way the current choices become a build's settings: the desktop program (its dialogs'
// live boxes) and the command line (the boxes as the settings dialog would load them) both go
// through it, so the same task and profile build the same options everywhere.
RunSettings buildSettingsFrom(const SettingsBoxChoices& boxes, int coreCount, const std::string& outputDir);

// The boxes a build reads, as the desktop program's settings dialog holds them once files are
// added: loaded for the list's current task (the last one added) and its profile. For the
// command line and the watched folder, which have no dialog.
SettingsBoxChoices settingsBoxesFor(const ProfileList& profiles, const TaskList& tasks);

} // namespace brindle::conversion
