/*
 * Turns the settings dialog's box choices into the plain values a build takes, and works those
 * choices out from a task list where there is no dialog. The boxes come from the current task and
 * its profile; copying them forces the norm and the thread count into range and leaves dvdMode,
 * mergeMode and loudness at their defaults.
 */
#include "BuildSettings.h"

#include <algorithm>

#include "ProfileList.h"
#include "SettingsDialogLoad.h"
#include "TaskList.h"

namespace brindle::conversion {

const char* normItemText(int normIndex)
{
    static const char* const items[] = {"Auto", "PAL", "NTSC"};
    return normIndex >= 0 && normIndex < 3 ? items[normIndex] : items[0];
}

RunSettings buildSettingsFrom(const SettingsBoxChoices& boxes, int coreCount, const std::string& outputDir)
{
    RunSettings rs;
    rs.vbr = boxes.vbr;
    rs.vbrLevel = boxes.vbrLevel;
    rs.normIndex = boxes.normIndex >= 0 && boxes.normIndex < 3 ? boxes.normIndex : 0;
    rs.normText = normItemText(rs.normIndex);
    rs.audioEncoderIndex = boxes.audioEncoderIndex;
    rs.coreCount = coreCount < 1 ? 1 : coreCount;
    rs.outputDir = outputDir;
    return rs;
}

SettingsBoxChoices settingsBoxesFor(const ProfileList& profiles, const TaskList& tasks)
{
    SettingsBoxChoices boxes;
    if (tasks.empty())
        return boxes;
    const int current = tasks.currentIndex();
    // An index outside the list, such as -1, falls back to the last task, which exists because the
    // empty list has returned above.
    const TDVDItem* t = &tasks.at(current >= 0 && current < tasks.count() ? current : tasks.count() - 1);
    const SettingsDialogLoad load = settingsDialogLoad(profiles.find(t->ProfileIndex), *t);
    // A profile whose norm is none of the box's items leaves the box as it was: "Auto".
    if (load.Norm >= 0)
        boxes.normIndex = load.Norm;
    const int items = static_cast<int>(load.Audio_Encoder.items.size());
    // An empty box gives -1, which later code cannot mistake for the first item.
    boxes.audioEncoderIndex = items == 0 ? -1 : std::clamp(load.Audio_Encoder.selected, 0, items - 1);
    return boxes;
}

} // namespace brindle::conversion
