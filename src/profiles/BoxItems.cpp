/*
 * Turns the text of an output box item into a number, or into nothing when the text does not read
 * as one. Each function tests for Smart Fit first, then cuts out the numeric part and converts it
 * through number().
 */
#include "BoxItems.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "AsciiText.h"

namespace brindle {

namespace {

bool smartFit(const std::string& item) { return item.find(SmartFitItem) != std::string::npos; }

// The whole of `text` (blanks around it ignored) as a number.
template <typename T>
std::optional<T> number(std::string_view text)
{
    return ascii::wholeNumber<T>(ascii::trimView(text, ascii::Spaces));
}

// Without a space find() gives npos and the whole text is kept, so "2000" works like "2000 kbps".
std::string_view upToSpace(std::string_view text) { return text.substr(0, text.find(' ')); }

// The digits and points the text starts with.
std::string_view leadingNumber(std::string_view text)
{
    // A sign stops the scan at once, so a typed "-1" is not taken for the Smart Fit value.
    size_t n = 0;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.'))
        ++n;
    return text.substr(0, n);
}

} // namespace

std::optional<ItemSize> sizeOfItem(const std::string& item)
{
    if (smartFit(item))
        return ItemSize{-1, -1};
    const size_t star = item.find('*');
    if (star == std::string::npos)
        return std::nullopt;
    const auto w = number<int>(std::string_view(item).substr(0, star));
    const auto h = number<int>(std::string_view(item).substr(star + 1));
    if (!w || !h)
        return std::nullopt;
    return ItemSize{*w, *h};
}

std::optional<int64_t> videoRateOfItem(const std::string& item)
{
    if (smartFit(item))
        return -1;
    const auto k = number<int64_t>(upToSpace(item));
    // "2000 kbps" gives 2000000.
    return k ? std::optional<int64_t>(*k * 1000) : std::nullopt;
}

std::optional<int64_t> audioRateOfItem(const std::string& item)
{
    if (smartFit(item))
        return -1;
    const auto k = number<double>(upToSpace(item));
    // Rounds before the cast, which would otherwise cut a product just below a whole number down
    // by one. "12.2 kbps" gives 12200.
    return k ? std::optional<int64_t>(static_cast<int64_t>(std::nearbyint(*k * 1000.0))) : std::nullopt;
}

std::optional<double> frameRateOfItem(const std::string& item)
{
    if (smartFit(item))
        return -1.0;
    return number<double>(leadingNumber(item));
}

std::optional<int64_t> sampleRateOfItem(const std::string& item)
{
    if (smartFit(item))
        return -1;
    return number<int64_t>(leadingNumber(item));
}

std::optional<int> channelsOfItem(const std::string& item)
{
    if (smartFit(item))
        return -1;
    if (item.empty() || item[0] < '0' || item[0] > '9')
        return std::nullopt;
    const int c = item[0] - '0';
    // "2 Channels Stereo" gives 2, while "5.1" starts with 5 and gives 6.
    return c > 4 ? 6 : c;
}

} // namespace brindle
