#pragma once
// Case and blanks of the program's own texts (settings keys, profile names, extensions, addresses,
// header fields), byte by byte in ASCII whatever the user's locale: a Turkish "I" or a Latin-1
// no-break space must not change how a stored key matches or where a UTF-8 value ends. Bytes
// above 127 pass untouched. Header only, no Qt: every layer uses it.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace brindle::ascii {

// What isspace() holds in the C locale.
inline constexpr std::string_view Spaces = " \t\n\v\f\r";
// Spaces and tabs only, for formats whose line ends are theirs to keep.
inline constexpr std::string_view Blanks = " \t";

constexpr bool isSpace(char c) { return Spaces.find(c) != std::string_view::npos; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string lower(std::string s)
{
    for (char& c : s)
        c = lower(c);
    return s;
}

inline std::string upper(std::string s)
{
    for (char& c : s)
        c = upper(c);
    return s;
}

constexpr bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

constexpr bool endsWithNoCase(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && equalNoCase(s.substr(s.size() - tail.size()), tail);
}

// `s` without the `spaces` at either end, as a view into `s`.
constexpr std::string_view trimView(std::string_view s, std::string_view spaces = Spaces)
{
    const size_t first = s.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(spaces) - first + 1);
}

inline std::string trim(std::string_view s, std::string_view spaces = Spaces)
{
    return std::string(trimView(s, spaces));
}

// The whole of `text` as a number in the C locale; nothing for a stray character, an overflow
// or an infinity.
template <typename T>
std::optional<T> wholeNumber(std::string_view text)
{
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v))
            return std::nullopt;
    return v;
}

} // namespace brindle::ascii
