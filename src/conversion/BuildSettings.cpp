/*
 * Turns the settings dialog's choices into a RunSettings, with a norm index out of range read as 0
 * and a core count below 1 as 1.
 */
#include "BuildSettings.h"

namespace brindle::conversion {

const char* normItemText(int normIndex)
{
    static const char* const items[] = {"Auto", "PAL", "NTSC"};
    return normIndex >= 0 && normIndex < 3 ? items[normIndex] : items[0];
}

RunSettings buildSettingsFrom(const SettingsBoxChoices& boxes, int coreCount, const std::string& outputDir)
{
    // dvdMode and mergeMode are left as a new RunSettings has them.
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

} // namespace brindle::conversion
