#include "UpdateFile.h"

#include <charconv>

namespace brindle::update {

double versionNumber(std::string_view text)
{
    // Digits with at most one "." among them: from_chars alone would also take "inf", "1e3"
    // and a leading "-".
    bool digit = false, dot = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !dot)
            dot = true;
        else
            return 0;
    }
    if (!digit)
        return 0;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

UpdateVerdict readUpdateFile(std::string_view body, std::string_view ownVersion)
{
    UpdateVerdict verdict;
    // A NUL byte means the reply was not the text file (an error page would still be text,
    // which the version line then rejects).
    if (body.find('\0') != std::string_view::npos) {
        verdict.kind = UpdateVerdict::Kind::Unreadable;
        return verdict;
    }
    const size_t lineEnd = body.find('\n');
    const std::string_view first = body.substr(0, lineEnd);
    const std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : body.substr(lineEnd + 1);
    verdict.version = versionNumber(first);
    if (!(verdict.version > versionNumber(ownVersion))) {
        verdict.kind = UpdateVerdict::Kind::NoNewVersion;
        return verdict;
    }
    const size_t marker = rest.find("<download>");
    if (marker == std::string_view::npos) {
        verdict.kind = UpdateVerdict::Kind::Nothing;
        return verdict;
    }
    std::string announcement(rest.substr(0, marker));
    if (announcement.find("<link>") != std::string::npos) {
        const size_t feed = announcement.find('\n');
        if (feed != std::string::npos && feed + 1 < announcement.size())
            announcement.erase(feed, announcement.size() - 1 - feed);
    }
    verdict.kind = UpdateVerdict::Kind::NewVersion;
    verdict.announcement = std::move(announcement);
    return verdict;
}

} // namespace brindle::update
