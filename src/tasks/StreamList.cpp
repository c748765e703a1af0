/*
 * Builds the audio and subtitle choices from the information text and reads the stream number back
 * out of a chosen entry. readStreamLists cuts the text at each "Stream #" marker, takes the name
 * from the language code or else the title, and writes the number after the last comma.
 * entryStreamNumber relies on that ending, so the two must change together.
 */
#include "StreamList.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "AsciiText.h"

namespace brindle {

namespace {

constexpr std::string_view Marker = "Stream #";

struct Language {
    std::string_view code;
    std::string_view name;
};
constexpr Language Languages[] = {
    {"en", "English"},   {"fr", "French"},   {"es", "Spanish"},    {"de", "German"},  {"da", "Danish"},
    {"it", "Italian"},   {"ja", "Japanese"}, {"pt", "Portuguese"}, {"ru", "Russian"}, {"fi", "Finnish"},
    {"no", "Norwegian"}, {"tr", "Turkish"},  {"zh", "Chinese"},    {"ko", "Korean"},  {"ar", "Arabic"},
};

size_t lineEnd(std::string_view text, size_t from, size_t limit)
{
    size_t end = text.find_first_of("\r\n", from);
    return std::min(end == std::string_view::npos ? text.size() : end, limit);
}

// The value of the metadata line keyed "title" among `lines`, or empty. Only the key counts, so
// that the kind "Subtitle" or a value mentioning a title is never taken for one.
std::string_view titleOf(std::string_view lines)
{
    while (!lines.empty()) {
        size_t end = lines.find_first_of("\r\n");
        std::string_view line = lines.substr(0, end);
        // A "\r\n" pair yields an extra empty line, which has no colon and is passed over.
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        // Splitting at the first colon keeps later ones in the value: "title : Part 1: Start"
        // gives "Part 1: Start".
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && ascii::trimView(line.substr(0, colon)) == "title")
            return ascii::trimView(line.substr(colon + 1));
    }
    return {};
}

// `name` is a language code or a title. "eng" becomes "English"; a text whose first two characters
// miss the table, such as "pol", is kept as it stands.
std::string entryName(std::string name)
{
    std::string table = languageName(name);
    if (!table.empty())
        return table;
    return name.empty() ? std::string("Unknow") : name;
}

} // namespace

std::string languageName(std::string_view code)
{
    if (code.size() < 2)
        return {};
    for (const auto& l : Languages)
        if (code.substr(0, 2) == l.code)
            return std::string(l.name);
    return {};
}

StreamLists readStreamLists(std::string_view text)
{
    StreamLists lists;
    // Stays -1 while no stream is flagged; when several are, the last one wins.
    int defaultAudio = -1; // position in lists.audio of the stream flagged default
    size_t at = text.find(Marker);
    while (at != std::string_view::npos) {
        const size_t numberStart = at + Marker.size();
        size_t afterNumber = numberStart;
        while (afterNumber < text.size() && std::isdigit(static_cast<unsigned char>(text[afterNumber])))
            ++afterNumber;
        const std::string number =
            afterNumber > numberStart ? std::string(text.substr(numberStart, afterNumber - numberStart)) : "1";

        size_t next = text.find(Marker, afterNumber);
        const size_t ownEnd = next == std::string_view::npos ? text.size() : next;
        // The limit keeps the line inside this stream's own section, and what follows up to the
        // next marker is its metadata.
        const size_t streamLineEnd = lineEnd(text, afterNumber, ownEnd);
        const std::string_view streamLine = text.substr(afterNumber, streamLineEnd - afterNumber);
        const std::string_view metadata = text.substr(streamLineEnd, ownEnd - streamLineEnd);
        // Moves on before the checks below, because the `continue` for a line without ": " would
        // otherwise repeat the same stream forever.
        at = next;

        std::string language;
        // The language counts only directly after the number: "Stream #1(eng): Audio: aac" gives
        // "eng", while brackets further along the line are ignored.
        if (!streamLine.empty() && streamLine.front() == '(') {
            size_t close = streamLine.find(')');
            if (close != std::string_view::npos)
                language = streamLine.substr(1, close - 1);
        }

        size_t colon = streamLine.find(": ");
        if (colon == std::string_view::npos)
            continue;
        std::string_view description = streamLine.substr(colon + 2);
        std::string_view kind = description.substr(0, description.find(':'));

        if (kind == "Audio") {
            std::string name = language;
            if (streamLine.find("default") != std::string_view::npos)
                defaultAudio = static_cast<int>(lists.audio.size());
            // Codec, sample rate and layout: everything before the third comma.
            std::string_view details = description.substr(std::min(description.size(), sizeof("Audio:") - 1));
            // Stops on the third comma, so " aac, 48000 Hz, stereo, fltp" keeps " aac, 48000 Hz,
            // stereo"; with fewer commas the whole text stays. The leading blank is kept, as it
            // separates the name from the codec in the entry.
            size_t cut = 0;
            for (int commas = 0; cut < details.size(); ++cut)
                if (details[cut] == ',' && ++commas == 3)
                    break;
            details = details.substr(0, cut);
            if (name.empty())
                name = titleOf(metadata);
            lists.audio.push_back(entryName(std::move(name)) + std::string(details) + "," + number);
        } else if (kind == "Subtitle") {
            std::string name = language;
            if (name.empty())
                name = titleOf(metadata);
            lists.subtitles.push_back(entryName(std::move(name)) + "," + number);
        }
    }
    // Moves the default stream to the front and keeps the order of the rest: with position 2, A B
    // C D becomes C A B D. Positions -1 and 0 need no move.
    if (defaultAudio > 0)
        std::rotate(lists.audio.begin(), lists.audio.begin() + defaultAudio, lists.audio.begin() + defaultAudio + 1);
    return lists;
}

std::optional<int> entryStreamNumber(const std::string& entry)
{
    const size_t comma = entry.rfind(',');
    if (comma == std::string::npos)
        return std::nullopt;
    std::string rest = entry.substr(comma + 1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r' || rest.back() == '\n'))
        rest.pop_back();
    // Walks back over the trailing digits, so after the last comma "2   5" yields 5, the number
    // written last.
    size_t start = rest.size();
    while (start > 0 && rest[start - 1] >= '0' && rest[start - 1] <= '9')
        --start;
    // No digit at the end means no stream number, as in "English aac, 48000 Hz, stereo", where the
    // last comma is followed by the layout.
    if (start == rest.size())
        return std::nullopt;
    // Only the number itself or padding may stand before it.
    for (size_t i = 0; i < start; ++i)
        if (rest[i] != ' ' && !(rest[i] >= '0' && rest[i] <= '9'))
            return std::nullopt;
    int k = 0;
    auto [p, ec] = std::from_chars(rest.data() + start, rest.data() + rest.size(), k);
    (void)p;
    // Only digits reach the parse, so it fails just when the number does not fit an int.
    if (ec != std::errc())
        return std::nullopt;
    return k;
}

} // namespace brindle
