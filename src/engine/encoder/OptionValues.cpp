/*
 * Splits option strings into arguments and turns option text into checked values. The compound
 * parsers cut their text at a separator and hand the pieces to parseDouble or parseInt, which
 * accept a piece only if it is a number from end to end, so junk such as the x in 5x fails the
 * whole value. No parser keeps results between calls. Failure is a false or empty result, and an
 * output argument may already have been changed by then.
 */
#include "OptionValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <string_view>

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/rational.h>
}

namespace brindle::engine {

// A double quote toggles quoting and is dropped, and there is no escape for it. The flag have
// records that an argument has begun even if it is still empty: a "b c" "" gives three arguments,
// a, b c and an empty one. An unclosed quote runs to the end of the text.
std::vector<std::string> splitOptionString(const std::string& text)
{
    std::vector<std::string> out;
    std::string cur;
    bool inQuote = false, have = false;
    for (char c : text) {
        if (c == '"') {
            inQuote = !inQuote;
            have = true;
        } else if (!inQuote && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (have)
                out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have)
        out.push_back(cur);
    return out;
}

namespace options {

namespace {

bool safeFilterArgs(const std::string& a)
{
    // Only what crop/pad/scale expressions need: no graph syntax (',;[]') and no quoting.
    return std::all_of(a.begin(), a.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("_:=.+-*/() ").find(char(c)) != std::string_view::npos;
    });
}

std::string realText(double v)
{
    // The shortest form that reads back as the same double needs at most 24 characters, so the
    // buffer cannot run out. to_chars writes '.' whatever the locale.
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// nativeeq=brightness:contrast / nativehue=hue:saturation, positional or named, -100..100.
bool parseNativeValues(const std::string& args, const char* firstName, const char* secondName, double& first,
                       double& second)
{
    first = second = 0;
    if (args.empty())
        return true;
    size_t start = 0;
    int pos = 0;
    while (start <= args.size()) {
        size_t colon = args.find(':', start);
        std::string piece = args.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string key;
        size_t eq = piece.find('=');
        if (eq != std::string::npos) {
            key = piece.substr(0, eq);
            piece = piece.substr(eq + 1);
        } else {
            // Position counts named pieces too: in hue=5:10 the 10 is the second value. A third
            // unnamed piece gets an empty key and is refused below.
            key = pos == 0 ? firstName : pos == 1 ? secondName : "";
        }
        double v;
        if (!parseDouble(piece, v))
            return false;
        v = std::clamp(v, -100.0, 100.0);
        if (key == firstName)
            first = v;
        else if (key == secondName)
            second = v;
        else
            return false;
        ++pos;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return true;
}

} // namespace

// Locale-independent decimal parsing: the application may run under a locale with ',' decimals.
bool parseDouble(const std::string& s, double& v)
{
    if (s.empty())
        return false;
    const char* b = s.data();
    // from_chars does not take a leading plus sign, so it is stepped over.
    if (*b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    // from_chars also reads inf and nan, which isfinite refuses.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

bool parseInt(const std::string& s, int& v)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// "128k", "12.2k", "2M", "64000".
bool parseBitrate(const std::string& s, int64_t& v)
{
    if (s.empty())
        return false;
    double mul = 1;
    std::string num = s;
    switch (s.back()) {
    case 'k':
    case 'K':
        mul = 1e3;
        num.pop_back();
        break;
    case 'M':
        mul = 1e6;
        num.pop_back();
        break;
    case 'G':
        mul = 1e9;
        num.pop_back();
        break;
    default:
        break;
    }
    double d;
    if (!parseDouble(num, d) || d < 0)
        return false;
    // Rounding removes the floating-point residue of the product: 12.2k is 12.2 * 1000, stored as
    // 12200. A lone k leaves an empty number and has failed above.
    v = static_cast<int64_t>(std::llround(d * mul));
    return true;
}

// Seconds ("12.5") or [hh:]mm:ss[.frac], to microseconds.
bool parseTime(const std::string& s, int64_t& us)
{
    if (s.empty())
        return false;
    double total = 0;
    size_t start = 0;
    int parts = 0;
    while (true) {
        size_t colon = s.find(':', start);
        std::string piece = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        double v;
        if (!parseDouble(piece, v) || v < 0)
            return false;
        // Each further part moves the earlier ones up by a factor of 60: 1:02:03.5 goes 1, 62,
        // 3723.5, stored as 3723500000. Parts are not limited to 59, so 90:00 is 5400 seconds.
        total = total * 60 + v;
        if (++parts > 3)
            return false;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    us = static_cast<int64_t>(std::llround(total * 1e6));
    return true;
}

// "15000/1001", "16:9", "23.976", "1.7778"; abbreviations ("pal", "ntsc") for rates.
bool parseRatio(const std::string& s, Rational& r, int maxDen, bool rateNames)
{
    // A written pair stays exact and is only reduced, 50/2 to 25/1; both sides must be positive
    // integers. A decimal is approximated with a denominator of at most maxDen. Names are tried
    // last, and only for text that is not a number.
    size_t sep = s.find_first_of("/:");
    if (sep != std::string::npos) {
        int a, b;
        if (!parseInt(s.substr(0, sep), a) || !parseInt(s.substr(sep + 1), b) || a <= 0 || b <= 0)
            return false;
        AVRational q{a, b};
        av_reduce(&q.num, &q.den, a, b, INT_MAX);
        r = {q.num, q.den};
        return true;
    }
    double d;
    if (parseDouble(s, d)) {
        if (d <= 0)
            return false;
        AVRational q = av_d2q(d, maxDen);
        r = {q.num, q.den};
        return r.valid();
    }
    if (rateNames) {
        AVRational q;
        if (av_parse_video_rate(&q, s.c_str()) == 0 && q.num > 0 && q.den > 0) {
            r = {q.num, q.den};
            return true;
        }
    }
    return false;
}

// Only crop, pad and scale pass under their own names, with their arguments checked; the two
// native filters are rewritten. The split at commas comes first, so an argument cannot hold one.
// An empty chain or a trailing comma leaves an empty item, which fails as unknown. On failure out
// may hold the filters read so far.
bool parseFilterChain(const std::string& chain, std::vector<VideoFilter>& out, std::string& error)
{
    out.clear();
    size_t start = 0;
    while (start <= chain.size()) {
        size_t comma = chain.find(',', start);
        std::string item = chain.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        std::string args = eq == std::string::npos ? "" : item.substr(eq + 1);
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        if (name == "crop" || name == "pad" || name == "scale") {
            if (!safeFilterArgs(args)) {
                error = "Invalid arguments for filter " + name + ": " + args;
                return false;
            }
            out.push_back({name, args});
        } else if (name == "nativeeq") {
            // brightness -100..100 -> eq's -1..1; contrast -100..100 -> eq's 0..2 (0 = unchanged).
            double b, c;
            if (!parseNativeValues(args, "brightness", "contrast", b, c)) {
                error = "Invalid arguments for filter nativeeq: " + args;
                return false;
            }
            // For nativeeq=20:-50 this gives brightness=0.2:contrast=0.5.
            out.push_back({"eq", "brightness=" + realText(b / 100) + ":contrast=" + realText(1 + c / 100)});
        } else if (name == "nativehue") {
            // hue -100..100 -> -180..180 degrees; saturation -100..100 -> hue's 0..2 (0 = unchanged).
            double h, s;
            if (!parseNativeValues(args, "hue", "saturation", h, s)) {
                error = "Invalid arguments for filter nativehue: " + args;
                return false;
            }
            // For nativehue=50:10 this gives h=90:s=1.1, since 50 * 1.8 is 90.
            out.push_back({"hue", "h=" + realText(h * 1.8) + ":s=" + realText(1 + s / 100)});
        } else {
            error = "Unknown video filter: " + (name.empty() ? item : name);
            return false;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// An index of -1 means none was given. 0 gives Any with -1, 0:v:1 gives Video with 1, and 0:3
// gives Any with 3. A number in second place allows no third part.
bool parseMap(const std::string& s, StreamMap& m)
{
    // input[:v|a|s[:n]] or input:index
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t c = s.find(':', start);
        parts.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos)
            break;
        start = c + 1;
    }
    if (parts.size() > 3 || !parseInt(parts[0], m.input) || m.input < 0)
        return false;
    m.kind = MapKind::Any;
    m.index = -1;
    if (parts.size() == 1)
        return true;
    const std::string& k = parts[1];
    if (k == "v" || k == "a" || k == "s") {
        m.kind = k == "v" ? MapKind::Video : k == "a" ? MapKind::Audio : MapKind::Subtitle;
        if (parts.size() == 3)
            return parseInt(parts[2], m.index) && m.index >= 0;
        return true;
    }
    return parts.size() == 2 && parseInt(k, m.index) && m.index >= 0;
}

} // namespace options

// Words and numbers share one scale: strict and 1 both give 1, while 3 gives no value.
std::optional<int> parseStrictness(const std::string& text)
{
    static const std::map<std::string, int> words{
        {"very", 2}, {"strict", 1}, {"normal", 0}, {"unofficial", -1}, {"experimental", -2}};
    auto it = words.find(text);
    if (it != words.end())
        return it->second;
    int v;
    if (options::parseInt(text, v) && v >= -2 && v <= 2)
        return v;
    return std::nullopt;
}

} // namespace brindle::engine
