#include "TimeText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace brindle {

std::string timeText(int64_t t)
{
    const int64_t s = t / 1000000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld", static_cast<long long>(s / 3600),
                  static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    return buf;
}

namespace {
// A part of a time text as a number; -1 when it is not one.
double readPart(const std::string& part)
{
    double v = 0;
    const char* b = part.data();
    const char* e = b + part.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || part.empty())
        return -1;
    return v;
}
} // namespace

int64_t timeParse(const std::string& text)
{
    if (text.size() <= 7)
        return -1;
    // ":" and spaces both separate, as in a delimited list; empty pieces between spaces vanish.
    std::vector<std::string> parts;
    std::string cur;
    bool pending = false;
    for (char c : text) {
        if (c == ':') {
            parts.push_back(cur);
            cur.clear();
            pending = true;
        } else if (c == ' ') {
            if (!cur.empty()) {
                parts.push_back(cur);
                cur.clear();
                pending = false;
            }
        } else {
            cur += c;
            pending = true;
        }
    }
    if (pending || !cur.empty())
        parts.push_back(cur);
    if (parts.size() != 3)
        return -1;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = readPart(parts[static_cast<size_t>(i)]);
        if (v[i] == -1)
            return -1;
    }
    return std::llrint(v[0] * 3600.0 * 1e6) + std::llrint(v[1] * 60.0 * 1e6) + std::llrint(v[2] * 1e6);
}

std::string decimalText(double value)
{
    // 15 significant digits, as the stored files and option strings always had; whatever
    // separator the locale put in is made "." below.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s(buf);
    for (size_t i = 1; i < s.size(); ++i)
        if ((s[i] < '0' || s[i] > '9') && s[i] != 'e' && s[i] != '-' && s[i] != '+')
            s[i] = '.';
    return s;
}

} // namespace brindle
