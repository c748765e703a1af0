#pragma once
// The discs tests/dvd/make-discs.sh builds once per build tree.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dvdtest {

inline std::string fixture(const std::string& name) { return std::string(BRINDLE_DVD_FIXTURES) + "/" + name; }
inline std::string palFolder() { return fixture("pal"); }
inline std::string palIso() { return fixture("pal.iso"); }
inline std::string ntscFolder() { return fixture("ntsc"); }
inline std::string ntscIso() { return fixture("ntsc.iso"); }
// Two titles read whole: three chains that each restart the clock, and parts of 6, 6 and 3 MB.
inline std::string wholeFolder() { return fixture("whole"); }
inline std::string wholeIso() { return fixture("whole.iso"); }

inline std::vector<uint8_t> fileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace dvdtest
