/*
 * Converts between a written size and its byte count. targetSizeText keeps at most one decimal, so
 * its text need not parse back to the same number: 1234567 becomes "1.2 MB", which reads as
 * 1200000.
 */
#include "TargetSize.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace brindle {

std::optional<int64_t> parseTargetSize(const std::string& text)
{
    std::string s;
    // Upper-casing here lets the unit tests below compare one spelling each.
    for (char c : text)
        if (c != ' ')
            s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    double number = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), number);
    // from_chars also accepts "inf" and "nan", hence the finite test.
    if (ec != std::errc() || end == s.data() || !std::isfinite(number) || number <= 0)
        return std::nullopt;
    const std::string unit = s.substr(static_cast<size_t>(end - s.data()));
    double scale = 0;
    if (unit == "KB")
        scale = 1e3;
    else if (unit == "MB")
        scale = 1e6;
    else if (unit == "GB")
        scale = 1e9;
    else if (unit == "KIB")
        scale = 1024.0;
    else if (unit == "MIB")
        scale = 1024.0 * 1024;
    else if (unit == "GIB")
        scale = 1024.0 * 1024 * 1024;
    const double bytes = std::floor(number * scale);
    // A missing or unknown unit leaves scale at 0 and is refused here, as is "0.0005 KB", which
    // floors to 0 bytes.
    if (scale == 0 || bytes < 1 || bytes > 1e13)
        return std::nullopt;
    return static_cast<int64_t>(bytes);
}

std::string targetSizeText(int64_t bytes)
{
    const double mb = static_cast<double>(bytes) / 1e6;
    char buf[32];
    if (mb >= 1000)
        std::snprintf(buf, sizeof buf, "%g GB", std::round(mb / 100) / 10);
    else if (mb >= 1)
        std::snprintf(buf, sizeof buf, "%g MB", std::round(mb * 10) / 10);
    else
        std::snprintf(buf, sizeof buf, "%g KB", std::round(static_cast<double>(bytes) / 100) / 10);
    return buf;
}

} // namespace brindle
