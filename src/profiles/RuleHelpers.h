#pragma once
// Small helpers of the conversion rules, shared by the bit-rate rule (OutputRates) and the
// command builder's stages. Header only.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace brindle::rules {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline bool oneOf(const std::string& s, std::initializer_list<const char*> items)
{
    for (const char* item : items)
        if (s == item)
            return true;
    return false;
}

// Empty, "-1" and "Smart Fit" all leave the choice to the container.
inline bool encoderUnset(const std::string& name) { return name.empty() || name == "-1" || name == "Smart Fit"; }

// Nearest integer, halves to even. Source facts can be nonsense (a zero height, an aspect of
// "inf"), so non-finite values give 0 and the rest is clamped instead of overflowing.
inline int64_t rounded(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double r = std::nearbyint(x);
    if (r >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

} // namespace brindle::rules
