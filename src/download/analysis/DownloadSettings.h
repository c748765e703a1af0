#pragma once
// What the download road reads of the settings store and the add-files catalogue, the same for
// the main window and the command line.
#include <string>
#include <vector>

#include "LinkRules.h"

namespace brindle {
class Settings;
}

namespace brindle::download {

inline constexpr int MaxDownloadsAtOnce = 5;

// The sites' hosts (each row of siteRules() by its key), the relay pages and the information address.
ServiceHosts serviceHosts(const Settings& settings);
// "Max Tasks", 1 to MaxDownloadsAtOnce; a stored value out of range counts as the default, as
// the options dialog shows it.
int maxDownloads(const Settings& settings);
// The extensions of the add-files dialog's "All Supported Files" entry (direct links end in one).
std::vector<std::string> sourceExtensions();

} // namespace brindle::download
