#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "TFormat.h"

namespace brindle {

// The outcome of reading "format.dat". On failure `profiles` is empty and `error` names the
// line (counted from 1, as an editor shows it) and what was expected there: a catalogue that
// cannot be read whole is never used in part.
struct CatalogueResult {
    bool ok = false;
    std::string error;
    std::vector<TFormat> profiles; // sorted and renumbered (sortAndRenumber)
};

// Reads the catalogue from the file's text. The first line is never examined; entries follow
// from the second line until the line where the next entry would start contains "</Product>".
// An entry is a fixed sequence of lines (header with five quoted values, name, remark, the six
// choice lists, optional encoder lists, width, the nine numbers, optional default encoders,
// norm and formate); the value of a line is the text between its first ">" and the next "<".
// Frame rates are stored in thousandths of a frame per second.
CatalogueResult parseCatalogue(const std::string& text);
CatalogueResult loadCatalogue(const std::filesystem::path& file);

// Stable sort by CategoryId, then renumber: the first category keeps its number and the k-th
// distinct category (k >= 2) becomes k + 1, so a file numbering from 2 lines up with the pages.
void sortAndRenumber(std::vector<TFormat>& profiles);

} // namespace brindle
