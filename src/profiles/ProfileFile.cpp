/*
 * Turns custom profiles into a small INI-style text and back, both ways driven by the field table
 * of customFields(). Reading goes line by line: a section header closes the section before it and
 * opens the next, key lines fill the open one, and the end of the text closes the last. A section
 * is judged as a whole only on closing, when its base is resolved and its gaps are filled from the
 * catalogue. The first error ends the reading and drops the profiles already read, so a caller
 * gets the full set or none.
 */
#include "ProfileFile.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "AsciiText.h"
#include "BoundedFile.h"
#include "CatalogueGenerations.h"
#include "CustomFields.h"
#include "IniFile.h"

namespace brindle {

namespace {

const char* const SectionName = "Profile";
// Starts with ';', so the parser skips it as a comment when the file is read back.
const char* const Header = "; Quillmoor Brindle custom profiles";

// The state of one parse. It keeps a reference to the list, so it must not outlive it.
struct Reading {
    explicit Reading(const ProfileList& l) : list(l) {}

    const ProfileList& list;
    std::vector<TFormat> profiles;
    std::string error;

    // The section being read: where it started, its index and generation as written.
    int sectionLine = 0;
    TFormat current;
    bool named = false;
    std::optional<int64_t> index, generation;
    std::vector<std::string> seen;

    // Always returns false, so a caller can record the error and leave in one statement.
    bool fail(int line, const std::string& why)
    {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    }

    bool finishSection()
    {
        if (sectionLine == 0)
            return true;
        if (!named || current.Name.empty())
            return fail(sectionLine, "the profile has no Name");
        if (!index)
            return fail(sectionLine, "the profile \"" + current.Name + "\" has no Index (its catalogue profile)");
        // Without a "Catalogue" key the index counts as generation 1, the same default "User.ini"
        // sections have.
        const int64_t g = generation.value_or(1);
        if (g < 1 || g > CatalogueGeneration)
            return fail(sectionLine,
                        "Catalogue=" + std::to_string(g) + " is no catalogue this program knows (1 to " +
                            std::to_string(CatalogueGeneration) + ")");
        // An index above INT32_MAX skips the upgrade and its narrowing cast: 4294967296 stays as
        // it is and fails the range check below, where a cast to int would have made it 0, a valid
        // index.
        const int64_t base =
            *index <= INT32_MAX ? upgradeProfileIndex(static_cast<int>(*index), static_cast<int>(g)) : *index;
        if (base < 0 || base >= list.catalogueCount())
            return fail(sectionLine, "Index=" + std::to_string(*index) + " names no catalogue profile");
        current.CatalogueBase = static_cast<int32_t>(base);
        // A value the file leaves out is the catalogue profile's.
        for (const CustomField& field : customFields())
            if (std::none_of(seen.begin(), seen.end(),
                             [&](const std::string& k) { return ascii::equalNoCase(k, field.key); }))
                setCustomField(current, field, customFieldText(list[static_cast<int>(base)], field));
        profiles.push_back(std::move(current));
        return true;
    }

    // Clears everything the last section left, including `current`, which finishSection() has
    // moved from.
    void startSection(int line)
    {
        sectionLine = line;
        current = TFormat{};
        for (const CustomField& field : customFields())
            clearCustomField(current, field);
        named = false;
        index.reset();
        generation.reset();
        seen.clear();
    }

    bool take(int line, const std::string& key, const std::string& value)
    {
        const std::string shown = key + "=" + value;
        if (sectionLine == 0)
            return fail(line, shown + " comes before any [Profile]");
        // Keys match without regard to case, so "width" after "Width" is a duplicate. The list
        // also tells finishSection() which fields the file gave.
        for (const std::string& k : seen)
            if (ascii::equalNoCase(k, key))
                return fail(line, "\"" + key + "\" is given twice in one profile");
        seen.push_back(key);
        if (ascii::equalNoCase(key, "Name")) {
            current.Name = value;
            named = true;
            return true;
        }
        // Only stored here: "Catalogue" may follow "Index", so the index can't be translated until
        // the section closes.
        if (ascii::equalNoCase(key, "Index") || ascii::equalNoCase(key, "Catalogue")) {
            const auto v = iniInteger(value);
            if (!v)
                return fail(line, shown + " is not a whole number");
            (ascii::equalNoCase(key, "Index") ? index : generation) = *v;
            return true;
        }
        const CustomField* field = findCustomField(key);
        if (!field)
            return fail(line, "unknown key \"" + key + "\"");
        switch (setCustomField(current, *field, value)) {
        case FieldValue::Ok:
            return true;
        case FieldValue::NotANumber:
            return fail(line, shown + " is not a number");
        case FieldValue::OutOfRange:
            break;
        }
        return fail(line, shown + " is outside " + customFieldRange(*field) + " (or -1)");
    }
};

// The bytes are compared as unsigned; as signed chars, those of UTF-8 names (0x80 and up) would be
// negative and count as control characters.
bool hasControl(const std::string& line)
{
    for (unsigned char c : line)
        if (c < 0x20 && c != '\t')
            return true;
    return false;
}

} // namespace

std::string profileFileText(const ProfileList& list, const std::vector<int>& indexes)
{
    std::string out = std::string(Header) + "\n";
    for (int i : indexes) {
        if (i < list.catalogueCount() || i >= list.size())
            continue;
        const TFormat& f = list[i];
        out += "\n[" + std::string(SectionName) + "]\n";
        out += "Name=" + f.Name + "\n";
        // The base is held in the current numbering, so the current generation goes with it; a
        // later catalogue can then translate the index.
        out += "Index=" + std::to_string(f.CatalogueBase) + "\n";
        out += "Catalogue=" + std::to_string(CatalogueGeneration) + "\n";
        for (const CustomField& field : customFields())
            out += std::string(field.key) + "=" + customFieldText(f, field) + "\n";
    }
    return out;
}

bool exportProfiles(const ProfileList& list, const std::vector<int>& indexes, const std::filesystem::path& file,
                    std::string& error)
{
    if (!replaceFileAtomically(file, profileFileText(list, indexes))) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

ProfileFileRead parseProfileFile(const std::string& text, const ProfileList& list)
{
    Reading r(list);
    if (text.empty())
        return {{}, "line 1: the file is empty"};
    std::istringstream in(text);
    std::string line;
    int n = 0;
    const auto failed = [&r] { return ProfileFileRead{{}, r.error}; };
    while (std::getline(in, line)) {
        ++n;
        // Must come before the control check, which would otherwise refuse every line of a file
        // with CRLF endings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string t = ascii::trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (hasControl(line)) {
            r.fail(n, "the line holds control characters");
            return failed();
        }
        if (const auto sec = iniSectionOf(line)) {
            if (!ascii::equalNoCase(*sec, SectionName)) {
                r.fail(n, "unknown section [" + *sec + "]");
                return failed();
            }
            if (!r.finishSection())
                return failed();
            // Checked once the previous section is stored: with 18 profiles held, the 19th header
            // fails at its own line.
            if (static_cast<int>(r.profiles.size()) >= ProfileList::MaxCustom) {
                r.fail(n, "more than " + std::to_string(ProfileList::MaxCustom) + " profiles");
                return failed();
            }
            r.startSection(n);
            continue;
        }
        std::string key, value;
        if (!iniKeyOf(line, key, value)) {
            r.fail(n, "\"" + t + "\" is neither [Profile] nor KEY=VALUE");
            return failed();
        }
        if (!r.take(n, key, value))
            return failed();
    }
    if (!r.finishSection())
        return failed();
    // Reached when the text holds only blank lines and comments; the error names the last line
    // read.
    if (r.profiles.empty())
        return {{}, "line " + std::to_string(n) + ": no [Profile] in the file"};
    return {std::move(r.profiles), {}};
}

ProfileFileRead readProfileFile(const std::filesystem::path& file, const ProfileList& list)
{
    std::string text;
    const BoundedRead result = readBoundedFile(file, MaxProfileFileBytes, text);
    switch (result) {
    case BoundedRead::Ok:
        return parseProfileFile(text, list);
    case BoundedRead::Missing:
        return {{}, "no such file"};
    case BoundedRead::TooLarge: {
        // The line the bound falls on: only that much was ever meant to be read.
        std::ifstream in(file, std::ios::binary);
        std::string head(MaxProfileFileBytes, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(in.gcount()));
        const auto line = 1 + std::count(head.begin(), head.end(), '\n');
        return {{},
                "line " + std::to_string(line) + ": the file goes on past " +
                    std::to_string(MaxProfileFileBytes / 1024) + " KiB, more than any profile file holds"};
    }
    case BoundedRead::NotRegular:
    case BoundedRead::Failed:
        break;
    }
    return {{}, boundedReadReason(result, MaxProfileFileBytes)};
}

} // namespace brindle
