/*
 * Names the PAL and NTSC test discs, each as a folder and as an ISO image, under the directory the
 * build passes in BRINDLE_DVD_FIXTURES, and loads plain files for comparison with what the disc
 * reader returns.
 */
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

inline std::vector<uint8_t> fileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace dvdtest
