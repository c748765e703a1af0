/*
 * Moves custom profiles between the profile list and text files, in two steps.
 * takeProfileFileCommand strips at most one such command from the arguments, leaving the others
 * for the ordinary parser, and runProfileFileCommand carries it out and returns the exit status.
 * Exports gather list indexes first and write them with one call; imports are read and measured
 * against the free room before the first profile is added. Names, paths and errors pass through
 * printable before they are shown.
 */
#include "CliProfileFiles.h"

#include "CliFront.h"
#include "ProfileFile.h"

namespace brindle::cli {

// The arguments are replaced only on success, and an empty result means either "no such command"
// or a failure, so the caller has to look at `error` to tell them apart.
std::optional<ProfileFileCommand> takeProfileFileCommand(std::vector<std::string>& args, std::string& error)
{
    std::optional<ProfileFileCommand> command;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The "--" itself is kept along with everything after it, so the next parser still sees
        // where the options end.
        if (a == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        ProfileFileCommand c;
        size_t values = 1;
        if (a == "--export-profile") {
            c.kind = ProfileFileCommand::Kind::Export;
            values = 2;
        } else if (a == "--export-all-profiles") {
            c.kind = ProfileFileCommand::Kind::ExportAll;
        } else if (a == "--import-profile") {
            c.kind = ProfileFileCommand::Kind::Import;
        } else {
            rest.push_back(a);
            continue;
        }
        // All the values must exist before any is read. For an export at index 0, three arguments
        // are enough (0 + 2 < 3) and two are not.
        if (i + values >= args.size()) {
            error = a + (values == 2 ? " needs a profile and a file" : " needs a file");
            return std::nullopt;
        }
        if (command) {
            error = "one profile file at a time: " + a + " comes after another";
            return std::nullopt;
        }
        if (values == 2)
            c.profile = args[++i];
        c.file = args[++i];
        command = std::move(c);
    }
    args = std::move(rest);
    return command;
}

int runProfileFileCommand(const ProfileFileCommand& command, ProfileList& profiles, std::ostream& out,
                          std::ostream& err)
{
    const std::string file = printable(command.file);
    if (command.kind != ProfileFileCommand::Kind::Import) {
        std::vector<int> chosen;
        if (command.kind == ProfileFileCommand::Kind::ExportAll) {
            // Custom profiles follow the catalogue in the list, so they run from catalogueCount()
            // to the end.
            for (int i = profiles.catalogueCount(); i < profiles.size(); ++i)
                chosen.push_back(i);
            if (chosen.empty()) {
                err << "brindle-cli: there are no custom profiles to export\n";
                return 1;
            }
        } else {
            // Custom names are tried first, so that a catalogue profile of the same name does not
            // get in the way. Only then does findProfile try the key as an index or as another
            // kind of name.
            int index = profiles.findCustom(command.profile);
            std::string error;
            if (index < 0)
                index = findProfile(profiles, command.profile, error);
            if (index < 0) {
                err << "brindle-cli: " << printable(error) << "\n";
                return 2;
            }
            // The second lookup covers the whole list and may have landed on a catalogue profile,
            // which is not exported.
            if (index < profiles.catalogueCount()) {
                err << "brindle-cli: \"" << printable(command.profile)
                    << "\" is no custom profile (only those are exported; --list-profiles custom lists them)\n";
                return 2;
            }
            chosen.push_back(index);
        }
        std::string error;
        if (!exportProfiles(profiles, chosen, command.file, error)) {
            err << "brindle-cli: " << printable(error) << "\n";
            return 1;
        }
        // Reported only after the export call has succeeded for the whole selection.
        for (int i : chosen)
            out << "exported \"" << printable(profiles[i].Name) << "\" to " << file << "\n";
        return 0;
    }

    const ProfileFileRead read = readProfileFile(command.file, profiles);
    if (!read.error.empty()) {
        err << "brindle-cli: cannot import " << file << ": " << printable(read.error) << "\n";
        return 1;
    }
    // Room for all of them, so that none pushes out a profile already there.
    const int room = ProfileList::MaxCustom - profiles.customCount();
    // The file is taken whole or not at all at this point: with three places left, a file of four
    // profiles adds none.
    if (static_cast<int>(read.profiles.size()) > room) {
        err << "brindle-cli: cannot import " << file << ": it holds " << read.profiles.size()
            << " profiles and there is room for " << room << " (at most " << ProfileList::MaxCustom
            << " custom profiles)\n";
        return 1;
    }
    // The file lists the newest first; the oldest goes in first so that the order stays.
    for (auto p = read.profiles.rbegin(); p != read.profiles.rend(); ++p) {
        // A copy, because the original name is still needed for the message below. The free name
        // is asked for anew in each round, after the earlier profiles have gone in, so names
        // repeated within the file are dealt with too.
        TFormat f = *p;
        f.Name = profiles.freeCustomName(p->Name);
        // A failure ends the import here, and the profiles added in earlier rounds stay in the
        // list.
        if (!profiles.addCustom(f)) {
            err << "brindle-cli: cannot write " << printable(profiles.userIniPath().string()) << "\n";
            return 1;
        }
        out << "imported \"" << printable(f.Name) << "\"";
        if (f.Name != p->Name)
            out << " (a custom profile \"" << printable(p->Name) << "\" exists already)";
        out << "\n";
    }
    return 0;
}

const char* profileFileUsageText()
{
    return "\n"
           "Custom profiles travel as small text files:\n"
           "  brindle-cli --export-profile NAME FILE    one custom profile\n"
           "  brindle-cli --export-all-profiles FILE    every custom profile\n"
           "  brindle-cli --import-profile FILE         adds the file's profiles to the custom ones; a name\n"
           "                                            already taken gets a free one (\"NAME (2)\")\n";
}

} // namespace brindle::cli
