#pragma once
// A target file size as people write it: "25MB", "700 MB", "4.7GB".
#include <cstdint>
#include <optional>
#include <string>

namespace brindle {

// Bytes of a size text: a number with "." as separator and a unit KB, MB or GB (powers of 1000,
// as drives and mail limits count) or KiB, MiB, GiB (powers of 1024); case and a space between
// are ignored. Nothing for any other text, a size of 0 or one above 10 TB.
std::optional<int64_t> parseTargetSize(const std::string& text);

// "25 MB", "4.7 GB", "700 MB": the size as the list and the settings dialog show a target.
std::string targetSizeText(int64_t bytes);

} // namespace brindle
