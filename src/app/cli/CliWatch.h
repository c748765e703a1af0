#pragma once
// brindle-cli --watch DIR: converts every media file that lands in the folder, with the profile
// and output folder of the command line, until Ctrl-C or SIGTERM.
#include <optional>
#include <string>
#include <vector>

#include "CliFront.h"
#include "ProfileList.h"
#include "Settings.h"

namespace brindle::cli {

// Takes --watch DIR out of `args` (the rest is the ordinary command line); nothing when absent,
// `error` set for a missing folder.
std::optional<std::string> takeWatchOption(std::vector<std::string>& args, std::string& error);

// Watches until a stop signal: a running conversion is then cancelled and its partial output
// removed (the file is converted again next time). The exit status: 128 + the signal, or 2 when
// the folder cannot be watched. Needs the engine loaded and a Qt event loop's application.
int runWatch(const std::string& folder, const CommandLine& cl, const ProfileList& profiles, Settings& settings);

const char* watchUsageText();

} // namespace brindle::cli
