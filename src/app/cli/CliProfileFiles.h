#pragma once
// brindle-cli's profile files: --export-profile NAME FILE, --export-all-profiles FILE and
// --import-profile FILE.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ProfileList.h"

namespace brindle::cli {

struct ProfileFileCommand {
    enum class Kind { Export, ExportAll, Import } kind = Kind::Import;
    std::string profile; // the custom profile exported
    std::string file;
};

// Takes the profile-file options out of `args` (the rest is the ordinary command line). Nothing
// when there are none; `error` is set for a missing value or two such commands at once.
std::optional<ProfileFileCommand> takeProfileFileCommand(std::vector<std::string>& args, std::string& error);

// Runs it on the list (and its "User.ini"); what was done goes to `out`, what failed to `err`.
// The exit status: 0, 1 when the file cannot be written or read or is refused, 2 for a profile
// that is no custom one.
int runProfileFileCommand(const ProfileFileCommand& command, ProfileList& profiles, std::ostream& out,
                          std::ostream& err);

// The lines of the usage text for these options.
const char* profileFileUsageText();

} // namespace brindle::cli
