#pragma once
// What an item of the settings dialog's output boxes stands for, read once for the dialog and the
// command line alike: "1280*720", "2000 kbps", "12.2 kbps", "29.97 fps", "44100 Hz",
// "2 Channels Stereo", and "Smart Fit" (the source's value) in each of them.
#include <cstdint>
#include <optional>
#include <string>

namespace brindle {

inline constexpr const char* SmartFitItem = "Smart Fit";

// The value an item stands for; -1 (or -1 by -1) for "Smart Fit"; nothing for a text that does
// not read as one.
struct ItemSize {
    int width = 0;
    int height = 0;
    bool operator==(const ItemSize&) const = default;
};
std::optional<ItemSize> sizeOfItem(const std::string& item);
std::optional<int64_t> videoRateOfItem(const std::string& item); // bits per second
std::optional<int64_t> audioRateOfItem(const std::string& item); // bits per second
std::optional<double> frameRateOfItem(const std::string& item);
std::optional<int64_t> sampleRateOfItem(const std::string& item);
// The first digit; one above 4 means six channels.
std::optional<int> channelsOfItem(const std::string& item);

} // namespace brindle
