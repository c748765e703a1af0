#pragma once
// What the loader reads from a title set's IFO file. Pure functions over the file's bytes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::dvd {

inline constexpr const char* IfoBusyText =
    "Can't load DVD information, another program is using the DVD disc.\rPlease close this program then try again.";

struct IfoInfo {
    int width = -1;
    int height = -1;
    std::string durationText; // "hh:mm:ss" of everything the chains play; empty when implausible
    int64_t duration = 0; // µs, frames counted; 0 when the text is empty
    std::vector<std::string> subtitleLabels; // "French 2"
    std::vector<std::string> audioLabels; // "English,AC3,48KHz,6ch 1"
    bool wide = false; // the title set's pictures are 16:9
    bool pal = false;
    int chains = 0;
};

// The table's label of a two-letter language code, or the code itself lower-cased.
std::string ifoLanguage(uint8_t a, uint8_t b);

// Reads the IFO bytes. False when the file ends before the reading does; `info` keeps what was
// read up to there.
bool readIfoInfo(std::span<const uint8_t> ifo, IfoInfo& info);

} // namespace brindle::dvd
