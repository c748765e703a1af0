#pragma once
#include <string>
#include <string_view>

namespace brindle::update {

// The update information file of the vendor's site, "/update/brindle/up.txt": the latest
// version on the first line, then the announcement up to "<download>". Pure functions on the
// bytes received; no thread or window.

// The program's own version, as the about window shows it.
inline constexpr std::string_view OwnVersion = "4.71";

// A version text as a number. The text must be a plain decimal number with "." as separator
// whatever the locale ("4.8", "5", "10.25"); anything else (a carriage return, spaces, a
// comma, letters, an empty text) reads as 0, so it never announces anything.
double versionNumber(std::string_view text);

// What a fetched file asks the program to show.
struct UpdateVerdict {
    enum class Kind {
        NewVersion, // announce `announcement` in the new-version window
        NoNewVersion, // the file's version is not greater than ours
        Nothing, // newer, but the file has no "<download>": show nothing
        Unreadable, // not a text file: "Server is unavailable, please try again later!"
    };
    Kind kind = Kind::Nothing;
    std::string announcement;
    double version = 0; // the file's first line as a number
};

// Reads a whole fetched body against `ownVersion`. The announcement is the text between the
// first line feed and the first "<download>" after it; when it contains "<link>", only its
// first line and its last character remain.
UpdateVerdict readUpdateFile(std::string_view body, std::string_view ownVersion = OwnVersion);

} // namespace brindle::update
